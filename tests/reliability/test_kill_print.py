"""kill -9 at seeded points of a print job on the built-in PDF printer."""

import unittest

from kill_support import KillPointsTest


class KillPrint(KillPointsTest):
    def test_print(self):
        def setup(home):
            self.options(home, Preview=1)
            home.mkdir("C:\\PRINTS")
            return [self.big_picture(home, "SUNSET.BMP", "BMP24", "800x600")]
        self.run_command(setup, "menu view 109\ndialog PRINTOPTIONS\npress 1\n", ["C:\\PICS\\SUNSET.BMP"],
                         [r"korvalen-print"], seed=14)


if __name__ == "__main__":
    unittest.main()
