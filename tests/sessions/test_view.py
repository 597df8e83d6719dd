"""Scripted sessions of the image view window: placement, menu states,
File Open, scroll bars, closing and the shared image."""

import unittest

from test_view_support import (SessionCase, boxes, dialog_controls, make_image, menu_state, of_kind, rle8_bmp,
                               truecolor_bmp, view_creates)

VIEW_STYLE = 0x90FF0000


class Placement(SessionCase):
    def test_first_window_is_placed_from_the_image_and_metrics(self):
        # 640 x 480 screen, SM_CXFRAME 4, SM_CYCAPTION 20, SM_CYFRAME 4,
        # SM_CYMENU 18, SM_CYICONSPACING 75 (the session defaults).
        rows = [
            ("SMALL.BMP", "300x200", 4, 24, 308, 246),
            ("LARGE.BMP", "2000x1500", 4, 24, 636, 357),
            ("TINY.BMP", "1x1", 4, 24, 9, 47),
            ("HUGE.BMP", "30000x20000", 4, 24, 636, 357),
        ]
        for n, (name, size, x, y, w, h) in enumerate(rows, 1):
            with self.subTest(row=n, image=size):
                if name == "HUGE.BMP":
                    rle8_bmp(self.home.pic(name), 30000, 20000)
                else:
                    truecolor_bmp(self.home.pic(name), size)
                events = self.run_session("", [self.home.pic(name)])
                created = view_creates(events)
                self.assertEqual(len(created), 1, events)
                c = created[0]
                self.assertEqual((c["x"], c["y"], c["w"], c["h"]), (x, y, w, h))
                self.assertEqual(c["style"], VIEW_STYLE)
                self.assertEqual(c["caption"], self.home.dos(name))

    def test_second_window_counts_the_first_and_a_closed_one_does_not(self):
        # A 630-pixel-wide image fits as the first window (4+630+4 < 640)
        # but not beside one other (4+630+4+4 >= 640).
        truecolor_bmp(self.home.pic("WIDE.BMP"), "630x100")
        truecolor_bmp(self.home.pic("WIDE2.BMP"), "630x100", "blue")
        events = self.run_session(
            f"clipboard dib {self.home.pic('WIDE2.BMP')}\n"
            "sys 113\n"                       # paste: a second view beside the first
            "close view2\n"
            "close view1\n"
            f"drop {self.home.pic('WIDE.BMP')}\n",
            [self.home.pic("WIDE.BMP")])
        widths = [c["w"] for c in view_creates(events)]
        self.assertEqual(widths, [638, 636, 638])


class CompressItem(SessionCase):
    def test_gif_starts_with_compress_grayed_until_the_menu_is_activated(self):
        make_image(self.home.pic("SUNSET.GIF"), "xc:orange", "300x200", fmt="GIF")
        events = self.run_session("menu view 107\ninitmenu view\n", [self.home.pic("SUNSET.GIF")])
        self.assertEqual(len(of_kind(events, "menu-refused", window="view1", id=107)), 1)
        menus = of_kind(events, "menu", window="view1")
        self.assertEqual(len(menus), 1)
        self.assertEqual(menu_state(menus[0], 107), "enabled")
        self.assertEqual(menu_state(menus[0], 106), "enabled")

    def test_bmp_anywhere_in_the_path_enables_compress(self):
        # ".BMP" in a directory name counts: the test is a search of the whole path.
        make_image(self.home.pic("GIF.BMP/SUNSET.GIF"), "xc:orange", "300x200", fmt="GIF")
        events = self.run_session("menu view 122\n", [self.home.pic("GIF.BMP/SUNSET.GIF")])
        self.assertEqual(of_kind(events, "menu-refused"), [])
        self.assertEqual(len(view_creates(events)), 1)


