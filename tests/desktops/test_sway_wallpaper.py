"""The wallpaper on a real sway (headless, no XWayland): the program, run
headless in the sway session, sets it through swaymsg, and grim's
screenshot of the output shows it tiled from the origin or centred on the
background colour, or the plain colour once it is unloaded. A run that
finds no Qt platform it can start falls back to the same route and says so
in one line."""

import os
import unittest

from desktop_support import (IMAGE_H, IMAGE_W, SWAY_PROGRAMS, BACKGROUND, Sway, differing, expected_screen,
                             korvalen_bin, make_fixture, new_home, require, until, wallpaper_events, write_ini)

# Even margins, so that the centred image lands on whole pixels.
SCREEN_W, SCREEN_H = 400, 300


class SwayWallpaper(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sway = None

    @classmethod
    def tearDownClass(cls):
        if cls.sway:
            cls.sway.stop()

    def setUp(self):
        require(self, SWAY_PROGRAMS)
        if SwayWallpaper.sway is None:
            SwayWallpaper.sway = Sway(SCREEN_W, SCREEN_H)
        self.work = self.sway.scratch("wallpaper")
        self.home = new_home(self.work)
        self.image = os.path.join(self.home, "drive_c", "PICS", "SUNSET.BMP")
        self.source = make_fixture(self.image)
        self.assertEqual(self.source[:2], (IMAGE_W, IMAGE_H))
        self.journal = os.path.join(self.work, "journal.jsonl")
        # Each test starts from a plain output, so that no earlier wallpaper passes for its own.
        self.sway.run(["swaymsg", "output", "*", "bg", "#203040", "solid_color"])
        self.wait_for_screen(bytes((0x20, 0x30, 0x40)) * (SCREEN_W * SCREEN_H), "the plain output")

    def korvalen(self, args, tile, **env):
        write_ini(self.home, "WIN.INI", f"[Desktop]\nTileWallpaper={tile}\n")
        self.sway.own(self.work)
        settings = {"KORVALEN_HOME": self.home, "DISPLAY": None, "QT_QPA_PLATFORM": None, "KORVALEN_DESKTOP": None}
        environment = self.sway.session_env(**{**settings, **env})
        return self.sway.run([korvalen_bin(), f"--journal={self.journal}", *args], env=environment, cwd=self.work)

    def wait_for_screen(self, expected, what):
        """The output as expected; a mismatch left when the bound passes fails with its first pixels."""
        last = []

        def shown():
            count, first = differing(self.sway.screenshot(), expected)
            last[:] = [count, first]
            return count == 0
        try:
            until(self, what, shown)
        except AssertionError:
            self.fail(f"{what}: {last[0]} pixels differ, first {last[1]}")

    def test_tiled_and_centred_then_unloaded(self):
        script = os.path.join(self.work, "none.kvs")
        with open(script, "w") as f:
            f.write("")
        rows = [(1, "tiled"), (0, "centred")]
        for n, (tile, name) in enumerate(rows, 1):
            with self.subTest(row=n, style=name):
                proc = self.korvalen(["--shell=headless", f"--script={script}", "--", self.image], tile)
                self.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))
                self.assertEqual(wallpaper_events(self.journal)[-1], (True, tile))
                self.wait_for_screen(expected_screen(self.source, SCREEN_W, SCREEN_H, tile), f"the {name} wallpaper")
        # Unload Wallpaper leaves the background colour alone.
        with open(script, "w") as f:
            f.write("sys 120\n")
        proc = self.korvalen(["--shell=headless", f"--script={script}"], 1)
        self.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))
        self.wait_for_screen(bytes(BACKGROUND) * (SCREEN_W * SCREEN_H), "the plain background")

    def test_a_data_folder_name_sway_would_split(self):
        # sway parses the file name of "output * bg" again, as a shell word:
        # the picture reaches it as a copy under a plain name.
        self.home = new_home(os.path.join(self.work, "it's a $HOME"))
        self.image = os.path.join(self.home, "drive_c", "PICS", "SUNSET.BMP")
        self.source = make_fixture(self.image)
        script = os.path.join(self.work, "none.kvs")
        with open(script, "w") as f:
            f.write("")
        proc = self.korvalen(["--shell=headless", f"--script={script}", "--", self.image], 1)
        self.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))
        self.wait_for_screen(expected_screen(self.source, SCREEN_W, SCREEN_H, True), "the tiled wallpaper")
        copies = os.listdir(os.path.join(self.sway.runtime, f"korvalen-wallpaper-{self.sway.uid}"))
        self.assertEqual(len(copies), 1, copies)

    def test_no_qt_platform_falls_back_to_the_headless_route(self):
        # Without a script the program would show its windows; none can start
        # here, so it installs the wallpaper as the headless shell does.
        rows = [
            ("a Wayland display that names nothing", {"WAYLAND_DISPLAY": "wayland-nothing"}, 1),
            ("no such Qt platform", {"QT_QPA_PLATFORM": "nonesuch"}, 0),
        ]
        for n, (name, env, tile) in enumerate(rows, 1):
            with self.subTest(row=n, case=name):
                proc = self.korvalen(["--", self.image], tile, **env)
                err = proc.stderr.decode(errors="replace")
                self.assertEqual(proc.returncode, 0, err)
                lines = [line for line in err.splitlines() if line]
                self.assertEqual(len(lines), 1, err)
                self.assertTrue(lines[0].startswith("korvalen: no Qt platform can start here"), err)
                self.assertIn("desktop.png", proc.stdout.decode(errors="replace"))
                self.assertEqual(wallpaper_events(self.journal)[-1], (True, tile))
                self.assertTrue(os.path.exists(os.path.join(self.home, "desktop.png")))
                self.wait_for_screen(expected_screen(self.source, SCREEN_W, SCREEN_H, tile), f"the wallpaper ({name})")


if __name__ == "__main__":
    unittest.main()
