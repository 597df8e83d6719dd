"""The hicolor icons the build draws from the program's own 32x32 icon:
every size there, read back by ImageMagick; the sizes that are multiples of
32 are the icon's pixels as exact square blocks, the others its area
average (what ImageMagick's -scale gives), never pixels dropped or doubled."""

import os
import subprocess
import sys
import unittest

from packaging_support import BUILD

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions"))
import session  # noqa: E402

SIZES = (16, 24, 32, 48, 64, 128, 256)


def icon(size):
    return os.path.join(BUILD, "icons", f"{size}x{size}", "apps", "korvalen.png")


def pixels(path, *operations):
    data = subprocess.run(["convert", path, *operations, "-depth", "8", "ppm:-"], stdout=subprocess.PIPE,
                          check=True).stdout
    w, h, px = session.read_ppm(data)
    return w, h, [tuple(px[i:i + 3]) for i in range(0, len(px), 3)]


class Icons(unittest.TestCase):
    def test_each_size_is_a_valid_png_of_that_size(self):
        for size in SIZES:
            with self.subTest(size=size):
                with open(icon(size), "rb") as f:
                    self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
                w, h, _ = pixels(icon(size))
                self.assertEqual((w, h), (size, size))

    def test_the_icon_itself_has_its_frame_and_several_colours(self):
        _, _, base = pixels(icon(32))
        self.assertEqual({base[0], base[31], base[31 * 32], base[32 * 32 - 1]}, {(0, 0, 0)}, "black outline")
        self.assertGreaterEqual(len(set(base)), 8)

    def test_multiples_of_32_are_exact_blocks(self):
        _, _, base = pixels(icon(32))
        for size in (64, 128, 256):
            k = size // 32
            with self.subTest(size=size):
                _, _, big = pixels(icon(size))
                expected = [base[(y // k) * 32 + x // k] for y in range(size) for x in range(size)]
                self.assertEqual(big, expected)

    def test_other_sizes_are_area_averages(self):
        for size, operations in ((16, ["-scale", "16x16"]), (24, ["-scale", "24x24"]),
                                 (48, ["-scale", "64x64", "-scale", "48x48"])):
            with self.subTest(size=size):
                _, _, ours = pixels(icon(size))
                _, _, theirs = pixels(icon(32), *operations)
                worst = max(abs(a - b) for p, q in zip(ours, theirs) for a, b in zip(p, q))
                self.assertLessEqual(worst, 2)


if __name__ == "__main__":
    unittest.main()
