"""Photos shown upright and in true colour: a phone photo's EXIF orientation
and an embedded colour profile, as File Info and the wallpaper's bitmap show
them, with [imaging] AutoOrient and ColorManage turning each off. Fixtures
come from ImageMagick, exiftool and the shared corpus; colours are checked
against lcms2's transicc."""

import os
import shutil
import subprocess
import tempfile
import unittest

import session
from session import SessionTest, boxes, of_kind, read_ppm, wallpapers

# The shared corpus beside the source tree: an Adobe RGB (1998) photo whose profile is borrowed.
ADOBE_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "corpus", "icc",
                            "exiv2_Reagan.jpg")


def need(tool, package):
    if shutil.which(tool) is None:
        raise AssertionError(f"{tool} is missing: install the package {package} (scripts/install-deps.sh)")


def pixels(path):
    """(width, height, rgb rows) of any picture, as ImageMagick reads it (no profile applied)."""
    out = subprocess.run(["convert", path + "[0]", "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    return read_ppm(out)


def at(picture, x, y):
    w, _h, data = picture
    i = (y * w + x) * 3
    return tuple(data[i:i + 3])


def near(a, b, tolerance):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def transicc(profile, rgb):
    """lcms2's own conversion of one colour from profile to sRGB, 8 bits, clipped."""
    out = subprocess.run(["transicc", "-i" + profile, "-s", "-q", "-n", "-v0"], input="%d %d %d\n" % rgb,
                         capture_output=True, text=True, check=True).stdout
    last = [line for line in out.splitlines() if line.strip()[:1].isdigit()][-1]
    return tuple(round(float(v)) for v in last.split()[:3])


def sideways_photo(path):
    """60 x 40 as stored, left half red and right half blue, EXIF orientation 6:
    a camera turned clockwise, so upright it is 40 x 60 with red on top."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["convert", "-size", "30x40", "xc:red", "xc:blue", "+append", "-quality", "95", path], check=True)
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", path], check=True)


def adobe_photo(path, profile):
    """Three stripes of 16 x 16 (pure green, a red, an olive) tagged Adobe RGB."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["convert", "-size", "16x16", "xc:rgb(0,255,0)", "xc:rgb(200,50,50)", "xc:rgb(100,150,50)",
                    "+append", "-profile", profile, "-quality", "100", "-sampling-factor", "1x1", path], check=True)


class UprightAndTrueColour(SessionTest):
    def setUp(self):
        super().setUp()
        need("exiftool", "libimage-exiftool-perl")
        need("transicc", "liblcms2-utils")
        need("convert", "imagemagick")
        self.work = tempfile.mkdtemp(prefix="kv-photos-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def settings(self, preview, **imaging):
        lines = ["[options]", f"Preview={preview}", "DeleteTemp=0", "[imaging]"]
        lines += [f"{k}={v}" for k, v in imaging.items()]
        self.home.write_ini("KORVALEN.INI", "\n".join(lines) + "\n")

    def adobe_profile(self):
        profile = os.path.join(self.work, "adobe.icc")
        with open(profile, "wb") as f:
            f.write(subprocess.run(["exiftool", "-b", "-ICC_Profile", ADOBE_SOURCE], check=True,
                                   capture_output=True).stdout)
        self.assertGreater(os.path.getsize(profile), 128, "no profile in " + ADOBE_SOURCE)
        return profile

    def test_a_sideways_phone_photo_shows_upright_in_file_info_and_as_wallpaper(self):
        dos = "C:\\PICS\\PHONE.JPG"
        # AutoOrient absent (on), on, off: File Info's sizes and the wallpaper bitmap's pixels.
        rows = [({}, ("40", "60"), (40, 60), [((20, 5), (255, 0, 0)), ((20, 55), (0, 0, 255))]),
                ({"AutoOrient": 1}, ("40", "60"), (40, 60), [((20, 5), (255, 0, 0)), ((20, 55), (0, 0, 255))]),
                ({"AutoOrient": 0}, ("60", "40"), (60, 40), [((5, 20), (255, 0, 0)), ((55, 20), (0, 0, 255))])]
        for imaging, info_size, size, probes in rows:
            with self.subTest(**imaging):
                self.fresh()
                sideways_photo(self.home.host(dos))
                self.settings(1, **imaging)
                events = self.session("menu view 101\ndialog INFODLG\npress 1\n", [dos])
                info = [{int(k): v for k, v in (d.get("controls") or {}).items()}
                        for d in of_kind(events, "dialog", name="INFODLG", op="open")]
                self.assertEqual(len(info), 1, events)
                self.assertEqual((info[0][102], info[0][103]), info_size)
                self.assertEqual(boxes(events), [])

                self.settings(0, **imaging)
                events = self.session("", [dos])
                self.assertEqual(wallpapers(events), [("C:\\PICS\\PHONE.BMP", True)])
                bitmap = pixels(self.home.host("C:\\PICS\\PHONE.BMP"))
                self.assertEqual(bitmap[:2], size)
                for (x, y), colour in probes:
                    self.assertTrue(near(at(bitmap, x, y), colour, 8), (x, y, at(bitmap, x, y)))

    def test_an_adobe_rgb_photo_comes_out_in_srgb_unless_colour_management_is_off(self):
        profile = self.adobe_profile()
        dos = "C:\\PICS\\ADOBE.JPG"
        for imaging in ({}, {"ColorManage": 0}):
            with self.subTest(**imaging):
                self.fresh()
                adobe_photo(self.home.host(dos), profile)
                stored = pixels(self.home.host(dos))
                self.settings(0, **imaging)
                events = self.session("", [dos])
                self.assertEqual(wallpapers(events), [("C:\\PICS\\ADOBE.BMP", True)])
                bitmap = pixels(self.home.host("C:\\PICS\\ADOBE.BMP"))
                for x in (8, 24, 40):
                    want = at(stored, x, 8) if imaging else transicc(profile, at(stored, x, 8))
                    self.assertTrue(near(at(bitmap, x, 8), want, 1), (x, at(bitmap, x, 8), want))
                if not imaging:
                    # Adobe RGB's pure green lies outside sRGB: it comes out as sRGB's own.
                    self.assertEqual(at(bitmap, 8, 8), (0, 255, 0))
                    self.assertNotEqual(at(bitmap, 24, 8), at(stored, 24, 8))
                self.assertNotIn("colour profile", self.stderr)

    def test_an_unreadable_profile_is_ignored_with_one_note_and_the_picture_shown(self):
        dos = "C:\\PICS\\NOISE.JPG"
        host = self.home.host(dos)
        os.makedirs(os.path.dirname(host), exist_ok=True)
        subprocess.run(["convert", "-size", "32x16", "gradient:red-blue", "-quality", "95", host], check=True)
        with open(host, "rb") as f:
            data = f.read()
        body = b"ICC_PROFILE\0\1\1" + bytes((i * 37 + 11) & 0xFF for i in range(200))
        segment = b"\xff\xe2" + (len(body) + 2).to_bytes(2, "big") + body
        with open(host, "wb") as f:
            f.write(data[:2] + segment + data[2:])
        self.settings(0)
        # Installed twice: the note comes once.
        events = self.session(f"drop {dos}\n", [dos])
        self.assertEqual([w[1] for w in wallpapers(events)], [True, True])
        self.assertEqual(boxes(events), [])
        notes = [line for line in self.stderr.splitlines() if "colour profile cannot be read" in line]
        self.assertEqual(len(notes), 1, self.stderr)
        self.assertIn(dos, notes[0])


if __name__ == "__main__":
    unittest.main()
