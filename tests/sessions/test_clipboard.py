"""Clipboard paste: a bitmap goes through a temporary file into a new view
window, in every mode, and the file never outlives the command."""

import os
import unittest

from session import SessionTest, boxes, of_kind, titles, view_creates


def temp_files(root):
    found = []
    for folder, _dirs, files in os.walk(root):
        found += [os.path.join(folder, f) for f in files if f.upper().endswith(".TMP")]
    return found


class Paste(SessionTest):
    def test_dib_or_bitmap_opens_a_clipboard_view_in_every_mode(self):
        rows = [(0, "dib"), (1, "dib"), (2, "dib"), (0, "bitmap")]
        for n, (preview, fmt) in enumerate(rows, 1):
            with self.subTest(row=n, preview=preview, fmt=fmt):
                self.fresh()
                self.options(Preview=preview)
                self.pic("ONE.BMP", "BMP8", size="50x40")
                src = self.home.host("C:\\PICS\\ONE.BMP")
                events = self.session(f"clipboard {fmt} {src}\nsys 113\nfocus view\n")
                views = view_creates(events)
                self.assertEqual(len(views), 1)
                self.assertIn(".TMP", views[0]["caption"].upper())
                self.assertEqual(titles(events, "view1")[-1:], ["Clipboard"])
                self.assertEqual(boxes(events), [])
                self.assertEqual(temp_files(self.home.root), [])
                # The file was deleted by this command, while the view still stood.
                deleted = [e for e in of_kind(events, "delete") if ".TMP" in (e.get("path") or "").upper()]
                self.assertEqual(len(deleted), 1)
                # The paste does not go through OpenImageFile.
                self.assertEqual([t for t in titles(events) if t.startswith("LOADING")], [])

    def test_wait_cursor_and_the_file_on_every_way_out(self):
        # A loaded view window puts the arrow back itself; a library refusal
        # (over the pixel limit) keeps the wait cursor through the box and
        # the deletion.
        self.pic("ONE.BMP", "BMP8")
        self.pic("BIG.BMP", "BMP8", size="1200x1000")
        rows = [("ONE.BMP", "", ["wait", "arrow", "delete"]),
                ("BIG.BMP", "answer OK\n", ["wait", "messagebox", "delete", "arrow"])]
        for n, (name, answers, expected) in enumerate(rows, 1):
            with self.subTest(row=n, name=name):
                self.home.write_ini("KORVALEN.INI", "[imaging]\nMaxMegapixels=1\n")
                src = self.home.host(f"C:\\PICS\\{name}")
                events = self.session(f"clipboard dib {src}\nsys 113\n{answers}")
                seq = [e.get("shape") or e["ev"] for e in events
                       if e["ev"] in ("cursor", "messagebox") or
                       (e["ev"] == "delete" and e["path"].upper().endswith(".TMP"))]
                self.assertEqual(seq, expected)
                self.assertEqual(temp_files(self.home.root), [])

    def test_paste_leaves_open_views_open(self):
        self.options(Preview=1)
        dos = self.pic("ONE.BMP", "BMP8")
        src = self.home.host("C:\\PICS\\ONE.BMP")
        events = self.session(f"drop {dos}\nclipboard dib {src}\nsys 113\nsys 113\n")
        self.assertEqual(len(view_creates(events)), 3)
        destroys = [e["window"] for e in of_kind(events, "window", op="destroy")]
        # Nothing closed before the end of the session closes all three.
        self.assertEqual(sorted(w for w in destroys if w != "main"), ["view1", "view2", "view3"])
        first_destroy = next(i for i, e in enumerate(events) if e["ev"] == "window" and e["op"] == "destroy")
        last_create = max(i for i, e in enumerate(events) if e["ev"] == "window" and e["op"] == "create")
        self.assertLess(last_create, first_destroy)

    def test_clipboard_is_closed_after_the_paste(self):
        self.pic("ONE.BMP", "BMP8")
        src = self.home.host("C:\\PICS\\ONE.BMP")
        events = self.session(f"clipboard dib {src}\nsys 113\n")
        ops = [(e["op"], e["ok"]) for e in of_kind(events, "clipboard")]
        self.assertEqual(ops[:1], [("open", True)])
        self.assertEqual(ops[-1][0], "close")
        create_at = next(i for i, e in enumerate(events) if e["ev"] == "window" and e.get("class") == "BitWindow")
        close_at = max(i for i, e in enumerate(events) if e["ev"] == "clipboard" and e["op"] == "close")
        self.assertLess(create_at, close_at)

    def test_bitmap_over_the_pixel_limit_is_refused(self):
        rows = [("1000x1000", False), ("1001x1000", True), ("4000x300", True)]
        for n, (size, refused) in enumerate(rows, 1):
            with self.subTest(row=n, size=size):
                self.fresh()
                self.home.write_ini("KORVALEN.INI", "[options]\nPreview=1\n[imaging]\nMaxMegapixels=1\n")
                self.pic("BIG.BMP", "BMP8", size=size)
                src = self.home.host("C:\\PICS\\BIG.BMP")
                events = self.session(f"clipboard dib {src}\nsys 113\n" + ("answer OK\n" if refused else ""))
                if refused:
                    self.assertEqual(boxes(events), [("main", "ERROR", "Unable to paste bitmap", 0x10)])
                    self.assertEqual(view_creates(events), [])
                else:
                    self.assertEqual(boxes(events), [])
                    self.assertEqual(len(view_creates(events)), 1)
                self.assertEqual(temp_files(self.home.root), [])
                self.assertTrue(self.home.exists("C:\\PICS\\BIG.BMP"))


if __name__ == "__main__":
    unittest.main()
