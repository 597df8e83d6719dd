"""Scripted sessions of the image view window: placement, menu states,
File Open, scroll bars, closing and the shared image."""

import os
import unittest

from test_view_support import (SessionCase, ViewHome, boxes, dialog_controls, make_image, menu_state, of_kind, rle8_bmp,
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
            # Near the 16-bit limit in one direction each; thin, so the
            # pixels stay few.
            ("WIDE.BMP", "30000x2", 4, 24, 636, 48),
            ("TALL.BMP", "2x20000", 4, 24, 10, 357),
        ]
        for n, (name, size, x, y, w, h) in enumerate(rows, 1):
            with self.subTest(row=n, image=size):
                if name in ("WIDE.BMP", "TALL.BMP"):
                    width, height = (int(v) for v in size.split("x"))
                    rle8_bmp(self.home.pic(name), width, height)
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


BITMENU_ITEMS = [
    (0, "&File"), (24330, "&Open"), (131, "Save &As"), (101, "&File Info"), (0, ""),
    (108, "P&rinter Setup"), (109, "&Print"), (0, ""), (122, "E&xit"), (106, "&Load"), (107, "&Compress"),
]


class MenuStates(SessionCase):
    def test_the_menu_bar_of_a_gif_has_every_item_enabled_once_activated(self):
        # Construction grays Compress for a GIF, but activating the menu
        # sets it from CompressDone alone.
        make_image(self.home.pic("SUNSET.GIF"), "xc:orange", "300x200", fmt="GIF")
        events = self.run_session("initmenu view\n", [self.home.pic("SUNSET.GIF")])
        menus = of_kind(events, "menu", window="view1")
        self.assertEqual(len(menus), 1)
        items = menus[0]["items"]
        self.assertEqual([(i["id"], i["text"]) for i in items], BITMENU_ITEMS)
        self.assertEqual({i["state"] for i in items}, {"enabled"})

    def test_load_grays_load_until_file_open_clears_it(self):
        make_image(self.home.pic("SUNSET.GIF"), "xc:orange", "300x200", fmt="GIF")
        truecolor_bmp(self.home.pic("OTHER.BMP"), "40x30", "blue")
        events = self.run_session(
            "menu view 106\n"
            "initmenu view\n"
            "menu view 106\n"
            "menu view 24330\n"
            "file cancel\n"
            "initmenu view\n",
            [self.home.pic("SUNSET.GIF")])
        self.assertEqual(len(of_kind(events, "wallpaper")), 1, events)
        menus = of_kind(events, "menu", window="view1")
        self.assertEqual([(menu_state(m, 106), menu_state(m, 107)) for m in menus],
                         [("grayed", "enabled"), ("enabled", "enabled")])
        # The grayed Load is refused; File Open, even cancelled, enables it again.
        self.assertEqual(len(of_kind(events, "menu-refused", window="view1", id=106)), 1)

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
        moves = of_kind(events, "window", op="move", window="view1")
        self.assertEqual([(m["w"], m["h"]) for m in moves], [(400, 300)])   # the scripted resize only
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


# The session's scroll bars are SM_CXVSCROLL = SM_CYHSCROLL = 17 wide.
BAR = 17


