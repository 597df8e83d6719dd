"""What the tests on real desktop components share: the programs they need
(a missing one fails the test with the package to install), image fixtures
and their pixels, the program's runs, and a headless sway compositor under
an unprivileged uid (sway refuses to run as root)."""

import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from urllib.parse import unquote_to_bytes

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions"))
from session import korvalen_bin, read_journal, read_ppm  # noqa: E402,F401

# Bounds for a broken build or component; a passing run never reaches them.
CONDITION_LIMIT = 20.0
RUN_LIMIT = 30.0

BACKGROUND = (0xC0, 0xC0, 0xC0)   # COLOR_BACKGROUND
IMAGE_W, IMAGE_H = 70, 50          # divides neither screen side: partial tiles at the edges


def require(test, programs):
    """Fails the test, naming the Debian package, for each program of
    {program: package} that is not installed (a path or a name on PATH)."""
    missing = sorted({package for program, package in programs.items()
                      if not (os.access(program, os.X_OK) if os.path.isabs(program) else shutil.which(program))})
    if missing:
        test.fail("not installed: " + ", ".join(missing) + " (scripts/install-deps.sh installs them)")


def until(test, what, condition, proc=None):
    """Polls a condition until it holds (returning its value) or the bound passes."""
    deadline = time.monotonic() + CONDITION_LIMIT
    value = None
    while time.monotonic() < deadline:
        if proc is not None and proc.poll() is not None:
            test.fail(f"{what}: the process ended first ({proc.returncode})")
        value = condition()
        if value:
            return value
        time.sleep(0.05)   # polling a condition, not a delay the result depends on
    test.fail(f"timed out waiting for {what}")


# ---- Images ---------------------------------------------------------------

def pixels_of(path):
    """(width, height, RGB bytes) of any image file ImageMagick reads."""
    return read_ppm(subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                                   stdout=subprocess.PIPE).stdout)


