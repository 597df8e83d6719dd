"""Wallpaper installation: the existing-bitmap and temporary-bitmap routes,
TileWallpaper, the deletion of superseded temporary bitmaps, and the view
window's Load command."""

import os
import stat
import struct
import unittest

from session import SessionTest, boxes, deletes, imgsaves, of_kind, profile_writes, wallpapers

SUNSET_GIF = "C:\\PICS\\SUNSET.GIF"
SUNSET_BMP = "C:\\PICS\\SUNSET.BMP"


def rle8_bmp(path, width, height):
    """An 8-bit run-length BMP of one grey, a few MB however many pixels."""
    row = b"".join(bytes([min(255, width - x), 7]) for x in range(0, width, 255)) + b"\0\0"
    data = row * height + b"\0\1"
    palette = b"".join(bytes([i, i, i, 0]) for i in range(256))
    offset = 14 + 40 + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(data), 2835, 2835, 256, 0)
    with open(path, "wb") as f:
        f.write(header + info + palette + data)


class MainWindowRoutes(SessionTest):
    def test_upper_case_bmp_is_its_own_existing_bitmap(self):
        dos = self.pic("ARCHES.BMP", "BMP8")
        events = self.session("", [dos])
        self.assertEqual(imgsaves(events), [])
        self.assertEqual(wallpapers(events), [(dos, True)])
        self.assertEqual(deletes(events), [])
        self.assertTrue(self.home.exists(dos))

    def test_gif_writes_a_temporary_bitmap_deleted_at_program_end(self):
        self.pic("SUNSET.GIF", "GIF")
        events = self.session("", [SUNSET_GIF])
        self.assertEqual(imgsaves(events), [(SUNSET_BMP, -1, 0)])
        self.assertEqual(wallpapers(events), [(SUNSET_BMP, True)])
        # DeleteTemp defaults to on: the bitmap goes when the program ends.
        self.assertEqual(deletes(events), [(SUNSET_BMP, True)])
        self.assertFalse(self.home.exists(SUNSET_BMP))
        self.assertTrue(self.home.exists(SUNSET_GIF))

    def test_existing_sibling_bitmap_is_used_and_never_deleted(self):
        self.pic("SUNSET.GIF", "GIF")
        self.pic("SUNSET.BMP", "BMP8")
        before = open(self.home.host(SUNSET_BMP), "rb").read()
        events = self.session("sys 120\n", [SUNSET_GIF])
        self.assertEqual(imgsaves(events), [])
        self.assertEqual(wallpapers(events)[0], (SUNSET_BMP, True))
        self.assertEqual(deletes(events), [])
        self.assertEqual(open(self.home.host(SUNSET_BMP), "rb").read(), before)

    def test_second_install_of_the_same_gif_deletes_then_writes_again(self):
        self.pic("SUNSET.GIF", "GIF")
        events = self.session(f"drop {SUNSET_GIF}\n", [SUNSET_GIF])
        seq = [(e["ev"], e.get("path")) for e in events if e["ev"] in ("imgsave", "delete")]
        self.assertEqual(seq, [("imgsave", SUNSET_BMP), ("delete", SUNSET_BMP), ("imgsave", SUNSET_BMP),
                               ("delete", SUNSET_BMP)])

    def test_with_delete_temp_off_every_temporary_bitmap_stays(self):
        self.options(DeleteTemp=0)
        self.pic("ONE.GIF", "GIF")
        self.pic("TWO.GIF", "GIF")
        events = self.session("drop C:\\PICS\\TWO.GIF\nsys 120\n", ["C:\\PICS\\ONE.GIF"])
        self.assertEqual(deletes(events), [])
        self.assertEqual(self.home.files("C:\\PICS"), ["ONE.BMP", "ONE.GIF", "TWO.BMP", "TWO.GIF"])

    def test_tile_wallpaper_is_rewritten_before_each_change(self):
        rows = [(None, "1"), ("1", "1"), ("0", "0"), ("2", "0")]
        for n, (stored, written) in enumerate(rows, 1):
            with self.subTest(row=n, stored=stored):
                win = "[Desktop]\n" + (f"TileWallpaper={stored}\n" if stored is not None else "")
                self.home.write_ini("WIN.INI", win)
                dos = self.pic("ARCHES.BMP", "BMP8")
                events = self.session("", [dos])
                writes = profile_writes(events, "WIN.INI", "TileWallpaper")
                self.assertEqual([w[3] for w in writes], [written])
                tile_at = next(i for i, e in enumerate(events) if e["ev"] == "profile")
                paper_at = next(i for i, e in enumerate(events) if e["ev"] == "wallpaper")
                self.assertLess(tile_at, paper_at)
                self.assertEqual(self.home.ini_value("WIN.INI", "Desktop", "TileWallpaper"), written)

    def test_refused_sibling_bitmap_reports_unable_to_change_wallpaper(self):
        self.pic("SUNSET.GIF", "GIF")
        self.home.place(SUNSET_BMP, b"BM but nothing a system could show")
        events = self.session("answer OK\n", [SUNSET_GIF])
        self.assertEqual(boxes(events), [(None, "Unable to change wallpaper", "Error", 0x10)])
        self.assertEqual(wallpapers(events), [(SUNSET_BMP, False)])
        self.assertIn(f"cannot use {self.home.host(SUNSET_BMP)} as wallpaper: bmp: unknown header size", self.stderr)

    def test_a_600_megapixel_bitmap_keeps_the_box_and_says_why_on_stderr(self):
        # The bitmap beside the picture, taken as it is by the main window and
        # by a view's Load: the box says only that the change failed.
        rows = [("main window", {}, "", None), ("view Load", {"Preview": 1}, f"drop {SUNSET_GIF}\nmenu view 106\n", "view1")]
        for n, (what, options, script, owner) in enumerate(rows, 1):
            with self.subTest(row=n, route=what):
                self.fresh()
                self.options(**options)
                self.pic("SUNSET.GIF", "GIF")
                rle8_bmp(self.home.host(SUNSET_BMP), 30000, 20000)
                events = self.session(script + "answer OK\n", [] if owner else [SUNSET_GIF])
                self.assertEqual(boxes(events), [(owner, "Unable to change wallpaper", "Error", 0x10)])
                self.assertEqual(wallpapers(events), [(SUNSET_BMP, False)])
                self.assertIn(f"cannot use {self.home.host(SUNSET_BMP)} as wallpaper: bmp: the image is too large "
                              "(30000 x 20000 pixels", self.stderr)

    def test_unload_wallpaper_deletes_the_pending_bitmap_only_when_delete_temp_is_set(self):
        for delete_temp, gone in ((1, True), (0, False)):
            with self.subTest(delete_temp=delete_temp):
                self.fresh()
                self.options(DeleteTemp=delete_temp)
                self.pic("SUNSET.GIF", "GIF")
                events = self.session("sys 120\n", [SUNSET_GIF])
                seq = [(e["ev"], e.get("path")) for e in events if e["ev"] in ("delete", "wallpaper")]
                expected = [("wallpaper", SUNSET_BMP)]
                if gone:
                    expected.append(("delete", SUNSET_BMP))
                expected.append(("wallpaper", "(None)"))
                self.assertEqual(seq, expected)
                self.assertEqual(self.home.exists(SUNSET_BMP), not gone)
                inval = of_kind(events, "invalidate", window="desktop")
                self.assertTrue(inval and inval[-1]["erase"])


