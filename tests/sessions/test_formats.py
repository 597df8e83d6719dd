"""Today's formats (PNG, WebP, AVIF, HEIC, JPEG XL) as a user meets them:
let in by content for names the nine patterns refuse, as [imaging] Formats
says; of the already compressed class; listed by Load Next Image only when
their content is a picture. Fixtures come from each format's own tools."""

import os
import shutil
import subprocess
import tempfile
import unittest

import session
from session import SessionTest, boxes, imgsaves, of_kind, read_ppm, view_creates, wallpapers
from test_view_support import dialog_controls

NOT_SUPPORTED = "File format not supported"
COMPRESSED = "File already in compressed format"
TOOLS = {"convert": "imagemagick", "cwebp": "webp", "heif-enc": "libheif-examples", "avifenc": "libavif-bin",
         "cjxl": "libjxl-tools"}

# A video's first bytes: RIFF ... AVI , the name an AVIF picture gets in the DOS view.
AVI_VIDEO = b"RIFF\x24\x00\x00\x00AVI LIST\x18\x00\x00\x00hdrlavih" + bytes(64)


def picture(path, fmt, size="40x30", colour="red"):
    """A picture of one colour in fmt (png, webp, heic, avif, jxl, jpg, bmp, gif), made by that format's own
    encoder from a PNG that ImageMagick writes."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    work = tempfile.mkdtemp(prefix="kv-fmt-")
    try:
        png = os.path.join(work, "source.png")
        # Untagged (no gAMA): an encoder would carry ImageMagick's gamma on as a
        # colour profile that is not sRGB.
        subprocess.run(["convert", "-size", size, f"xc:{colour}", "-depth", "8", "-strip", f"PNG24:{png}"], check=True)
        commands = {
            "png": ["cp", png, path],
            "webp": ["cwebp", "-quiet", "-lossless", png, "-o", path],
            "heic": ["heif-enc", "-q", "95", png, "-o", path],
            "avif": ["avifenc", "-s", "8", "--min", "0", "--max", "0", png, path],
            "jxl": ["cjxl", "-d", "0", png, path],
        }
        cmd = commands.get(fmt) or ["convert", png, f"{fmt.upper()}:{path}"]
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return path


def bmp_pixel(path):
    """The colour of a BMP's top-left pixel, read by ImageMagick."""
    out = subprocess.run(["convert", path, "-crop", "1x1+0+0", "-depth", "8", "PPM:-"], check=True,
                         stdout=subprocess.PIPE).stdout
    _, _, data = read_ppm(out)
    return tuple(data[:3])


class FormatsTest(SessionTest):
    def setUp(self):
        super().setUp()
        for tool, package in TOOLS.items():
            if shutil.which(tool) is None:
                self.fail(f"{tool} is missing: install the package {package} (scripts/install-deps.sh)")

    def formats(self, value, **options):
        lines = ["[options]"] + [f"{k}={v}" for k, v in options.items()]
        if value is not None:
            lines += ["[imaging]", f"Formats={value}"]
        self.home.write_ini("KORVALEN.INI", "\n".join(lines) + "\n")

    def host_pic(self, name, fmt, **kw):
        """A picture under C:\\PICS with a host name (a long one gets an 8.3 alias); its DOS path."""
        path = picture(os.path.join(self.home.host("C:\\PICS"), name), fmt, **kw)
        return path


