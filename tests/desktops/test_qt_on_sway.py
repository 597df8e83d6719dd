"""The qt shell on native Wayland: sway headless with no X server at all.
`korvalen IMAGE` chooses the qt shell, sets the wallpaper through sway and
shows its icon where the compositor put it; a view window opens, paints
(the journal's paint event) and shows the image on the output."""

import json
import os
import signal
import unittest

from desktop_support import (IMAGE_H, IMAGE_W, RUN_LIMIT, SWAY_PROGRAMS, Sway, differing, expected_screen,
                             korvalen_bin, make_fixture, new_home, read_journal, require, until, write_ini)

SCREEN_W, SCREEN_H = 400, 300
BLACK, OLIVE, WHITE, YELLOW = (0, 0, 0), (128, 128, 0), (255, 255, 255), (255, 255, 0)


def find_icon(shot):
    """Top left corner of the program's 32x32 icon on the screen, or None:
    its frame is a black outline, two rings of olive and a white mat, and
    the sun stands at (22, 8)."""
    w, h, px = shot

    def at(x, y):
        return tuple(px[(y * w + x) * 3:(y * w + x) * 3 + 3])
    edge = bytes(BLACK) * 32
    for y in range(h - 31):
        row = px[y * w * 3:(y + 1) * w * 3]
        start = row.find(edge)
        while start != -1:
            if start % 3 == 0:
                x = start // 3
                if x + 32 <= w and all(
                        at(x + i, y + 31) == BLACK and at(x, y + i) == BLACK and at(x + 31, y + i) == BLACK and
                        at(x + 1 + i % 30, y + 1) == OLIVE and at(x + 2, y + 2 + i % 28) == OLIVE and
                        at(x + 3 + i % 26, y + 28) == WHITE for i in range(32)) and at(x + 22, y + 8) == YELLOW:
                    return x, y
            start = row.find(edge, start + 1)
    return None


def find_image(shot, source):
    """Top left corner of the source image, whole, on the screen, or None."""
    w, h, px = shot
    sw, sh, src = source
    first = src[:sw * 3]
    for y in range(h - sh + 1):
        start = px.find(first, y * w * 3, (y + 1) * w * 3)
        while start != -1:
            if start % 3 == 0:
                x = (start // 3) % w
                if x + sw <= w and all(px[((y + r) * w + x) * 3:((y + r) * w + x + sw) * 3] == src[r * sw * 3:(r + 1) * sw * 3]
                                       for r in range(sh)):
                    return x, y
            start = px.find(first, start + 1, (y + 1) * w * 3)
    return None


class QtShellOnSway(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sway = None

    @classmethod
    def tearDownClass(cls):
        if cls.sway:
            cls.sway.stop()

    def setUp(self):
        require(self, SWAY_PROGRAMS)
        if QtShellOnSway.sway is None:
            QtShellOnSway.sway = Sway(SCREEN_W, SCREEN_H)
        self.work = self.sway.scratch("qt")
        self.home = new_home(self.work)
        self.image = os.path.join(self.home, "drive_c", "PICS", "SUNSET.BMP")
        self.source = make_fixture(self.image)
        self.assertEqual(self.source[:2], (IMAGE_W, IMAGE_H))
        self.journal = os.path.join(self.work, "journal.jsonl")
        self.proc = None

    def tearDown(self):
        # A failed test leaves its session up; its windows must not reach the next test.
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.communicate()

    def start(self, args):
        self.sway.own(self.work)
        env = self.sway.session_env(KORVALEN_HOME=self.home, DISPLAY=None, QT_QPA_PLATFORM=None, KORVALEN_DESKTOP=None)
        self.proc = self.sway.popen([korvalen_bin(), f"--journal={self.journal}", *args], env=env, cwd=self.work)

    def events(self, kind, **match):
        return [e for e in read_journal(self.journal)
                if e.get("ev") == kind and all(e.get(k) == v for k, v in match.items())]

    def finish(self):
        """Ends the session as Close on the system menu does; (exit code, stderr)."""
        self.proc.send_signal(signal.SIGTERM)
        _, err = self.proc.communicate(timeout=RUN_LIMIT)
        err = err.decode(errors="replace")
        if "wayland: its plugin is not installed" in err:
            self.fail("not installed: qt6-wayland (scripts/install-deps.sh installs it)")
        return self.proc.returncode, err

    def our_windows(self):
        return [v for v in self.sway.views() if v.get("app_id") == "korvalen"]

    def test_icon_over_the_wallpaper(self):
        write_ini(self.home, "WIN.INI", "[Desktop]\nTileWallpaper=1\n")
        self.start(["--", self.image])
        until(self, "the wallpaper", lambda: self.events("wallpaper", accepted=True), self.proc)
        icon = until(self, "the icon window", lambda: [v for v in self.our_windows() if v.get("name") == "Korvalen"],
                     self.proc)[0]
        # A Wayland client of its own, placed by sway: a small floating window.
        self.assertEqual(icon.get("shell"), "xdg_shell", json.dumps(icon))
        self.assertEqual(icon["type"], "floating_con", json.dumps(icon))
        self.assertEqual((icon["window_rect"]["width"], icon["window_rect"]["height"]), (96, 64), json.dumps(icon))
        r = icon["rect"]
        box = (r["x"], r["y"], r["x"] + r["width"], r["y"] + r["height"])
        expected = expected_screen(self.source, SCREEN_W, SCREEN_H, True)

        def shown():
            shot = self.sway.screenshot()
            corner = find_icon(shot)
            count, first = differing(shot, expected, outside=box)
            return (corner, count, first) if corner and count == 0 else None
        corner, _, _ = until(self, "the icon over the tiled wallpaper", shown, self.proc)
        self.assertTrue(box[0] <= corner[0] and corner[0] + 32 <= box[2] and box[1] <= corner[1] and corner[1] + 32 <= box[3],
                        f"icon at {corner}, window {box}")
        code, err = self.finish()
        self.assertEqual(code, 0, err)
        self.assertNotIn("no Qt platform", err)
        self.assertEqual(self.events("exit"), [{"ev": "exit", "code": 0}])

    def test_view_window_opens_and_paints(self):
        write_ini(self.home, "KORVALEN.INI", "[options]\nPreview=1\n")
        script = os.path.join(self.work, "idle.kvs")
        with open(script, "w") as f:
            f.write("sleep 600000\n")
        self.start(["--shell=qt", f"--script={script}", "--", self.image])
        until(self, "the view window's paint", lambda: self.events("paint", window="view1"), self.proc)
        views = until(self, "the view window on sway", lambda: [v for v in self.our_windows() if "SUNSET.BMP" in (v.get("name") or "")],
                      self.proc)
        self.assertEqual(views[0].get("shell"), "xdg_shell", json.dumps(views[0]))
        corner = until(self, "the image in the view window", lambda: find_image(self.sway.screenshot(), self.source),
                       self.proc)
        r = views[0]["rect"]
        self.assertTrue(r["x"] <= corner[0] < r["x"] + r["width"] and r["y"] <= corner[1] < r["y"] + r["height"],
                        f"image at {corner}, window {r}")
        code, err = self.finish()
        self.assertEqual(code, 0, err)


if __name__ == "__main__":
    unittest.main()
