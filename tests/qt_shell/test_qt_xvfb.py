"""The qt shell on a real X server (Xvfb): the icon window, a scripted
OPTIONS dialog, a view window's pixels on screen, the real clipboard (also
an owner that never answers), the printer dialogs, the help viewer and the
open dialog answered by a person.

Each test starts its own Xvfb and korvalen --shell=qt on it. Sessions that
must stay on screen while the test looks end their script with a long
`sleep` (the user idles); the test waits for what it expects to appear and
then ends the session with SIGTERM, which closes the main window as Close
on its system menu does. Waiting is on conditions (a window, pixels), never
on a fixed delay.
"""

import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions"))
import session  # noqa: E402

BIN = os.environ.get("KORVALEN_BIN", "")
# Bounds for a broken build; a passing run never reaches them.
CONDITION_LIMIT = 30.0
RUN_LIMIT = 60.0


# The Debian package that brings each tool these tests drive.
PACKAGES = {"Xvfb": "xvfb", "xdotool": "xdotool", "import": "imagemagick", "convert": "imagemagick", "xclip": "xclip"}


def require(tool):
    """A missing tool fails the test with the package to install, never skips it."""
    if shutil.which(tool) is None:
        raise AssertionError(f"{tool} is missing: install the package {PACKAGES.get(tool, tool)} (scripts/install-deps.sh)")


def make_bmp(path, left, right, width=32, height=48):
    """A BMP of two blocks side by side, written by ImageMagick."""
    subprocess.run(["convert", "-size", f"{width}x{height}", f"xc:{left}", "(", "-size", f"{width}x{height}",
                    f"xc:{right}", ")", "+append", "-type", "TrueColor", f"BMP3:{path}"], check=True)


def read_ppm(path):
    # Not split on whitespace: the first pixel's bytes may be whitespace.
    with open(path, "rb") as f:
        return session.read_ppm(f.read())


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


# A CLIPBOARD owner that never answers a request, as a hung program does:
# it takes the selection, says so on stdout and then never reads its
# connection again.
SILENT_OWNER = r"""
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
if not d:
    print("no display", flush=True)
    sys.exit(1)
w = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)
clipboard = x.XInternAtom(d, b"CLIPBOARD", 0)
x.XSetSelectionOwner(d, clipboard, w, 0)
x.XSync(d, 0)
print("owned" if x.XGetSelectionOwner(d, clipboard) == w else "refused", flush=True)
sys.stdin.read()
"""

# A system tray of the XEmbed kind, as a panel has: it owns
# _NET_SYSTEM_TRAY_S0 and, asked to dock an icon, maps it in its own window
# at the top right of the screen and says "docked ID".
TRAY_MANAGER = r"""
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
V, UL = ctypes.c_void_p, ctypes.c_ulong
x.XOpenDisplay.restype = V
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = UL
x.XDefaultRootWindow.argtypes = [V]
x.XCreateSimpleWindow.restype = UL
x.XCreateSimpleWindow.argtypes = [V, UL, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, UL, UL]
x.XInternAtom.restype = UL
x.XInternAtom.argtypes = [V, ctypes.c_char_p, ctypes.c_int]
x.XSetSelectionOwner.argtypes = [V, UL, UL, UL]
x.XGetSelectionOwner.restype = UL
x.XGetSelectionOwner.argtypes = [V, UL]
x.XMapWindow.argtypes = [V, UL]
x.XReparentWindow.argtypes = [V, UL, UL, ctypes.c_int, ctypes.c_int]
x.XSync.argtypes = [V, ctypes.c_int]
x.XNextEvent.argtypes = [V, ctypes.c_void_p]
d = x.XOpenDisplay(None)
if not d:
    print("no display", flush=True)
    sys.exit(1)
panel = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), 1180, 0, 100, 40, 0, 0, 0xFFFFFF)
x.XMapWindow(d, panel)
selection = x.XInternAtom(d, b"_NET_SYSTEM_TRAY_S0", 0)
opcode = x.XInternAtom(d, b"_NET_SYSTEM_TRAY_OPCODE", 0)
x.XSetSelectionOwner(d, selection, panel, 0)
x.XSync(d, 0)
print("tray" if x.XGetSelectionOwner(d, selection) == panel else "refused", flush=True)
event = (ctypes.c_long * 24)()
while True:
    x.XNextEvent(d, event)
    # XClientMessageEvent: type, ..., message_type at 40, data.l at 56 (LP64).
    raw = ctypes.string_at(event, 96)
    kind = int.from_bytes(raw[0:4], "little")
    if kind == 33 and int.from_bytes(raw[40:48], "little") == opcode and int.from_bytes(raw[64:72], "little") == 0:
        icon = int.from_bytes(raw[72:80], "little")
        x.XReparentWindow(d, icon, panel, 4, 4)
        x.XMapWindow(d, icon)
        x.XSync(d, 0)
        print("docked %d" % icon, flush=True)
"""

