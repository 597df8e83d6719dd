"""A library bound on first use that is missing, damaged or the wrong one:
in a private mount namespace (root only) an empty file, a truncated copy or
another library is mounted over its path, and the run that needs it fails
as any failed read or write does, says why on stderr and goes on."""

import os
import shutil
import subprocess
import tempfile
import unittest

from session import SessionTest, box_texts, image_of, korvalen_bin, make_image, of_kind, read_journal
from test_libraries import write_wmf

RUN_LIMIT = 60


def library_path(soname):
    out = subprocess.run(["ldconfig", "-p"], stdout=subprocess.PIPE, text=True, check=True).stdout
    for line in out.splitlines():
        name, _, path = line.strip().partition(" => ")
        if name.split()[0] == soname and path:
            return os.path.realpath(path.strip())
    return None


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("unshare"),
                     "needs root and unshare(1): the broken library is mounted over the real one in a private "
                     "mount namespace")
class BrokenLazyLibraries(SessionTest):
    def broken(self, how, soname, work):
        """A file to mount over `soname`: empty, the first 4 KiB of it, or libz."""
        path = os.path.join(work, f"{how}-{soname}")
        if how == "empty":
            open(path, "wb").close()
        elif how == "truncated":
            with open(library_path(soname), "rb") as src, open(path, "wb") as out:
                out.write(src.read(4096))
        else:   # another library: it loads, but has none of the functions
            shutil.copyfile(library_path("libz.so.1"), path)
        return path

    def run_with(self, soname, how, script, args):
        work = tempfile.mkdtemp(prefix="kv-broken-")
        self.addCleanup(shutil.rmtree, work, True)
        bad = self.broken(how, soname, work)
        target = library_path(soname)
        self.assertIsNotNone(target, f"{soname} is not installed")
        script_path = os.path.join(work, "session.kvs")
        journal = os.path.join(work, "journal.jsonl")
        with open(script_path, "w") as f:
            f.write(script)
        env = dict(os.environ, KORVALEN_HOME=self.home.root, KORVALEN_DESKTOP="none")
        inner = 'mount --make-rprivate / && mount --bind "$1" "$2" && shift 2 && exec "$@"'
        proc = subprocess.run(["unshare", "-m", "sh", "-c", inner, "sh", bad, target, korvalen_bin(),
                               "--shell=headless", f"--script={script_path}", f"--journal={journal}", "--", *args],
                              env=env, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=RUN_LIMIT)
        return proc.returncode, proc.stderr.decode(errors="replace"), read_journal(journal)

    def test_each_reader_and_writer_fails_softly_and_the_program_goes_on(self):
        rows = [
            # library, how it is broken, Preview, Compression, file, box shown, reason on stderr
            ("libtiff.so.6", "empty", 1, 1, "SCAN.TIF", ("C:\\PICS\\SCAN.TIF", "Unable to load file.."),
             "cannot load libtiff.so.6"),
            ("libtiff.so.6", "truncated", 0, 1, "SCAN.TIF", ("C:\\PICS\\SCAN.TIF", "Unable to load File"),
             "cannot load libtiff.so.6"),
            ("libtiff.so.6", "other", 2, 0, "PHOTO.BMP", ("Unable to Save Compressed Image", "File I/O Error"),
             "libtiff.so.6 has no"),
            ("libcairo.so.2", "empty", 1, 1, "CHART.WMF", ("C:\\PICS\\CHART.WMF", "Unable to load file.."),
             "cannot load libcairo.so.2"),
            ("libcairo.so.2", "other", 1, 1, "CHART.WMF", ("C:\\PICS\\CHART.WMF", "Unable to load file.."),
             "libcairo.so.2 has no"),
            # The wallpaper is reduced to 256 colours first: without the
            # quantizer it is shown in its own colours.
            ("libimagequant.so.0", "truncated", 0, 1, "NOISE.BMP", None, "cannot load libimagequant.so.0"),
        ]
        for n, (soname, how, preview, compression, name, box, reason) in enumerate(rows, 1):
            with self.subTest(row=n, library=soname, how=how, file=name):
                self.fresh()
                self.options(Preview=preview, Compression=compression, Convert24to8=1)
                dos = f"C:\\PICS\\{name}"
                if name.endswith(".WMF"):
                    os.makedirs(os.path.dirname(self.home.host(dos)), exist_ok=True)
                    write_wmf(self.home.host(dos))
                elif name == "NOISE.BMP":
                    # More colours than a palette holds: the quantizer is needed.
                    make_image(self.home.host(dos), "xc:orange", "64x48", fmt="BMP3",
                               extra=("-seed", "1", "+noise", "Random", "-type", "truecolor"))
                else:
                    image_of(self.home.host(dos), "TIF" if name.endswith(".TIF") else "BMP24")
                # After the failure the person opens a BMP, which works.
                later = self.pic("LATER.BMP", "BMP8")
                answer = "answer OK\n" if box else ""
                # In Compress mode the BMP dropped later meets the same writer.
                again = answer if preview == 2 else ""
                rc, err, events = self.run_with(soname, how, f"{answer}drop {later}\n{again}", [self.home.host(dos)])
                self.assertEqual(rc, 0, err)
                self.assertIn(reason, err)
                self.assertNotIn("Abort", err)
                self.assertEqual(box_texts(events)[:1], [box] if box else [])
                self.assertEqual(of_kind(events, "exit"), [{"ev": "exit", "code": 0}])
                # The BMP that came later was taken as its mode says.
                if preview == 1:
                    self.assertEqual(len(of_kind(events, "window", op="create")), 2, "the main window and LATER's view")
                if preview == 0:
                    self.assertIn(later, [w["path"] for w in of_kind(events, "wallpaper") if w["accepted"]])
                self.assertTrue(self.home.exists(dos), "the original is never lost")

    def test_a_picture_with_a_colour_profile_is_shown_without_lcms2(self):
        corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "corpus", "icc",
                              "pillow_flower2.jpg")
        if not os.path.isfile(corpus):
            self.skipTest("the shared corpus (a JPEG with an ICC profile) is not beside the checkout")
        self.home.write_ini("KORVALEN.INI", "[options]\nPreview=1\n[imaging]\nColorManage=1\n")
        self.home.mkdir("C:\\PICS")
        shutil.copyfile(corpus, self.home.host("C:\\PICS\\FLOWER.JPG"))
        rc, err, events = self.run_with("liblcms2.so.2", "empty", "", [self.home.host("C:\\PICS\\FLOWER.JPG")])
        self.assertEqual(rc, 0, err)
        self.assertIn("cannot load liblcms2.so.2", err)
        self.assertIn("shown without it", err)
        self.assertEqual(box_texts(events), [])
        self.assertEqual(len(of_kind(events, "window", op="create")), 2, "the main window and the picture's view")

    def test_a_print_job_without_cairo_fails_as_a_failed_print(self):
        self.options(Preview=1)
        self.home.mkdir("C:\\PRINTS")
        photo = self.pic("PHOTO.BMP", "BMP24")
        rc, err, events = self.run_with("libcairo.so.2", "empty", "menu view 109\ndialog PRINTOPTIONS\npress 1\n"
                                        "answer OK\n", [self.home.host(photo)])
        self.assertEqual(rc, 0, err)
        self.assertIn("cannot load libcairo.so.2", err)
        self.assertEqual(self.home.files("C:\\PRINTS"), [])
        self.assertEqual(of_kind(events, "exit"), [{"ev": "exit", "code": 0}])


if __name__ == "__main__":
    unittest.main()
