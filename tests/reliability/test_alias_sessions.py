"""The DOS view's aliases as a person meets them: a phone's photo folder
opens, a compressed copy keeps its own long name and lands on no other
photo, and a deferred deletion never hits a file that took over the name."""

import hashlib
import json
import os
import queue
import shutil
import signal
import subprocess
import tempfile
import threading
import unittest

from session import SessionTest, box_texts, deletes, image_of, imgsaves, korvalen_bin, of_kind, view_creates

# A hang is the fault these tests look for; this only ends the run then.
SAFETY_NET_SECONDS = 50


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class UntilSignal(SessionTest):
    """Sessions that do something to the files while the program runs."""

    def run_until(self, args, wanted, act, answers="", head=""):
        """Runs the program until the journal shows a `wanted` event, then
        does `act` and ends the program with SIGTERM, which closes it as
        Close does. The journal is a FIFO, so each event is awaited as it is
        written, never by a timer."""
        work = tempfile.mkdtemp(prefix="kv-alias-")
        self.addCleanup(shutil.rmtree, work, True)
        script = os.path.join(work, "session.kvs")
        journal = os.path.join(work, "journal.fifo")
        os.mkfifo(journal)
        with open(script, "w") as f:
            f.write(head + "sleep 3600000\n" + answers)   # the user is away until the signal
        lines = queue.Queue()

        def read():
            # Unbuffered: each event as soon as the program has flushed it.
            fd = os.open(journal, os.O_RDONLY)
            pending = b""
            while chunk := os.read(fd, 65536):
                pending += chunk
                *complete, pending = pending.split(b"\n")
                for line in complete:
                    lines.put(json.loads(line))
            os.close(fd)
            lines.put(None)

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        env = dict(os.environ, KORVALEN_HOME=self.home.root)
        cmd = [korvalen_bin(), f"--script={script}", f"--journal={journal}", "--", *args]
        # stderr goes to a file: a pipe nobody reads could stall the program.
        err = tempfile.TemporaryFile()
        self.addCleanup(err.close)
        proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=err)
        events = []
        try:
            while True:
                event = lines.get(timeout=SAFETY_NET_SECONDS)
                if event is None:
                    proc.wait(timeout=SAFETY_NET_SECONDS)
                    err.seek(0)
                    self.fail("the program ended early: " + err.read().decode(errors="replace"))
                events.append(event)
                if wanted(event):
                    break
            act()
            proc.send_signal(signal.SIGTERM)
            while (event := lines.get(timeout=SAFETY_NET_SECONDS)) is not None:
                events.append(event)
            proc.wait(timeout=SAFETY_NET_SECONDS)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        return events



class PhoneFolder(UntilSignal):
    COUNT = 1297   # one more than the 36 * 36 short aliases of one prefix

    def make_folder(self):
        folder = self.home.mkdir("C:\\DCIM")
        first = os.path.join(folder, "IMG_20240000_120000.jpg")
        image_of(first, "JPG", "8x8")
        for i in range(1, self.COUNT):
            shutil.copyfile(first, os.path.join(folder, f"IMG_2024{i:04d}_120000.jpg"))
        return folder

    def test_opening_one_photo_of_many_does_not_hang(self):
        folder = self.make_folder()
        self.options(Preview=1)
        photo = os.path.join(folder, f"IMG_2024{self.COUNT - 1:04d}_120000.jpg")
        events = self.session("", [photo])
        views = view_creates(events)
        self.assertEqual(len(views), 1, "expected one view window of the photo")
        self.assertEqual(box_texts(events), [])

    def test_load_next_and_a_drop_step_through_the_photos(self):
        self.make_folder()
        self.options(Preview=1, directory="C:\\DCIM")
        folder = self.home.host("C:\\DCIM")
        dropped = os.path.join(folder, "IMG_20240042_120000.jpg")
        events = self.session("sys 118\nsys 118\ndrop " + dropped + "\n")
        views = view_creates(events)
        self.assertEqual(len(views), 3, views)
        self.assertEqual(box_texts(events), [])
        self.assertEqual(of_kind(events, "script-error"), [])
        # Each step opened another photo, and the drop its own.
        captions = [v.get("caption") for v in views]
        self.assertEqual(len(set(captions)), 3, captions)
        env = dict(os.environ, KORVALEN_HOME=self.home.root)
        dos = subprocess.run([korvalen_bin(), "--dos-path", dropped], env=env, stdout=subprocess.PIPE,
                             timeout=SAFETY_NET_SECONDS, check=True).stdout.decode().strip()
        self.assertEqual(captions[2], dos)

    def test_sigterm_ends_the_program_in_the_folder(self):
        folder = self.make_folder()
        self.options(Preview=1)
        photo = os.path.join(folder, "IMG_20240700_120000.jpg")
        events = self.run_until([photo], lambda e: e.get("ev") == "paint" and e.get("window") == "view1", lambda: None)
        self.assertEqual(len(view_creates(events)), 1)
        self.assertEqual(of_kind(events, "script-error"), [])

    def test_dos_path_names_each_photo_apart(self):
        folder = self.make_folder()
        env = dict(os.environ, KORVALEN_HOME=self.home.root)
        seen = {}
        for i in (0, 700, self.COUNT - 1):
            host = os.path.join(folder, f"IMG_2024{i:04d}_120000.jpg")
            out = subprocess.run([korvalen_bin(), "--dos-path", host], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, timeout=SAFETY_NET_SECONDS, check=True)
            dos = out.stdout.decode().strip()
            self.assertTrue(dos.startswith("C:\\DCIM\\IMG_"), dos)
            self.assertNotIn(dos, seen, f"{host} shares {dos} with {seen.get(dos)}")
            seen[dos] = host
        # The same photo keeps its alias in a later run.
        host = seen[min(seen)]
        again = subprocess.run([korvalen_bin(), "--dos-path", host], env=env, stdout=subprocess.PIPE,
                               timeout=SAFETY_NET_SECONDS, check=True).stdout.decode().strip()
        self.assertEqual(again, min(seen))


