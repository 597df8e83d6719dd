"""Opening an image file: the split of the path, the extension table and
what each program mode does with each class of file."""

import unittest

from session import SessionTest, boxes, imgsaves, of_kind, titles, view_creates, wallpapers

NOT_SUPPORTED = "File format not supported"
COMPRESSED = "File already in compressed format"


class Classification(SessionTest):
    def test_unsupported_extensions_show_the_cut_extension(self):
        # The extension starts at the first dot of the name and keeps four
        # characters, upper-cased; in every mode it is refused the same way.
        rows = [
            ("C:\\PICS\\PHOTO.JPEG", ".JPE"),
            ("C:\\PICS\\A.B.GIF", ".B.G"),
            ("C:\\PICS\\README", ""),
            ("c:\\pics\\notes.txt", ".TXT"),
            ("C:\\PICS.GIF\\README", ""),
        ]
        for preview in (0, 1, 2):
            for n, (path, shown) in enumerate(rows, 1):
                with self.subTest(preview=preview, row=n, path=path):
                    self.options(Preview=preview)
                    events = self.session("answer OK\n", [path])
                    self.assertEqual(boxes(events), [(None, NOT_SUPPORTED, shown, 0x30)])
                    self.assertEqual(imgsaves(events) + wallpapers(events), [])
                    self.assertEqual(view_creates(events), [])

    def test_compress_mode_refuses_the_other_class_by_the_working_path(self):
        # WMF, WPG and PCT count as "already compressed" too.
        for n, ext in enumerate(["GIF", "TIF", "JPG", "WMF", "WPG", "PCT"], 1):
            with self.subTest(row=n, ext=ext):
                self.options(Preview=2)
                events = self.session("answer OK\n", [f"c:\\pics\\sunset.{ext.lower()}"])
                self.assertEqual(boxes(events), [(None, f"C:\\PICS\\SUNSET.{ext}", COMPRESSED, 0x10)])
                self.assertEqual(imgsaves(events), [])

    def test_unreadable_file_reports_unable_to_load_with_the_working_path(self):
        self.home.place("C:\\PICS\\BROKEN.GIF", b"not a picture at all")
        self.home.place("C:\\PICS\\BROKEN.BMP", b"BM broken")
        # The journal's imgopen event has the reason the program never sees.
        rows = [
            # and its kind: a refused file, or one that could not be read
            (0, "c:\\pics\\broken.gif", "C:\\PICS\\BROKEN.GIF", "gif: ", "bad-data"),   # InstallWallpaper
            (0, "C:\\PICS\\BROKEN.BMP", "C:\\PICS\\BROKEN.BMP", "bmp: ", "bad-data"),   # InstallUncompressedWallpaper
            (2, "C:\\PICS\\BROKEN.BMP", "C:\\PICS\\BROKEN.BMP", "bmp: ", "bad-data"),   # CompressImageFile
            (0, "C:\\PICS\\MISSING.PCX", "C:\\PICS\\MISSING.PCX", "No such file", "io"),
            (0, "A:PIC.PCX", "A:PIC.PCX", "no such file", "io"),                # drive and colon, no backslash
            (0, "C:\\PICS\\LONGFILENAME.BMP", "C:\\PICS\\LONGFILE.BMP", "No such file", "io"),  # name cut to eight
        ]
        for n, (preview, arg, working, reason, kind) in enumerate(rows, 1):
            with self.subTest(row=n, arg=arg):
                self.options(Preview=preview)
                events = self.session("answer OK\n", [arg])
                self.assertEqual(boxes(events), [(None, working, "Unable to load File", 0x10)])
                self.assertEqual(wallpapers(events), [])
                (opened,) = of_kind(events, "imgopen")
                self.assertEqual((opened["path"], opened["handle"]), (working, -1))
                self.assertIn(reason, opened["error"])
                self.assertEqual(opened["kind"], kind)

    def test_working_path_is_upper_case_and_cut_to_the_dos_name(self):
        # SCAN.TIFF is handled as SCAN.TIF; a lower-case BMP reaches the
        # wallpaper as the upper-case path.
        self.pic("SUNSET.BMP", "BMP8")
        self.options(Preview=1)
        events = self.session("answer OK\n", ["C:\\PICS\\SCAN.TIFF"])
        self.assertEqual(boxes(events), [(None, "C:\\PICS\\SCAN.TIF", "Unable to load file..", 0x30)])

        self.options(Preview=0)
        events = self.session("", ["c:\\pics\\sunset.bmp"])
        self.assertEqual(boxes(events), [])
        self.assertEqual(wallpapers(events), [("C:\\PICS\\SUNSET.BMP", True)])

    def test_view_mode_opens_a_view_window_for_both_classes(self):
        for n, (name, kind) in enumerate([("A.BMP", "BMP8"), ("B.GIF", "GIF"), ("C.PCX", "PCX8")], 1):
            with self.subTest(row=n, name=name):
                dos = self.pic(name, kind)
                self.options(Preview=1)
                events = self.session("", [dos.lower()])
                views = view_creates(events)
                self.assertEqual([v["caption"] for v in views], [dos])
                self.assertEqual(boxes(events), [])


