"""The wallpaper on a Wayland compositor the program does not know: sway,
headless, with its IPC socket hidden and another name in
XDG_CURRENT_DESKTOP, stands for any compositor with a background layer.
The program shows the picture with swaybg; grim's screenshots show it
tiled, centred, filled, a change with no empty frame between, and Unload
ending it. A swaybg that cannot start fails the change with the reason."""

import os
import signal
import subprocess
import time
import unittest

from desktop_support import (SwayCase, BACKGROUND, IMAGE_H, IMAGE_W, differing, expected_screen, korvalen_bin,
                             read_journal, until, wallpaper_events, write_ini)

SCREEN_W, SCREEN_H = 400, 300


def uniform(shot):
    """True when the output shows one colour only: nothing drawn on it."""
    w, h, px = shot
    return px == px[:3] * (w * h)


class UnknownCompositor(SwayCase):
    SCREEN = (SCREEN_W, SCREEN_H)
    SCRATCH = "swaybg"
    # Like most compositors, this one runs no background client itself.
    SWAY_CONFIG = "swaybg_command -\n"

    def setUp(self):
        super().setUp()
        self.addCleanup(self.end_swaybg)

    def end_swaybg(self):
        pid = self.recorded()
        if pid:
            try:
                os.kill(pid[0], signal.SIGTERM)
            except ProcessLookupError:
                pass

    def recorded(self):
        path = os.path.join(self.home, "swaybg.pid")
        if not os.path.exists(path):
            return None
        with open(path) as f:
            pid, started = f.read().split()
        return int(pid), int(started)

    def korvalen(self, args, win_ini, wait=True, **env):
        write_ini(self.home, "WIN.INI", win_ini)
        self.sway.own(self.work)
        settings = {"KORVALEN_HOME": self.home, "DISPLAY": None, "QT_QPA_PLATFORM": None, "KORVALEN_DESKTOP": None,
                    "SWAYSOCK": None, "XDG_CURRENT_DESKTOP": "Hyprland"}
        environment = self.sway.session_env(**{**settings, **env})
        command = [korvalen_bin(), f"--journal={self.journal}", "--shell=headless", f"--script={self.script}", *args]
        if wait:
            return self.sway.run(command, env=environment, cwd=self.work)
        return self.sway.popen(command, env=environment, cwd=self.work)

    def write_script(self, text):
        self.script = os.path.join(self.work, "session.kvs")
        with open(self.script, "w") as f:
            f.write(text)

    def shown(self, expected):
        count, first = differing(self.sway.screenshot(), expected)
        return count == 0

    def wait_for(self, expected, what):
        until(self, what, lambda: self.shown(expected))

    def test_tiled_centred_then_a_change_without_an_empty_frame_then_unloaded(self):
        self.write_script("")
        tiled = expected_screen(self.source, SCREEN_W, SCREEN_H, True)
        centred = expected_screen(self.source, SCREEN_W, SCREEN_H, False)
        proc = self.korvalen(["--", self.image], "[Desktop]\nTileWallpaper=1\n")
        self.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))
        self.assertEqual(wallpaper_events(self.journal)[-1], (True, 1))
        self.wait_for(tiled, "the tiled wallpaper")
        first = self.recorded()
        self.assertIsNotNone(first)

        # The change: every screenshot while it runs shows the old wallpaper
        # or the new one, never the empty output between.
        running = self.korvalen(["--", self.image], "[Desktop]\nTileWallpaper=0\n", wait=False)
        shots = []
        while running.poll() is None:
            shots.append(self.sway.screenshot())
        _, err = running.communicate()
        self.assertEqual(running.returncode, 0, err.decode(errors="replace"))
        shots.append(self.sway.screenshot())
        self.assertFalse(uniform(shots[0]))
        for n, shot in enumerate(shots):
            self.assertTrue(differing(shot, tiled)[0] == 0 or differing(shot, centred)[0] == 0,
                            f"screenshot {n} of {len(shots)} is neither wallpaper")
        # Once the change has returned the new one is up and the old one is gone.
        self.assertEqual(differing(shots[-1], centred)[0], 0)
        second = self.recorded()
        self.assertNotEqual(first[0], second[0])
        until(self, "the first swaybg to end", lambda: not os.path.exists(f"/proc/{first[0]}"))

        # Unload ends it: the output is empty again, the compositor's own colour.
        self.write_script("sys 120\n")
        proc = self.korvalen([], "[Desktop]\nTileWallpaper=0\n")
        self.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))
        self.assertIsNone(self.recorded())
        until(self, "the second swaybg to end", lambda: not os.path.exists(f"/proc/{second[0]}"))
        until(self, "the empty output", lambda: uniform(self.sway.screenshot()))

    def test_fill_and_fit_reach_swaybg_as_its_modes(self):
        self.write_script("")
        # 70x50 on 400x300: fill is 6 times, 420x300 with 10 columns cut on
        # each side; fit is 5.71 times, 400x286 with bars of 7 rows above and
        # below. swaybg smooths the picture's edges: the points keep away from them.
        rows = [
            ("10", [((20, 20), (0, 255, 0)), ((20, 150), (255, 0, 0)), ((380, 150), (0, 0, 255)),
                    ((385, 285), (255, 255, 0))]),
            ("6", [((200, 2), BACKGROUND), ((200, 297), BACKGROUND), ((20, 20), (0, 255, 0)),
                   ((100, 150), (255, 0, 0)), ((300, 150), (0, 0, 255))]),
        ]
        for n, (style, checks) in enumerate(rows, 1):
            with self.subTest(row=n, style=style):
                proc = self.korvalen(["--", self.image], f"[Desktop]\nWallpaperStyle={style}\n")
                self.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))

                def matches():
                    w, h, px = self.sway.screenshot()
                    for (x, y), colour in checks:
                        got = tuple(px[(y * w + x) * 3:(y * w + x) * 3 + 3])
                        if any(abs(a - b) > 8 for a, b in zip(got, colour)):
                            return False
                    return True
                until(self, f"style {style} on the output", matches)

    def test_a_swaybg_that_cannot_start_fails_the_change(self):
        # No compositor behind the name: swaybg ends at once, the change
        # fails with the program's box and the reason on stderr.
        self.write_script("answer OK\n")
        proc = self.korvalen(["--", self.image], "[Desktop]\nTileWallpaper=1\n", WAYLAND_DISPLAY="wayland-nothing")
        err = proc.stderr.decode(errors="replace")
        self.assertIn("korvalen: cannot change the wallpaper: swaybg could not show it", err)
        self.assertEqual(wallpaper_events(self.journal)[-1], (False, 1))
        boxes = [e for e in read_journal(self.journal) if e.get("ev") == "messagebox"]
        self.assertEqual([(b["caption"], b["text"]) for b in boxes], [("Unable to change wallpaper", "Error")])
        self.assertTrue(os.path.exists(os.path.join(self.home, "desktop.png")))
        self.assertIsNone(self.recorded())

    def test_a_pid_taken_over_is_never_ended(self):
        # The record names a live process whose start time is another's: Unload leaves it alone.
        other = subprocess.Popen(["sleep", "60"])
        self.addCleanup(other.wait)
        self.addCleanup(other.kill)
        with open(os.path.join(self.home, "swaybg.pid"), "w") as f:
            f.write(f"{other.pid} 12345\n")
        self.write_script("sys 120\n")
        proc = self.korvalen([], "[Desktop]\nTileWallpaper=1\n")
        self.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))
        self.assertIsNone(other.poll())


if __name__ == "__main__":
    unittest.main()
