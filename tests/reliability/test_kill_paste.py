"""kill -9 at seeded points of a paste: its file in TEMP and that file's mark."""

import unittest

from kill_support import KillPointsTest


class KillPaste(KillPointsTest):
    def test_paste(self):
        def setup(home):
            self.options(home, Preview=2)
            return [self.big_picture(home, "CLIP.BMP", "BMP24", "1000x750")]
        clip = "C:\\PICS\\CLIP.BMP"
        self.run_command(setup, f"clipboard dib {clip}\nsys 113\n", [], [r"~WR.*"], seed=15)


if __name__ == "__main__":
    unittest.main()
