"""--restore after Load Next through folders of JPEG, GIF and TIFF pictures:
the BMP that WIN.INI records was a temporary one, deleted when the step's
process ended (or the running copy did), and the wallpaper is made again
from the picture it came from, while that picture is the same file."""

import os
import signal
import subprocess
import time
import unittest

from session import image_of, korvalen_bin, of_kind, read_journal, wallpapers
from test_command_line import RUN_LIMIT, CommandLineCase


class RestoreAfterNext(CommandLineCase):
    def desktop_png(self):
        with open(os.path.join(self.home.root, "desktop.png"), "rb") as f:
            return f.read()

    def restore(self, tag):
        rc, out, err, events = self.korvalen("--restore", journal=f"restore-{tag}.jsonl")
        return rc, err, events

    def test_each_step_through_a_folder_of_pictures_restores(self):
        for kind, ext in (("JPG", "JPG"), ("GIF", "GIF"), ("TIF", "TIF")):
            with self.subTest(kind=kind):
                self.fresh()
                for name in ("ALPS", "BEACH", "CITY"):
                    image_of(self.home.host(f"C:\\PICS\\{name}.{ext}"), kind, "48x32")
                self.options(directory="C:\\PICS")
                for step in range(4):
                    rc, _, err, events = self.korvalen("--next", journal=f"{kind}-next{step}.jsonl")
                    self.assertEqual(rc, 0, err)
                    recorded = self.home.ini_value("WIN.INI", "Desktop", "Wallpaper")
                    self.assertTrue(recorded.endswith(".BMP"), recorded)
                    # DeleteTemp is on: the bitmap went with the process.
                    self.assertFalse(self.home.exists(recorded))
                    shown = self.desktop_png()
                    os.unlink(os.path.join(self.home.root, "desktop.png"))
                    rc, err, restored = self.restore(f"{kind}{step}")
                    self.assertEqual((rc, err), (0, ""))
                    self.assertEqual(wallpapers(restored), [(recorded, True)])
                    # The same picture, pixel for pixel, as the step showed.
                    self.assertEqual(self.desktop_png(), shown)
                    self.assertEqual(of_kind(restored, "messagebox"), [])
                    # Nothing is written beside the pictures.
                    self.assertEqual(sorted(self.home.files("C:\\PICS")),
                                     [f"ALPS.{ext}", f"BEACH.{ext}", f"CITY.{ext}"])

    def test_after_the_running_copy_ends(self):
        for name in ("ALPS", "BEACH"):
            image_of(self.home.host(f"C:\\PICS\\{name}.JPG"), "JPG", "48x32")
        self.options(directory="C:\\PICS")
        script = os.path.join(self.work, "idle.kvs")
        with open(script, "w") as f:
            f.write("sleep 600000\n")
        journal = os.path.join(self.work, "running.jsonl")
        proc = subprocess.Popen([korvalen_bin(), f"--script={script}", f"--journal={journal}"], env=self.env(),
                                cwd=self.work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        while not of_kind(read_journal(journal), "sysmenu", window="main"):
            self.assertIsNone(proc.poll())
            time.sleep(0.02)   # polling a condition, not a delay the result depends on
        rc, _, err, _ = self.korvalen("--next", journal="next.jsonl")
        self.assertEqual((rc, err), (0, ""))
        recorded = self.home.ini_value("WIN.INI", "Desktop", "Wallpaper")
        self.assertTrue(self.home.exists(recorded), "the running copy still holds it")
        proc.send_signal(signal.SIGTERM)   # the session ends: the temporary bitmap goes
        self.assertEqual(proc.wait(timeout=RUN_LIMIT), 0)
        self.assertFalse(self.home.exists(recorded))
        rc, err, restored = self.restore("after-end")
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(wallpapers(restored), [(recorded, True)])

    def test_a_picture_that_changed_or_went_is_not_shown(self):
        image_of(self.home.host("C:\\PICS\\ALPS.JPG"), "JPG", "48x32")
        image_of(self.home.host("C:\\PICS\\BEACH.JPG"), "JPG", "48x32")
        self.options(directory="C:\\PICS")
        rc, _, err, _ = self.korvalen("--next", journal="next.jsonl")
        self.assertEqual(rc, 0, err)
        recorded = self.home.ini_value("WIN.INI", "Desktop", "Wallpaper")
        source = self.home.host(recorded[:-4] + ".JPG")
        rows = [
            ("another picture renamed onto its name", "has changed since",
             lambda: os.replace(self.home.host("C:\\PICS\\ALPS.JPG" if "BEACH" in recorded else
                                               "C:\\PICS\\BEACH.JPG"), source)),
            ("gone", "is gone", lambda: os.unlink(source)),
        ]
        for what, why, act in rows:
            with self.subTest(what=what):
                act()
                rc, err, restored = self.restore(what.replace(" ", "-"))
                self.assertEqual(rc, 1)
                self.assertIn(recorded, err)
                self.assertIn(why, err)
                self.assertEqual([w for w in wallpapers(restored) if w[1]], [])

    def test_a_desktop_picture_that_cannot_be_written_is_named(self):
        bmp = self.pic("SUNSET.BMP", "BMP24")
        self.home.write_ini("WIN.INI", f"[Desktop]\nWallpaper={bmp}\nTileWallpaper=1\n")
        os.mkdir(os.path.join(self.home.root, "desktop.png"))   # as a full disk would, it cannot be replaced
        rc, err, _ = self.restore("no-desktop")
        self.assertEqual(rc, 1)
        self.assertIn("desktop.png, could not be written", err)
        self.assertNotIn("is not a BMP", err)


if __name__ == "__main__":
    unittest.main()
