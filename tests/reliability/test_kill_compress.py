"""kill -9 at seeded points of Compress: the copy beside the original."""

import unittest

from kill_support import KillPointsTest


class KillCompress(KillPointsTest):
    def test_compress(self):
        def setup(home):
            self.options(home, Preview=2, Compression=2)
            return [self.big_picture(home, "SUNSET.BMP", "BMP24")]
        self.run_command(setup, "answer CANCEL\n", ["C:\\PICS\\SUNSET.BMP"], [r"SUNSET\.JPG"], seed=12)


if __name__ == "__main__":
    unittest.main()
