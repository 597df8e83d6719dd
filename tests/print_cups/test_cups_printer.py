"""Printing on a real CUPS server: cupsd started in the foreground with its
own configuration, spool and socket, a cups-pdf queue, and the qt shell's
printer support finding it through CUPS_SERVER. Each job must hold exactly
the pages drawn on, with the image where the journal says it was drawn."""

import glob
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

BIN = os.environ.get("KORVALEN_BIN", "")
CONDITION_LIMIT = 30.0
PACKAGES = {"cupsd": "cups", "lpadmin": "cups-client", "lpstat": "cups-client", "pdfinfo": "poppler-utils",
            "pdftoppm": "poppler-utils", "convert": "imagemagick"}
CUPS_PDF_BACKEND = "/usr/lib/cups/backend/cups-pdf"
CUPS_PDF_PPD = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd"
# cups-pdf reads a queue's own settings from here (compiled in).
CUPS_PDF_CONF_DIR = "/etc/cups"


def wait_for(condition, what):
    deadline = time.monotonic() + CONDITION_LIMIT
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def pdf_pages(path):
    out = subprocess.run(["pdfinfo", path], check=True, capture_output=True, text=True).stdout
    return int(next(line.split()[-1] for line in out.splitlines() if line.startswith("Pages:")))


def red_box(path, dpi):
    """Bounding box (x0, y0, x1, y1) of the red pixels of the first page, at dpi."""
    with tempfile.TemporaryDirectory() as tmp:
        base = os.path.join(tmp, "page")
        subprocess.run(["pdftoppm", "-r", str(dpi), "-f", "1", "-l", "1", "-singlefile", path, base], check=True)
        with open(base + ".ppm", "rb") as f:
            data = f.read()
    parts = data.split(maxsplit=4)
    w, h, px = int(parts[1]), int(parts[2]), parts[4]
    xs, ys = [], []
    for y in range(0, h):
        row = px[y * w * 3:(y + 1) * w * 3]
        reds = [x for x in range(0, w, 4) if row[3 * x] > 200 and row[3 * x + 1] < 60 and row[3 * x + 2] < 60]
        if reds:
            xs += [reds[0], reds[-1]]
            ys.append(y)
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