class Wallpaper(FormatsTest):
    def test_png_and_heic_become_the_wallpaper_through_their_sibling_bitmap(self):
        for fmt, name in [("png", "WALL.PNG"), ("heic", "WALL.HEI")]:
            with self.subTest(fmt=fmt):
                self.fresh()
                picture(self.home.host(f"C:\\PICS\\{name}"), fmt, colour="lime")
                # DeleteTemp off keeps the bitmap to look at.
                self.formats(None, Preview=0, DeleteTemp=0)
                events = self.session("", [f"C:\\PICS\\{name}"])
                self.assertEqual(boxes(events), [])
                self.assertEqual(imgsaves(events), [("C:\\PICS\\WALL.BMP", -1, 0)])
                self.assertEqual(wallpapers(events), [("C:\\PICS\\WALL.BMP", True)])
                r, g, b = bmp_pixel(self.home.host("C:\\PICS\\WALL.BMP"))
                self.assertTrue(r < 8 and g > 247 and b < 8, (r, g, b))

    def test_a_long_name_becomes_the_wallpaper_and_its_bitmap_goes_at_the_end(self):
        # photo.heic is shown under an alias (its extension is too long) while
        # its bitmap, photo.bmp, is a valid DOS name of its own: the bitmap is
        # found again by the name it was written under, and deleted at the end.
        for fmt in ("heic", "webp", "avif"):
            with self.subTest(fmt=fmt):
                self.fresh()
                host = self.host_pic(f"photo.{fmt}", fmt)
                self.formats(None, Preview=0)
                events = self.session("", [host])
                self.assertEqual(boxes(events), [])
                ((written, _, result),) = imgsaves(events)
                self.assertEqual(result, 0)
                self.assertEqual(wallpapers(events), [(written, True)])
                self.assertEqual(self.home.files("C:\\PICS"), [f"photo.{fmt}"])

    def test_compress_mode_says_already_compressed(self):
        self.host_pic("shot.png", "png")
        self.formats(None, Preview=2)
        events = self.session("answer OK\n", ["C:\\PICS\\SHOT.PNG"])
        self.assertEqual(boxes(events), [(None, "C:\\PICS\\SHOT.PNG", COMPRESSED, 0x10)])
        self.assertEqual(imgsaves(events), [])
        self.assertEqual(self.home.files("C:\\PICS"), ["shot.png"])


class View(FormatsTest):
    def test_webp_opens_in_a_view_with_its_file_info(self):
        picture(self.home.host("C:\\PICS\\LEAF.WEB"), "webp", size="70x50", colour="blue")
        self.formats(None, Preview=1)
        events = self.session("menu view 101\ndialog INFODLG\npress 1\n", ["C:\\PICS\\LEAF.WEB"])
        self.assertEqual([v["caption"] for v in view_creates(events)], ["C:\\PICS\\LEAF.WEB"])
        (info,) = [dialog_controls(d) for d in of_kind(events, "dialog", name="INFODLG", op="open")]
        controls = info
        self.assertEqual((controls[101], controls[102], controls[103], controls[104]), ("C:\\PICS\\LEAF.WEB", "70", "50", "24"))
        self.assertEqual(boxes(events), [])


