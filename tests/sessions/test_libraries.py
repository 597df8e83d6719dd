"""The big libraries (cairo for metafiles and printing, libtiff, the GIF
quantizer, the X connection) are loaded when a run first needs them, not at
every start: a run that shows or installs a JPEG or a BMP maps none of them,
and a run that needs one gets it and does its work. Which libraries a run loads is
read from the dynamic loader's own report (LD_DEBUG=files)."""

import os
import shutil
import struct
import subprocess
import unittest

import session
from session import SessionTest, make_image, of_kind, view_creates
from test_formats import picture

LAZY = ("libcairo.so", "libtiff.so", "libimagequant.so", "libxcb.so", "libxcb-randr.so", "liblcms2.so", "libpng16.so",
        "libwebp.so", "libwebpdemux.so", "libheif.so", "libjxl.so", "libjxl_threads.so")
# A photo whose colour profile is Adobe RGB, borrowed from the shared corpus beside the source tree.
ADOBE_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "corpus", "icc",
                            "exiv2_Reagan.jpg")


def write_wmf(path, width=40, height=30):
    """A placeable metafile: a red rectangle on the window's extent."""
    def record(function, *words):
        return struct.pack("<IH", 3 + len(words), function) + struct.pack(f"<{len(words)}h", *words)
    records = (record(0x020B, 0, 0) + record(0x020C, height, width)                # window origin, extent
               + struct.pack("<IHHIh", 7, 0x02FC, 0, 0x0000FF, 0)                  # a solid red brush
               + record(0x012D, 0) + record(0x041B, height - 5, width - 5, 5, 5)   # select it, rectangle
               + record(0x0000))
    words = 9 + len(records) // 2
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, words, 1, 7, 0)
    key = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, width, height, 96, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", key):
        checksum ^= word
    with open(path, "wb") as f:
        f.write(key + struct.pack("<H", checksum) + header + records)


class LibrariesOnFirstUse(SessionTest):
    def loaded(self):
        inits = [line for line in self.stderr.splitlines() if "calling init:" in line]
        return {lib for lib in LAZY if any(lib in line for line in inits)}

    def test_each_run_loads_only_what_its_work_needs(self):
        if shutil.which("convert") is None:
            self.fail("convert is missing: install the package imagemagick (scripts/install-deps.sh)")
        if shutil.which("Xvfb") is None:
            self.fail("Xvfb is missing: install the package xvfb (scripts/install-deps.sh)")
        xvfb, display = session.start_xvfb("320x240x24")
        self.addCleanup(xvfb.wait)
        self.addCleanup(xvfb.terminate)
        self.assertIsNotNone(display, "Xvfb did not start")
        no_x = {"KORVALEN_DESKTOP": "none"}
        x11 = {"KORVALEN_DESKTOP": "x11", "DISPLAY": display}
        rows = [
            # preview, image kind, file name, reduce 24 to 8 bits, desktop, libraries it needs
            (1, "JPG", "PHOTO.JPG", 0, no_x, set()),
            (1, "BMP24", "PHOTO.BMP", 0, no_x, set()),
            (0, "JPG", "WALL.JPG", 0, no_x, set()),
            (0, "BMP24", "WALL.BMP", 0, no_x, set()),
            # Today's formats: each its own library, and only that.
            (1, "PNG", "SHOT.PNG", 0, no_x, {"libpng16.so"}),
            (0, "PNG", "WALL.PNG", 0, no_x, {"libpng16.so"}),
            (1, "WEBP", "LEAF.WEB", 0, no_x, {"libwebp.so", "libwebpdemux.so"}),
            (1, "HEIC", "PHONE.HEI", 0, no_x, {"libheif.so"}),
            # libjxl brings lcms2: its own dependency.
            (1, "JXL", "ART.JXL", 0, no_x, {"libjxl.so", "libjxl_threads.so", "liblcms2.so"}),
            # libtiff brings libwebp (its WebP compression), cairo libxcb and libpng: their own dependencies.
            (1, "TIF", "SCAN.TIF", 0, no_x, {"libtiff.so", "libwebp.so"}),
            (1, "WMF", "CHART.WMF", 0, no_x, {"libcairo.so", "libxcb.so", "libpng16.so"}),
            # Only a picture with a colour profile that is not sRGB needs the colour engine.
            (1, "ADOBE", "ADOBE.JPG", 0, no_x, {"liblcms2.so"}),
            # A true-colour wallpaper reduced to 256 colours: the quantizer.
            (0, "NOISE", "NOISE.JPG", 1, no_x, {"libimagequant.so"}),
            # The X root: a tiled wallpaper needs no RandR, a centred one asks it for the monitors.
            (0, "JPG", "TILED.JPG", 0, x11, {"libxcb.so"}),
            (0, "JPG", "CENTRED.JPG", 0, dict(x11, centred="1"), {"libxcb.so", "libxcb-randr.so"}),
        ]
        for preview, kind, name, reduce, desktop, wanted in rows:
            with self.subTest(preview=preview, name=name, reduce=reduce):
                self.fresh()
                self.options(Preview=preview, Convert24to8=reduce)
                desktop = dict(desktop)
                if desktop.pop("centred", None):
                    self.home.write_ini("WIN.INI", "[Desktop]\nTileWallpaper=0\n")
                dos = "C:\\PICS\\" + name
                if kind == "WMF":
                    self.home.place(dos)
                    write_wmf(self.home.host(dos))
                elif kind == "ADOBE":
                    self.home.place(dos)
                    profile = subprocess.run(["exiftool", "-b", "-ICC_Profile", ADOBE_SOURCE], check=True,
                                             capture_output=True).stdout
                    with open(self.home.host(dos) + ".icc", "wb") as f:
                        f.write(profile)
                    make_image(self.home.host(dos), "gradient:green-red", "64x48", fmt="JPG",
                               extra=("-profile", self.home.host(dos) + ".icc"))
                elif kind == "NOISE":
                    # More colours than a palette holds.
                    make_image(self.home.host(dos), "xc:orange", "64x48", fmt="JPG",
                               extra=("-seed", "1", "+noise", "Random"))
                elif kind in ("PNG", "WEBP", "HEIC", "JXL"):
                    dos = "C:\\PICS\\" + name
                    picture(self.home.host(dos), kind.lower(), size="64x48")
                else:
                    dos = self.pic(name, kind, size="64x48")
                events = self.session("", [dos], env=dict(desktop, LD_DEBUG="files"))
                self.assertEqual(self.loaded(), wanted)
                if preview == 1:
                    self.assertEqual(len(view_creates(events)), 1)
                    self.assertEqual(of_kind(events, "imgopen")[0]["error"], None)
                else:
                    self.assertEqual([w["accepted"] for w in of_kind(events, "wallpaper")], [True])


if __name__ == "__main__":
    unittest.main()
