"""kill -9 at random points of the commands that write other files: a
profile write, a print job and a paste (its file in TEMP)."""

import unittest

from kill_support import KillPointsTest, complete_ini


class KillJobs(KillPointsTest):
    def test_profile_write(self):
        # A large profile takes a while to write; the options dialog's OK
        # writes every one of its keys.
        def setup(home):
            comment = "".join(f"; line {i} of a long comment kept by every write\n" for i in range(15000))
            home.write_ini("KORVALEN.INI", "[options]\nPreview=2\n" + comment + "[zz]\nEnd=1\n")
            return []

        def intact(home):
            with open(home.ini_path("KORVALEN.INI"), "rb") as f:
                data = f.read()
            self.assertTrue(complete_ini(data))
            self.assertIn(b"; line 14999 of", data)
        self.run_command(setup, "sys 112\ndialog OPTIONS\npress 1\n", [], [r"KORVALEN\.INI"], checks_extra=intact,
                         seed=13)

    def test_print(self):
        def setup(home):
            self.options(home, Preview=1)
            home.mkdir("C:\\PRINTS")
            return [self.big_picture(home, "SUNSET.BMP", "BMP24", "800x600")]
        self.run_command(setup, "menu view 109\ndialog PRINTOPTIONS\npress 1\n", ["C:\\PICS\\SUNSET.BMP"],
                         [r"korvalen-print"], seed=14)

    def test_paste(self):
        def setup(home):
            self.options(home, Preview=2)
            return [self.big_picture(home, "CLIP.BMP", "BMP24", "1000x750")]
        clip = "C:\\PICS\\CLIP.BMP"
        self.run_command(setup, f"clipboard dib {clip}\nsys 113\n", [], [r"~WR.*"], seed=15)


if __name__ == "__main__":
    unittest.main()
