"""Loading the settings: defaults, unlisted values and the cut directory,
seen through the options dialog as it opens."""

import unittest

from session import SessionTest, of_kind


def opened_controls(events):
    ev = of_kind(events, "dialog", name="OPTIONS", op="open")[0]
    return {int(k): v for k, v in ev["controls"].items()}


BUTTONS = (107, 108, 109, 110, 111, 114, 115, 116, 117, 118, 119)


class LoadSettings(SessionTest):
    def states(self, events):
        c = opened_controls(events)
        return c[106], {i: c[i] for i in BUTTONS}

    def test_loaded_states_table(self):
        defaults = {107: 1, 108: 0, 109: 1, 110: 0, 111: 0, 114: 0, 115: 1, 116: 0, 117: 0, 118: 0, 119: 1}
        rows = [
            ("", None, {}),
            ("Preview=1\nCompression=2\nSaveCompressed=1\nConvert24to8=1\nDeleteTemp=0\n", None,
             {114: 1, 119: 0, 109: 0, 110: 1, 116: 1, 117: 1, 115: 0}),
            ("Preview=2\nCompression=0\n", "0", {118: 1, 119: 0, 109: 0, 111: 1, 107: 0, 108: 1}),
            ("Preview=5\n", None, {}),
            ("Compression=7\n", None, {109: 0}),
            ("DeleteTemp=2\nSaveCompressed=2\nConvert24to8=3\n", "2", {115: 0, 107: 0, 108: 1}),
        ]
        for n, (options, tile, changed) in enumerate(rows, 1):
            with self.subTest(row=n, options=options, tile=tile):
                self.fresh()
                if options:
                    self.options()
                    with open(self.home.ini_path("KORVALEN.INI"), "a") as f:
                        f.write(options)
                if tile is not None:
                    self.home.write_ini("WIN.INI", f"[Desktop]\nTileWallpaper={tile}\n")
                events = self.session("sys 112\ndialog OPTIONS\npress 2\n")
                directory, buttons = self.states(events)
                self.assertEqual(directory, "C:\\WINDOWS")
                self.assertEqual(buttons, {**defaults, **changed})

    def test_long_directory_loads_as_its_first_143_characters(self):
        long_dir = "C:\\" + "D" * 147
        self.options(directory=long_dir)
        events = self.session("sys 112\ndialog OPTIONS\npress 2\n")
        self.assertEqual(opened_controls(events)[106], long_dir[:143])

    def test_unlisted_values_stay_in_the_file_until_confirmed(self):
        self.options(Preview=5, Compression=7)
        self.session("sys 112\ndialog OPTIONS\npress 2\n")
        self.assertEqual(self.home.ini_value("KORVALEN.INI", "options", "Preview"), "5")
        self.session("sys 112\ndialog OPTIONS\npress 1\n")
        self.assertEqual(self.home.ini_value("KORVALEN.INI", "options", "Preview"), "0")
        self.assertEqual(self.home.ini_value("KORVALEN.INI", "options", "Compression"), "7")


if __name__ == "__main__":
    unittest.main()
