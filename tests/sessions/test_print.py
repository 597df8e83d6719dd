"""Scripted sessions of printing on the built-in PDF printer (a page of
2400 x 3150 device pixels): the print options dialog, the rectangles, one
PDF a job, Cancel and Printer Setup."""

import os
import subprocess
import tempfile
import unittest

from test_view_support import SessionCase, boxes, dialog_controls, of_kind, truecolor_bmp



def print_script(size_id=None, copies=None, answers=""):
    lines = ["menu view 109", "dialog PRINTOPTIONS"]
    if size_id is not None:
        lines.append(f"check {size_id}")
    if copies is not None:
        lines.append(f'text 125 "{copies}"')
    lines.append("press 1")
    return "\n".join(lines) + "\n" + answers


def images(events):
    return [(e["x"], e["y"], e["w"], e["h"]) for e in of_kind(events, "print", op="image")]


def job_steps(events):
    """After the print options dialog: the view window's enabling and the
    print events, in order."""
    end = next(i for i, e in enumerate(events) if e.get("ev") == "dialog" and e.get("name") == "PRINTOPTIONS"
               and e.get("op") == "end")
    steps = []
    for e in events[end + 1:]:
        if e.get("ev") == "print":
            steps.append(e["op"])
        elif e.get("ev") == "window" and e.get("window") == "view1" and e.get("op") in ("enable", "disable"):
            steps.append(e["op"])
    # The dialog's own owner re-enabling comes first; it is not the job's.
    if steps[:1] == ["enable"]:
        steps = steps[1:]
    return steps


def pdf_pages(path):
    out = subprocess.run(["pdfinfo", path], check=True, capture_output=True, text=True).stdout
    return int(next(line.split()[-1] for line in out.splitlines() if line.startswith("Pages:")))


def pdf_pixel(path, fx, fy):
    """The colour of the rendered page at fractions (fx, fy) of its size."""
    with tempfile.TemporaryDirectory() as tmp:
        base = os.path.join(tmp, "page")
        subprocess.run(["pdftoppm", "-r", "30", "-singlefile", path, base], check=True)
        with open(base + ".ppm", "rb") as f:
            data = f.read()
    parts = data.split(maxsplit=4)
    width, height = int(parts[1]), int(parts[2])
    pixels = parts[4]
    x, y = int(fx * (width - 1)), int(fy * (height - 1))
    i = (y * width + x) * 3
    return tuple(pixels[i:i + 3])


class PrintOptions(SessionCase):
    def setUp(self):
        super().setUp()
        truecolor_bmp(self.home.pic("RED.BMP"), "300x200")

    def test_defaults_are_full_page_and_one_copy(self):
        events = self.run_session(print_script(), [self.home.pic("RED.BMP")])
        opened = dialog_controls(of_kind(events, "dialog", name="PRINTOPTIONS", op="open")[0])
        self.assertEqual((opened[120], opened[121], opened[122], opened[123], opened[125]), (0, 0, 0, 1, "1"))
        self.assertEqual(images(events), [(0, 775, 2400, 1600)])

    def test_cancel_prints_nothing(self):
        for n, end in enumerate(["press 2", "close"], 1):
            with self.subTest(row=n, end=end):
                events = self.run_session(f"menu view 109\ndialog PRINTOPTIONS\ncheck 121\ntext 125 \"3\"\n{end}\n",
                                          [self.home.pic("RED.BMP")])
                self.assertEqual(of_kind(events, "print"), [])
                self.assertEqual([d["result"] for d in of_kind(events, "dialog", name="PRINTOPTIONS", op="end")], [2])

    def test_copies_outside_1_to_20_keep_the_dialog_open(self):
        # "000002" is held to five characters, "00000", which is 0.
        for n, typed in enumerate(["0", "", "2x", "abc", "-2", "21", "40000", "000002"], 1):
            with self.subTest(row=n, typed=typed):
                events = self.run_session(
                    f'menu view 109\ndialog PRINTOPTIONS\ntext 125 "{typed}"\npress 1\nanswer OK\n'
                    'text 125 "1"\npress 1\n',
                    [self.home.pic("RED.BMP")])
                box = boxes(events)
                self.assertEqual(len(box), 1, events)
                self.assertEqual((box[0]["owner"], box[0]["caption"], box[0]["text"]),
                                 ("PRINTOPTIONS", "Print Options", "Number of copies must be from 1 to 20"))
                self.assertEqual(box[0]["style"] & 0xF0, 0x30)
                # After the correction exactly one job runs.
                self.assertEqual(len(of_kind(events, "print", op="startdoc")), 1)

    def test_a_leading_blank_is_accepted(self):
        events = self.run_session(print_script(copies=" 2"), [self.home.pic("RED.BMP")])
        self.assertEqual(len(of_kind(events, "print", op="startdoc")), 2)
        self.assertEqual(boxes(events), [])