class HolidayCompress(SessionTest):
    def test_the_copy_takes_its_own_long_name(self):
        # The old aliases of these two names were HOLID~X8.BMP and HOLID~X8.JPG.
        rows = [("CANCEL", True), ("OK", False)]
        for n, (answer, bmp_kept) in enumerate(rows, 1):
            with self.subTest(row=n, answer=answer):
                self.fresh()
                self.options(Preview=2, Compression=2)
                folder = self.home.mkdir("C:\\HOLS")
                bmp = os.path.join(folder, "Holiday 5000.bmp")
                other = os.path.join(folder, "Holiday 702.jpg")
                image_of(bmp, "BMP24", "40x30")
                image_of(other, "JPG", "30x20")
                bmp_before, other_before = digest(bmp), digest(other)
                events = self.session(f"answer {answer}\n", [bmp])
                saves = imgsaves(events)
                self.assertEqual(len(saves), 1, saves)
                self.assertEqual(saves[0][2], 0, saves)
                copy = os.path.join(folder, "Holiday 5000.jpg")
                self.assertTrue(os.path.isfile(copy), sorted(os.listdir(folder)))
                with open(copy, "rb") as f:
                    self.assertEqual(f.read(3), b"\xff\xd8\xff", "the copy is a JPEG")
                self.assertEqual(digest(other), other_before, "Holiday 702.jpg was written")
                self.assertEqual(os.path.isfile(bmp), bmp_kept)
                if bmp_kept:
                    self.assertEqual(digest(bmp), bmp_before)
                self.assertEqual(sorted(os.listdir(folder)),
                                 sorted(["Holiday 702.jpg", "Holiday 5000.jpg"] + (["Holiday 5000.bmp"] if bmp_kept else [])))


