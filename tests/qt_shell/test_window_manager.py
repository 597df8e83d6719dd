"""View windows under a real window manager (openbox on Xvfb).

The window manager draws the frame; the window itself must hold exactly the
menu bar, the image's client area and the scroll bars the image needs, each
whole and only once. What lies below the window is the manager's own edge
(openbox draws a handle with resize grips there, under every client), so it
is compared with the edge under a plain X client of the same manager.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions"))
import session  # noqa: E402

BIN = os.environ.get("KORVALEN_BIN", "")
CONDITION_LIMIT = 30.0
PACKAGES = {"Xvfb": "xvfb", "openbox": "openbox", "xwininfo": "x11-utils", "xprop": "x11-utils",
            "xmessage": "x11-utils", "xdotool": "xdotool", "import": "imagemagick", "convert": "imagemagick"}


def require(tool):
    if shutil.which(tool) is None:
        raise AssertionError(f"{tool} is missing: install the package {PACKAGES[tool]} (scripts/install-deps.sh)")


def wait_for(condition, what):
    deadline = time.monotonic() + CONDITION_LIMIT
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


class Shot:
    """A screenshot of the root as RGB rows."""

    def __init__(self, display, path):
        subprocess.run(["import", "-display", display, "-window", "root", "-depth", "8", f"ppm:{path}"], check=True)
        with open(path, "rb") as f:
            self.w, self.h, self.px = session.read_ppm(f.read())

    def at(self, x, y):
        i = 3 * (y * self.w + x)
        return tuple(self.px[i:i + 3])

    def row(self, x0, x1, y):
        return [self.at(x, y) for x in range(x0, x1)]


class OpenboxSession(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in PACKAGES:
            require(tool)
        if not BIN:
            raise AssertionError("KORVALEN_BIN is not set (CMake sets it for this test)")
        cls.work = tempfile.mkdtemp(prefix="kv-wm-")
        cls.xvfb, cls.display = session.start_xvfb("1280x1024x24")
        cls.env = dict(os.environ)
        for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY"):
            cls.env.pop(name, None)
        cls.env.update({"DISPLAY": cls.display, "HOME": cls.work, "XDG_RUNTIME_DIR": cls.work,
                        "XDG_CONFIG_HOME": os.path.join(cls.work, "config"), "KORVALEN_DESKTOP": "none"})
        cls.wm = subprocess.Popen(["openbox"], env=cls.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def managed():
            out = subprocess.run(["xprop", "-display", cls.display, "-root", "_NET_SUPPORTING_WM_CHECK"],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
            return "window id" in out
        wait_for(managed, "openbox to manage the screen")
        # A plain X client of the same manager: its frame's bottom edge is
        # what the manager draws under every window.
        cls.plain = subprocess.Popen(["xmessage", "-geometry", "300x60+900+900", "plain client"], env=cls.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.plain_client = wait_for(lambda: cls.client_geometry('"xmessage"'), "the plain client")
        # The frame of the focused window differs; a third client takes the
        # focus before each comparison, so that both frames are unfocused.
        cls.holder = subprocess.Popen(["xmessage", "-name", "holder", "-geometry", "120x40+560+10", "focus holder"],
                                      env=cls.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: cls.client_geometry('"holder"'), "the focus holder")

    @classmethod
    def tearDownClass(cls):
        for p in (cls.holder, cls.plain, cls.wm, cls.xvfb):
            p.terminate()
            p.wait()
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def client_geometry(cls, title_pattern):
        """(x, y, w, h) on the screen of the top-level client whose title
        matches, or None while it is not mapped under its frame."""
        out = subprocess.run(["xwininfo", "-display", cls.display, "-root", "-tree"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True).stdout
        for line in out.splitlines():
            if re.search(title_pattern, line):
                m = re.search(r"(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)", line)
                if m:
                    w, h, x, y = map(int, m.groups())
                    if w > 1 and h > 1:
                        return x, y, w, h
        return None

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="home-", dir=self.work)
        os.makedirs(os.path.join(self.home, "drive_c", "WINDOWS"))
        with open(os.path.join(self.home, "drive_c", "WINDOWS", "KORVALEN.INI"), "w") as f:
            f.write("[options]\nPreview=1\n")
        self.proc = None

    def tearDown(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.communicate()

    def view(self, name, width, height, top, bottom):
        """Opens a BMP whose upper and lower halves are the two colours in a
        view window; gives the client geometry and a screenshot."""
        path = os.path.join(self.work, name)
        subprocess.run(["convert", "-size", f"{width}x{height // 2}", f"xc:{top}", "-size",
                        f"{width}x{height - height // 2}", f"xc:{bottom}", "-append", "-type", "TrueColor",
                        f"BMP3:{path}"], check=True)
        env = dict(self.env, KORVALEN_HOME=self.home)
        self.proc = subprocess.Popen([BIN, "--shell=qt", "--", path], env=env, cwd=self.work,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        title = re.escape(name.upper())
        wait_for(lambda: self.client_geometry(title), "the view window")
        bottom_rgb = tuple(int(bottom[i:i + 2], 16) for i in (1, 3, 5))

        # Painted: the lower colour shows at the client's bottom-left corner
        # or just above a scroll bar. The geometry is read again each time:
        # the manager may still move or size the window after it maps.
        def painted():
            client = self.client_geometry(title)
            if not client:
                return None
            x, y, w, h = client
            shot = Shot(self.display, os.path.join(self.work, "shot.ppm"))
            if any(shot.at(x + 2, y + h - k) == bottom_rgb for k in range(1, 40)):
                return client, shot
            return None
        return wait_for(painted, "the image to be painted")

    def edge_difference(self, shot, client):
        """None when the rows under the client equal the rows under the plain
        client (near each end, where the grips are, and in the middle); else
        what differs."""
        x, y, w, h = client
        # Read again: the manager moves a client down under its title bar
        # when it reparents it, which may come after the first look.
        px, py, pw, ph = self.client_geometry('"xmessage"') or self.plain_client
        for k in range(8):
            if py + ph + k >= shot.h or y + h + k >= shot.h:
                break
            for (ours, theirs) in ((shot.row(x - 1, x + 40, y + h + k), shot.row(px - 1, px + 40, py + ph + k)),
                                   (shot.row(x + w - 40, x + w + 1, y + h + k),
                                    shot.row(px + pw - 40, px + pw + 1, py + ph + k)),
                                   ([shot.at(x + w // 2, y + h + k)], [shot.at(px + pw // 2, py + ph + k)])):
                if ours != theirs:
                    return f"row {k} under the view window is not the manager's own edge: {ours} != {theirs}"
        return None

    def assert_edge_is_the_managers(self, shot, client):
        # The manager redraws its frame after ours is painted; a busy machine
        # may show the frame half drawn, so a later screenshot may settle it.
        subprocess.run(["xdotool", "search", "--name", "^holder$", "windowactivate", "--sync"], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=CONDITION_LIMIT)
        difference = self.edge_difference(Shot(self.display, os.path.join(self.work, "shot.ppm")), client)
        deadline = time.monotonic() + CONDITION_LIMIT
        while difference and time.monotonic() < deadline:
            time.sleep(0.1)
            difference = self.edge_difference(Shot(self.display, os.path.join(self.work, "shot.ppm")), client)
        self.assertIsNone(difference)

    def test_an_image_that_fits_shows_no_scroll_bar(self):
        client, shot = self.view("FITS.BMP", 500, 340, "#FF0000", "#0000FF")
        x, y, w, h = client
        self.assertEqual(w, 500, "client width is the image width")
        # Below the menu bar: exactly the image, its last row at the bottom.
        menu = h - 340
        self.assertGreater(menu, 0)
        self.assertEqual(shot.at(x + 250, y + menu), (255, 0, 0))
        self.assertEqual(shot.at(x + 250, y + h - 1), (0, 0, 255))
        self.assertEqual(set(shot.row(x, x + w, y + h - 1)), {(0, 0, 255)}, "the last row holds only the image")
        self.assert_edge_is_the_managers(shot, client)

    def test_a_large_image_shows_each_bar_whole_and_once(self):
        client, shot = self.view("LARGE.BMP", 1500, 1200, "#00FF00", "#FFFF00")
        x, y, w, h = client
        # The client is smaller than the image in both directions; the image
        # ends where the bars begin, and each bar is as thick as the other.
        image_rows = [yy for yy in range(y, y + h) if shot.at(x + 10, yy) == (0, 255, 0)]
        self.assertTrue(image_rows)
        right = next(xx for xx in range(x + w - 1, x, -1) if shot.at(xx, image_rows[0]) == (0, 255, 0)) + 1
        bar_width = x + w - right
        picture = {(0, 255, 0), (255, 255, 0)}
        bottom = next(yy for yy in range(y + h - 1, y, -1) if shot.at(x + 10, yy) in picture) + 1
        bar_height = y + h - bottom
        self.assertGreater(bar_width, 4)
        self.assertEqual(bar_height, bar_width, "the horizontal bar is whole: as thick as the vertical one")
        # No part of the image below the bar, and nothing of a second bar.
        self.assertFalse(picture & set(shot.row(x, right, y + h - 1)))
        self.assert_edge_is_the_managers(shot, client)


if __name__ == "__main__":
    unittest.main()
