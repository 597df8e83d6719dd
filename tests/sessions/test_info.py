"""Scripted sessions of the file information dialog."""

import unittest

from test_view_support import SessionCase, boxes, dialog_controls, make_image, of_kind, truecolor_bmp


class InfoDialog(SessionCase):
    def info(self, events):
        return [dialog_controls(d) for d in of_kind(events, "dialog", name="INFODLG", op="open")]

    def test_sizes_depth_and_palette_entries_for_each_depth(self):
        rows = [
            ("EIGHT.BMP", ("plasma:fractal", "640x480", ("-colors", "200", "-type", "palette")), "640", "480", "8", "256"),
            ("MONO.BMP", ("pattern:checkerboard", "64x32", ("-type", "bilevel")), "64", "32", "1", "2"),
            ("TRUE.BMP", ("xc:red", "50x40", ("-type", "truecolor")), "50", "40", "24", "0"),
        ]
        for n, (name, (source, size, extra), w, h, bits, entries) in enumerate(rows, 1):
            with self.subTest(row=n, image=name):
                make_image(self.home.pic(name), source, size, extra=extra)
                events = self.run_session("menu view 101\ndialog INFODLG\npress 1\n", [self.home.pic(name)])
                info = self.info(events)
                self.assertEqual(len(info), 1, events)
                self.assertEqual((info[0][101], info[0][102], info[0][103], info[0][104], info[0][105]),
                                 (self.home.dos(name), w, h, bits, entries))
                self.assertEqual(boxes(events), [])

    def test_a_jpeg_reduced_on_an_8_bit_screen_shows_8_bits(self):
        make_image(self.home.pic("PHOTO.JPG"), "gradient:red-blue", "120x80", fmt="JPG")
        rows = [("8", "8", "256"), ("24", "24", "0")]
        for n, (screen_bits, bits, entries) in enumerate(rows, 1):
            with self.subTest(row=n, screen=screen_bits):
                events = self.run_session(f"screen 640 480 {screen_bits}\nmenu view 101\ndialog INFODLG\npress 1\n",
                                          [self.home.pic("PHOTO.JPG")])
                info = self.info(events)[0]
                self.assertEqual((info[104], info[105]), (bits, entries))

    def test_name_after_file_open_is_the_name_part_and_system_close_ends_it(self):
        truecolor_bmp(self.home.pic("FIRST.BMP"), "30x20")
        truecolor_bmp(self.home.pic("SECOND.BMP"), "70x60", "blue")
        events = self.run_session(
            "menu view 24330\n"
            f"file {self.home.dos('SECOND.BMP')}\n"
            "menu view 101\ndialog INFODLG\nclose\n",
            [self.home.pic("FIRST.BMP")])
        info = self.info(events)
        self.assertEqual((info[0][101], info[0][102], info[0][103]), ("SECOND.BMP", "70", "60"))
        self.assertEqual(len(of_kind(events, "dialog", name="INFODLG", op="end")), 1)


if __name__ == "__main__":
    unittest.main()
