"""korvalen --restore on a bare X server, as ~/.xinitrc runs it after a
login: the wallpaper WIN.INI records is painted on the root window, tiled
or centred, and announced; "(None)" leaves the background colour; a
recorded file that is gone changes nothing on the screen."""

import os
import shutil
import subprocess
import tempfile
import unittest

import test_xvfb_wallpaper as wp
from session import Home, korvalen_bin, read_journal


@unittest.skipUnless(shutil.which("Xvfb"), "Xvfb is not installed")
class RestoreOnTheRoot(unittest.TestCase):
    def setUp(self):
        # A new server for each test: a login starts with a bare root.
        self.x = wp.XServer()
        self.addCleanup(self.x.stop)
        self.home = Home()
        self.addCleanup(self.home.cleanup)
        self.work = tempfile.mkdtemp(prefix="kv-restore-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def restore(self, wallpaper, tile):
        self.home.write_ini("WIN.INI", f"[Desktop]\nWallpaper={wallpaper}\nTileWallpaper={tile}\n")
        env = dict(os.environ, KORVALEN_HOME=self.home.root, DISPLAY=self.x.display, KORVALEN_DESKTOP="x11")
        env.pop("WAYLAND_DISPLAY", None)
        journal = os.path.join(self.work, "j.jsonl")
        proc = subprocess.run([korvalen_bin(), "--restore", f"--journal={journal}"], env=env, cwd=self.work,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        return proc.returncode, proc.stderr.decode(errors="replace"), read_journal(journal)

    def test_the_recorded_bitmap_tiled_and_centred(self):
        dos = "C:\\PICS\\SUNSET.BMP"
        wp.make_fixture(self.home.host(dos), "BMP3")
        source = wp.to_ppm(self.home.host(dos))
        for tile in (1, 0):
            with self.subTest(tile=tile):
                rc, err, events = self.restore(dos, tile)
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual([e["ev"] for e in events if e["ev"] in ("window", "messagebox")], [])
                wp.RootWallpaper.check_root(self, source, tile)

    def test_none_leaves_the_background_and_a_missing_file_changes_nothing(self):
        dos = "C:\\PICS\\SUNSET.BMP"
        wp.make_fixture(self.home.host(dos), "BMP3")
        self.assertEqual(self.restore(dos, 1)[0], 0)
        before = self.x.root_pixels()
        rc, err, _ = self.restore("C:\\PICS\\GONE.BMP", 1)
        self.assertEqual(rc, 1)
        self.assertIn("C:\\PICS\\GONE.BMP", err)
        self.assertEqual(self.x.root_pixels(), before)
        rc, err, _ = self.restore("(None)", 1)
        self.assertEqual((rc, err), (0, ""))
        _, _, root = self.x.root_pixels()
        self.assertEqual({p for row in root for p in row}, {wp.BACKGROUND})
        self.assertNotIn("pixmap id", self.x.root_pixmap_ids())


if __name__ == "__main__":
    unittest.main()