class TitleAndCursor(SessionTest):
    def test_loading_title_and_wait_cursor_last_through_the_box(self):
        self.options(Preview=2)
        events = self.session("drop c:\\pics\\x.gif\nanswer OK\n")
        self.assertIn("LOADING c:\\pics\\x.gif", titles(events))
        # Order from the drop on: title, wait cursor, box, title back, arrow.
        start = next(i for i, e in enumerate(events) if e.get("ev") == "title" and e.get("text", "").startswith("LOADING"))
        # The wait cursor comes just before the title.
        start = max(i for i in range(start) if events[i]["ev"] == "cursor")
        seq = []
        for e in events[start:]:
            if e["ev"] == "title" and e.get("window") == "main":
                seq.append(("title", e["text"]))
            elif e["ev"] == "messagebox":
                seq.append(("box", e["caption"]))
            elif e["ev"] == "cursor":
                seq.append(("cursor", e["shape"]))
        self.assertEqual(seq[seq.index(("box", "C:\\PICS\\X.GIF")):][:3],
                         [("box", "C:\\PICS\\X.GIF"), ("title", "Korvalen"), ("cursor", "arrow")])
        self.assertIn(("cursor", "wait"), seq[:seq.index(("box", "C:\\PICS\\X.GIF"))])


class ViewWindowsClosed(SessionTest):
    def test_view_mode_closes_every_view_window_before_looking_at_the_file(self):
        self.pic("ONE.BMP", "BMP8")
        src = self.home.host("C:\\PICS\\ONE.BMP")
        self.options(Preview=1)
        events = self.session(
            f"clipboard dib {src}\nsys 113\nsys 113\n"
            "drop C:\\PICS\\NOTES.TXT\nanswer OK\n")
        destroyed = [e["window"] for e in of_kind(events, "window", op="destroy") if e["window"] != "main"]
        box_at = next(i for i, e in enumerate(events) if e.get("ev") == "messagebox")
        destroyed_before = [e["window"] for e in events[:box_at]
                            if e.get("ev") == "window" and e.get("op") == "destroy"]
        self.assertEqual(sorted(destroyed_before), ["view1", "view2"])
        self.assertEqual(sorted(destroyed), ["view1", "view2"])
        self.assertEqual(boxes(events), [("main", NOT_SUPPORTED, ".TXT", 0x30)])

    def test_other_modes_leave_view_windows_open(self):
        self.pic("ONE.BMP", "BMP8")
        src = self.home.host("C:\\PICS\\ONE.BMP")
        self.options(Preview=0)
        events = self.session(f"clipboard dib {src}\nsys 113\ndrop C:\\PICS\\NOTES.TXT\nanswer OK\n")
        box_at = next(i for i, e in enumerate(events) if e.get("ev") == "messagebox")
        self.assertEqual([e for e in events[:box_at] if e.get("ev") == "window" and e.get("op") == "destroy"], [])


if __name__ == "__main__":
    unittest.main()