HELP_FIXTURE = """<!DOCTYPE html>
<html><head><title>Fixture Help Index</title></head><body>
<h1 id="index" style="background-color:#FF00FF">Contents</h1>
<p>The index topic comes first.</p>
""" + "<p>filler</p>\n" * 400 + """<h1 style="background-color:#00FFFF">Far below</h1>
</body></html>
"""


class XvfbSession(unittest.TestCase):
    display = None
    xvfb = None

    @classmethod
    def setUpClass(cls):
        for tool in ("Xvfb", "xdotool", "import", "convert"):
            require(tool)
        if not BIN:
            raise AssertionError("KORVALEN_BIN is not set (CMake sets it for this test)")
        cls.xvfb, display = session.start_xvfb("1280x1024x24")
        if not display:
            raise unittest.SkipTest("Xvfb did not start")
        cls.display = display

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
        # A failed test leaves its session up; its windows must not reach the next test.
        proc = getattr(self, "proc", None)
        if proc and proc.poll() is None:
            proc.kill()
            proc.communicate()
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
        return subprocess.run(list(args), env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode(errors="replace")

    def window_ids(self, name):
        return [w for w in self.x("xdotool", "search", "--onlyvisible", "--name", name).split() if w]

    def screenshot(self):
        path = os.path.join(self.work, "shot.ppm")
        self.x("import", "-window", "root", "-depth", "8", path)
        return read_ppm(path)

    def window_box(self, window):
        """(x0, y0, x1, y1) of a window on the screen."""
        fields = dict(line.split("=", 1) for line in
                      self.x("xdotool", "getwindowgeometry", "--shell", window).split() if "=" in line)
        x, y = int(fields["X"]), int(fields["Y"])
        return x, y, x + int(fields["WIDTH"]), y + int(fields["HEIGHT"])

    def window_shot(self, window):
        """The screen's pixels inside one window (the icon's colours elsewhere do not count)."""
        w, h, px = self.screenshot()
        x0, y0, x1, y1 = self.window_box(window)
        x0, y0, x1, y1 = max(x0, 0), max(y0, 0), min(x1, w), min(y1, h)
        rows = [px[(y * w + x0) * 3:(y * w + x1) * 3] for y in range(y0, y1)]
        return x1 - x0, y1 - y0, b"".join(rows)

    def wait_for_blocks(self, left_rgb, right_rgb, window=None):
        """Waits until both blocks are on screen (in the window, when named); returns their boxes."""
        def both():
            shot = self.window_shot(window) if window else self.screenshot()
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
        view = self.until("the view window", lambda: self.window_ids("RB.BMP"))[0]
        self.check_blocks(self.wait_for_blocks((255, 0, 0), (0, 0, 255), view))
        code, events = self.finish()
        self.assertEqual(code, 0, self.stderr)

    def test_png_on_the_x_clipboard_is_pasted_into_a_view_window(self):
        require("xclip")
        png = os.path.join(self.work, "gy.png")
        subprocess.run(["convert", "-size", "32x48", "xc:#00FF00", "(", "-size", "32x48", "xc:#FFFF00", ")",
                        "+append", png], check=True)
        # xclip stays and serves the selection, as a browser would; -quiet
        # keeps it in the foreground, so that the test ends it and no other.
        with open(png, "rb") as f:
            self.helpers.append(subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i"],
                                                 stdin=f, env=self.env, stderr=subprocess.DEVNULL))
        self.until("xclip owning the clipboard",
                   lambda: "image/png" in self.x("xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"))
        self.start("sys 113\nsleep 600000\n")
        # In the view window: the icon below has green and yellow pixels too.
        view = self.until("the view window", lambda: self.window_ids("^Clipboard$"))[0]
        self.check_blocks(self.wait_for_blocks((0, 255, 0), (255, 255, 0), view))
        code, events = self.finish()
        self.assertEqual(code, 0, self.stderr)
        self.assertFalse([e for e in events if e["ev"] == "messagebox"], events)
        opens = [e for e in events if e["ev"] == "clipboard" and e["op"] == "open"]
        self.assertEqual(opens[0]["ok"], True)

    def test_text_on_the_clipboard_is_not_a_dib(self):
        require("xclip")
        p = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE, env=self.env,
                             stderr=subprocess.DEVNULL)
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
        self.wait_for_blocks((255, 0, 0), (0, 0, 255), view)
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


    def test_f1_opens_the_help_viewer_at_the_index(self):
        with open(os.path.join(self.work, "Korvalen.Hlp"), "w") as f:
            f.write(HELP_FIXTURE)
        # No script: the person presses F1 on the icon.
        self.start(None)
        icon = self.until("the icon window", lambda: self.window_ids("^Korvalen$"))[0]
        self.x("xdotool", "windowfocus", "--sync", icon)
        self.x("xdotool", "key", "F1")
        viewer = self.until("the help viewer", lambda: self.window_ids("^Fixture Help Index$"))[0]
        # The top of the document is in the viewer, not a topic further down.
        self.until("the index heading", lambda: find_block(self.window_shot(viewer), (255, 0, 255)))
        self.assertIsNone(find_block(self.window_shot(viewer), (0, 255, 255)), "the viewer opened past the index")
        code, events = self.finish()
        self.assertEqual(code, 0, self.stderr)
        helps = [e for e in events if e["ev"] == "help"]
        self.assertTrue(helps, events)
        self.assertEqual(helps[0]["path"].lower(), "korvalen.hlp")
        self.assertFalse([e for e in events if e["ev"] == "messagebox"], events)

    def test_open_dialog_answered_by_a_person_loads_the_file(self):
        first = os.path.join(self.work, "rb.bmp")
        make_bmp(first, "#FF0000", "#0000FF")
        second = os.path.join(self.work, "gy.bmp")
        # Large enough that the window, sized to it anew, still shows most of it.
        make_bmp(second, "#00FF00", "#FFFF00", width=120, height=160)
        self.ini("[options]\nPreview=1\n")
        self.start(None, [first])
        view = self.until("the view window", lambda: self.window_ids("RB.BMP"))[0]
        self.wait_for_blocks((255, 0, 0), (0, 0, 255), view)
        self.x("xdotool", "windowfocus", "--sync", view)
        self.x("xdotool", "key", "alt+f")
        self.x("xdotool", "key", "o")
        dialog = self.until("the open dialog", lambda: self.window_ids("^Open$"))[0]
        self.x("xdotool", "windowfocus", "--sync", dialog)
        # The name box has the focus when the dialog opens.
        self.x("xdotool", "type", "--delay", "5", second)
        self.x("xdotool", "key", "Return")
        self.until("the open dialog to close", lambda: not self.window_ids("^Open$"))
        self.assertEqual(self.until("the window named after the new file", lambda: self.window_ids("GY.BMP")), [view])
        left, right = self.wait_for_blocks((0, 255, 0), (255, 255, 0), view)
        # The new window size leaves the menu bar and scroll bars out of its
        # sum, so the picture may be cut at the bottom and right, never shifted.
        self.assertEqual(left[2] - left[0], 120, f"left block {left}")
        self.assertEqual(right[0], left[2], "the right block starts where the left one ends")
        self.assertEqual(right[1], left[1])
        self.assertGreater(left[3] - left[1], 100, f"left block {left}")
        self.assertIsNone(find_block(self.window_shot(view), (255, 0, 0)), "the old image is still in the window")
        code, events = self.finish()
        self.assertEqual(code, 0, self.stderr)
        self.assertFalse([e for e in events if e["ev"] == "messagebox"], events)

    def test_clipboard_owner_that_never_answers_is_not_available(self):
        owner = subprocess.Popen(["python3", "-c", SILENT_OWNER], env=self.env, stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE)
        self.helpers.append(owner)
        self.assertEqual(owner.stdout.readline().strip(), b"owned")
        self.start("sys 113\nanswer OK\n")
        code, events = self.finish(terminate=False)
        self.assertEqual(code, 0, self.stderr)
        boxes = [e for e in events if e["ev"] == "messagebox"]
        self.assertEqual(len(boxes), 1, events)
        self.assertEqual((boxes[0]["text"], boxes[0]["caption"], boxes[0]["style"]),
                         ("Clipboard not available", "System Error", 0x10))
        # No view window was made from it.
        self.assertFalse([e for e in events if e["ev"] == "window" and e.get("op") == "create"
                          and "Clipboard" in str(e.get("title", ""))], events)

    def read_line(self, proc, what, required=True):
        """The helper's next line of stdout, within the deadline (None when
        it says nothing and the line is not required)."""
        deadline = time.monotonic() + CONDITION_LIMIT
        while time.monotonic() < deadline:
            ready, _, _ = select.select([proc.stdout], [], [], 0.05)
            if ready:
                return proc.stdout.readline().decode().strip()
            if proc.poll() is not None:
                self.fail(f"{what} ended ({proc.returncode})")
        if required:
            self.fail(f"timed out waiting for {what}")
        return None

    def test_tray_icon_menu_carries_the_system_menu_items(self):
        with open(os.path.join(self.work, "Korvalen.Hlp"), "w") as f:
            f.write(HELP_FIXTURE)
        tray = subprocess.Popen(["python3", "-c", TRAY_MANAGER], env=self.env, stdout=subprocess.PIPE)
        self.helpers.append(tray)
        self.assertEqual(self.read_line(tray, "the tray"), "tray")
        # Qt would rather use a D-Bus tray; this session has only the X one.
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.start(None)
        # Without a Qt that docks into an X tray there is nothing to test.
        docked = self.read_line(tray, "the tray icon", required=False)
        if not docked or not docked.startswith("docked "):
            self.skipTest(f"no tray icon docked: {docked}")
        icon = docked.split()[1]
        self.until("the icon window", lambda: self.window_ids("^Korvalen$"))
        def shown():
            return set(self.x("xdotool", "search", "--onlyvisible", "--class", "korvalen").split())
        before = shown()
        self.x("xdotool", "mousemove", "--window", icon, "8", "8")
        self.x("xdotool", "click", "3")
        self.until("the tray menu", lambda: shown() - before)
        # The menu wraps upwards: its last item is About and the one above it
        # Help, as on the icon's system menu.
        self.x("xdotool", "key", "Up", "Up", "Return")
        self.until("the help viewer", lambda: self.window_ids("^Fixture Help Index$"))
        code, events = self.finish()
        self.assertEqual(code, 0, self.stderr)
        helps = [e for e in events if e["ev"] == "help"]
        self.assertEqual(len(helps), 1, events)
        self.assertFalse([e for e in events if e["ev"] in ("messagebox", "dialog")], events)

if __name__ == "__main__":
    unittest.main()
