"""The options dialog: what OK writes and in which order, what Cancel keeps,
and how the mode applies to the next file."""

import unittest

from session import SessionTest, of_kind, profile_writes, view_creates, wallpapers

ORDER = [
    ("KORVALEN.INI", "options", "directory"),
    ("KORVALEN.INI", "options", "Preview"),
    ("WIN.INI", "Desktop", "TileWallpaper"),
    ("KORVALEN.INI", "options", "Compression"),
    ("KORVALEN.INI", "options", "DeleteTemp"),
    ("KORVALEN.INI", "options", "SaveCompressed"),
    ("KORVALEN.INI", "options", "Convert24to8"),
]


def keys_written(events):
    return [(f.upper(), s, k) for f, s, k, _ in profile_writes(events)]


class OptionsDialog(SessionTest):
    def test_ok_without_change_writes_every_key_in_order(self):
        events = self.session("sys 112\ndialog OPTIONS\npress 1\n")
        self.assertEqual([(f, s.lower(), k.lower()) for f, s, k in keys_written(events)],
                         [(f, s.lower(), k.lower()) for f, s, k in ORDER])
        values = [w[3] for w in profile_writes(events)]
        self.assertEqual(values, ["C:\\WINDOWS", "0", "1", "1", "1", "0", "0"])

    def test_ok_with_every_control_changed(self):
        events = self.session("key alt+o\ndialog OPTIONS\ntext 106 \"C:\\PICS\"\ncheck 118\ncheck 108\ncheck 110\n"
                              "uncheck 115\ncheck 116\ncheck 117\npress 1\n")
        values = [w[3] for w in profile_writes(events)]
        self.assertEqual(values, ["C:\\PICS", "2", "0", "2", "0", "1", "1"])
        ini = self.home.read_ini("KORVALEN.INI")["options"]
        self.assertEqual((ini["preview"], ini["compression"], ini["deletetemp"]), ("2", "2", "0"))
        self.assertEqual(self.home.ini_value("WIN.INI", "Desktop", "TileWallpaper"), "0")

    def test_cancel_or_close_writes_nothing_and_the_dialog_reopens_unchanged(self):
        for ending in ("press 2", "close"):
            with self.subTest(ending=ending):
                self.fresh()
                events = self.session(f"sys 112\ndialog OPTIONS\ncheck 114\ncheck 111\nuncheck 115\ntext 106 \"X\"\n"
                                      f"{ending}\nsys 112\ndialog OPTIONS\npress 2\n")
                self.assertEqual(profile_writes(events), [])
                opens = of_kind(events, "dialog", name="OPTIONS", op="open")
                self.assertEqual(opens[0]["controls"], opens[1]["controls"])
                ends = of_kind(events, "dialog", name="OPTIONS", op="end")
                self.assertEqual([e["result"] for e in ends], [2, 2])

    def test_a_choice_clears_only_its_own_radio_group(self):
        # Program Mode (119, 114, 118), Paper Style (107, 108) and
        # Compression Type (109, 110, 111); the check boxes stand alone.
        start = {119: 1, 114: 0, 118: 0, 107: 1, 108: 0, 109: 1, 110: 0, 111: 0, 115: 1, 116: 0, 117: 0}
        rows = [
            ("check 114", {119: 0, 114: 1}),
            ("check 118", {119: 0, 118: 1}),
            ("check 108", {107: 0, 108: 1}),
            ("check 111", {109: 0, 111: 1}),
            ("check 110\ncheck 114\ncheck 108", {109: 0, 110: 1, 119: 0, 114: 1, 107: 0, 108: 1}),
            ("check 116\nuncheck 115\ncheck 117", {116: 1, 115: 0, 117: 1}),
        ]
        for n, (actions, changed) in enumerate(rows, 1):
            with self.subTest(row=n, actions=actions):
                self.fresh()
                events = self.session(f"sys 112\ndialog OPTIONS\n{actions}\npress 1\n")
                end = of_kind(events, "dialog", name="OPTIONS", op="end")[0]
                controls = {int(k): v for k, v in end["controls"].items() if int(k) != 106}
                self.assertEqual(controls, {**start, **changed})

    def test_no_compression_chosen_keeps_the_key(self):
        self.options(Compression=7)
        events = self.session("sys 112\ndialog OPTIONS\npress 1\n")
        self.assertEqual([k for _, _, k in keys_written(events)].count("Compression"), 0)
        self.assertEqual(self.home.ini_value("KORVALEN.INI", "options", "Compression"), "7")

    def test_144_character_directory_is_written_whole_and_the_145th_refused(self):
        text = "C:\\" + "P" * 142
        events = self.session(f"sys 112\ndialog OPTIONS\ntext 106 \"{text}\"\npress 1\n")
        written = profile_writes(events, "KORVALEN.INI", "directory")[0][3]
        self.assertEqual(written, text[:144])

    def test_view_chosen_applies_to_the_next_dropped_file(self):
        dos = self.pic("ONE.BMP", "BMP8")
        events = self.session(f"sys 112\ndialog OPTIONS\ncheck 114\npress 1\ndrop {dos}\n")
        self.assertEqual(profile_writes(events, "KORVALEN.INI", "Preview")[0][3], "1")
        self.assertEqual([v["caption"] for v in view_creates(events)], [dos])
        self.assertEqual(wallpapers(events), [])

    def test_confirmation_sets_delete_temp_flag_again_after_a_view_window(self):
        # A view window clears the flag; OK sets it from the check box, so the
        # main window's temporary bitmap is deleted at the end again.
        self.pic("ONE.BMP", "BMP8")
        self.pic("SUNSET.GIF", "GIF")
        src = self.home.host("C:\\PICS\\ONE.BMP")
        events = self.session(f"clipboard dib {src}\nsys 113\nclose view\nsys 112\ndialog OPTIONS\npress 1\n"
                              "drop C:\\PICS\\SUNSET.GIF\n")
        self.assertIn(("C:\\PICS\\SUNSET.BMP", True), [(e["path"], e["ok"]) for e in of_kind(events, "delete")])


if __name__ == "__main__":
    unittest.main()
