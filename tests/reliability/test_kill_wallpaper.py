"""kill -9 at seeded points of a wallpaper install: its sibling bitmap,
desktop.png and WIN.INI."""

import unittest

from kill_support import KillPointsTest


class KillWallpaper(KillPointsTest):
    def test_wallpaper_install(self):
        def setup(home):
            self.options(home, Preview=0, DeleteTemp=0)
            return [self.big_picture(home, "SUNSET.JPG", "JPG")]
        self.run_command(setup, "screen 1200 900 24\n", ["C:\\PICS\\SUNSET.JPG"],
                         [r"SUNSET\.BMP", r"desktop\.png", r"WIN\.INI"], seed=11)


if __name__ == "__main__":
    unittest.main()
