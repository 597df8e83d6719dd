"""Load Next Image: the walk through the image directory in name order, the
place kept in KORVALEN.INI, and the three variants."""

import os
import stat
import unittest

from session import SessionTest, boxes, of_kind, profile_writes, view_creates, wallpapers


class NextImage(SessionTest):
    def last_used_writes(self, events):
        return [w[3] for w in profile_writes(events, "KORVALEN.INI", "LastUsed")]

    def setup_dir(self, names, **keys):
        for name in names:
            ext = name.rsplit(".", 1)[1]
            kind = {"BMP": "BMP8", "GIF": "GIF", "TIF": "TIFF", "JPG": "JPG", "PCX": "PCX8", "TGA": "TGA"}.get(ext)
            if kind:
                self.pic(name, kind)
            else:
                self.home.place(f"C:\\PICS\\{name}", b"not decoded here")
        self.home.mkdir("C:\\PICS")
        self.options(directory="C:\\PICS", **keys)

    def test_view_mode_walks_in_name_order_and_wraps(self):
        self.setup_dir(["A.GIF", "B.BMP", "C.TIF"], Preview=1)
        events = self.session("sys 118\ncmd 103\nsys 118\nkey alt+n\n")
        self.assertEqual([v["caption"] for v in view_creates(events)],
                         ["C:\\PICS\\B.BMP", "C:\\PICS\\C.TIF", "C:\\PICS\\A.GIF", "C:\\PICS\\B.BMP"])
        self.assertEqual(self.last_used_writes(events), ["1", "2", "0", "1"])
        self.assertEqual(self.home.ini_value("KORVALEN.INI", "number", "LastUsed"), "1")
        # Each step closes the window of the step before.
        self.assertEqual(len(of_kind(events, "window", op="destroy", window="view1")), 1)

    def test_the_place_is_taken_up_from_the_file_and_wraps_at_16_bits(self):
        rows = [("0", ["A.TIF", "B.BMP"], "C:\\PICS\\B.BMP", "1"),
                ("65535", ["A.TIF", "B.BMP"], "C:\\PICS\\A.TIF", "0"),
                ("7", ["ONLY.BMP"], "C:\\PICS\\ONLY.BMP", "0")]
        for n, (stored, names, opened, written) in enumerate(rows, 1):
            with self.subTest(row=n, stored=stored):
                self.fresh()
                self.setup_dir(names, Preview=1)
                with open(self.home.ini_path("KORVALEN.INI"), "a") as f:
                    f.write(f"[number]\nLastUsed={stored}\n")
                events = self.session("sys 118\n")
                self.assertEqual([v["caption"] for v in view_creates(events)], [opened])
                self.assertEqual(self.last_used_writes(events), [written])

    def test_wallpaper_mode_skips_the_file_it_opened_last(self):
        self.setup_dir(["CAT.BMP", "DOG.BMP", "EMU.BMP"])
        events = self.session("sys 118\n", ["C:\\PICS\\DOG.BMP"])
        self.assertEqual([w[0] for w in wallpapers(events)], ["C:\\PICS\\DOG.BMP", "C:\\PICS\\EMU.BMP"])
        self.assertEqual(self.last_used_writes(events), ["2"])

    def test_wallpaper_skip_is_a_case_sensitive_search_of_the_whole_path(self):
        # The name of the last file opened keeps the argument's case; it is
        # looked for anywhere in the candidate, directory included, and at
        # most one extra step is taken.
        rows = [
            ("C:\\ELSE\\OTHER.BMP", "C:\\PICS\\DOG.BMP", "1"),   # no match
            ("c:\\pics\\dog.bmp", "C:\\PICS\\DOG.BMP", "1"),     # "dog" is not in "DOG"
            ("C:\\ELSE\\PICS.BMP", "C:\\PICS\\EMU.BMP", "2"),    # every candidate holds PICS
            ("C:\\ELSE\\P.BMP", "C:\\PICS\\EMU.BMP", "2"),       # a single letter of the directory
        ]
        for n, (first, stepped, written) in enumerate(rows, 1):
            with self.subTest(row=n, first=first):
                self.fresh()
                self.setup_dir(["CAT.BMP", "DOG.BMP", "EMU.BMP"])
                if first.startswith("C:\\ELSE"):
                    self.pic(first.rsplit("\\", 1)[1], "BMP8", folder="ELSE")
                events = self.session("sys 118\n", [first])
                self.assertEqual([w[0] for w in wallpapers(events)][1:], [stepped])
                self.assertEqual(self.last_used_writes(events), [written])

    def test_compress_mode_lists_only_its_six_patterns(self):
        self.setup_dir(["A.WMF", "B.GIF", "C.JPG"], Preview=2)
        events = self.session("sys 118\nanswer OK\n")
        # A.WMF is the only entry, so the step wraps to it; it is refused
        # as already compressed and the place is still written.
        self.assertEqual(boxes(events), [("main", "C:\\PICS\\A.WMF", "File already in compressed format", 0x10)])
        self.assertEqual(self.last_used_writes(events), ["0"])

    def test_nothing_to_do_messages_write_nothing(self):
        rows = [
            (2, ["B.GIF", "C.TIF", "D.JPG"], "Nothing to do", "No uncompressed images in this directory", 0x01),
            (1, [], "Nothing to do", "No image files in this directory", 0x00),
            (0, [], "Sorry, nothing to do", "No image files in this directory", 0x00),
            (1, ["NOTES.TXT"], "Nothing to do", "No image files in this directory", 0x00),
        ]
        for n, (preview, names, caption, text, style) in enumerate(rows, 1):
            with self.subTest(row=n, preview=preview):
                self.fresh()
                self.setup_dir(names, Preview=preview)
                events = self.session("sys 118\nanswer OK\n")
                self.assertEqual(boxes(events), [("main", caption, text, style)])
                self.assertEqual(self.last_used_writes(events), [])

    def test_missing_directory_gives_the_empty_message(self):
        self.options(directory="C:\\NOWHERE", Preview=0)
        events = self.session("cmd 103\nanswer OK\n")
        self.assertEqual(boxes(events), [("main", "Sorry, nothing to do", "No image files in this directory", 0)])

    def test_view_mode_closes_the_open_window_before_listing(self):
        self.setup_dir([], Preview=1)
        self.pic("SHOWN.BMP", "BMP8", folder="ELSE")
        events = self.session("drop C:\\ELSE\\SHOWN.BMP\nsys 118\nanswer OK\n")
        box_at = next(i for i, e in enumerate(events) if e["ev"] == "messagebox")
        self.assertEqual([e["window"] for e in events[:box_at] if e["ev"] == "window" and e["op"] == "destroy"],
                         ["view1"])

    def test_pending_temporary_bitmap_is_released_first(self):
        self.setup_dir([], Preview=0)
        self.pic("SUNSET.GIF", "GIF", folder="ELSE")
        events = self.session("sys 118\nanswer OK\n", ["C:\\ELSE\\SUNSET.GIF"])
        seq = [e["ev"] for e in events if e["ev"] in ("delete", "messagebox")]
        self.assertEqual(seq, ["delete", "messagebox"])
        self.assertFalse(self.home.exists("C:\\ELSE\\SUNSET.BMP"))

    def test_the_walk_goes_on_across_runs(self):
        # Each run starts from the LastUsed the run before it wrote; in
        # wallpaper mode a run that opened EMU.BMP itself steps over it.
        self.setup_dir(["CAT.BMP", "DOG.BMP", "EMU.BMP", "FOX.BMP"])
        runs = [
            ("sys 118\n", [], ["C:\\PICS\\DOG.BMP"], "1"),
            ("sys 118\n", ["C:\\PICS\\EMU.BMP"], ["C:\\PICS\\EMU.BMP", "C:\\PICS\\FOX.BMP"], "3"),
            ("key alt+n\nsys 118\n", [], ["C:\\PICS\\CAT.BMP", "C:\\PICS\\DOG.BMP"], "1"),
        ]
        for n, (script, args, installed, stored) in enumerate(runs, 1):
            with self.subTest(run=n):
                events = self.session(script, args)
                self.assertEqual([w[0] for w in wallpapers(events)], installed)
                self.assertEqual(self.home.ini_value("KORVALEN.INI", "number", "LastUsed"), stored)
                self.assertEqual(self.home.files("C:\\PICS"), ["CAT.BMP", "DOG.BMP", "EMU.BMP", "FOX.BMP"])

    def test_missing_or_unreadable_directory_gives_each_variant_its_message(self):
        variants = [(2, "Nothing to do", "No uncompressed images in this directory", 0x01),
                    (1, "Nothing to do", "No image files in this directory", 0x00),
                    (0, "Sorry, nothing to do", "No image files in this directory", 0x00)]
        folders = ["missing", "a file", "unreadable"]
        for preview, caption, text, style in variants:
            for folder in folders:
                with self.subTest(preview=preview, folder=folder):
                    self.fresh()
                    if folder == "a file":
                        self.home.place("C:\\PICS", b"a file where the folder should be")
                    elif folder == "unreadable":
                        self.pic("A.BMP", "BMP8")
                        if os.geteuid() == 0:
                            continue   # root reads any folder
                        os.chmod(self.home.host("C:\\PICS"), 0)
                        self.addCleanup(os.chmod, self.home.host("C:\\PICS"), stat.S_IRWXU)
                    self.options(directory="C:\\PICS", Preview=preview)
                    with open(self.home.ini_path("KORVALEN.INI"), "a") as f:
                        f.write("[number]\nLastUsed=4\n")
                    events = self.session("sys 118\nanswer OK\n")
                    self.assertEqual(boxes(events), [("main", caption, text, style)])
                    self.assertEqual(self.last_used_writes(events), [])
                    self.assertEqual(view_creates(events) + of_kind(events, "imgsave"), [])
                    self.assertEqual(self.home.ini_value("KORVALEN.INI", "number", "LastUsed"), "4")


if __name__ == "__main__":
    unittest.main()