class DeferredDeletion(UntilSignal):
    """The wallpaper's temporary bitmap is deleted when the program ends.
    While it runs, the bitmap is replaced by another file of the same name
    (and one that sorts earlier arrives); the program must leave both."""

    def test_a_file_that_took_over_the_name_is_not_deleted(self):
        self.options(Preview=0, DeleteTemp=1)
        folder = self.home.mkdir("C:\\PICS")
        photo = os.path.join(folder, "Sunset at the beach.jpg")
        image_of(photo, "JPG", "40x30")
        bitmap = os.path.join(folder, "Sunset at the beach.bmp")

        def swap():
            self.assertTrue(os.path.isfile(bitmap), sorted(os.listdir(folder)))
            os.remove(bitmap)
            image_of(os.path.join(folder, "Sunset at the bay.bmp"), "BMP8", "10x10")
            image_of(bitmap, "BMP8", "12x12")

        events = self.run_until([photo], lambda e: e.get("ev") == "wallpaper", swap, answers="answer OK\n")
        pending = [e for e in of_kind(events, "wallpaper")]
        self.assertTrue(pending and pending[0].get("accepted"), pending)
        self.assertTrue(os.path.isfile(bitmap), "the newcomer was deleted")
        self.assertTrue(os.path.isfile(os.path.join(folder, "Sunset at the bay.bmp")))
        self.assertTrue(os.path.isfile(photo))
        self.assertEqual([ok for _, ok in deletes(events)], [], deletes(events))
        # The box for a pending file that is gone names the path it was taken on.
        self.assertEqual(box_texts(events), [("Unable to delete Wallpaper Bitmap", pending[0]["path"])])
        self.assertEqual(of_kind(events, "script-error"), [])

    def test_the_bitmap_itself_is_still_deleted(self):
        self.options(Preview=0, DeleteTemp=1)
        folder = self.home.mkdir("C:\\PICS")
        photo = os.path.join(folder, "Sunset at the beach.jpg")
        image_of(photo, "JPG", "40x30")
        bitmap = os.path.join(folder, "Sunset at the beach.bmp")
        events = self.run_until([photo], lambda e: e.get("ev") == "wallpaper",
                                lambda: image_of(os.path.join(folder, "Sunset at the bay.bmp"), "BMP8", "10x10"))
        self.assertEqual([ok for _, ok in deletes(events)], [True], deletes(events))
        self.assertEqual(of_kind(events, "script-error"), [])
        self.assertFalse(os.path.exists(bitmap))
        self.assertTrue(os.path.isfile(os.path.join(folder, "Sunset at the bay.bmp")))


class ReplacedOriginal(UntilSignal):
    """A view's Compress leaves the original to be deleted when the window
    closes; a file that took over its name meanwhile is not the one."""

    def compress_then(self, act, answers=""):
        self.options(Preview=1, Compression=2)
        folder = self.home.mkdir("C:\\PICS")
        original = os.path.join(folder, "Sunset at the beach.bmp")
        image_of(original, "BMP24", "40x30")
        seen = {"saved": False}

        def done(event):
            # The caption comes back once the command has finished.
            if event.get("ev") == "imgsave":
                seen["saved"] = True
            return (seen["saved"] and event.get("ev") == "title" and event.get("window") == "view1"
                    and "Compressing" not in event.get("text", ""))

        events = self.run_until([original], done, lambda: act(folder, original), head="menu view1 107\nanswer OK\n",
                                answers=answers)
        saves = imgsaves(events)
        self.assertEqual([r for _, _, r in saves], [0], saves)
        self.assertTrue(os.path.isfile(os.path.join(folder, "Sunset at the beach.jpg")))
        self.assertEqual(of_kind(events, "script-error"), [])
        return events, original

    def test_a_newcomer_under_the_name_stays(self):
        def swap(folder, original):
            os.remove(original)
            image_of(os.path.join(folder, "Sunset at the bay.bmp"), "BMP8", "10x10")
            image_of(original, "BMP8", "12x12")

        events, original = self.compress_then(swap, answers="answer OK\n")
        self.assertTrue(os.path.isfile(original), "the newcomer was deleted")
        self.assertEqual([ok for _, ok in deletes(events)], [], deletes(events))
        # The offer to delete the old file, then the box for a file gone.
        self.assertEqual([caption for caption, _ in box_texts(events)][1:], ["Unable to delete bitmap"])

    def test_the_original_itself_goes(self):
        events, original = self.compress_then(lambda folder, _: image_of(os.path.join(folder, "Sunset 0.bmp"), "BMP8"))
        self.assertFalse(os.path.exists(original))
        self.assertEqual([ok for _, ok in deletes(events)], [True], deletes(events))
        self.assertEqual(len(box_texts(events)), 1, box_texts(events))


