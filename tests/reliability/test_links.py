"""Symbolic links at the names the program writes: a name it derives (a
compressed copy, the wallpaper's sibling bitmap, desktop.png, the INI files)
is replaced by the new file and the link's target is never touched; a
deleted original that is a link goes alone; a name chosen in Save As is
written through a link to a regular file, as an editor does."""

import os
import stat
import threading
import unittest

from session import SessionTest, boxes, deletes, image_of, imgsaves, of_kind, run



def snapshot(path):
    st = os.stat(path)
    with open(path, "rb") as f:
        return f.read(), stat.S_IMODE(st.st_mode)


def is_jpeg(path):
    with open(path, "rb") as f:
        return f.read(3) == b"\xff\xd8\xff"


def is_bmp(path):
    with open(path, "rb") as f:
        return f.read(2) == b"BM"


class DerivedNames(SessionTest):
    def setUp(self):
        super().setUp()
        self.outside = os.path.join(self.home.root, "outside")
        os.makedirs(self.outside)
        self.thesis = os.path.join(self.outside, "thesis.txt")
        with open(self.thesis, "w") as f:
            f.write("four years of work\n")
        os.chmod(self.thesis, 0o444)

    def assert_thesis_untouched(self):
        self.assertEqual(snapshot(self.thesis), (b"four years of work\n", 0o444))

    def test_compress_replaces_a_link_planted_at_the_copy_name(self):
        self.options(Preview=2, Compression=2)
        src = self.pic("SUNSET.BMP", "BMP24")
        planted = self.home.host("C:\\PICS\\SUNSET.JPG")
        os.symlink(self.thesis, planted)
        events = self.session("answer CANCEL\n", [src])
        self.assertEqual(imgsaves(events), [("C:\\PICS\\SUNSET.JPG", -1, 0)])
        self.assertFalse(os.path.islink(planted))
        self.assertTrue(is_jpeg(planted))
        self.assert_thesis_untouched()

    def test_wallpaper_install_replaces_links_at_its_bitmap_desktop_and_ini(self):
        # A dangling link at the sibling bitmap's name (a file that exists is
        # used as it is), and links at the desktop picture and WIN.INI.
        self.options(Preview=0, DeleteTemp=0)
        src = self.pic("SUNSET.GIF", "GIF")
        sibling = self.home.host("C:\\PICS\\SUNSET.BMP")
        nowhere = os.path.join(self.outside, "nowhere.bmp")
        os.symlink(nowhere, sibling)
        desktop = os.path.join(self.home.root, "desktop.png")
        os.symlink(self.thesis, desktop)
        win_ini = self.home.ini_path("WIN.INI")
        real_ini = os.path.join(self.outside, "win.ini")
        with open(real_ini, "w") as f:
            f.write("[Desktop]\nWallpaper=(None)\n")
        os.symlink(real_ini, win_ini)
        events = self.session("", [src])
        self.assertEqual(imgsaves(events), [("C:\\PICS\\SUNSET.BMP", -1, 0)])
        self.assertEqual(boxes(events), [])
        for link in (sibling, desktop, win_ini):
            self.assertFalse(os.path.islink(link), link)
        self.assertTrue(is_bmp(sibling))
        self.assertFalse(os.path.exists(nowhere))
        with open(desktop, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertIn("SUNSET.BMP", self.home.ini_value("WIN.INI", "Desktop", "Wallpaper"))
        with open(real_ini) as f:
            self.assertEqual(f.read(), "[Desktop]\nWallpaper=(None)\n")
        self.assert_thesis_untouched()

    def test_deleting_an_original_that_is_a_link_removes_the_link_alone(self):
        self.options(Preview=2, Compression=2)
        real = os.path.join(self.outside, "sunset.bmp")
        image_of(real, "BMP24")
        os.chmod(real, 0o444)
        before = snapshot(real)
        link = self.home.host("C:\\PICS\\SUNSET.BMP")
        os.makedirs(os.path.dirname(link), exist_ok=True)
        os.symlink(real, link)
        events = self.session("answer OK\n", ["C:\\PICS\\SUNSET.BMP"])
        self.assertEqual(deletes(events), [("C:\\PICS\\SUNSET.BMP", True)])
        self.assertFalse(os.path.lexists(link))
        self.assertEqual(snapshot(real), before)
        self.assertTrue(is_jpeg(self.home.host("C:\\PICS\\SUNSET.JPG")))


class SaveAsChosenName(SessionTest):
    def test_save_as_writes_through_a_link_to_a_regular_file(self):
        self.options(Preview=1)
        src = self.pic("SUNSET.BMP", "BMP8")
        outside = os.path.join(self.home.root, "outside")
        os.makedirs(outside)
        real = os.path.join(outside, "kept.bmp")
        with open(real, "wb") as f:
            f.write(b"old")
        os.chmod(real, 0o640)
        out = self.home.mkdir("C:\\OUT")
        link = os.path.join(out, "LINK.BMP")
        os.symlink(real, link)
        events = self.session(f"drop {src}\nmenu view 131\nfile C:\\OUT\\LINK.BMP 1\nanswer YES\n")
        saves = imgsaves(events)
        self.assertEqual(len(saves), 1)
        self.assertEqual(saves[0][2], 0)
        self.assertTrue(os.path.islink(link))
        self.assertTrue(is_bmp(real))
        self.assertEqual(stat.S_IMODE(os.stat(real).st_mode), 0o640)
        # The dialog gave the program the file the link names.
        result = of_kind(events, "filedialog", kind="save")[0]["result"]
        self.assertTrue(result.upper().endswith("KEPT.BMP"), result)

    def test_save_as_onto_a_link_to_no_regular_file_replaces_the_link(self):
        self.options(Preview=1)
        src = self.pic("SUNSET.BMP", "BMP8")
        out = self.home.mkdir("C:\\OUT")
        link = os.path.join(out, "ZERO.BMP")
        os.symlink("/dev/zero", link)
        events = self.session(f"drop {src}\nmenu view 131\nfile C:\\OUT\\ZERO.BMP 1\nanswer YES\n")
        self.assertEqual(imgsaves(events), [("ZERO.BMP", -1, 0)])
        self.assertFalse(os.path.islink(link))
        self.assertTrue(is_bmp(link))


class PasteRace(SessionTest):
    """A process that swaps every new ~WRxxxx.TMP in TEMP for a link to
    someone's file the moment it sees it, while real pastes run."""

    ROUNDS = 10

    def test_swapped_paste_files_never_reach_the_linked_file(self):
        # Swapped while empty, the link leads to a file a write through it
        # would change; swapped once written, to a read-only picture the
        # view can read but whose mode a chmod through the link would change.
        self.options(Preview=2)
        clip = self.pic("CLIP.BMP", "BMP24", "800x600")
        temp = self.home.mkdir("C:\\WINDOWS\\TEMP")
        notes = os.path.join(self.home.root, "notes.txt")
        with open(notes, "w") as f:
            f.write("four years of work\n")
        photo = os.path.join(self.home.root, "photo.bmp")
        image_of(photo, "BMP24")
        os.chmod(photo, 0o444)
        before = {path: snapshot(path) for path in (notes, photo)}
        stop = threading.Event()
        swaps = {notes: 0, photo: 0}

        def swapper():
            while not stop.is_set():
                for entry in os.scandir(temp):
                    if not entry.name.startswith("~WR") or not entry.is_file(follow_symlinks=False):
                        continue
                    try:
                        victim = notes if entry.stat(follow_symlinks=False).st_size == 0 else photo
                        os.unlink(entry.path)
                        os.symlink(victim, entry.path)
                        swaps[victim] += 1
                    except OSError:
                        pass
        thread = threading.Thread(target=swapper)
        thread.start()
        try:
            for _ in range(self.ROUNDS):
                code, _events, _ = run(f"clipboard dib {clip}\nsys 113\n", home=self.home.root)
                self.assertGreaterEqual(code, 0, "the program crashed")
        finally:
            stop.set()
            thread.join()
        self.assertTrue(swaps[notes] and swaps[photo], f"too few swaps seen: {swaps}")
        for path, value in before.items():
            self.assertEqual(snapshot(path), value, path)


if __name__ == "__main__":
    unittest.main()
