"""XFCE for real: the program, run headless in a session it detects as
XFCE, sets the wallpaper through the real xfconf-query and xfconfd on a
private D-Bus session bus. The xfce4-desktop channel, read back, names the
picture (which holds the BMP's pixels) and its style for every monitor and
workspace xfdesktop has made, or for the first one when it has made none."""

import os
import tempfile
import unittest

from desktop_support import (SessionBus, korvalen_bin, make_fixture, new_home, pixels_of, require, wallpaper_events,
                             write_ini)

# xfconfd comes with xfconf-query; the bus starts it on demand.
PROGRAMS = {"xfconf-query": "xfconf", "dbus-run-session": "dbus-daemon", "convert": "imagemagick"}
CHANNEL = "xfce4-desktop"
# What xfdesktop leaves for two monitors with two workspaces each.
MADE_BY_XFDESKTOP = [f"/backdrop/screen0/monitor{m}/workspace{w}/" for m in ("Virtual-1", "HDMI-2") for w in (0, 1)]
FIRST = "/backdrop/screen0/monitor0/workspace0/"


class XfceDesktop(unittest.TestCase):
    def setUp(self):
        require(self, PROGRAMS)
        self.bus = SessionBus()
        self.addCleanup(self.bus.stop)
        self.work = tempfile.mkdtemp(prefix="kv-xfce-", dir=self.bus.root)
        self.home = new_home(os.path.join(self.work, "it's a home"))
        self.image = os.path.join(self.home, "drive_c", "PICS", "SUNSET.BMP")
        self.source = make_fixture(self.image)
        self.journal = os.path.join(self.work, "journal.jsonl")

    def korvalen(self, tile, script="", args=(), style=None):
        extra = f"WallpaperStyle={style}\n" if style is not None else ""
        write_ini(self.home, "WIN.INI", f"[Desktop]\nTileWallpaper={tile}\n{extra}")
        path = os.path.join(self.work, "session.kvs")
        with open(path, "w") as f:
            f.write(script)
        env = dict(self.bus.env, KORVALEN_HOME=self.home, XDG_CURRENT_DESKTOP="XFCE", DISPLAY=":nothing")
        proc = self.bus.run([korvalen_bin(), "--shell=headless", f"--script={path}", f"--journal={self.journal}", "--",
                             *args], env=env, cwd=self.work)
        self.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))

    def xfconf(self, *args):
        out = self.bus.run(["xfconf-query", "-c", CHANNEL, *args])
        self.assertEqual(out.returncode, 0, out.stderr.decode(errors="replace"))
        return out.stdout.decode()

    def channel(self):
        """{property: value} of the whole channel."""
        values = {}
        for line in self.xfconf("-l", "-v").splitlines():
            name, _, value = line.partition(" ")
            values[name] = value.strip()
        return values

    def check(self, bases, style):
        values = self.channel()
        expected = set()
        for base in bases:
            expected |= {base + "last-image", base + "image-style"}
            self.assertEqual(values.get(base + "image-style"), style, values)
        self.assertEqual(set(values), expected)
        pictures = {values[base + "last-image"] for base in bases}
        self.assertEqual(len(pictures), 1, values)
        return pictures.pop()

    def test_every_monitor_and_workspace_or_the_first(self):
        rows = [("a channel xfdesktop has filled", MADE_BY_XFDESKTOP), ("an empty channel", [FIRST])]
        for n, (name, bases) in enumerate(rows, 1):
            with self.subTest(row=n, case=name):
                if self.channel():
                    self.xfconf("-r", "-R", "-p", "/backdrop")
                if bases is MADE_BY_XFDESKTOP:
                    for base in bases:
                        self.xfconf("-p", base + "last-image", "-n", "-t", "string", "-s", "/usr/share/backgrounds/xfce.png")
                        self.xfconf("-p", base + "image-style", "-n", "-t", "int", "-s", "5")
                pictures = []
                # xfdesktop's styles: 2 tiled, 1 centred, 0 none.
                for tile, style in ((1, "2"), (0, "1")):
                    self.korvalen(tile, args=[self.image])
                    self.assertEqual(wallpaper_events(self.journal)[-1], (True, tile))
                    picture = self.check(bases, style)
                    self.assertTrue(picture.startswith(self.home + "/"), picture)
                    self.assertEqual(pixels_of(picture), self.source, picture)
                    pictures.append(picture)
                self.assertNotEqual(pictures[0], pictures[1])
                self.assertFalse(os.path.exists(pictures[0]))
                self.korvalen(1, script="sys 120\n")
                self.check(bases, "0")


    def test_each_style_is_xfdesktops_own(self):
        if self.channel():
            self.xfconf("-r", "-R", "-p", "/backdrop")
        # xfdesktop's styles: 3 stretched, 4 scaled (fit), 5 zoomed (fill), 6 spanning screens.
        for style, expected in (("2", "3"), ("6", "4"), ("10", "5"), ("22", "6"), ("0", "1")):
            with self.subTest(style=style):
                self.korvalen(0, args=[self.image], style=style)
                picture = self.check([FIRST], expected)
                self.assertEqual(pixels_of(picture), self.source)


if __name__ == "__main__":
    unittest.main()
