"""Compression: Compress mode, the compressed copy of wallpaper installation,
the view window's Compress and Save As."""

import os
import shutil
import stat
import subprocess
import unittest

from session import SessionTest, boxes, deletes, imgsaves, make_image, of_kind, titles, wallpapers

REPLACE_ORIGINAL = ("Compressed file written to replace this image. Press OK\r\n"
                    "to confirm deletion of original file or CANCEL to keep it.")
REPLACE_OLD = ("Compressed file written to replace this image. Press OK\r\n"
               "to confirm deletion of the old file or CANCEL to save it.")
FILTERS = "BMP|*.bmp|GIF|*.gif|JPEG|*.jpg|TIF COMPRESSED|*.tif"
REFUSAL = "To compress this image, change the COMPRESSION\r\nTYPE button in the OPTIONS dialog to Compresed Tif"


class CompressMode(SessionTest):
    def test_format_table_by_the_compression_key(self):
        rows = [
            (None, "SUNSET.BMP", "BMP8", "SUNSET.GIF", -1),
            ("1", "SUNSET.BMP", "BMP8", "SUNSET.GIF", -1),
            ("0", "SCAN.PCX", "PCX8", "SCAN.TIF", 9),
            ("2", "PHOTO.TGA", "TGA", "PHOTO.JPG", -1),
        ]
        for n, (compression, name, kind, out, code) in enumerate(rows, 1):
            with self.subTest(row=n, compression=compression, name=name):
                self.fresh()
                keys = {"Preview": 2}
                if compression is not None:
                    keys["Compression"] = compression
                self.options(**keys)
                src = self.pic(name, kind)
                events = self.session("answer CANCEL\n", [src])
                self.assertEqual(imgsaves(events), [(f"C:\\PICS\\{out}", code, 0)])
                self.assertIsNone(of_kind(events, "imgsave")[0]["error"])
                self.assertIsNone(of_kind(events, "imgsave")[0]["kind"])
                self.assertEqual(boxes(events), [(None, src, REPLACE_ORIGINAL, 0x01)])
                self.assertTrue(self.home.exists(src))
                self.assertTrue(self.home.exists(f"C:\\PICS\\{out}"))
                self.assertEqual(deletes(events), [])

    def test_ok_deletes_the_source_at_once_after_the_copy_is_written(self):
        self.options(Preview=2)
        src = self.pic("SUNSET.BMP", "BMP8")
        events = self.session("answer OK\n", [src])
        seq = [e["ev"] for e in events if e["ev"] in ("imgsave", "messagebox", "delete")]
        self.assertEqual(seq, ["imgsave", "messagebox", "delete"])
        self.assertEqual(deletes(events), [(src, True)])
        self.assertEqual(self.home.files("C:\\PICS"), ["SUNSET.GIF"])

    def test_a_hidden_original_is_deleted_too(self):
        self.options(Preview=2, Compression=2)
        host = self.home.host("C:\\PICS\\.x.bmp")
        make_image(host)
        events = self.session("answer OK\n", [host])
        self.assertEqual(len(imgsaves(events)), 1)
        self.assertEqual([ok for _path, ok in deletes(events)], [True])
        self.assertFalse(os.path.exists(host))
        left = os.listdir(os.path.dirname(host))
        self.assertEqual(len(left), 1)
        with open(os.path.join(os.path.dirname(host), left[0]), "rb") as f:
            self.assertEqual(f.read(3), b"\xff\xd8\xff")

    def test_unknown_compression_writes_nothing_and_says_nothing(self):
        for preview in (2, 0):
            with self.subTest(preview=preview):
                self.fresh()
                self.options(Preview=preview, Compression=3, SaveCompressed=1)
                src = self.pic("SUNSET.BMP", "BMP8")
                events = self.session("", [src])
                self.assertEqual(imgsaves(events), [])
                self.assertEqual(boxes(events), [])
                # Wallpaper mode still installs the file.
                self.assertEqual(wallpapers(events), [(src, True)] if preview == 0 else [])

    def test_gif_refused_for_24_bits_even_when_reduced_and_8_bits_accepted(self):
        rows = [("BMP24", 0, True), ("BMP24", 1, True), ("BMP8", 0, False)]
        for n, (kind, reduce, refused) in enumerate(rows, 1):
            with self.subTest(row=n, kind=kind, reduce=reduce):
                self.fresh()
                self.options(Preview=2, Convert24to8=reduce)
                src = self.pic("SUNSET.BMP", kind)
                events = self.session("answer OK\n" if refused else "answer CANCEL\n", [src])
                if refused:
                    self.assertEqual(boxes(events),
                                     [(None, "Cannot save 1 or 24 bit images in .GIF format", REFUSAL, 0x10)])
                    self.assertEqual(imgsaves(events), [])
                else:
                    self.assertEqual(imgsaves(events), [("C:\\PICS\\SUNSET.GIF", -1, 0)])

    def test_dropped_files_are_compressed_one_after_another(self):
        self.options(Preview=2)
        paths = [self.pic(n, "BMP8") for n in ("C.BMP", "A.BMP", "B.BMP")]
        events = self.session("drop " + " ".join(paths) + "\nanswer CANCEL\nanswer CANCEL\nanswer CANCEL\n")
        self.assertEqual([s[0] for s in imgsaves(events)],
                         ["C:\\PICS\\C.GIF", "C:\\PICS\\A.GIF", "C:\\PICS\\B.GIF"])


