"""The screenshot the metainfo shows, made here from a real run: openbox on
a 1024x768 Xvfb, the wallpaper Korvalen restores tiled over the root, and a
view window opened on a picture. The shot is checked (the wallpaper's tiles
around the window, the picture inside it) and kept as
screenshots/view-over-wallpaper.png in the build, to be published."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from packaging_support import SOURCE, korvalen_bin

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "sessions"))
sys.path.insert(0, os.path.join(HERE, "..", "xvfb_wallpaper"))
import session  # noqa: E402
import test_xvfb_wallpaper as wp  # noqa: E402

OUT = os.environ.get("KV_SCREENSHOT_DIR", "")
LIMIT = 30.0


def wait_for(condition, what):
    deadline = time.monotonic() + LIMIT
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


class Screenshot(unittest.TestCase):
    def setUp(self):
        for tool in ("Xvfb", "openbox", "xwininfo", "import", "convert"):
            self.assertIsNotNone(shutil.which(tool), f"{tool} is missing (scripts/install-deps.sh)")
        self.assertTrue(OUT, "KV_SCREENSHOT_DIR is not set (CMake sets it for this test)")
        self.x = wp.XServer(1024, 768)
        self.addCleanup(self.x.stop)
        self.work = tempfile.mkdtemp(prefix="kv-shot-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.env = dict(os.environ, DISPLAY=self.x.display, HOME=self.work, XDG_RUNTIME_DIR=self.work,
                        XDG_CONFIG_HOME=os.path.join(self.work, "config"), KORVALEN_DESKTOP="x11")
        for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (wm.terminate(), wm.wait()))

    def korvalen(self, *args, **kw):
        return subprocess.run([korvalen_bin(), *args], env=self.env, cwd=self.work, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=120, **kw)

    def view_window(self, title):
        out = subprocess.run(["xwininfo", "-display", self.x.display, "-root", "-tree"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True).stdout
        for line in out.splitlines():
            if title in line:
                m = re.search(r"(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)", line)
                if m and int(m.group(1)) > 100:
                    w, h, x, y = map(int, m.groups())
                    return x, y, w, h
        return None

    def test_a_view_window_over_the_tiled_wallpaper(self):
        home = session.Home()
        self.addCleanup(home.cleanup)
        self.env["KORVALEN_HOME"] = home.root
        # The program's own sample wallpaper, where a first start puts it.
        wallpaper = home.host("C:\\WINDOWS\\KORVALEN.BMP")
        os.makedirs(os.path.dirname(wallpaper), exist_ok=True)
        shutil.copyfile(os.path.join(SOURCE, "resources", "wallpapers", "KORVALEN.BMP"), wallpaper)
        home.write_ini("WIN.INI", "[Desktop]\nWallpaper=C:\\WINDOWS\\KORVALEN.BMP\nTileWallpaper=1\n")
        restored = self.korvalen("--restore")
        self.assertEqual((restored.returncode, restored.stderr), (0, ""))

        picture = os.path.join(self.work, "LAKE.BMP")
        subprocess.run(["convert", "-seed", "23", "-size", "480x320", "plasma:steelblue-seagreen", "-type",
                        "TrueColor", f"BMP3:{picture}"], check=True)
        home.write_ini("KORVALEN.INI", "[options]\nPreview=1\n")
        proc = subprocess.Popen([korvalen_bin(), "--shell=qt", "--", picture], env=self.env, cwd=self.work,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

        def stop():
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
            proc.communicate(timeout=60)
        self.addCleanup(stop)

        _, _, tile = wp.to_ppm(wallpaper)
        _, _, image = wp.to_ppm(picture)
        th, tw = len(tile), len(tile[0])
        shot = os.path.join(self.work, "shot.png")

        def taken():
            client = self.view_window("LAKE.BMP")
            if not client:
                return None
            subprocess.run(["import", "-display", self.x.display, "-window", "root", shot], check=True)
            w, h, rows = wp.to_ppm(shot)
            x, y, cw, ch = client
            menu = ch - 320
            if menu <= 0 or rows[y + ch - 1][x + 10] != image[319][10]:
                return None
            return (w, h, rows, client, menu)
        w, h, rows, (x, y, cw, ch), menu = wait_for(taken, "the view window's picture")
        self.assertEqual((w, h), (1024, 768))
        # The picture fills the client under the menu bar.
        for py in (0, 100, 319):
            for px in (0, 240, 479):
                self.assertEqual(rows[y + menu + py][x + px], image[py][px], (px, py))
        # The wallpaper's tiles lie around the window, from the root's corner.
        outside = [(px, py) for px in range(0, 1024, 37) for py in range(0, 768, 41)
                   if not (x - 40 <= px < x + cw + 40 and y - 60 <= py < y + ch + 40)]
        self.assertGreater(len(outside), 100)
        # The program's own icon lies on the desktop too; nothing else may.
        matching = sum(rows[py][px] == tile[py % th][px % tw] for px, py in outside)
        self.assertGreater(matching, 0.95 * len(outside))

        os.makedirs(OUT, exist_ok=True)
        target = os.path.join(OUT, "view-over-wallpaper.png")
        subprocess.run(["convert", shot, "-strip", f"PNG24:{target}.part"], check=True)
        os.replace(f"{target}.part", target)


if __name__ == "__main__":
    unittest.main()