class AcceptedCopyAsTemporary(SessionTest):
    def test_read_only_source_marked_for_deletion_is_deleted(self):
        # Wallpaper mode with SaveCompressed: OK makes the source the pending
        # file; the program end deletes it although it is read-only.
        self.options(SaveCompressed=1, DeleteTemp=1)
        dos = self.pic("SHOT.BMP", "BMP8")
        os.chmod(self.home.host(dos), stat.S_IRUSR)
        events = self.session("answer OK\n", [dos])
        self.assertEqual(deletes(events), [(dos, True)])
        self.assertFalse(self.home.exists(dos))
        self.assertTrue(self.home.exists("C:\\PICS\\SHOT.GIF"))


class ViewLoad(SessionTest):
    def test_load_in_a_view_writes_a_temporary_deleted_when_the_window_closes(self):
        # DeleteTemp off: the view's own Load still makes its bitmap temporary.
        self.options(Preview=1, DeleteTemp=0)
        self.pic("SUNSET.GIF", "GIF")
        events = self.session(f"drop {SUNSET_GIF}\nmenu view 106\ninitmenu view\nclose view\n")
        self.assertEqual(imgsaves(events), [(SUNSET_BMP, -1, 0)])
        self.assertEqual(wallpapers(events), [(SUNSET_BMP, True)])
        self.assertEqual(deletes(events), [(SUNSET_BMP, True)])
        menu = of_kind(events, "menu", window="view1")[0]
        load = [i for i in menu["items"] if i.get("id") == 106]
        self.assertEqual(load[0]["state"], "grayed")

    def test_view_without_load_leaves_the_main_windows_bitmap_at_program_end(self):
        # A new view window clears DeleteTempFlag; nothing sets it again.
        self.options(Preview=0, DeleteTemp=1)
        self.pic("ONE.BMP", "BMP8")
        self.pic("SUNSET.GIF", "GIF")
        src = self.home.host("C:\\PICS\\ONE.BMP")
        events = self.session(f"clipboard dib {src}\nsys 113\nclose view\ndrop {SUNSET_GIF}\n")
        self.assertEqual(imgsaves(events), [(SUNSET_BMP, -1, 0)])
        self.assertEqual([d for d in deletes(events) if d[0] == SUNSET_BMP], [])
        self.assertTrue(self.home.exists(SUNSET_BMP))

    def test_load_of_a_clipboard_view_saves_first_and_cancel_installs_untitled(self):
        self.pic("ONE.BMP", "BMP8")
        src = self.home.host("C:\\PICS\\ONE.BMP")
        events = self.session(f"clipboard dib {src}\nsys 113\nmenu view 106\nfile cancel\nanswer OK\n")
        self.assertEqual(len(of_kind(events, "filedialog", kind="save")), 1)
        self.assertEqual(boxes(events), [("view1", "Bitmap not suitable for wallpaper!", "Untitled.bmp", 0x10)])

    def test_load_of_a_clipboard_view_saved_in_lower_case_installs_it_directly(self):
        self.pic("ONE.BMP", "BMP8")
        self.home.mkdir("C:\\OUT")
        src = self.home.host("C:\\PICS\\ONE.BMP")
        events = self.session(f"clipboard dib {src}\nsys 113\nmenu view 106\nfile C:\\OUT\\clip.bmp\n")
        saves = imgsaves(events)
        self.assertEqual([(s[1], s[2]) for s in saves], [(-1, 0)])
        self.assertEqual([w[1] for w in wallpapers(events)], [True])
        self.assertTrue(wallpapers(events)[0][0].lower().endswith("clip.bmp"))
        self.assertEqual(deletes(events), [])
        self.assertEqual(self.home.files("C:\\OUT"), ["clip.bmp"])


if __name__ == "__main__":
    unittest.main()
