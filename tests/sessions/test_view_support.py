"""Shared pieces of the view, file-information and printing sessions:
fixtures made with ImageMagick, a data folder in View mode, and readers for
the journal events these sessions look at."""

import os
import shutil
import subprocess
import tempfile
import unittest

import session


def make_image(path, source, size, fmt="BMP3", extra=()):
    """Writes an image with ImageMagick: source is e.g. 'xc:red', size '300x200'."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    cmd = ["convert", "-size", size, source, *extra, f"{fmt}:{path}"]
    subprocess.run(cmd, check=True)
    return path


def rle8_bmp(path, width, height):
    """An 8-bit RLE BMP of any size that ends at once (end of bitmap), so a
    30000 x 20000 picture is a file of a few bytes."""
    import struct
    os.makedirs(os.path.dirname(path), exist_ok=True)
    palette = b"".join(bytes((i, i, i, 0)) for i in range(256))
    data = b"\x00\x01"
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(data), 2835, 2835, 256, 0)
    with open(path, "wb") as f:
        f.write(header + info + palette + data)
    return path


def truecolor_bmp(path, size, colour="red"):
    return make_image(path, f"xc:{colour}", size, extra=("-type", "truecolor"))


class ViewHome:
    """A fresh data folder whose program mode is View, with pictures under C:\\PICS."""

    def __init__(self, preview=1, delete_temp=0):
        self.root = tempfile.mkdtemp(prefix="kv-view-")
        self.drive_c = os.path.join(self.root, "drive_c")
        windows = os.path.join(self.drive_c, "WINDOWS")
        os.makedirs(windows, exist_ok=True)
        with open(os.path.join(windows, "KORVALEN.INI"), "w") as ini:
            ini.write(f"[options]\nPreview={preview}\nDeleteTemp={delete_temp}\n")
        self.pics = os.path.join(self.drive_c, "PICS")
        os.makedirs(self.pics, exist_ok=True)

    def pic(self, name):
        return os.path.join(self.pics, name)

    def dos(self, name):
        return "C:\\PICS\\" + name

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


class SessionCase(unittest.TestCase):
    def setUp(self):
        self.home = ViewHome()
        self.addCleanup(self.home.cleanup)

    def run_session(self, script, args=(), expect_code=0):
        code, events, _home = session.run(script, list(args), home=self.home.root)
        if code != expect_code:
            errors = [e for e in events if e.get("ev") == "script-error"]
            self.fail(f"exit code {code}, expected {expect_code}; script errors: {errors}")
        return events


def of_kind(events, ev, /, **match):
    """Events named ev whose fields equal match (a field may be called kind)."""
    return [e for e in events if e.get("ev") == ev and all(e.get(k) == v for k, v in match.items())]


def view_creates(events):
    return [e for e in of_kind(events, "window", op="create") if e.get("class") == "BitWindow"]


def boxes(events):
    return of_kind(events, "messagebox")


def dialog_controls(event):
    """A dialog event's controls keyed by int id."""
    return {int(k): v for k, v in (event.get("controls") or {}).items()}


def menu_state(event, item_id):
    def walk(items):
        for item in items:
            if item.get("id") == item_id:
                return item.get("state")
            found = walk(item.get("items") or item.get("popup") or [])
            if found:
                return found
        return None

    return walk(event.get("items") or [])
