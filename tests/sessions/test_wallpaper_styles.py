"""WIN.INI [Desktop] WallpaperStyle on the virtual desktop: stretch, fit,
fill and span scale the picture to the screen, 0 or a missing key keeps
tile or centre as TileWallpaper says; --style writes the keys; the Options
dialog's two buttons go back to tile or centre; the BMP written beside an
image stays the image itself."""

import os
import subprocess
import tempfile
import unittest

from session import SessionTest, korvalen_bin, make_image, of_kind, profile_writes, read_journal, read_ppm

SCREEN_W, SCREEN_H = 400, 300
IMAGE_W, IMAGE_H = 80, 40
BACKGROUND = (0xC0, 0xC0, 0xC0)
RED, BLUE, LIME, YELLOW, BLACK = (255, 0, 0), (0, 0, 255), (0, 255, 0), (255, 255, 0), (0, 0, 0)


def quadrants(path, fmt="BMP3"):
    """Red, blue, lime and yellow quarters with a black stripe down the
    left edge (columns 0-9): fill cuts the stripe off, fit and stretch keep
    it, and any flip or shift moves a quarter."""
    half_w, half_h = IMAGE_W // 2, IMAGE_H // 2
    return make_image(path, "xc:red", f"{IMAGE_W}x{IMAGE_H}", fmt=fmt, extra=(
        "-fill", "blue", "-draw", f"rectangle {half_w},0 {IMAGE_W - 1},{half_h - 1}",
        "-fill", "lime", "-draw", f"rectangle 0,{half_h} {half_w - 1},{IMAGE_H - 1}",
        "-fill", "yellow", "-draw", f"rectangle {half_w},{half_h} {IMAGE_W - 1},{IMAGE_H - 1}",
        "-fill", "black", "-draw", f"rectangle 0,0 9,{IMAGE_H - 1}", "-type", "TrueColor"))


def desktop_pixels(home):
    out = subprocess.run(["convert", os.path.join(home.root, "desktop.png"), "-depth", "8", "ppm:-"], check=True,
                         stdout=subprocess.PIPE).stdout
    return read_ppm(out)


def at(shot, x, y):
    w, _, px = shot
    return tuple(px[(y * w + x) * 3:(y * w + x) * 3 + 3])


# The 80x40 picture on a 400x300 screen. fit: 5 times, 400x200 from y = 50,
# bars above and below. fill: 7.5 times, the middle 53.3 columns across
# the whole screen, so the stripe is cut off. stretch: 5 across, 7.5 down.
CHECKS = {
    "stretch": [((2, 2), BLACK), ((60, 2), RED), ((397, 2), BLUE), ((60, 297), LIME), ((397, 297), YELLOW),
                ((190, 140), RED), ((210, 160), YELLOW)],
    "fit": [((200, 10), BACKGROUND), ((200, 290), BACKGROUND), ((2, 52), BLACK), ((60, 52), RED),
            ((397, 52), BLUE), ((60, 247), LIME), ((397, 247), YELLOW), ((2, 48), BACKGROUND),
            ((397, 252), BACKGROUND), ((210, 160), YELLOW)],
    "fill": [((2, 2), RED), ((397, 2), BLUE), ((2, 297), LIME), ((397, 297), YELLOW), ((190, 140), RED),
             ((210, 160), YELLOW)],
    # The virtual desktop is one monitor: span fills it.
    "span": [((2, 2), RED), ((397, 2), BLUE), ((2, 297), LIME), ((397, 297), YELLOW)],
    # Centred at its own size: 160..239 across, 130..169 down.
    "center": [((200, 140), BLUE), ((159, 150), BACKGROUND), ((161, 150), BLACK), ((200, 10), BACKGROUND),
               ((2, 2), BACKGROUND)],
    "tile": [((2, 2), BLACK), ((82, 2), BLACK), ((30, 2), RED), ((50, 2), BLUE), ((397, 275), YELLOW),
             ((30, 299), RED)],
}


