"""Runs korvalen on a script in a fresh data folder and reads its journal.

run(script, args, home=None, env=None) -> (exit code, journal events, home)

The data folder (KORVALEN_HOME) is a new temporary directory unless `home`
names one; drive C: is <home>/drive_c and the Windows directory
C:\\WINDOWS is <home>/drive_c/WINDOWS. The executable comes from the
environment variable KORVALEN_BIN, which CMake sets for each test.
"""

import configparser
import json
import os
import shutil
import subprocess
import tempfile

# A session that hangs is a fault of its own; no test waits on a timer, this
# only keeps a broken build from blocking the run.
RUN_LIMIT_SECONDS = 120


def korvalen_bin():
    path = os.environ.get("KORVALEN_BIN")
    if not path:
        raise RuntimeError("KORVALEN_BIN is not set (CMake sets it for the sessions tests)")
    return path


def new_home(prefix="kv-session-"):
    home = tempfile.mkdtemp(prefix=prefix)
    os.makedirs(os.path.join(home, "drive_c", "WINDOWS"), exist_ok=True)
    return home


def run(script, args=(), home=None, env=None, cwd=None, outputs=None):
    """cwd: the host directory the program starts in (its DOS current
    directory when a drive holds it); by default a scratch directory.
    outputs: a dict that receives the run's "stderr"."""
    if home is None:
        home = new_home()
    work = tempfile.mkdtemp(prefix="kv-run-")
    try:
        script_path = os.path.join(work, "session.kvs")
        journal_path = os.path.join(work, "journal.jsonl")
        with open(script_path, "w", encoding="utf-8") as f:
            f.write(script)
        run_env = dict(os.environ)
        run_env["KORVALEN_HOME"] = home
        run_env.setdefault("QT_QPA_PLATFORM", "offscreen")
        if env:
            run_env.update(env)
        cmd = [korvalen_bin(), f"--script={script_path}", f"--journal={journal_path}", "--", *[str(a) for a in args]]
        proc = subprocess.run(cmd, env=run_env, cwd=cwd or work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=RUN_LIMIT_SECONDS)
        events = read_journal(journal_path)
        if outputs is not None:
            outputs["stderr"] = proc.stderr.decode(errors="replace")
        if proc.returncode not in (0, 3, 4) or os.environ.get("KV_SESSION_VERBOSE"):
            print(proc.stdout.decode(errors="replace"), proc.stderr.decode(errors="replace"))
        return proc.returncode, events, home
    finally:
        shutil.rmtree(work, ignore_errors=True)


def read_journal(path):
    events = []
    if not os.path.exists(path):
        return events
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line:
                events.append(json.loads(line))
    return events


# ---- The data folder -------------------------------------------------------