def make_fixture(path, fmt="BMP3"):
    """Red left, blue right, a lime band on top and a yellow square at the
    bottom right: a flip, a shift or a red-blue swap each changes the pixels."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    half = IMAGE_W // 2
    subprocess.run(["convert", "-size", f"{half}x{IMAGE_H}", "xc:red", "-size", f"{IMAGE_W - half}x{IMAGE_H}",
                    "xc:blue", "+append", "-fill", "lime", "-draw", f"rectangle 0,0 {IMAGE_W - 1},7",
                    "-fill", "yellow", "-draw", f"rectangle {IMAGE_W - 12},{IMAGE_H - 12} {IMAGE_W - 1},{IMAGE_H - 1}",
                    "-type", "TrueColor", f"{fmt}:{path}"], check=True)
    return pixels_of(path)


def expected_screen(source, width, height, tile, background=BACKGROUND):
    """The screen's RGB bytes with the source tiled from the origin, or
    centred on the background colour."""
    sw, sh, src = source
    rows = []
    for y in range(height):
        if tile:
            line = src[(y % sh) * sw * 3:(y % sh + 1) * sw * 3]
            rows.append((line * (width // sw + 1))[:width * 3])
            continue
        ox, oy = (width - sw) // 2, (height - sh) // 2
        row = bytearray(bytes(background) * width)
        if oy <= y < oy + sh:
            row[ox * 3:(ox + sw) * 3] = src[(y - oy) * sw * 3:(y - oy + 1) * sw * 3]
        rows.append(bytes(row))
    return b"".join(rows)


def differing(shot, expected, outside=None):
    """(count, first few (x, y, got, want)) of the pixels that differ,
    leaving out the rectangle `outside` (x0, y0, x1, y1)."""
    w, h, px = shot
    count, first = 0, []
    for y in range(h):
        a, b = px[y * w * 3:(y + 1) * w * 3], expected[y * w * 3:(y + 1) * w * 3]
        if a == b:
            continue
        for x in range(w):
            if outside and outside[0] <= x < outside[2] and outside[1] <= y < outside[3]:
                continue
            if a[x * 3:x * 3 + 3] != b[x * 3:x * 3 + 3]:
                count += 1
                if len(first) < 5:
                    first.append((x, y, tuple(a[x * 3:x * 3 + 3]), tuple(b[x * 3:x * 3 + 3])))
    return count, first


# ---- The program ------------------------------------------------------------

def new_home(root):
    home = os.path.join(root, "korvalen")
    os.makedirs(os.path.join(home, "drive_c", "WINDOWS"), exist_ok=True)
    return home


def write_ini(home, name, text):
    with open(os.path.join(home, "drive_c", "WINDOWS", name), "w", encoding="latin-1", newline="\r\n") as f:
        f.write(text)


def wallpaper_events(journal):
    return [(e["accepted"], e["tile"]) for e in read_journal(journal) if e.get("ev") == "wallpaper"]


# ---- A headless sway -----------------------------------------------------------

SWAY_PROGRAMS = {"sway": "sway", "swaymsg": "sway", "swaybg": "swaybg", "grim": "grim", "setpriv": "util-linux",
                 "convert": "imagemagick"}


class Sway:
    """sway on the headless wlroots backend with one output of width x
    height and no XWayland, run as `nobody` when we are root. Every program
    talking to it runs through run()/popen(), under the same uid and in its
    environment (XDG_RUNTIME_DIR, WAYLAND_DISPLAY, SWAYSOCK)."""

    def __init__(self, width, height, extra_config=""):
        self.width, self.height = width, height
        self.root = tempfile.mkdtemp(prefix="kv-sway-")
        os.chmod(self.root, 0o755)
        self.runtime = os.path.join(self.root, "runtime")
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.runtime)
        os.makedirs(self.home)
        if os.geteuid() == 0:
            user = pwd.getpwnam("nobody")
            self.uid, self.gid = user.pw_uid, user.pw_gid
            self.prefix = ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups", "--"]
        else:
            self.uid, self.gid = os.getuid(), os.getgid()
            self.prefix = []
        os.chmod(self.runtime, 0o700)
        self.own(self.runtime)
        self.own(self.home)
        ready = os.path.join(self.runtime, "sway.env")
        config = os.path.join(self.root, "config")
        with open(config, "w") as f:
            # A background that is not black, where a see-through window would
            # show. The exec line runs once the compositor serves clients; its file
            # names the sockets, so nothing waits on a clock.
            f.write(extra_config + f"output * resolution {width}x{height} bg #203040 solid_color\n"
                    "xwayland disable\n"
                    "exec sh -c 'printf \"%s\\n%s\\n\" \"$WAYLAND_DISPLAY\" \"$SWAYSOCK\" > \"$XDG_RUNTIME_DIR/env.tmp\""
                    " && mv \"$XDG_RUNTIME_DIR/env.tmp\" \"$XDG_RUNTIME_DIR/sway.env\"'\n")
        os.chmod(config, 0o644)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
                    "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1"}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        self.log = open(os.path.join(self.root, "sway.log"), "wb")
        self.proc = subprocess.Popen(self.prefix + ["sway", "-c", config], env=self.env, cwd=self.root,
                                     stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + CONDITION_LIMIT
        while not os.path.exists(ready):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("sway did not start: " + self.log_text())
            time.sleep(0.02)   # polling for the file, not a delay the result depends on
        with open(ready) as f:
            display, sock = f.read().split("\n")[:2]
        self.env["WAYLAND_DISPLAY"] = display
        self.env["SWAYSOCK"] = sock

    def log_text(self):
        self.log.flush()
        with open(self.log.name, "rb") as f:
            return f.read().decode(errors="replace")[-2000:]

    def own(self, path):
        """Hands a tree made by the test to the compositor's uid."""
        if os.geteuid() != 0:
            return
        for base, dirs, files in os.walk(path):
            os.chown(base, self.uid, self.gid)
            for name in files:
                os.chown(os.path.join(base, name), self.uid, self.gid)

    def scratch(self, name):
        """A folder of the compositor's uid, for one test's files."""
        path = tempfile.mkdtemp(prefix=name + "-", dir=self.root)
        os.chmod(path, 0o755)
        self.own(path)
        return path

    def session_env(self, **changes):
        """The environment of a program in this session; a value None removes the variable."""
        env = dict(self.env)
        for name in ("WLR_BACKENDS", "WLR_RENDERER", "WLR_LIBINPUT_NO_DEVICES"):
            env.pop(name)
        for name, value in changes.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return env

    def run(self, args, env=None, **kw):
        return subprocess.run(self.prefix + list(args), env=env or self.session_env(), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=RUN_LIMIT, **kw)

    def popen(self, args, env=None, **kw):
        return subprocess.Popen(self.prefix + list(args), env=env or self.session_env(), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, **kw)

    def screenshot(self):
        shot = self.run(["grim", "-t", "ppm", "-"])
        if shot.returncode != 0:
            raise RuntimeError("grim failed: " + shot.stderr.decode(errors="replace"))
        return read_ppm(shot.stdout)

    def tree(self):
        out = self.run(["swaymsg", "-r", "-t", "get_tree"])
        return json.loads(out.stdout) if out.returncode == 0 else {}

    def views(self):
        """Every window sway shows, with its rectangle on the output."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.tree())
        return found

    def stop(self):
        if self.proc.poll() is None:
            # sway and its swaybg: the whole group it leads.
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=RUN_LIMIT)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.log.close()
        shutil.rmtree(self.root, ignore_errors=True)


# ---- A private D-Bus session bus --------------------------------------------------

class SwayCase(unittest.TestCase):
    """One sway per test class, started by its first test; each test gets a
    scratch folder, a data folder and the fixture SUNSET.BMP in it."""
    SCREEN = (400, 300)
    SCRATCH = "test"
    SWAY_CONFIG = ""   # lines put before the configuration's own
    sway = None

    @classmethod
    def tearDownClass(cls):
        if cls.sway:
            cls.sway.stop()
            cls.sway = None

    def setUp(self):
        require(self, SWAY_PROGRAMS)
        if type(self).sway is None:
            type(self).sway = Sway(*self.SCREEN, extra_config=self.SWAY_CONFIG)
        self.work = self.sway.scratch(self.SCRATCH)
        self.home = new_home(self.work)
        self.image = os.path.join(self.home, "drive_c", "PICS", "SUNSET.BMP")
        self.source = make_fixture(self.image)
        self.assertEqual(self.source[:2], (IMAGE_W, IMAGE_H))
        self.journal = os.path.join(self.work, "journal.jsonl")


class SessionBus:
    """A session bus of dbus-run-session's, with a home, a configuration
    folder and a runtime folder of its own: the services it starts on demand
    (dconf-service, xfconfd) keep their settings there, not in the user's.
    It lives until stop(), which ends its one client (cat) and so the bus."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="kv-bus-")
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.path.join(self.root, "home"),
                    "XDG_CONFIG_HOME": os.path.join(self.root, "home", ".config"),
                    "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime")}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "XDG_DATA_DIRS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        os.makedirs(self.env["XDG_CONFIG_HOME"])
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        self.proc = subprocess.Popen(["dbus-run-session", "--", "sh", "-c", 'echo "$DBUS_SESSION_BUS_ADDRESS"; exec cat'],
                                     env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        address = self.proc.stdout.readline().decode().strip()
        if not address:
            self.stop()
            raise RuntimeError("dbus-run-session gave no bus address")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def run(self, args, env=None, **kw):
        return subprocess.run(list(args), env=env or self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=RUN_LIMIT, **kw)

    def stop(self):
        self.proc.stdin.close()
        if self.proc.poll() is None:
            try:
                self.proc.wait(timeout=RUN_LIMIT)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        shutil.rmtree(self.root, ignore_errors=True)


def file_of_uri(uri):
    """The host path of a file:// URI."""
    assert uri.startswith("file://"), uri
    return os.fsdecode(unquote_to_bytes(uri[len("file://"):]))