class WallpaperModeCopy(SessionTest):
    def test_wallpaper_first_then_the_refusal_and_the_image_closed(self):
        self.options(SaveCompressed=1)
        src = self.pic("SUNSET.BMP", "BMP24")
        events = self.session("answer OK\n", [src])
        seq = [e["ev"] for e in events if e["ev"] in ("wallpaper", "messagebox")]
        self.assertEqual(seq, ["wallpaper", "messagebox"])
        self.assertEqual(boxes(events)[0][1], "Cannot save 1 or 24 bit images in .GIF format")

    def test_save_compressed_off_writes_no_copy(self):
        src = self.pic("SUNSET.BMP", "BMP8")
        events = self.session("", [src])
        self.assertEqual(imgsaves(events), [])
        self.assertEqual(boxes(events), [])

    def test_ok_marks_the_source_deleted_only_while_delete_temp_is_set(self):
        for delete_temp in (1, 0):
            with self.subTest(delete_temp=delete_temp):
                self.fresh()
                self.options(SaveCompressed=1, DeleteTemp=delete_temp)
                src = self.pic("SUNSET.BMP", "BMP8")
                events = self.session("answer OK\n", [src])
                self.assertEqual(boxes(events), [(None, src, REPLACE_OLD, 0x01)])
                # Nothing is deleted while the program runs its command.
                box_at = next(i for i, e in enumerate(events) if e["ev"] == "messagebox")
                self.assertEqual(of_kind(events[:box_at + 1], "delete"), [])
                self.assertEqual(self.home.exists(src), not delete_temp)
                self.assertTrue(self.home.exists("C:\\PICS\\SUNSET.GIF"))

    def test_cancel_keeps_the_source_and_marks_nothing(self):
        self.options(SaveCompressed=1, DeleteTemp=1)
        src = self.pic("SUNSET.BMP", "BMP8")
        events = self.session("answer CANCEL\n", [src])
        self.assertEqual(deletes(events), [])
        self.assertEqual(self.home.files("C:\\PICS"), ["SUNSET.BMP", "SUNSET.GIF"])
        # The source stays the wallpaper, recorded by the system call.
        self.assertEqual(self.home.ini_value("WIN.INI", "Desktop", "Wallpaper"), src)
        self.assertEqual(self.home.ini_value("WIN.INI", "Desktop", "TileWallpaper"), "1")