class ClipboardLikePath(SessionCase):
    def test_tmp_in_a_directory_name_makes_a_clipboard_view(self):
        truecolor_bmp(self.home.pic("OLD.TMP/PIC.BMP"), "64x48")
        events = self.run_session(
            "focus view\n"
            "menu view 101\n"
            "dialog INFODLG\npress 1\n",
            [self.home.pic("OLD.TMP/PIC.BMP")])
        self.assertIn("Clipboard", [t["text"] for t in of_kind(events, "title", window="view1")])
        info = of_kind(events, "dialog", name="INFODLG", op="open")
        self.assertEqual(dialog_controls(info[0])[101], "Untitled.bmp")


class FileOpen(SessionCase):
    def test_file_open_resizes_with_its_own_rules_and_names_the_file(self):
        truecolor_bmp(self.home.pic("FIRST.BMP"), "2000x1500")
        truecolor_bmp(self.home.pic("SMALL.BMP"), "300x200", "green")
        events = self.run_session(
            "menu view 24330\n"
            f"file {self.home.dos('SMALL.BMP')}\n",
            [self.home.pic("FIRST.BMP")])
        fd = of_kind(events, "filedialog", kind="open")
        self.assertEqual(len(fd), 1)
        self.assertEqual(fd[0]["flags"], 0x1804)
        self.assertEqual(fd[0]["defext"], "bmp")
        self.assertEqual(fd[0]["index"], 1)
        self.assertIn("*.bmp;*.tif;*.gif;*.pcx;*.tga;*.pct;*.wpg;*.wmf;*.jpg", str(fd[0]["filter"]))
        moves = of_kind(events, "window", op="move", window="view1")
        self.assertTrue(moves, events)
        # N = 1: one frame width, no menu bar and no lower frame; the corner stays.
        self.assertEqual((moves[-1]["x"], moves[-1]["y"], moves[-1]["w"], moves[-1]["h"]), (4, 24, 304, 224))
        self.assertEqual(of_kind(events, "title", window="view1")[-1]["text"], "SMALL.BMP")
        self.assertEqual(boxes(events), [])

    def test_cancelled_file_open_changes_nothing(self):
        truecolor_bmp(self.home.pic("FIRST.BMP"), "300x200")
        events = self.run_session("menu view 24330\nfile cancel\nmenu view 101\ndialog INFODLG\npress 1\n",
                                  [self.home.pic("FIRST.BMP")])
        self.assertEqual(of_kind(events, "window", op="move", window="view1"), [])
        self.assertEqual(of_kind(events, "title", window="view1"), [])
        info = dialog_controls(of_kind(events, "dialog", name="INFODLG", op="open")[0])
        self.assertEqual((info[101], info[102], info[103]), (self.home.dos("FIRST.BMP"), "300", "200"))

    def test_a_file_that_does_not_load_leaves_the_window_open_without_an_image(self):
        truecolor_bmp(self.home.pic("FIRST.BMP"), "300x200")
        with open(self.home.pic("BAD.BMP"), "wb") as bad:
            bad.write(b"BM" + b"\x00" * 10 + b"not an image")
        events = self.run_session(
            "menu view 24330\n"
            f"file {self.home.dos('BAD.BMP')}\n"
            "answer OK\n"
            "resize view 400 300\n"          # paints with no image: must not crash
            "menu view 101\ndialog INFODLG\npress 1\n"
            "menu view 122\n",
            [self.home.pic("FIRST.BMP")])
        box = boxes(events)
        self.assertEqual(len(box), 1)
        self.assertEqual((box[0]["owner"], box[0]["caption"], box[0]["text"]), ("view1", "BAD.BMP", "Unable to load file.."))
        self.assertEqual(box[0]["style"] & 0xF0, 0x30)
        self.assertEqual(of_kind(events, "window", op="move", window="view1"), [])
        # The name is the file that failed; the sizes stay those of the last image.
        info = dialog_controls(of_kind(events, "dialog", name="INFODLG", op="open")[0])
        self.assertEqual((info[101], info[102], info[103]), ("BAD.BMP", "300", "200"))
        self.assertEqual(len(of_kind(events, "window", op="destroy", window="view1")), 1)

    def test_a_lower_case_jpg_is_not_reduced_on_an_8_bit_screen(self):
        make_image(self.home.pic("PHOTO.JPG"), "gradient:red-blue", "120x80", fmt="JPG")
        events = self.run_session(
            "screen 640 480 8\n"
            "menu view 101\ndialog INFODLG\npress 1\n"
            "menu view 24330\nfile C:\\PICS\\photo.jpg\n"
            "menu view 101\ndialog INFODLG\npress 1\n",
            [self.home.pic("PHOTO.JPG")])
        infos = [dialog_controls(d) for d in of_kind(events, "dialog", name="INFODLG", op="open")]
        self.assertEqual([i[104] for i in infos], ["8", "24"])


