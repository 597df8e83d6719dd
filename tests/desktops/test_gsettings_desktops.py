"""GNOME, Cinnamon and MATE for real: the program, run headless in a session
whose desktop it detects from XDG_CURRENT_DESKTOP, sets the wallpaper with
the real gsettings on dconf, on a private D-Bus session bus. Another
gsettings process reads the keys back, and the picture they name holds the
BMP's pixels. The data folder's name has a blank and a quote, which the
values must carry through GSettings' own parser."""

import glob
import os
import tempfile
import unittest

from desktop_support import (IMAGE_H, IMAGE_W, SessionBus, file_of_uri, korvalen_bin, make_fixture, new_home,
                             pixels_of, require, wallpaper_events, write_ini)

PROGRAMS = {"gsettings": "libglib2.0-bin", "dconf": "dconf-cli", "dbus-run-session": "dbus-daemon",
            "/usr/libexec/dconf-service": "dconf-service", "convert": "imagemagick"}
SCHEMAS = {"org.gnome.desktop.background": "gsettings-desktop-schemas",
           "org.cinnamon.desktop.background": "cinnamon-desktop-data", "org.mate.background": "mate-desktop-common"}

# (XDG_CURRENT_DESKTOP as the session sets it, schema, key naming the picture, dconf path)
DESKTOPS = [
    ("GNOME", "org.gnome.desktop.background", "picture-uri", "/org/gnome/desktop/background/"),
    ("X-Cinnamon", "org.cinnamon.desktop.background", "picture-uri", "/org/cinnamon/desktop/background/"),
    ("MATE", "org.mate.background", "picture-filename", "/org/mate/desktop/background/"),
]


class GsettingsDesktops(unittest.TestCase):
    def setUp(self):
        require(self, PROGRAMS)
        if not glob.glob("/usr/lib/*/gio/modules/libdconfsettings.so"):
            self.fail("not installed: dconf-gsettings-backend (scripts/install-deps.sh installs it)")
        self.bus = SessionBus()
        self.addCleanup(self.bus.stop)
        listed = self.bus.run(["gsettings", "list-schemas"]).stdout.decode().split()
        missing = sorted({package for schema, package in SCHEMAS.items() if schema not in listed})
        if missing:
            self.fail("not installed: " + ", ".join(missing) + " (scripts/install-deps.sh installs them)")
        self.work = tempfile.mkdtemp(prefix="kv-gsettings-", dir=self.bus.root)
        self.home = new_home(os.path.join(self.work, "it's a home"))
        self.image = os.path.join(self.home, "drive_c", "PICS", "SUNSET.BMP")
        self.source = make_fixture(self.image)
        self.assertEqual(self.source[:2], (IMAGE_W, IMAGE_H))
        self.journal = os.path.join(self.work, "journal.jsonl")

    def korvalen(self, desktop, tile, script="", args=(), style=None):
        extra = f"WallpaperStyle={style}\n" if style is not None else ""
        write_ini(self.home, "WIN.INI", f"[Desktop]\nTileWallpaper={tile}\n{extra}")
        path = os.path.join(self.work, "session.kvs")
        with open(path, "w") as f:
            f.write(script)
        # A Wayland session as far as the detection looks; no Qt shell runs.
        env = dict(self.bus.env, KORVALEN_HOME=self.home, XDG_CURRENT_DESKTOP=desktop, WAYLAND_DISPLAY="wayland-nothing")
        proc = self.bus.run([korvalen_bin(), "--shell=headless", f"--script={path}", f"--journal={self.journal}", "--",
                             *args], env=env, cwd=self.work)
        self.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))

    def get(self, schema, key):
        out = self.bus.run(["gsettings", "get", schema, key])
        self.assertEqual(out.returncode, 0, out.stderr.decode(errors="replace"))
        return out.stdout.decode().strip()

    def unquoted(self, value):
        """The text of a GVariant string as gsettings prints it."""
        self.assertTrue(len(value) >= 2 and value[0] == value[-1] and value[0] in "'\"", value)
        body, out, i = value[1:-1], "", 0
        while i < len(body):
            if body[i] == "\\":
                i += 1
            out += body[i]
            i += 1
        return out

    def picture(self, schema, key):
        value = self.unquoted(self.get(schema, key))
        return file_of_uri(value) if key == "picture-uri" else value

    def test_tiled_centred_and_unloaded(self):
        for n, (desktop, schema, key, dconf_path) in enumerate(DESKTOPS, 1):
            with self.subTest(row=n, desktop=desktop):
                pictures = []
                for tile, style in ((1, "'wallpaper'"), (0, "'centered'")):
                    self.korvalen(desktop, tile, args=[self.image])
                    self.assertEqual(wallpaper_events(self.journal)[-1], (True, tile))
                    self.assertEqual(self.get(schema, "picture-options"), style)
                    self.assertEqual(self.get(schema, "primary-color"), "'#c0c0c0'")
                    self.assertEqual(self.get(schema, "color-shading-type"), "'solid'")
                    picture = self.picture(schema, key)
                    self.assertTrue(picture.startswith(self.home + "/"), picture)
                    self.assertEqual(pixels_of(picture), self.source, picture)
                    if schema == "org.gnome.desktop.background":
                        self.assertEqual(self.get(schema, "picture-uri-dark"), self.get(schema, "picture-uri"))
                    pictures.append(picture)
                # A new name each time, so that the desktop reloads it; the old one goes.
                self.assertNotEqual(pictures[0], pictures[1])
                self.assertFalse(os.path.exists(pictures[0]))
                # The values are dconf's, for every later login.
                stored = self.bus.run(["dconf", "read", dconf_path + "picture-options"]).stdout.decode().strip()
                self.assertEqual(stored, "'centered'")

                self.korvalen(desktop, 1, script="sys 120\n")
                if schema == "org.mate.background":
                    # MATE's styles have no 'none': no file name is its plain colour.
                    self.assertEqual(self.get(schema, key), "''")
                else:
                    self.assertEqual(self.get(schema, "picture-options"), "'none'")
                self.assertFalse(os.path.exists(pictures[1]))

    def test_each_style_is_the_desktops_own_and_the_picture_unscaled(self):
        # The desktops scale the picture themselves: it reaches them as it is.
        rows = [("2", "'stretched'"), ("6", "'scaled'"), ("10", "'zoom'"), ("22", "'spanned'"), ("0", "'centered'")]
        for n, (desktop, schema, key, _) in enumerate(DESKTOPS, 1):
            for style, option in rows:
                with self.subTest(row=n, desktop=desktop, style=style):
                    self.korvalen(desktop, 0, args=[self.image], style=style)
                    self.assertEqual(self.get(schema, "picture-options"), option)
                    self.assertEqual(pixels_of(self.picture(schema, key)), self.source)


if __name__ == "__main__":
    unittest.main()