class ViewCompress(SessionTest):
    def test_view_compress_to_jpeg_deletes_the_original_when_the_window_closes(self):
        self.options(Preview=1, Compression=2)
        src = self.pic("SUNSET.BMP", "BMP8")
        events = self.session(f"drop {src}\nmenu view 107\nanswer OK\nclose view\n")
        self.assertEqual(imgsaves(events), [("C:\\PICS\\SUNSET.JPG", -1, 0)])
        self.assertEqual(boxes(events), [("view1", "C:\\PICS\\SUNSET.JPG", REPLACE_OLD, 0x01)])
        # The original goes only when the window closes.
        seq = [e["ev"] for e in events if e["ev"] in ("messagebox", "delete")]
        self.assertEqual(seq, ["messagebox", "delete"])
        self.assertEqual(deletes(events), [(src, True)])
        self.assertEqual(self.home.files("C:\\PICS"), ["SUNSET.JPG"])
        self.assertIn("Compressing Image...", titles(events, "view1"))
        self.assertEqual(titles(events, "view1")[-1], src)

    def test_view_refusal_uses_its_own_caption(self):
        self.options(Preview=1)
        src = self.pic("SUNSET.BMP", "BMP24")
        events = self.session(f"drop {src}\nmenu view 107\nanswer OK\n")
        self.assertEqual(boxes(events), [("view1", "Cannot Save 1 or 24 bit images in .gif format", REFUSAL, 0x10)])

    def test_copy_over_its_own_source_is_never_offered_for_deletion(self):
        # A GIF compressed to GIF or a TIFF to compressed TIFF rewrites the
        # shown file itself without loss: it is the only copy left.
        rows = [("SUNSET.GIF", "GIF", 1, -1), ("SCAN.TIF", "TIFF", 0, 9)]
        for n, (name, kind, compression, code) in enumerate(rows, 1):
            with self.subTest(row=n, name=name):
                self.fresh()
                self.options(Preview=1, Compression=compression)
                src = self.pic(name, "GIF" if kind == "GIF" else kind)
                events = self.session(f"drop {src}\ninitmenu view\nmenu view 107\nclose view\n")
                self.assertEqual(imgsaves(events), [(src, code, 0)])
                self.assertEqual(boxes(events), [])
                self.assertEqual(deletes(events), [])
                self.assertTrue(self.home.exists(src))

    def test_jpeg_onto_itself_is_not_rewritten(self):
        # Each in-place JPEG generation loses detail; the file stays as it was.
        self.options(Preview=1, Compression=2)
        src = self.pic("PHOTO.JPG", "JPG")
        before = open(self.home.host(src), "rb").read()
        events = self.session(f"drop {src}\nmenu view 107\nanswer OK\ninitmenu view\nclose view\n")
        self.assertEqual(imgsaves(events), [])
        self.assertEqual(boxes(events), [("view1", src, "File already in compressed format", 0x10)])
        self.assertEqual(deletes(events), [])
        self.assertEqual(open(self.home.host(src), "rb").read(), before)
        self.assertEqual(self.home.files("C:\\PICS"), ["PHOTO.JPG"])
        # Compress is still used up, and the caption comes back.
        items = of_kind(events, "menu", window="view1")[-1]["items"]
        self.assertEqual([i["state"] for i in items if i.get("id") == 107], ["grayed"])
        self.assertEqual(titles(events, "view1")[-1], src)

    def test_jpeg_compression_of_other_shown_files_still_writes(self):
        # Only the copy onto the very file is refused: a GIF shown in the view
        # gets its JPEG copy beside it.
        self.options(Preview=1, Compression=2)
        src = self.pic("SUNSET.GIF", "GIF")
        events = self.session(f"drop {src}\nmenu view 107\nanswer CANCEL\n")
        self.assertEqual(imgsaves(events), [("C:\\PICS\\SUNSET.JPG", -1, 0)])
        self.assertEqual(self.home.files("C:\\PICS"), ["SUNSET.GIF", "SUNSET.JPG"])

    def test_clipboard_view_compress_runs_save_as_and_greys_compress(self):
        self.pic("ONE.BMP", "BMP8")
        self.home.mkdir("C:\\OUT")
        src = self.home.host("C:\\PICS\\ONE.BMP")
        events = self.session(f"clipboard dib {src}\nsys 113\nmenu view 107\nfile cancel\ninitmenu view\n")
        self.assertEqual(len(of_kind(events, "filedialog", kind="save")), 1)
        items = of_kind(events, "menu", window="view1")[-1]["items"]
        self.assertEqual([i["state"] for i in items if i.get("id") == 107], ["grayed"])