class Placement(SessionCase):
    def test_rectangles_for_each_size_and_shape(self):
        rows = [
            ("W.BMP", "300x200", None, (0, 775, 2400, 1600)),
            ("W.BMP", "300x200", 122, (300, 975, 1800, 1200)),
            ("W.BMP", "300x200", 121, (600, 1175, 1200, 800)),
            ("W.BMP", "300x200", 120, (900, 1375, 600, 400)),
            ("T.BMP", "200x300", None, (200, 75, 2000, 3000)),
            ("O.BMP", "300x301", None, (-300, 70, 3000, 3010)),
            ("S.BMP", "500x500", None, (200, 575, 2000, 2000)),
        ]
        for n, (name, size, size_id, rect) in enumerate(rows, 1):
            with self.subTest(row=n, image=size, size_id=size_id):
                truecolor_bmp(self.home.pic(name), size)
                events = self.run_session(print_script(size_id), [self.home.pic(name)])
                self.assertEqual(images(events), [rect])
                start = of_kind(events, "print", op="startdoc")[0]
                self.assertEqual(start["doc"], self.home.dos(name))
                end = of_kind(events, "print", op="enddoc")
                self.assertEqual(len(end), 1)
                self.assertFalse(end[0]["aborted"])
                self.assertTrue(end[0]["host"] and os.path.exists(end[0]["host"]), end[0])
                self.assertEqual(pdf_pages(end[0]["host"]), 1)

    def test_an_image_wider_than_the_page_prints_an_empty_page(self):
        # Scale 0: the job still runs, with nothing drawn on its one page.
        truecolor_bmp(self.home.pic("B.BMP"), "3000x100")
        events = self.run_session(print_script(), [self.home.pic("B.BMP")])
        self.assertEqual([(e["w"], e["h"]) for e in of_kind(events, "print", op="image") if e["w"] or e["h"]], [])
        self.assertEqual(len(of_kind(events, "print", op="newframe")), 1)
        end = of_kind(events, "print", op="enddoc")
        self.assertEqual(len(end), 1)
        self.assertFalse(end[0]["aborted"])
        self.assertEqual(pdf_pages(end[0]["host"]), 1)
        for fx, fy in ((0.5, 0.5), (0.1, 0.5), (0.9, 0.5)):
            self.assertEqual(pdf_pixel(end[0]["host"], fx, fy), (255, 255, 255))

    def test_the_pdf_shows_the_image_where_the_rectangle_says(self):
        # The printable 2400 x 3150 lies on a Letter page (2550 x 3300 at
        # 300 dpi) with a margin of 75 device pixels.
        def at(x, y):
            return pdf_pixel(pdf, (x + 75) / 2550, (y + 75) / 3300)

        def is_red(rgb):
            return rgb[0] > 200 and rgb[1] < 80 and rgb[2] < 80

        rows = [("W.BMP", "300x200", 120), ("W.BMP", "300x200", None), ("T.BMP", "200x300", 121)]
        for n, (name, size, size_id) in enumerate(rows, 1):
            with self.subTest(row=n, image=size, size_id=size_id):
                truecolor_bmp(self.home.pic(name), size)
                events = self.run_session(print_script(size_id), [self.home.pic(name)])
                (x, y, w, h), = images(events)
                pdf = of_kind(events, "print", op="enddoc")[0]["host"]
                d = 40   # device pixels inside or outside each edge
                for px, py in ((x + d, y + d), (x + w - d, y + d), (x + d, y + h - d), (x + w - d, y + h - d),
                               (x + w // 2, y + h // 2)):
                    self.assertTrue(is_red(at(px, py)), (px, py))
                for px, py in ((x + w // 2, y - d), (x + w // 2, y + h + d), (x - d, y + h // 2),
                               (x + w + d, y + h // 2)):
                    self.assertEqual(at(px, py), (255, 255, 255), (px, py))


class CopiesAndCancel(SessionCase):
    def setUp(self):
        super().setUp()
        truecolor_bmp(self.home.pic("RED.BMP"), "300x200")

    def test_three_copies_are_three_jobs_each_with_its_pdf(self):
        events = self.run_session(print_script(121, 3), [self.home.pic("RED.BMP")])
        self.assertEqual(images(events), [(600, 1175, 1200, 800)] * 3)
        ends = of_kind(events, "print", op="enddoc")
        self.assertEqual(len(ends), 3)
        hosts = [e["host"] for e in ends]
        self.assertEqual(len(set(hosts)), 3)
        for host in hosts:
            self.assertEqual(pdf_pages(host), 1)
        # The view window is disabled for each job and enabled again after it.
        self.assertEqual(job_steps(events), ["disable", "startdoc", "image", "newframe", "enddoc", "enable"] * 3)
        # Each job has its own abort dialog naming the document, printer and port.
        aborts = [dialog_controls(d) for d in of_kind(events, "dialog", name="ABORTDIALOG", op="open")]
        self.assertEqual(aborts, [{101: self.home.dos("RED.BMP"), 102: "on the Korvalen PDF Printer",
                                   103: "connected to C:\\PRINTS"}] * 3)

    def test_cancel_in_the_first_copy_abandons_the_rest_and_the_next_print_prints(self):
        events = self.run_session(print_script(copies=3, answers="abort\n") + print_script(),
                                  [self.home.pic("RED.BMP")])
        ends = of_kind(events, "print", op="enddoc")
        self.assertEqual([e["aborted"] for e in ends], [True, True, True, False])
        self.assertEqual([e["host"] is None for e in ends], [True, True, True, False])
        self.assertEqual(pdf_pages(ends[3]["host"]), 1)
        # Nothing of the abandoned jobs is left in the port's folder.
        prints = os.path.join(self.home.drive_c, "PRINTS")
        self.assertEqual(sorted(os.listdir(prints)), [os.path.basename(ends[3]["host"])])
        # An abandoned copy still runs its remaining steps and re-enables the window.
        second = [i for i, e in enumerate(events) if e.get("ev") == "dialog" and e.get("name") == "PRINTOPTIONS"
                  and e.get("op") == "open"][1]
        # (What follows the three jobs is the next command's modal dialog.)
        self.assertEqual(job_steps(events[:second])[:18],
                         ["disable", "startdoc", "image", "newframe", "enddoc", "enable"] * 3)

    def test_a_clipboard_view_prints_under_its_temporary_file_name(self):
        events = self.run_session(
            f"clipboard dib {self.home.pic('RED.BMP')}\nsys 113\n" + print_script().replace("menu view ", "menu view2 "),
            [self.home.pic("RED.BMP")])
        start = of_kind(events, "print", op="startdoc")
        self.assertEqual(len(start), 1, events)
        self.assertIn(".TMP", start[0]["doc"])
        self.assertNotEqual(start[0]["doc"], self.home.dos("RED.BMP"))

    def test_printer_setup_chooses_the_printer_of_this_window_only(self):
        windows = os.path.join(self.home.drive_c, "WINDOWS")
        with open(os.path.join(windows, "WIN.INI"), "w") as ini:
            ini.write("[windows]\ndevice=Korvalen PDF,PDFPRINT,C:\\PRINTS\n"
                      "[devices]\nKorvalen PDF=PDFPRINT,C:\\PRINTS\nSecond PDF=PDFPRINT,C:\\OTHER\n")
        choose = 'menu view 108\ndialog PRINTERSETUP\nselect 100 "Second PDF on C:\\OTHER"\n'
        rows = [
            # OK adopts the choice for this window; the next window starts from the default again.
            ("press 1", [("Second PDF", "C:\\OTHER"), ("Korvalen PDF", "C:\\PRINTS")]),
            ("press 2", [("Korvalen PDF", "C:\\PRINTS"), ("Korvalen PDF", "C:\\PRINTS")]),
        ]
        for n, (end, expected) in enumerate(rows, 1):
            with self.subTest(row=n, end=end):
                events = self.run_session(
                    choose + end + "\n" + print_script()
                    + f"drop {self.home.pic('RED.BMP')}\n" + print_script(),
                    [self.home.pic("RED.BMP")])
                self.assertEqual(len(of_kind(events, "dialog", name="PRINTERSETUP", op="open")), 1)
                starts = of_kind(events, "print", op="startdoc")
                self.assertEqual([(e["device"], e["port"]) for e in starts], expected)
                self.assertTrue(all(e["host"] for e in of_kind(events, "print", op="enddoc")))
                self.assertEqual(of_kind(events, "profile", file="WIN.INI", section="windows"), [])


class UnusablePrinter(SessionCase):
    def test_no_default_printer_shows_a_box_and_writes_nothing(self):
        windows = os.path.join(self.home.drive_c, "WINDOWS")
        with open(os.path.join(windows, "WIN.INI"), "w") as ini:
            # A default printer whose driver does not exist: the printer object is unusable.
            ini.write("[windows]\ndevice=Ghost,NODRIVER,LPT1:\n[devices]\nGhost=NODRIVER,LPT1:\n")
        truecolor_bmp(self.home.pic("RED.BMP"), "300x200")
        events = self.run_session(print_script(copies=2, answers="answer OK\n"), [self.home.pic("RED.BMP")])
        box = boxes(events)
        self.assertEqual(len(box), 1, events)
        self.assertEqual((box[0]["owner"], box[0]["caption"]), ("view1", "Print"))
        self.assertEqual(box[0]["text"], "Unable to print on Ghost")
        self.assertEqual(box[0]["style"] & 0xF0, 0x30)
        self.assertEqual(of_kind(events, "print"), [])


class FailedJob(SessionCase):
    """A job that the printer cannot write ends with the unusable printer's
    box and no file; the copies after it are not tried."""

    def use_port(self, port):
        with open(os.path.join(self.home.drive_c, "WINDOWS", "WIN.INI"), "w") as ini:
            ini.write(f"[windows]\ndevice=Korvalen PDF,PDFPRINT,{port}\n[devices]\nKorvalen PDF=PDFPRINT,{port}\n")

    def mount_tmpfs(self, folder, options):
        """A small tmpfs at folder; False where none can be mounted."""
        if os.geteuid() != 0:
            return False
        if subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", folder], capture_output=True).returncode:
            return False
        self.addCleanup(subprocess.run, ["umount", folder], capture_output=True)
        return True

    def read_only(self, folder):
        if os.geteuid() == 0:
            # Root writes through a folder's mode; a read-only mount holds.
            return self.mount_tmpfs(folder, "size=64k,ro")
        os.chmod(folder, 0o555)
        self.addCleanup(os.chmod, folder, 0o755)
        return True

    def check_failed(self, events, folder):
        box = boxes(events)
        self.assertEqual(len(box), 1, box)
        self.assertEqual((box[0]["owner"], box[0]["caption"], box[0]["text"]),
                         ("view1", "Print", "Unable to print on Korvalen PDF"))
        self.assertEqual(box[0]["style"] & 0xF0, 0x30)
        ends = of_kind(events, "print", op="enddoc")
        self.assertEqual([(e["aborted"], e["host"]) for e in ends], [(True, None)], "one copy tried, nothing kept")
        # The job ran to its end first: the box comes once the window is enabled again.
        steps = job_steps(events)
        self.assertEqual(steps[-2:], ["enddoc", "enable"])
        if folder is not None:
            self.assertEqual(sorted(os.listdir(folder)), [])

    def test_unwritable_outputs(self):
        prints = os.path.join(self.home.drive_c, "PRINTS")
        truecolor_bmp(self.home.pic("RED.BMP"), "300x200")
        # A picture that does not compress, so that its PDF outgrows a tiny disk.
        subprocess.run(["convert", "-size", "300x200", "xc:", "+noise", "Random", "-type", "truecolor",
                        f"BMP3:{self.home.pic('NOISE.BMP')}"], check=True)
        rows = [
            ("read-only folder", "C:\\PRINTS\\RO", "RO", self.read_only, "RED.BMP"),
            ("port names a file", "C:\\PRINTS\\JOB.PDF", None, None, "RED.BMP"),
            ("port below a file", "C:\\PRINTS\\JOB.PDF\\SUB", None, None, "RED.BMP"),
            ("full disk", "C:\\PRINTS\\FULL", "FULL", lambda f: self.mount_tmpfs(f, "size=48k"), "NOISE.BMP"),
        ]
        os.makedirs(prints, exist_ok=True)
        with open(os.path.join(prints, "JOB.PDF"), "wb") as f:
            f.write(b"someone else's file")
        for n, (what, port, sub, prepare, picture) in enumerate(rows, 1):
            with self.subTest(row=n, case=what):
                folder = os.path.join(prints, sub) if sub else None
                if folder:
                    os.makedirs(folder, exist_ok=True)
                if prepare and not prepare(folder):
                    self.skipTest(f"{what}: cannot be arranged here")
                self.use_port(port)
                events = self.run_session(f"drop {self.home.dos(picture)}\n"
                                          + print_script(copies=2, answers="answer OK\n"))
                self.check_failed(events, folder)
        with open(os.path.join(prints, "JOB.PDF"), "rb") as f:
            self.assertEqual(f.read(), b"someone else's file")


if __name__ == "__main__":
    unittest.main()