class Setting(FormatsTest):
    def test_each_value_of_the_setting(self):
        # (value, host name, format, DOS argument, what View mode shows: a view or the refused extension,
        # the hint on stderr)
        rows = [
            (None, "wall.png", "png", "C:\\PICS\\WALL.PNG", "view", None),
            ("modern", "wall.png", "png", "C:\\PICS\\WALL.PNG", "view", None),
            ("classic", "wall.png", "png", "C:\\PICS\\WALL.PNG", ".PNG", "Formats=modern"),
            ("CLASSIC", "wall.jxl", "jxl", "C:\\PICS\\WALL.JXL", ".JXL", "Formats=modern"),
            # The nine formats under another name: only `all` lets them in.
            ("modern", "photo.jpe", "jpg", "C:\\PICS\\PHOTO.JPE", ".JPE", "Formats=all"),
            ("all", "photo.jpe", "jpg", "C:\\PICS\\PHOTO.JPE", "view", None),
            ("all", "scan.dib", "bmp", "C:\\PICS\\SCAN.DIB", "view", None),
            # A name without an extension is let in by its content too.
            ("modern", "readme", "webp", "C:\\PICS\\README", "view", None),
            ("classic", "readme", "webp", "C:\\PICS\\README", "", "Formats=modern"),
        ]
        for n, (value, host, fmt, dos, shown, hint) in enumerate(rows, 1):
            with self.subTest(row=n, value=value, host=host):
                self.fresh()
                self.host_pic(host, fmt)
                self.formats(value, Preview=1)
                events = self.session("" if shown == "view" else "answer OK\n", [dos])
                if shown == "view":
                    self.assertEqual([v["caption"] for v in view_creates(events)], [dos])
                    self.assertEqual(boxes(events), [])
                else:
                    self.assertEqual(view_creates(events), [])
                    self.assertEqual(boxes(events), [(None, NOT_SUPPORTED, shown, 0x30)])
                if hint:
                    self.assertEqual(self.stderr.count(hint), 1, self.stderr)
                else:
                    self.assertNotIn("Formats=", self.stderr)

    def test_a_file_that_is_no_picture_is_refused_under_every_value(self):
        self.home.place("C:\\PICS\\CLIP.AVI", AVI_VIDEO)
        self.home.place("C:\\PICS\\NOTES.TXT", b"\x89PNG but not really")
        for value in ("modern", "all", "classic"):
            for dos, ext in [("C:\\PICS\\CLIP.AVI", ".AVI"), ("C:\\PICS\\NOTES.TXT", ".TXT")]:
                with self.subTest(value=value, dos=dos):
                    self.formats(value, Preview=0)
                    events = self.session("answer OK\n", [dos])
                    self.assertEqual(boxes(events), [(None, NOT_SUPPORTED, ext, 0x30)])
                    self.assertEqual(imgsaves(events) + wallpapers(events), [])
                    self.assertNotIn("Formats=", self.stderr)


class LoadNext(FormatsTest):
    def setup_mixed(self):
        # Host names as a camera or a browser gives them; the DOS view shows 8.3 aliases.
        picture(self.home.host("C:\\PICS\\a.bmp"), "bmp")
        picture(self.home.host("C:\\PICS\\b.gif"), "gif")
        self.host_pic("c.png", "png")
        self.host_pic("d.webp", "webp")
        self.home.place("C:\\PICS\\e.avi", AVI_VIDEO)
        self.host_pic("f.heic", "heic")
        self.host_pic("g.jxl", "jxl")
        self.host_pic("h.avif", "avif")
        self.home.place("C:\\PICS\\i.txt", b"plain text")

    def test_view_mode_steps_through_every_format_and_skips_the_video(self):
        self.setup_mixed()
        self.formats(None, Preview=1, directory="C:\\PICS")
        events = self.session("key alt+n\n" * 8)
        opened = [e for e in of_kind(events, "imgopen")]
        self.assertEqual([e["error"] for e in opened], [None] * 8, opened)
        names = [e["path"].rsplit("\\", 1)[1] for e in opened]
        # Seven pictures in name order from the second (LastUsed starts at 0), then round again.
        self.assertEqual([n[0] for n in names], ["B", "C", "D", "F", "G", "H", "A", "B"], names)
        self.assertEqual(boxes(events), [])

    def test_classic_lists_the_nine_patterns_alone(self):
        self.setup_mixed()
        self.formats("classic", Preview=1, directory="C:\\PICS")
        events = self.session("key alt+n\n" * 3)
        names = [e["path"].rsplit("\\", 1)[1] for e in of_kind(events, "imgopen")]
        self.assertEqual(names, ["B.GIF", "A.BMP", "B.GIF"])

    def test_compress_mode_lists_none_of_todays_formats(self):
        self.host_pic("c.png", "png")
        self.host_pic("d.webp", "webp")
        self.formats(None, Preview=2, directory="C:\\PICS")
        events = self.session("key alt+n\nanswer OK\n")
        self.assertEqual(boxes(events), [("main", "Nothing to do", "No uncompressed images in this directory", 1)])
        self.assertEqual(of_kind(events, "imgopen"), [])


if __name__ == "__main__":
    unittest.main()
