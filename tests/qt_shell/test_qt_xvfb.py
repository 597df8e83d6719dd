"""The qt shell on a real X server (Xvfb): the icon window, a scripted
OPTIONS dialog, a view window's pixels on screen, the real clipboard and
the printer dialogs.

Each test starts its own Xvfb and korvalen --shell=qt on it. Sessions that
must stay on screen while the test looks end their script with a long
`sleep` (the user idles); the test waits for what it expects to appear and
then ends the session with SIGTERM, which closes the main window as Close
on its system menu does. Waiting is on conditions (a window, pixels), never
on a fixed delay.
"""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

BIN = os.environ.get("KORVALEN_BIN", "")
# Bounds for a broken build; a passing run never reaches them.
CONDITION_LIMIT = 30.0
RUN_LIMIT = 60.0


def have(tool):
    return shutil.which(tool) is not None


def make_bmp(path, left, right, width=32, height=48):
    """A BMP of two blocks side by side, written by ImageMagick."""
    subprocess.run(["convert", "-size", f"{width}x{height}", f"xc:{left}", "(", "-size", f"{width}x{height}",
                    f"xc:{right}", ")", "+append", "-type", "TrueColor", f"BMP3:{path}"], check=True)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    # P6 <w> <h> <max>\n<bytes>
    parts = data.split(maxsplit=4)
    assert parts[0] == b"P6", parts[0]
    w, h = int(parts[1]), int(parts[2])
    return w, h, parts[4][: w * h * 3]


