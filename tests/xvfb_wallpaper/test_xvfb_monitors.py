"""Monitors and styles on a bare X server: fit, fill and span laid out per
monitor (span across both); the running program laying the wallpaper out
again when RandR's monitors come and go, a burst of changes laid out once
(Xvfb's RandR cannot resize its root, so xrandr --fb is not tried here); and a Wayland session with XWayland (DISPLAY and
WAYLAND_DISPLAY both set) never touching the X root."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import test_xvfb_wallpaper as wp
from session import Home, korvalen_bin, read_journal

RED, BLUE, LIME, YELLOW = (255, 0, 0), (0, 0, 255), (0, 255, 0), (255, 255, 0)
LIMIT = 20.0


def close_to(got, want):
    return all(abs(a - b) <= 8 for a, b in zip(got, want))


def until(test, what, condition):
    deadline = time.monotonic() + LIMIT
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)   # polling the server and the journal, not a delay the result depends on
    test.fail(f"timed out waiting for {what}")


class Base(unittest.TestCase):
    SIZE = (600, 200)

    def setUp(self):
        for tool, package in (("Xvfb", "xvfb"), ("xrandr", "x11-xserver-utils")):
            if shutil.which(tool) is None:
                self.fail(f"{tool} is missing: install the package {package} (scripts/install-deps.sh)")
        self.x = wp.XServer(*self.SIZE)
        self.addCleanup(self.x.stop)
        self.home = Home()
        self.addCleanup(self.home.cleanup)
        self.work = tempfile.mkdtemp(prefix="kv-monitors-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.journal = os.path.join(self.work, "j.jsonl")
        self.dos = "C:\\PICS\\SUNSET.BMP"
        wp.make_fixture(self.home.host(self.dos), "BMP3")

    def env(self, **changes):
        env = dict(os.environ, KORVALEN_HOME=self.home.root, DISPLAY=self.x.display, KORVALEN_DESKTOP="x11")
        env.pop("WAYLAND_DISPLAY", None)
        for k, v in changes.items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = v
        return env

    def install(self, win_ini, script="", **env):
        self.home.write_ini("WIN.INI", win_ini)
        path = os.path.join(self.work, "s.kvs")
        with open(path, "w") as f:
            f.write(script)
        return subprocess.run([korvalen_bin(), "--shell=headless", f"--script={path}", f"--journal={self.journal}",
                               "--", self.dos], env=self.env(**env), cwd=self.work, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=120)

    def check(self, points):
        _, _, root = self.x.root_pixels()
        for name, (x, y), want in points:
            self.assertTrue(close_to(root[y][x], want), f"{name} at {x},{y}: {root[y][x]}, expected {want}")


class StylesOnTwoMonitors(Base):
    """70x50 on two 300x200 monitors side by side. fit: 4 times, 280x200,
    bars of 10 columns on each monitor's sides. fill: 4.29 times, 300x214,
    7 rows cut above and below. span: the 600x200 rectangle round both,
    8.57 times: the red half on the left monitor, the blue on the right."""

    def setUp(self):
        super().setUp()
        self.x.set_monitors((0, 0, 300, 200), (300, 0, 300, 200))

    def test_fit_fill_and_span(self):
        B = wp.BACKGROUND
        rows = [
            ("6", [("left bar", (3, 100), B), ("bar at the seam", (296, 100), B), ("bar after the seam", (303, 100), B),
                   ("left monitor, red half", (20, 100), RED), ("left monitor, blue half", (280, 100), BLUE),
                   ("right monitor, red half", (320, 100), RED), ("right bar", (597, 100), B)]),
            ("10", [("lime band", (3, 20), LIME), ("left monitor's corner", (3, 197), RED),
                    ("yellow square", (296, 190), YELLOW), ("right monitor, red half", (375, 100), RED),
                    ("right monitor, blue half", (525, 100), BLUE)]),
            ("22", [("left monitor", (75, 100), RED), ("left monitor, right side", (225, 100), RED),
                    ("right monitor, left side", (375, 100), BLUE), ("right monitor", (525, 100), BLUE)]),
        ]
        for n, (style, points) in enumerate(rows, 1):
            with self.subTest(row=n, style=style):
                proc = self.install(f"[Desktop]\nWallpaperStyle={style}\n")
                self.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))
                self.check(points)


class FollowingMonitors(Base):
    """The program runs as an icon on the X server (the qt shell); xrandr
    changes the monitors under it."""

    def start(self, win_ini):
        self.home.write_ini("WIN.INI", win_ini)
        self.proc = subprocess.Popen([korvalen_bin(), f"--journal={self.journal}", "--", self.dos],
                                     env=self.env(QT_QPA_PLATFORM="xcb"), cwd=self.work, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self.addCleanup(self.end)
        until(self, "the wallpaper", lambda: self.events("wallpaper"))

    def end(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.communicate()

    def events(self, kind):
        return [e for e in read_journal(self.journal) if e.get("ev") == kind]

    def layouts(self, count):
        found = until(self, f"layout {count}", lambda: len(self.events("wallpaper-layout")) >= count and
                      self.events("wallpaper-layout"))
        return found

    def xrandr(self, *args):
        subprocess.run(["xrandr", "-display", self.x.display, *args], check=True, stdout=subprocess.DEVNULL)

    def test_centred_follows_monitors_added_and_removed(self):
        B = wp.BACKGROUND
        self.start("[Desktop]\nTileWallpaper=0\n")
        # One monitor, the whole 600x200 root: the picture in its middle (265..334).
        self.check([("centre", (300, 100), BLUE), ("left", (150, 100), B)])
        # Two at once, in one xrandr run: laid out once, centred on each.
        self.xrandr("--setmonitor", "M0", "300/100x200/100+0+0", "screen",
                    "--setmonitor", "M1", "300/100x200/100+300+0", "none")
        (first,) = self.layouts(1)
        self.assertEqual((first["monitors"], first["width"], first["height"]), (2, 600, 200))
        self.check([("left centre", (150, 100), BLUE), ("right centre", (450, 100), BLUE),
                    ("the old centre", (300, 100), B)])
        # The second monitor unplugged: back to one, on the left.
        self.xrandr("--delmonitor", "M1")
        layouts = self.layouts(2)
        self.assertEqual(len(layouts), 2, layouts)   # the pair above was one layout
        self.assertEqual(layouts[1]["monitors"], 1)
        self.check([("left centre", (150, 100), BLUE), ("right centre", (450, 100), B)])


class XWayland(Base):
    def test_a_wayland_session_never_touches_the_x_root(self):
        # XWayland's root is not on screen. The compositor here is unknown and
        # absent, so the change fails; the X root keeps no pixmap.
        proc = self.install("[Desktop]\nTileWallpaper=1\n", "answer OK\n", KORVALEN_DESKTOP=None,
                            WAYLAND_DISPLAY="wayland-absent", XDG_CURRENT_DESKTOP="Hyprland", SWAYSOCK=None)
        self.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))
        self.assertIn("korvalen: cannot change the wallpaper", proc.stderr.decode(errors="replace"))
        self.assertNotIn("pixmap id", self.x.root_pixmap_ids())
        boxes = [e for e in read_journal(self.journal) if e.get("ev") == "messagebox"]
        self.assertEqual([b["caption"] for b in boxes], ["Unable to change wallpaper"])


if __name__ == "__main__":
    unittest.main()