class ConstructionFailure(SessionCase):
    def test_an_unreadable_file_shows_a_box_without_owner_and_makes_no_window(self):
        with open(self.home.pic("BAD.BMP"), "wb") as bad:
            bad.write(b"nothing here")
        truecolor_bmp(self.home.pic("GOOD.BMP"), "630x100")
        events = self.run_session(f"answer OK\ndrop {self.home.pic('GOOD.BMP')}\n", [self.home.pic("BAD.BMP")])
        box = boxes(events)
        self.assertEqual(len(box), 1)
        self.assertEqual((box[0]["owner"], box[0]["caption"], box[0]["text"]),
                         (None, self.home.dos("BAD.BMP"), "Unable to load file.."))
        # The failed window was never counted: the next one is placed as the first.
        created = view_creates(events)
        self.assertEqual([c["w"] for c in created], [638])


class ScrollBars(SessionCase):
    def test_bars_follow_the_image_against_the_client_area(self):
        truecolor_bmp(self.home.pic("SMALL.BMP"), "100x80")
        truecolor_bmp(self.home.pic("LARGE.BMP"), "2000x1500")
        small = of_kind(self.run_session("", [self.home.pic("SMALL.BMP")]), "scroll", window="view1")
        self.assertTrue(small)
        self.assertEqual((small[-1]["hbar"], small[-1]["vbar"]), (False, False))
        large = of_kind(self.run_session("", [self.home.pic("LARGE.BMP")]), "scroll", window="view1")
        self.assertTrue(large)
        self.assertEqual((large[-1]["hbar"], large[-1]["vbar"]), (True, True))
        self.assertGreater(large[-1]["hrange"], 2000 - 640)
        self.assertLess(large[-1]["vrange"], 1500 - 18 - 200)


class SharedImage(SessionCase):
    def test_file_and_clipboard_views_share_the_image_closing_one_releases_it(self):
        truecolor_bmp(self.home.pic("FILE.BMP"), "300x200")
        truecolor_bmp(self.home.pic("CLIP.BMP"), "120x90", "blue")
        events = self.run_session(
            f"clipboard dib {self.home.pic('CLIP.BMP')}\n"
            "sys 113\n"
            "menu view1 101\ndialog INFODLG\npress 1\n"
            "close view2\n"
            "resize view1 500 400\n"
            "menu view1 101\ndialog INFODLG\npress 1\n",
            [self.home.pic("FILE.BMP")])
        infos = [dialog_controls(d) for d in of_kind(events, "dialog", name="INFODLG", op="open")]
        # The older window names its own file but shows the current (pasted) image.
        self.assertEqual((infos[0][101], infos[0][102], infos[0][103]), (self.home.dos("FILE.BMP"), "120", "90"))
        # After the paste view closed there is no image; the sizes stay.
        self.assertEqual((infos[1][102], infos[1][103]), ("120", "90"))
        self.assertEqual(boxes(events), [])


if __name__ == "__main__":
    unittest.main()