class AliasNamedFiles(SessionTest):
    """Host files whose own names look like aliases, or differ only in case:
    every name the program derives names the file it makes, never one of
    those."""

    def dos_path(self, host):
        env = dict(os.environ, KORVALEN_HOME=self.home.root)
        out = subprocess.run([korvalen_bin(), "--dos-path", host], env=env, stdout=subprocess.PIPE, text=True,
                             check=True).stdout.strip()
        return out

    def test_a_real_file_named_as_the_alias_is_never_written_or_used(self):
        rows = [
            # mode, the long-named original, what the derived name is, what a person's file carries
            ("compress", "Birthday Party 2022.bmp", "Birthday Party 2022.jpg", ".JPG"),
            ("wallpaper", "Birthday Party 2022.gif", "Birthday Party 2022.bmp", ".BMP"),
        ]
        for mode, original, derived, ext in rows:
            with self.subTest(mode=mode):
                self.fresh()
                self.options(Preview=2 if mode == "compress" else 0, Compression=2, DeleteTemp=0)
                folder = self.home.mkdir("C:\PICS")
                source = os.path.join(folder, original)
                image_of(source, "BMP24" if original.endswith(".bmp") else "GIF", "40x30")
                alias = self.dos_path(source)
                self.assertIn("~", alias)
                # A file copied from an old disk carries that alias's name.
                theirs = os.path.join(folder, alias.rsplit("\\", 1)[1][:-4] + ext)
                image_of(theirs, "JPG" if ext == ".JPG" else "BMP8", "12x12")
                before = digest(theirs)
                events = self.session("answer OK\n" if mode == "compress" else "", [source])
                self.assertEqual(digest(theirs), before, "a person's file was written")
                made = os.path.join(folder, derived)
                self.assertTrue(os.path.isfile(made), sorted(os.listdir(folder)))
                if mode == "compress":
                    self.assertFalse(os.path.exists(source), "OK deletes the original once its copy is made")
                else:
                    # The wallpaper is the GIF's own picture, not that file's.
                    [wall] = [w for w in of_kind(events, "wallpaper") if w["accepted"]]
                    self.assertEqual(self.dos_path(made).upper(), wall["path"].upper())

    def test_names_that_differ_only_in_case_find_their_own_bitmap(self):
        self.options(Preview=0, DeleteTemp=0)
        folder = self.home.mkdir("C:\PICS")
        image_of(os.path.join(folder, "beach.gif"), "GIF", "40x30")
        image_of(os.path.join(folder, "Beach.GIF"), "GIF", "30x20")
        for run in range(2):
            with self.subTest(run=run):
                events = self.session("", [os.path.join(folder, "beach.gif")])
                self.assertEqual(box_texts(events), [])
                [wall] = of_kind(events, "wallpaper")
                self.assertTrue(wall["accepted"], wall)
                # Made once, then found again: the second run writes nothing.
                self.assertEqual(len(imgsaves(events)), 1 - run)
                self.assertEqual(sorted(os.listdir(folder)), ["Beach.GIF", "beach.bmp", "beach.gif"])

    def test_a_views_load_finds_the_bitmap_it_wrote(self):
        self.options(Preview=1, DeleteTemp=0)
        folder = self.home.mkdir("C:\\PICS")
        image_of(os.path.join(folder, "Beach.GIF"), "GIF", "30x20")
        image_of(os.path.join(folder, "beach.gif"), "GIF", "40x30")
        events = self.session("menu view 106\n", [os.path.join(folder, "Beach.GIF")])
        self.assertEqual(box_texts(events), [])
        [wall] = of_kind(events, "wallpaper")
        self.assertTrue(wall["accepted"], wall)
        # The view's bitmap goes when the view closes: found, by its name, and deleted.
        self.assertEqual([ok for _, ok in deletes(events)], [True])
        self.assertEqual(sorted(os.listdir(folder)), ["Beach.GIF", "beach.gif"])


class AliasTableNotWritable(SessionTest):
    def test_the_person_is_told_once_and_deletions_stay_with_their_files(self):
        # dos-names.map cannot be replaced (here a folder holds its name).
        os.mkdir(os.path.join(self.home.root, "dos-names.map"))
        self.options(Preview=0, DeleteTemp=1)
        folder = self.home.mkdir("C:\\PICS")
        photos = [os.path.join(folder, f"Summer holiday {n}.jpg") for n in range(3)]
        for photo in photos:
            image_of(photo, "JPG", "20x16")
        # One after the other: each supersedes the last one's bitmap.
        events = self.session("".join(f'drop "{p}"\n' for p in photos[1:]), [photos[0]])
        told = [line for line in self.stderr.splitlines() if "dos-names.map cannot be written" in line]
        self.assertEqual(len(told), 1, self.stderr)
        self.assertIn("a later run may show them for other files", told[0])
        # The temporary bitmaps were deleted, and only they: every photo stays.
        self.assertEqual(sorted(os.listdir(folder)), sorted(os.path.basename(p) for p in photos))
        self.assertTrue(all(ok for _, ok in deletes(events)), deletes(events))


if __name__ == "__main__":
    unittest.main()