class Home:
    """A fresh data folder with helpers for files under drive C: and the INIs."""

    def __init__(self, prefix="kv-session-"):
        self.root = new_home(prefix)

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)

    @property
    def drive_c(self):
        return os.path.join(self.root, "drive_c")

    @property
    def windows(self):
        return os.path.join(self.drive_c, "WINDOWS")

    def host(self, dos_path):
        """Host path of a C: path such as C:\\PICS\\A.BMP (as written, no case folding)."""
        rest = dos_path[2:] if dos_path[1:2] == ":" else dos_path
        parts = [p for p in rest.split("\\") if p]
        return os.path.join(self.drive_c, *parts)

    def place(self, dos_path, data=b""):
        path = self.host(dos_path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def mkdir(self, dos_path):
        path = self.host(dos_path)
        os.makedirs(path, exist_ok=True)
        return path

    def exists(self, dos_path):
        return os.path.isfile(self.host(dos_path))

    def files(self, dos_dir):
        """Names of the files in a C: directory, sorted."""
        path = self.host(dos_dir)
        if not os.path.isdir(path):
            return []
        return sorted(n for n in os.listdir(path) if os.path.isfile(os.path.join(path, n)))

    def ini_path(self, name):
        return os.path.join(self.windows, name)

    def write_ini(self, name, text):
        with open(self.ini_path(name), "w", encoding="latin-1", newline="\r\n") as f:
            f.write(text)

    def read_ini(self, name):
        """{section lower: {key lower: value}} of KORVALEN.INI or WIN.INI; {} when missing."""
        path = self.ini_path(name)
        if not os.path.exists(path):
            return {}
        parser = configparser.ConfigParser(interpolation=None, strict=False, delimiters=("=",),
                                           comment_prefixes=(";",), inline_comment_prefixes=None)
        with open(path, encoding="latin-1") as f:
            parser.read_string(f.read())
        return {s.lower(): {k.lower(): v for k, v in parser[s].items()} for s in parser.sections()}

    def ini_value(self, name, section, key):
        return self.read_ini(name).get(section.lower(), {}).get(key.lower())


# ---- Reading the journal ------------------------------------------------------

def of_kind(events, kind, /, **match):
    return [e for e in events if e.get("ev") == kind and all(e.get(k) == v for k, v in match.items())]


def boxes(events):
    """(owner, caption, text, style) of each message box, in order."""
    return [(e.get("owner"), e.get("caption"), e.get("text"), e.get("style")) for e in of_kind(events, "messagebox")]


def box_texts(events):
    return [(e.get("caption"), e.get("text")) for e in of_kind(events, "messagebox")]


def profile_writes(events, file=None, key=None):
    return [(e.get("file"), e.get("section"), e.get("key"), e.get("value")) for e in of_kind(events, "profile")
            if (file is None or e.get("file", "").upper() == file.upper())
            and (key is None or (e.get("key") or "").lower() == key.lower())]


def deletes(events, temporary=False):
    """(path, ok) of each deletion; the clipboard paste's own .TMP files are
    left out unless asked for."""
    return [(e.get("path"), e.get("ok")) for e in of_kind(events, "delete")
            if temporary or not (e.get("path") or "").upper().endswith(".TMP")]


def imgsaves(events):
    return [(e.get("path"), e.get("format"), e.get("result")) for e in of_kind(events, "imgsave")]


def wallpapers(events):
    return [(e.get("path"), e.get("accepted")) for e in of_kind(events, "wallpaper")]


def view_creates(events):
    return [e for e in of_kind(events, "window", op="create") if e.get("class") == "BitWindow"]


def titles(events, window="main"):
    return [e.get("text") for e in of_kind(events, "title", window=window)]


def kinds(events, wanted):
    """The events of the wanted kinds, in order, as (kind, event)."""
    return [(e["ev"], e) for e in events if e.get("ev") in wanted]


def script_errors(events):
    return of_kind(events, "script-error")


# ---- Image fixtures, made by ImageMagick ---------------------------------------

def make_image(path, source="xc:red", size="40x30", fmt="BMP3", extra=()):
    """Writes an image with ImageMagick's convert; fmt is its format prefix."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["convert", "-size", size, source, *extra, f"{fmt}:{path}"], check=True)
    return path


def bmp24(path, size="40x30", colour="red"):
    return make_image(path, f"xc:{colour}", size, extra=("-type", "truecolor"))


def bmp8(path, size="40x30"):
    # More than 16 colours, so the writer does not drop to 4 bits.
    return make_image(path, "gradient:red-blue", size, extra=("-colors", "64", "-type", "palette"))


def gif(path, size="40x30"):
    return make_image(path, "gradient:red-blue", size, fmt="GIF", extra=("-colors", "64"))


def image_of(path, kind, size="40x30"):
    """An image of `kind` (BMP8, BMP24, GIF, JPG, TIF, PCX, TGA) at path."""
    if kind == "BMP8":
        return bmp8(path, size)
    if kind == "BMP24":
        return bmp24(path, size)
    if kind == "GIF":
        return gif(path, size)
    if kind == "PCX8":
        return make_image(path, "gradient:red-blue", size, fmt="PCX", extra=("-colors", "64", "-type", "palette"))
    return make_image(path, "gradient:red-blue", size, fmt=kind, extra=("-type", "truecolor"))


# ---- A test case with its own data folder ----------------------------------------

import unittest  # noqa: E402


class SessionTest(unittest.TestCase):
    """Each test gets a fresh data folder; `options` writes KORVALEN.INI's
    [options] before the run."""

    def setUp(self):
        self.home = Home()
        self.addCleanup(self.home.cleanup)

    def fresh(self):
        """A new data folder, for each row of a table that leaves files behind."""
        self.home = Home()
        self.addCleanup(self.home.cleanup)

    def options(self, **keys):
        lines = ["[options]"] + [f"{k}={v}" for k, v in keys.items()]
        self.home.write_ini("KORVALEN.INI", "\n".join(lines) + "\n")

    def pic(self, name, kind="BMP8", size="40x30", folder="PICS"):
        """An image under C:\\<folder>; returns its DOS path."""
        dos = f"C:\\{folder}\\{name}"
        image_of(self.home.host(dos), kind, size)
        return dos

    def session(self, script, args=(), expect_code=0, env=None, cwd=None):
        """The run's events; its standard error is left in self.stderr."""
        outputs = {}
        code, events, _ = run(script, list(args), home=self.home.root, env=env, cwd=cwd, outputs=outputs)
        self.stderr = outputs.get("stderr", "")
        if code != expect_code:
            self.fail(f"exit code {code}, expected {expect_code}; script errors: {script_errors(events)}\n"
                      + "\n".join(json.dumps(e) for e in events[-15:]))
        return events


def read_ppm(data):
    """(width, height, bytes of RGB rows) of a binary P6 image, maxval 255."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    assert fields[0] == b"P6" and fields[3] == b"255", fields[:4]
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos:pos + w * h * 3]


def start_xvfb(size, noreset=True):
    """An Xvfb of SIZE ("1024x768x24") on a display it picks itself
    (-displayfd: it says which once it accepts connections, so nothing waits
    on a clock). Gives (process, ":N"), or (process, None) when it said
    nothing."""
    read, write = os.pipe()
    args = ["Xvfb", "-displayfd", str(write), "-screen", "0", size, "-nolisten", "tcp"] + (["-noreset"] if noreset else [])
    proc = subprocess.Popen(args, pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    return proc, (":" + number if number else None)