class CupsServer:
    def __init__(self, root, queue):
        self.root = root
        self.queue = queue
        self.socket = os.path.join(root, "cups.sock")
        self.out = os.path.join(root, "out")
        conf = os.path.join(root, "conf")
        dirs = ["spool", "spool/tmp", "state", "cache", "log", "out"]
        for d in dirs + ["conf"]:
            os.makedirs(os.path.join(root, d), exist_ok=True)
        os.chmod(root, 0o755)
        with open(os.path.join(conf, "cupsd.conf"), "w") as f:
            f.write(f"Listen {self.socket}\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                    "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                    "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n")
        with open(os.path.join(conf, "cups-files.conf"), "w") as f:
            f.write(f"ServerRoot {conf}\nRequestRoot {root}/spool\nTempDir {root}/spool/tmp\nStateDir {root}/state\n"
                    f"CacheDir {root}/cache\nAccessLog {root}/log/access_log\nErrorLog {root}/log/error_log\n"
                    f"PageLog {root}/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                    "User lp\nGroup lp\n")
        for d in dirs:
            shutil.chown(os.path.join(root, d), "lp", "lp")
        # Only this file lies outside root: cups-pdf looks for it nowhere else.
        self.queue_conf = os.path.join(CUPS_PDF_CONF_DIR, f"cups-pdf-{queue}.conf")
        with open(self.queue_conf, "w") as f:
            f.write(f"Out {self.out}\nAnonDirName {self.out}\nSpool {root}/pdf-spool\nLog {root}/log\nLabel 1\n")
        self.env = dict(os.environ, CUPS_SERVER=self.socket)
        self.proc = None
        try:
            self.start(conf)
        except BaseException:
            self.stop()
            raise

    def start(self, conf):
        queue = self.queue
        self.proc = subprocess.Popen(["cupsd", "-f", "-c", os.path.join(conf, "cupsd.conf"), "-s",
                                      os.path.join(conf, "cups-files.conf")], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        wait_for(lambda: subprocess.run(["lpstat", "-r"], env=self.env, capture_output=True,
                                        text=True).stdout.startswith("scheduler is running"), "cupsd")
        # cups-pdf takes the settings named in its device URI: cups-pdf-<name>.conf.
        subprocess.run(["lpadmin", "-p", queue, "-v", f"cups-pdf:/{queue}", "-E", "-P", CUPS_PDF_PPD], env=self.env,
                       check=True, capture_output=True)

    def completed_jobs(self):
        out = subprocess.run(["lpstat", "-W", "completed", "-o", self.queue], env=self.env, capture_output=True,
                             text=True).stdout
        return len([line for line in out.splitlines() if line.strip()])

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(timeout=30)
        if os.path.exists(self.queue_conf):
            os.remove(self.queue_conf)


class CupsPrinting(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool, package in PACKAGES.items():
            if shutil.which(tool) is None and not os.path.exists(os.path.join("/usr/sbin", tool)):
                raise AssertionError(f"{tool} is missing: install the package {package} (scripts/install-deps.sh)")
        for path, package in ((CUPS_PDF_BACKEND, "printer-driver-cups-pdf"), (CUPS_PDF_PPD, "printer-driver-cups-pdf")):
            if not os.path.exists(path):
                raise AssertionError(f"{path} is missing: install the package {package} (scripts/install-deps.sh)")
        if os.geteuid() != 0 or not os.access(CUPS_PDF_CONF_DIR, os.W_OK):
            raise AssertionError(f"the cups-pdf queue needs its settings in {CUPS_PDF_CONF_DIR}: run as root")
        if not BIN:
            raise AssertionError("KORVALEN_BIN is not set (CMake sets it for this test)")
        cls.work = tempfile.mkdtemp(prefix="kv-cups-")
        try:
            cls.cups = CupsServer(cls.work, f"KvTest{os.getpid()}")
        except BaseException:
            shutil.rmtree(cls.work, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.cups.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def print_copies(self, copies, size="300x200", name=None):
        """Prints a red BMP of that size from a view window on the CUPS
        queue; gives the journal's image rectangles and the finished PDFs."""
        home = tempfile.mkdtemp(prefix="home-", dir=self.work)
        windows = os.path.join(home, "drive_c", "WINDOWS")
        pics = os.path.join(home, "drive_c", "PICS")
        os.makedirs(windows)
        os.makedirs(pics)
        queue = self.cups.queue
        with open(os.path.join(windows, "KORVALEN.INI"), "w") as f:
            f.write("[options]\nPreview=1\n")
        name = name or f"RED{copies}"
        picture = os.path.join(pics, f"{name}.BMP")
        subprocess.run(["convert", "-size", size, "xc:red", "-type", "truecolor", f"BMP3:{picture}"], check=True)
        script = os.path.join(home, "print.kvs")
        journal = os.path.join(home, "journal.jsonl")
        with open(script, "w") as f:
            # The queue is found through the server, not named in WIN.INI:
            # Printer Setup offers it, and the window prints on it.
            f.write(f'menu view 108\ndialog PRINTERSETUP\nselect 100 "{queue} on {queue}"\npress 1\n'
                    f'menu view 109\ndialog PRINTOPTIONS\ntext 125 "{copies}"\npress 1\n')
        before = self.cups.completed_jobs()
        env = dict(self.cups.env, KORVALEN_HOME=home, QT_QPA_PLATFORM="offscreen", HOME=home, XDG_RUNTIME_DIR=home)
        done = subprocess.run([BIN, "--shell=qt", f"--script={script}", f"--journal={journal}", "--", picture],
                              env=env, cwd=home, capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        with open(journal) as f:
            events = [json.loads(line) for line in f if line.strip()]
        self.assertEqual([e for e in events if e.get("ev") == "script-error"], [])
        prints = [e for e in events if e.get("ev") == "print"]
        self.assertEqual({e["device"] for e in prints if e["op"] == "startdoc"}, {queue})
        self.assertEqual([e["op"] for e in prints if e["op"] == "startdoc"], ["startdoc"] * copies)
        self.assertTrue(all(e["aborted"] is False for e in prints if e["op"] == "enddoc"), prints)
        wait_for(lambda: self.cups.completed_jobs() >= before + copies, f"{copies} finished jobs")
        pattern = os.path.join(self.cups.out, f"*{name}*.pdf")
        pdfs = wait_for(lambda: sorted(glob.glob(pattern)) if len(glob.glob(pattern)) >= copies else None,
                        f"{copies} PDFs from cups-pdf")
        return [(e["x"], e["y"], e["w"], e["h"]) for e in prints if e["op"] == "image"], pdfs

    def check_job(self, pdf, rect):
        self.assertEqual(pdf_pages(pdf), 1, f"{pdf} holds an empty page")
        # At the device's 300 dpi the red picture has the journal's size; it
        # stands at the journal's place, moved only by the printable area's
        # offset from the paper's corner.
        box = red_box(pdf, 300)
        self.assertIsNotNone(box, "no image on the page")
        x0, y0, x1, y1 = box
        x, y, w, h = rect
        self.assertAlmostEqual(x1 - x0, w, delta=6)
        self.assertAlmostEqual(y1 - y0, h, delta=6)
        for offset in (x0 - x, y0 - y):
            self.assertGreaterEqual(offset, -6)
            self.assertLessEqual(offset, 150)

    def test_one_copy_is_one_page(self):
        rects, pdfs = self.print_copies(1)
        self.assertEqual(len(rects), 1)
        self.assertEqual(len(pdfs), 1)
        self.check_job(pdfs[0], rects[0])

    def test_three_copies_are_three_jobs_of_one_page(self):
        rects, pdfs = self.print_copies(3)
        self.assertEqual(len(rects), 3)
        self.assertEqual(len(pdfs), 3)
        for pdf, rect in zip(pdfs, rects):
            self.check_job(pdf, rect)

    def test_a_zero_scale_is_one_blank_page(self):
        # Wider than the page: nothing is drawn, and the job is its one empty page.
        rects, pdfs = self.print_copies(1, size="3000x100", name="WIDE")
        self.assertEqual([r for r in rects if r[2] or r[3]], [])
        self.assertEqual(len(pdfs), 1)
        self.assertEqual(pdf_pages(pdfs[0]), 1)
        self.assertIsNone(red_box(pdfs[0], 30))


if __name__ == "__main__":
    unittest.main()
