"""kill -9 at seeded points of a profile write: the options dialog's OK
writes every one of its keys into a large KORVALEN.INI."""

import unittest

from kill_support import KillPointsTest, complete_ini


class KillProfile(KillPointsTest):
    def test_profile_write(self):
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


if __name__ == "__main__":
    unittest.main()
