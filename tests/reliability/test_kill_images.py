"""kill -9 at random points of the commands that write pictures: installing
a wallpaper (its sibling bitmap, desktop.png and WIN.INI) and compressing
(the copy beside the original)."""

import unittest

from kill_support import KillPointsTest


class KillImages(KillPointsTest):
    def test_wallpaper_install(self):
        def setup(home):
            self.options(home, Preview=0, DeleteTemp=0)
            return [self.big_picture(home, "SUNSET.JPG", "JPG")]
        self.run_command(setup, "screen 1200 900 24\n", ["C:\\PICS\\SUNSET.JPG"],
                         [r"SUNSET\.BMP", r"desktop\.png", r"WIN\.INI"], seed=11)

    def test_compress(self):
        def setup(home):
            self.options(home, Preview=2, Compression=2)
            return [self.big_picture(home, "SUNSET.BMP", "BMP24")]
        self.run_command(setup, "answer CANCEL\n", ["C:\\PICS\\SUNSET.BMP"], [r"SUNSET\.JPG"], seed=12)


if __name__ == "__main__":
    unittest.main()