class Styles(SessionTest):
    def install(self, win_ini, image="C:\\PICS\\QUARTERS.BMP"):
        self.home.write_ini("WIN.INI", win_ini)
        quadrants(self.home.host(image))
        events = self.session(f"screen {SCREEN_W} {SCREEN_H} 24\n", [image])
        (wall,) = of_kind(events, "wallpaper")
        self.assertTrue(wall["accepted"], self.stderr)
        return wall, desktop_pixels(self.home)

    def expect(self, shot, style):
        self.assertEqual(shot[:2], (SCREEN_W, SCREEN_H))
        for (x, y), colour in CHECKS[style]:
            got = at(shot, x, y)
            self.assertTrue(all(abs(a - b) <= 8 for a, b in zip(got, colour)),
                            f"{style} at {x},{y}: {got}, expected {colour}")

    def test_each_style_on_the_virtual_desktop(self):
        rows = [
            ("[Desktop]\nWallpaperStyle=2\n", "stretch"),
            ("[Desktop]\nWallpaperStyle=6\nTileWallpaper=1\n", "fit"),
            ("[Desktop]\nWallpaperStyle=10\nTileWallpaper=0\n", "fill"),
            ("[Desktop]\nWallpaperStyle=22\n", "span"),
            # 0, missing, or a value of no style: TileWallpaper says, as before.
            ("[Desktop]\nWallpaperStyle=0\nTileWallpaper=0\n", "center"),
            ("[Desktop]\nTileWallpaper=0\n", "center"),
            ("[Desktop]\nWallpaperStyle=3\nTileWallpaper=1\n", "tile"),
            ("", "tile"),
        ]
        for n, (ini, style) in enumerate(rows, 1):
            with self.subTest(row=n, style=style):
                self.fresh()
                wall, shot = self.install(ini)
                self.assertEqual(wall["style"], style)
                self.expect(shot, style)

    def test_the_bitmap_beside_a_picture_is_the_picture_itself(self):
        # A GIF in fill style: its sibling BMP has the GIF's size, not the screen's.
        self.options(DeleteTemp=0)
        wall, shot = self.install("[Desktop]\nWallpaperStyle=10\n", image="C:\\PICS\\QUARTERS.GIF")
        self.assertEqual(wall["path"], "C:\\PICS\\QUARTERS.BMP")
        self.expect(shot, "fill")
        out = subprocess.run(["identify", "-format", "%w %h", self.home.host("C:\\PICS\\QUARTERS.BMP")], check=True,
                             stdout=subprocess.PIPE).stdout.decode()
        self.assertEqual(out, f"{IMAGE_W} {IMAGE_H}")

    def test_the_options_buttons_go_back_to_tile_or_centre(self):
        rows = [
            # (TileWallpaper, the dialog's actions, WallpaperStyle after)
            ("0", "check 107\n", "0"),       # centred shown, Tiled chosen
            ("1", "check 108\n", "0"),       # Centered chosen
            ("0", "check 114\n", "10"),      # only the mode changed: the style stays
        ]
        for n, (tile, actions, after) in enumerate(rows, 1):
            with self.subTest(row=n, actions=actions):
                self.fresh()
                self.home.write_ini("WIN.INI", f"[Desktop]\nWallpaperStyle=10\nTileWallpaper={tile}\n")
                self.session(f"sys 112\ndialog OPTIONS\n{actions}press 1\n")
                self.assertEqual(self.home.ini_value("WIN.INI", "Desktop", "WallpaperStyle"), after)
        # With no style set the dialog writes TileWallpaper alone, as always.
        self.fresh()
        events = self.session("sys 112\ndialog OPTIONS\ncheck 108\npress 1\n")
        self.assertEqual(profile_writes(events, "WIN.INI", "WallpaperStyle"), [])


class StyleOption(SessionTest):
    def korvalen(self, *args):
        work = tempfile.mkdtemp(prefix="kv-style-")
        journal = os.path.join(work, "journal.jsonl")
        env = dict(os.environ, KORVALEN_HOME=self.home.root, KORVALEN_DESKTOP="none")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        proc = subprocess.run([korvalen_bin(), f"--journal={journal}", *args], env=env, cwd=work,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        return proc, read_journal(journal)

    def test_style_option_writes_the_keys_and_installs(self):
        rows = [("fit", "6", "0"), ("fill", "10", "0"), ("stretch", "2", "0"), ("span", "22", "0"),
                ("tile", "0", "1"), ("center", "0", "0")]
        for n, (style, value, tile) in enumerate(rows, 1):
            with self.subTest(row=n, style=style):
                self.fresh()
                image = self.home.host("C:\\PICS\\QUARTERS.BMP")
                quadrants(image)
                proc, events = self.korvalen(f"--style={style}", "--", image)
                self.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))
                self.assertEqual(self.home.ini_value("WIN.INI", "Desktop", "WallpaperStyle"), value)
                self.assertEqual(self.home.ini_value("WIN.INI", "Desktop", "TileWallpaper"), tile)
                (wall,) = of_kind(events, "wallpaper")
                self.assertEqual((wall["accepted"], wall["style"]), (True, style))

    def test_restore_honours_the_style(self):
        image = self.home.host("C:\\PICS\\QUARTERS.BMP")
        quadrants(image)
        proc, _ = self.korvalen("--style=center", "--", image)
        self.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))
        os.unlink(os.path.join(self.home.root, "desktop.png"))
        proc, events = self.korvalen("--restore", "--style=fit")
        self.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))
        self.assertEqual(of_kind(events, "wallpaper")[0]["style"], "fit")
        # The virtual desktop's default size is 640x480: fit gives 8 times, 640x320 from y = 80.
        shot = desktop_pixels(self.home)
        self.assertEqual(at(shot, 320, 20), BACKGROUND)
        self.assertEqual(at(shot, 600, 390), YELLOW)
        self.assertEqual(at(shot, 2, 90), BLACK)

    def test_an_unknown_style_is_refused(self):
        proc, _ = self.korvalen("--style=zoom", "--", "x.bmp")
        self.assertEqual(proc.returncode, 2)
        self.assertIn("unknown wallpaper style zoom", proc.stderr.decode())
        self.assertFalse(os.path.exists(self.home.ini_path("WIN.INI")) and
                         "WallpaperStyle" in open(self.home.ini_path("WIN.INI"), encoding="latin-1").read())


if __name__ == "__main__":
    unittest.main()
