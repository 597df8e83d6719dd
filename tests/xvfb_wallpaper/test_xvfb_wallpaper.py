"""The wallpaper on a bare X server (Xvfb, no desktop environment): the
program, run headless with the X11 root backend, paints the root window's
background pixmap, tiled or centred on the background colour, and announces
it in _XROOTPMAP_ID and ESETROOT_PMAP_ID."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions"))
from session import Home, korvalen_bin, read_journal, read_ppm, start_xvfb  # noqa: E402

SCREEN_W, SCREEN_H = 640, 480
BACKGROUND = (0xC0, 0xC0, 0xC0)   # COLOR_BACKGROUND
IMAGE_W, IMAGE_H = 70, 50          # divides neither screen side: partial tiles at the edges


def read_ppm_rows(data):
    """(width, height, rows of (r, g, b)) of a binary P6 image with maxval 255."""
    w, h, px = read_ppm(data)
    return w, h, [[tuple(px[(y * w + x) * 3:(y * w + x) * 3 + 3]) for x in range(w)] for y in range(h)]


def to_ppm(path):
    return read_ppm_rows(subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                                   stdout=subprocess.PIPE).stdout)


def make_fixture(path, fmt):
    """Red left, blue right, a lime band on top and a yellow square at the
    bottom right: a flip, a shift or a red-blue swap each changes the pixels."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    half = IMAGE_W // 2
    subprocess.run(["convert", "-size", f"{half}x{IMAGE_H}", "xc:red", "-size", f"{IMAGE_W - half}x{IMAGE_H}",
                    "xc:blue", "+append", "-fill", "lime", "-draw", f"rectangle 0,0 {IMAGE_W - 1},7",
                    "-fill", "yellow", "-draw", f"rectangle {IMAGE_W - 12},{IMAGE_H - 12} {IMAGE_W - 1},{IMAGE_H - 1}",
                    "-type", "palette", f"{fmt}:{path}"], check=True)


class XServer:
    def __init__(self, width=SCREEN_W, height=SCREEN_H):
        self.width, self.height = width, height
        self.proc, display = start_xvfb(f"{width}x{height}x24", noreset=False)
        if not display:
            self.proc.kill()
            self.proc.wait()
            raise RuntimeError("Xvfb did not start")
        self.display = display
        # A desktop session always has clients connected; without one, the
        # server would reset each time the last client leaves and forget the
        # root's pixmap. xprop -spy stands in for the session's window manager:
        # its first line of output shows that it is connected.
        self.session = subprocess.Popen(["xprop", "-display", self.display, "-root", "-spy", "_XKB_RULES_NAMES"],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.session.stdout.readline()

    def stop(self):
        self.session.terminate()
        self.session.wait()
        self.session.stdout.close()
        self.proc.terminate()
        self.proc.wait()

    def root_pixels(self):
        data = subprocess.run(["import", "-window", "root", "-display", self.display, "-depth", "8", "ppm:-"],
                              check=True, stdout=subprocess.PIPE).stdout
        return read_ppm_rows(data)

    def set_monitors(self, *monitors):
        """RandR monitors (x, y, w, h); the first takes the server's one
        output, so the output's own whole-screen monitor goes away."""
        for n, (x, y, w, h) in enumerate(monitors):
            subprocess.run(["xrandr", "-display", self.display, "--setmonitor", f"M{n}", f"{w}/100x{h}/100+{x}+{y}",
                            "screen" if n == 0 else "none"], check=True, stdout=subprocess.DEVNULL)
        listed = subprocess.run(["xrandr", "-display", self.display, "--listactivemonitors"], check=True,
                                stdout=subprocess.PIPE, text=True).stdout
        assert listed.startswith(f"Monitors: {len(monitors)}"), listed

    def root_pixmap_ids(self):
        out = subprocess.run(["xprop", "-display", self.display, "-root", "_XROOTPMAP_ID", "ESETROOT_PMAP_ID"],
                             check=True, stdout=subprocess.PIPE, text=True).stdout
        return out


def install_on(test, x, fmt, name, tile):
    """Installs the fixture as NAME in a fresh home with the headless shell
    on X server x; its pixels as ImageMagick reads them."""
    home = Home()
    test.addCleanup(home.cleanup)
    dos = f"C:\\PICS\\{name}"
    make_fixture(home.host(dos), fmt)
    home.write_ini("WIN.INI", f"[Desktop]\nTileWallpaper={tile}\n")
    work = tempfile.mkdtemp(prefix="kv-xvfb-")
    test.addCleanup(shutil.rmtree, work, True)
    script, journal = os.path.join(work, "s.kvs"), os.path.join(work, "j.jsonl")
    with open(script, "w") as f:
        f.write("")
    env = dict(os.environ, KORVALEN_HOME=home.root, DISPLAY=x.display, KORVALEN_DESKTOP="x11")
    env.pop("WAYLAND_DISPLAY", None)
    proc = subprocess.run([korvalen_bin(), "--shell=headless", f"--script={script}", f"--journal={journal}",
                           "--", dos], env=env, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=120)
    test.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))
    papers = [e for e in read_journal(journal) if e.get("ev") == "wallpaper"]
    test.assertEqual([(p["accepted"], p["tile"]) for p in papers], [(True, tile)])
    return to_ppm(home.host(dos))