def find_block(shot, rgb):
    """Bounding box (x0, y0, x1, y1) of the first run of rows holding pixels
    of exactly this colour (so that the same colour in the icon further down
    is not counted), or None."""
    w, h, px = shot
    xs, ys = [], []
    target = bytes(rgb)
    for y in range(h):
        row = px[y * w * 3:(y + 1) * w * 3]
        found = False
        start = row.find(target)
        while start != -1:
            if start % 3 == 0:
                xs.append(start // 3)
                found = True
            start = row.find(target, start + 1)
        if found:
            ys.append(y)
        elif ys:
            break
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


class XvfbSession(unittest.TestCase):
    display = None
    xvfb = None

    @classmethod
    def setUpClass(cls):
        if not have("Xvfb") or not have("xdotool") or not have("import"):
            raise unittest.SkipTest("Xvfb, xdotool or ImageMagick missing")
        if not BIN:
            raise unittest.SkipTest("KORVALEN_BIN is not set")
        # -displayfd: the server picks a free display and says which.
        r, w = os.pipe()
        cls.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                    pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise unittest.SkipTest("Xvfb did not start")
        cls.display = ":" + number

    @classmethod
    def tearDownClass(cls):
        if cls.xvfb:
            cls.xvfb.terminate()
            cls.xvfb.wait()

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kv-qt-")
        self.home = os.path.join(self.work, "home")
        os.makedirs(os.path.join(self.home, "drive_c", "WINDOWS"))
        self.env = dict(os.environ)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.update({"DISPLAY": self.display, "KORVALEN_HOME": self.home, "HOME": self.work,
                         "XDG_RUNTIME_DIR": self.work})
        self.helpers = []

    def tearDown(self):
        for p in self.helpers:
            p.terminate()
            p.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    # ---- helpers --------------------------------------------------------

    def ini(self, text):
        with open(os.path.join(self.home, "drive_c", "WINDOWS", "KORVALEN.INI"), "w") as f:
            f.write(text)

    def start(self, script=None, args=()):
        self.journal = os.path.join(self.work, "journal.jsonl")
        cmd = [BIN, "--shell=qt", f"--journal={self.journal}"]
        if script is not None:
            path = os.path.join(self.work, "session.kvs")
            with open(path, "w") as f:
                f.write(script)
            cmd.append(f"--script={path}")
        cmd += ["--", *args]
        self.proc = subprocess.Popen(cmd, env=self.env, cwd=self.work, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return self.proc

    def finish(self, terminate=True):
        if terminate and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        out, err = self.proc.communicate(timeout=RUN_LIMIT)
        self.stderr = err.decode(errors="replace")
        return self.proc.returncode, self.events()

    def events(self):
        if not os.path.exists(self.journal):
            return []
        with open(self.journal) as f:
            return [json.loads(line) for line in f if line.strip()]

    def until(self, what, condition):
        deadline = time.monotonic() + CONDITION_LIMIT
        while time.monotonic() < deadline:
            if getattr(self, "proc", None) and self.proc.poll() is not None:
                self.fail(f"korvalen ended ({self.proc.returncode}) before {what}: {self.proc.stderr.read().decode(errors='replace')}")
            value = condition()
            if value:
                return value
            time.sleep(0.05)   # polling a condition, not a delay the result depends on
        self.fail(f"timed out waiting for {what}")

    def x(self, *args):
        return subprocess.run(list(args), env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode()

    def window_ids(self, name):
        return [w for w in self.x("xdotool", "search", "--onlyvisible", "--name", name).split() if w]

    def screenshot(self):
        path = os.path.join(self.work, "shot.ppm")
        self.x("import", "-window", "root", "-depth", "8", path)
        return read_ppm(path)

    def wait_for_blocks(self, left_rgb, right_rgb):
        """Waits until both blocks are on screen; returns their boxes."""
        def both():
            shot = self.screenshot()
            a, b = find_block(shot, left_rgb), find_block(shot, right_rgb)
            return (a, b) if a and b else None
        return self.until("the image on screen", both)

    def check_blocks(self, boxes, width=32, height=48):
        left, right = boxes
        self.assertEqual((left[2] - left[0], left[3] - left[1]), (width, height), f"left block {left}")
        self.assertEqual((right[2] - right[0], right[3] - right[1]), (width, height), f"right block {right}")
        self.assertEqual(right[0], left[2], "the right block starts where the left one ends")
        self.assertEqual(right[1], left[1])

    # ---- tests ----------------------------------------------------------

    def test_icon_window_is_on_the_desktop(self):
        self.start("sleep 600000\n")
        icons = self.until("the icon window", lambda: self.window_ids("^Korvalen$"))
        geometry = self.x("xdotool", "getwindowgeometry", icons[0])
        self.assertIn("96x64", geometry, geometry)
        code, events = self.finish()
        self.assertEqual(code, 0, self.stderr)
        self.assertIn({"ev": "exit", "code": 0}, events)

    def test_scripted_options_dialog_sets_the_controls(self):
        self.start("sys 112\ndialog OPTIONS\ncheck 114\nuncheck 115\ncheck 110\ntext 106 \"C:\\IMAGES\"\npress 1\n")
        code, events = self.finish(terminate=False)
        self.assertEqual(code, 0, self.stderr)
        ends = [e for e in events if e["ev"] == "dialog" and e["op"] == "end"]
        self.assertEqual(len(ends), 1, events)
        controls = ends[0]["controls"]
        self.assertEqual(ends[0]["result"], 1)
        # The radio groups cleared their other buttons.
        self.assertEqual((controls["119"], controls["114"], controls["118"]), (0, 1, 0))
        self.assertEqual((controls["109"], controls["110"], controls["111"]), (0, 1, 0))
        self.assertEqual(controls["115"], 0)
        self.assertEqual(controls["106"], "C:\\IMAGES")

    def test_view_window_shows_the_image_on_screen(self):
        image = os.path.join(self.work, "rb.bmp")
        make_bmp(image, "#FF0000", "#0000FF")
        self.ini("[options]\nPreview=1\n")
        self.start("sleep 600000\n", [image])
        self.check_blocks(self.wait_for_blocks((255, 0, 0), (0, 0, 255)))
        code, events = self.finish()
        self.assertEqual(code, 0, self.stderr)

    def test_png_on_the_x_clipboard_is_pasted_into_a_view_window(self):
        if not have("xclip"):
            self.skipTest("xclip missing")
        png = os.path.join(self.work, "gy.png")
        subprocess.run(["convert", "-size", "32x48", "xc:#00FF00", "(", "-size", "32x48", "xc:#FFFF00", ")",
                        "+append", png], check=True)
        # xclip stays and serves the selection, as a browser would.
        with open(png, "rb") as f:
            self.helpers.append(subprocess.Popen(["xclip", "-selection", "clipboard", "-t", "image/png", "-i"],
                                                 stdin=f, env=self.env))
        self.until("xclip owning the clipboard",
                   lambda: "image/png" in self.x("xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"))
        self.start("sys 113\nsleep 600000\n")
        self.check_blocks(self.wait_for_blocks((0, 255, 0), (255, 255, 0)))
        code, events = self.finish()
        self.assertEqual(code, 0, self.stderr)
        self.assertFalse([e for e in events if e["ev"] == "messagebox"], events)
        opens = [e for e in events if e["ev"] == "clipboard" and e["op"] == "open"]
        self.assertEqual(opens[0]["ok"], True)

    def test_text_on_the_clipboard_is_not_a_dib(self):
        if not have("xclip"):
            self.skipTest("xclip missing")
        p = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE, env=self.env)
        p.stdin.write(b"just some words")
        p.stdin.close()
        self.helpers.append(p)
        self.until("xclip owning the clipboard",
                   lambda: "just some words" in self.x("xclip", "-selection", "clipboard", "-o"))
        self.start("sys 113\nanswer OK\n")
        code, events = self.finish(terminate=False)
        self.assertEqual(code, 0, self.stderr)
        boxes = [e for e in events if e["ev"] == "messagebox"]
        self.assertEqual(len(boxes), 1, events)
        self.assertEqual((boxes[0]["text"], boxes[0]["caption"], boxes[0]["style"]),
                         ("Clipboard data not in DIB format", "Error", 0x10))

    def test_printer_setup_and_print_options_open_as_real_dialogs(self):
        image = os.path.join(self.work, "rb.bmp")
        make_bmp(image, "#FF0000", "#0000FF")
        self.ini("[options]\nPreview=1\n")
        with open(os.path.join(self.home, "drive_c", "WINDOWS", "WIN.INI"), "w") as f:
            f.write("[windows]\ndevice=Korvalen PDF,PDFPRINT,C:\\PRINTS\n[devices]\nKorvalen PDF=PDFPRINT,C:\\PRINTS\n")
        # No script: the person at the screen, played here by xdotool.
        self.start(None, [image])
        view = self.until("the view window", lambda: self.window_ids("RB.BMP"))[0]
        self.wait_for_blocks((255, 0, 0), (0, 0, 255))
        for keys, title in ((["alt+f", "r"], "^Select Printer$"), (["alt+f", "p"], "^Print Options$")):
            self.x("xdotool", "windowfocus", "--sync", view)
            for k in keys:
                self.x("xdotool", "key", k)
            dialog = self.until(title, lambda: self.window_ids(title))[0]
            self.x("xdotool", "windowfocus", "--sync", dialog)
            self.x("xdotool", "key", "Escape")
            self.until(f"{title} to close", lambda: not self.window_ids(title))
        code, events = self.finish()
        self.assertEqual(code, 0, self.stderr)
        dialogs = [(e["name"], e["op"], e.get("result")) for e in events if e["ev"] == "dialog"]
        self.assertEqual(dialogs, [("PRINTERSETUP", "open", None), ("PRINTERSETUP", "end", 2),
                                   ("PRINTOPTIONS", "open", None), ("PRINTOPTIONS", "end", 2)])


if __name__ == "__main__":
    unittest.main()