class ScrollBars(SessionCase):
    def last_scroll(self, script, name, size):
        truecolor_bmp(self.home.pic(name), size)
        scrolls = of_kind(self.run_session(script, [self.home.pic(name)]), "scroll", window="view1")
        self.assertTrue(scrolls)
        s = scrolls[-1]
        return s["hrange"], s["vrange"], s["hbar"], s["vbar"]

    def test_an_image_smaller_than_the_client_area_has_no_bars(self):
        hrange, vrange, hbar, vbar = self.last_scroll("", "SMALL.BMP", "100x80")
        self.assertEqual((hbar, vbar), (False, False))
        self.assertLessEqual(hrange, 0)
        self.assertLessEqual(vrange, 0)

    def test_a_large_image_scrolls_by_its_size_less_the_client_area(self):
        # 636 x 357 window: client 628 x 311 (caption 20, frames 4, menu 18)
        # less the two bars. The vertical range also loses the menu height.
        self.assertEqual(self.last_scroll("", "LARGE.BMP", "2000x1500"),
                         (2000 - (628 - BAR), 1500 - 18 - (311 - BAR), True, True))

    def test_a_tall_image_in_a_400_pixel_client_area_scrolls_582(self):
        # 400 x 446 outside is a 392 x 400 client once the horizontal bar,
        # which a 100-pixel-wide image does not need, is hidden.
        self.assertEqual(self.last_scroll("resize view 400 446\n", "TALL.BMP", "100x1000"), (0, 582, False, True))

    def test_minimizing_leaves_the_ranges_alone(self):
        truecolor_bmp(self.home.pic("LARGE.BMP"), "2000x1500")
        events = self.run_session("minimize view\n", [self.home.pic("LARGE.BMP")])
        minimized = next(i for i, e in enumerate(events) if e.get("ev") == "window" and e.get("window") == "view1"
                         and e.get("minimized"))
        self.assertEqual(of_kind(events[minimized:], "scroll", window="view1"), [])


class PendingDeletions(SessionCase):
    def setUp(self):
        self.home = ViewHome(delete_temp=1)
        self.addCleanup(self.home.cleanup)

    def test_cancelled_file_open_still_deletes_the_temporary_bitmap_first(self):
        make_image(self.home.pic("SUNSET.GIF"), "xc:orange", "300x200", fmt="GIF")
        events = self.run_session("menu view 106\nmenu view 24330\nfile cancel\n", [self.home.pic("SUNSET.GIF")])
        order = [e["ev"] for e in events if e["ev"] in ("wallpaper", "delete", "filedialog")]
        self.assertEqual(order, ["wallpaper", "delete", "filedialog"])
        self.assertEqual(of_kind(events, "delete")[0]["path"], self.home.dos("SUNSET.BMP"))
        self.assertFalse(os.path.exists(self.home.pic("SUNSET.BMP")))


class Closing(SessionCase):
    def test_exit_and_close_uncount_the_window(self):
        # After either way out the next window, a paste (which closes no
        # other view), is placed as the first again.
        truecolor_bmp(self.home.pic("WIDE.BMP"), "630x100")
        truecolor_bmp(self.home.pic("WIDE2.BMP"), "630x100", "blue")
        for n, how in enumerate(["menu view 122", "close view"], 1):
            with self.subTest(row=n, how=how):
                events = self.run_session(f"{how}\nclipboard dib {self.home.pic('WIDE2.BMP')}\nsys 113\n",
                                          [self.home.pic("WIDE.BMP")])
                self.assertEqual([c["w"] for c in view_creates(events)], [638, 638])
                self.assertEqual(len(of_kind(events, "window", op="destroy", window="view1")), 1)
                self.assertEqual(boxes(events), [])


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

    def test_file_info_makes_an_older_window_scroll_at_the_current_image_size(self):
        truecolor_bmp(self.home.pic("SMALL.BMP"), "120x90")
        truecolor_bmp(self.home.pic("BIG.BMP"), "2000x1500", "blue")
        rows = [(True, (2000 - (492 - BAR), 1500 - 18 - (354 - BAR), True, True)), (False, None)]
        for n, (info, expected) in enumerate(rows, 1):
            with self.subTest(row=n, file_info=info):
                events = self.run_session(
                    f"clipboard dib {self.home.pic('BIG.BMP')}\n"
                    "sys 113\n"
                    + ("menu view1 101\ndialog INFODLG\npress 1\n" if info else "")
                    + "resize view1 500 400\n",
                    [self.home.pic("SMALL.BMP")])
                resized = next(i for i, e in enumerate(events) if e.get("ev") == "window" and e.get("op") == "move"
                               and e.get("window") == "view1")
                after = of_kind(events[resized:], "scroll", window="view1")
                got = (after[-1]["hrange"], after[-1]["vrange"], after[-1]["hbar"], after[-1]["vbar"]) if after else None
                # Without File Info the window keeps drawing at 120 x 90: no bars, no change.
                self.assertEqual(got, expected)


if __name__ == "__main__":
    unittest.main()