class RootWallpaper(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if shutil.which("Xvfb") is None:
            raise AssertionError("Xvfb is missing: install the package xvfb (scripts/install-deps.sh)")
        cls.x = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def install(self, fmt, name, tile):
        return install_on(self, self.x, fmt, name, tile)

    def check_root(self, source, tile):
        sw, sh, src = source
        self.assertEqual((sw, sh), (IMAGE_W, IMAGE_H))
        w, h, root = self.x.root_pixels()
        self.assertEqual((w, h), (SCREEN_W, SCREEN_H))
        ox, oy = (0, 0) if tile else ((SCREEN_W - sw) // 2, (SCREEN_H - sh) // 2)
        wrong = []
        for y in range(h):
            for x in range(w):
                if tile:
                    want = src[y % sh][x % sw]
                elif ox <= x < ox + sw and oy <= y < oy + sh:
                    want = src[y - oy][x - ox]
                else:
                    want = BACKGROUND
                if root[y][x] != want:
                    wrong.append((x, y, root[y][x], want))
        self.assertEqual(wrong[:5], [], f"{len(wrong)} root pixels differ")
        props = self.x.root_pixmap_ids()
        self.assertIn("_XROOTPMAP_ID(PIXMAP): pixmap id # 0x", props)
        self.assertIn("ESETROOT_PMAP_ID(PIXMAP): pixmap id # 0x", props)
        ids = [line.rsplit("#", 1)[1].strip() for line in props.splitlines()]
        self.assertEqual(len(set(ids)), 1, props)

    def test_gif_and_pcx_tiled_and_centred(self):
        rows = [("GIF", "SUNSET.GIF", 1), ("GIF", "SUNSET.GIF", 0), ("PCX", "SCAN.PCX", 1), ("PCX", "SCAN.PCX", 0)]
        for n, (fmt, name, tile) in enumerate(rows, 1):
            with self.subTest(row=n, name=name, tile=tile):
                source = self.install(fmt, name, tile)
                self.check_root(source, tile)

    def test_unload_wallpaper_leaves_the_background_colour(self):
        self.install("GIF", "SUNSET.GIF", 1)
        home = Home()
        self.addCleanup(home.cleanup)
        work = tempfile.mkdtemp(prefix="kv-xvfb-")
        self.addCleanup(shutil.rmtree, work, True)
        script = os.path.join(work, "s.kvs")
        with open(script, "w") as f:
            f.write("sys 120\n")
        env = dict(os.environ, KORVALEN_HOME=home.root, DISPLAY=self.x.display, KORVALEN_DESKTOP="x11")
        proc = subprocess.run([korvalen_bin(), "--shell=headless", f"--script={script}"], env=env, cwd=work,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))
        _, _, root = self.x.root_pixels()
        self.assertEqual({p for row in root for p in row}, {BACKGROUND})
        props = self.x.root_pixmap_ids()
        self.assertNotIn("pixmap id", props)


class TwoMonitors(unittest.TestCase):
    """Two monitors side by side on one X screen: centred on each monitor,
    tiled across the whole root from its corner."""
    W, H = 2 * 300, 200
    MONITORS = [(0, 0, 300, 200), (300, 0, 300, 200)]

    @classmethod
    def setUpClass(cls):
        for tool, package in (("Xvfb", "xvfb"), ("xrandr", "x11-xserver-utils")):
            if shutil.which(tool) is None:
                raise AssertionError(f"{tool} is missing: install the package {package} (scripts/install-deps.sh)")
        cls.x = XServer(cls.W, cls.H)
        cls.x.set_monitors(*cls.MONITORS)

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def expected(self, src, tile, x, y):
        sw, sh = IMAGE_W, IMAGE_H
        if tile:
            return src[y % sh][x % sw]
        for mx, my, mw, mh in self.MONITORS:
            if mx <= x < mx + mw and my <= y < my + mh:
                ox, oy = mx + (mw - sw) // 2, my + (mh - sh) // 2
                if ox <= x < ox + sw and oy <= y < oy + sh:
                    return src[y - oy][x - ox]
        return BACKGROUND

    def test_centred_on_each_monitor_and_tiled_across_both(self):
        for n, tile in enumerate([0, 1], 1):
            with self.subTest(row=n, tile=tile):
                sw, sh, src = install_on(self, self.x, "GIF", "SUNSET.GIF", tile)
                w, h, root = self.x.root_pixels()
                self.assertEqual((w, h), (self.W, self.H))
                # Named points first, for a readable failure: each monitor's
                # centre, and the two sides of the seam at mid height.
                points = {"left centre": (150, 100), "right centre": (450, 100),
                          "seam, left side": (299, 100), "seam, right side": (300, 100)}
                for name, (x, y) in points.items():
                    self.assertEqual(root[y][x], self.expected(src, tile, x, y), f"{name} at {x},{y}")
                if not tile:
                    self.assertEqual(root[100][299], BACKGROUND, "centred: the seam is in the background colour")
                    self.assertEqual(root[100][150], src[100 - (200 - sh) // 2][150 - (300 - sw) // 2])
                wrong = [(x, y, root[y][x]) for y in range(h) for x in range(w) if root[y][x] != self.expected(src, tile, x, y)]
                self.assertEqual(wrong[:5], [], f"{len(wrong)} root pixels differ")


if __name__ == "__main__":
    unittest.main()