class SaveAs(SessionTest):
    def save(self, kind, typed, index, answers=""):
        self.options(Preview=1)
        src = self.pic("SUNSET.BMP", kind)
        self.home.mkdir("C:\\OUT")
        return self.session(f"drop {src}\nmenu view 131\nfile C:\\OUT\\{typed} {index}\n{answers}")

    def test_the_save_dialog_request(self):
        events = self.save("BMP8", "x.bmp", 1)
        fd = of_kind(events, "filedialog", kind="save")[0]
        self.assertEqual(fd["defext"], "bmp")
        self.assertEqual(fd["flags"], 0x0004 | 0x0800 | 0x0002)
        self.assertEqual(fd["index"], 1)
        self.assertEqual(fd["filter"], FILTERS)

    def test_filter_decides_only_the_gif_refusal_and_the_tiff_compression(self):
        rows = [
            ("BMP8", "photo", 3, "photo.bmp", -1),       # default extension
            ("BMP8", "photo", 2, "photo.bmp", -1),       # GIF filter, 8 bits: passes the test
            ("BMP24", "photo.gif", 1, "photo.gif", -1),  # BMP filter: no refusal test
            ("BMP8", "scan.bmp", 4, "scan.bmp", 9),      # TIF COMPRESSED passes code 9
        ]
        for n, (kind, typed, index, written, code) in enumerate(rows, 1):
            with self.subTest(row=n, typed=typed, index=index):
                self.fresh()
                events = self.save(kind, typed, index)
                self.assertEqual([(s[0].lower(), s[1], s[2]) for s in imgsaves(events)], [(written, code, 0)])
                self.assertEqual(self.home.files("C:\\OUT"), [written])
                self.assertEqual(boxes(events), [])

    def test_gif_filter_refuses_24_bits(self):
        events = self.save("BMP24", "photo.gif", 2, "answer OK\n")
        self.assertEqual(boxes(events), [("view1", "Error", "Unable to save file in this format", 0x10)])
        self.assertEqual(imgsaves(events), [])
        self.assertEqual(titles(events, "view1")[-1], "C:\\PICS\\SUNSET.BMP")

    def test_failed_save_reports_and_restores_the_caption(self):
        events = self.save("BMP8", "photo.xyz", 1, "answer OK\n")
        self.assertEqual(boxes(events), [("view1", "File I/O Error", "Unable to Save File", 0x10)])
        seq = titles(events, "view1")
        self.assertEqual(seq[-2:], ["Writing Image...", "C:\\PICS\\SUNSET.BMP"])


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def mount_small_tmpfs(path, size="200k"):
    """A small tmpfs at path, or False when this user may not mount one."""
    if os.geteuid() != 0 or not shutil.which("mount"):
        return False
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", path],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return done.returncode == 0


class FailedWrite(SessionTest):
    """A compressed copy that cannot be written (a full or read-only folder)
    is reported; the source and an earlier copy keep their bytes and nothing
    is deleted or marked for deletion."""

    def prepare(self, how):
        folder = self.home.mkdir("C:\\FULL")
        if how in ("full", "read-only"):
            if not mount_small_tmpfs(folder):
                self.skipTest("a small tmpfs cannot be mounted here")
            self.addCleanup(subprocess.run, ["umount", folder])
        # Noise does not compress: the TIFF copy of the 120 KB source needs
        # more room than the folder has left.
        src = "C:\\FULL\\NOISE.BMP"
        subprocess.run(["convert", "-seed", "3", "-size", "200x200", "xc:white", "+noise", "Random", "-type",
                        "truecolor", f"BMP3:{self.home.host(src)}"], check=True)
        earlier = "C:\\FULL\\NOISE.TIF"
        make_image(self.home.host(earlier), "xc:green", "4x4", fmt="TIFF")
        if how == "read-only":
            subprocess.run(["mount", "-o", "remount,ro", folder], check=True)
        elif how == "no write permission":
            if os.geteuid() == 0:
                self.skipTest("root writes into any folder")
            os.chmod(folder, stat.S_IRUSR | stat.S_IXUSR)
            self.addCleanup(os.chmod, folder, stat.S_IRWXU)
        return src, earlier

    def test_compress_and_wallpaper_copy_fail_without_loss(self):
        rows = [(2, "full"), (2, "read-only"), (2, "no write permission"), (0, "full")]
        for n, (preview, how) in enumerate(rows, 1):
            with self.subTest(row=n, preview=preview, how=how):
                self.fresh()
                self.options(Preview=preview, Compression=0, SaveCompressed=1, DeleteTemp=1)
                src, earlier = self.prepare(how)
                before = {p: read_bytes(self.home.host(p)) for p in (src, earlier)}
                events = self.session("answer OK\n", [src])
                self.assertEqual([(s[0], s[1]) for s in imgsaves(events)], [(earlier, 9)])
                self.assertLess(imgsaves(events)[0][2], 0)
                # The journal has the writer's reason; the program only the result.
                reason = {"full": "No space left on device", "read-only": "Read-only file system",
                          "no write permission": "Permission denied"}[how]
                self.assertIn(reason, of_kind(events, "imgsave")[0]["error"])
                self.assertEqual(of_kind(events, "imgsave")[0]["kind"], "io")
                self.assertEqual(boxes(events), [(None, "Unable to Save Compressed Image", "File I/O Error", 0x10)])
                self.assertEqual(deletes(events), [])
                for path, data in before.items():
                    self.assertEqual(read_bytes(self.home.host(path)), data, path)
                self.assertEqual(self.home.files("C:\\FULL"), ["NOISE.BMP", "NOISE.TIF"])
                if preview == 0:
                    self.assertEqual(wallpapers(events), [(src, True)])


if __name__ == "__main__":
    unittest.main()
