"""Every file of the png, webp, avif, heic and jxl folders that must decode
agrees with the independent decoders; every file that must be refused is
refused; nothing crashes or hangs. The few files listed below differ for a
reason of the references' own, said beside each."""

import os
import re
import subprocess
import unittest

FOLDERS = ("png", "webp", "avif", "heic", "jxl")

# (folder, file): why its pixels may differ from the references'.
KNOWN = {
    # No pixel is opaque, so the comparison takes the colour hidden under
    # alpha; we show alpha over the file's background colour (else black).
    ("png", "libpng_pngsuite_basn4a16.png"): "no opaque pixel",
    ("png", "libpng_pngsuite_basn6a16.png"): "no opaque pixel",
    ("png", "pillow_tRNS_null_1x1.png"): "its one pixel is transparent",
    # Pillow shows the tRNS grey as opaque white; we show it in the black bKGD,
    # as ImageMagick and GraphicsMagick do.
    ("png", "libpng_pngsuite_ftbbn0g04.png"): "Pillow ignores the grey tRNS",
    ("png", "libpng_pngsuite_interlaced_iftbbn0g04.png"): "Pillow ignores the grey tRNS",
    # Debian's ImageMagick policy caps a side at 16K pixels: nothing to compare with.
    ("avif", "vips_16x17000.avif"): "too tall for the comparison",
}


def env(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(f"{name} is not set (CMake sets it for this test)")
    return value


class Agreement(unittest.TestCase):
    def test_each_folder_agrees_with_the_reference_decoders(self):
        for folder in FOLDERS:
            with self.subTest(folder=folder):
                run = subprocess.run(["python3", env("KV_COMPARE_DECODERS"), "--bin", env("KV_IMG_TOOL"),
                                      "--jobs", "6", os.path.join(env("KV_CORPUS_DIR"), folder)],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=800,
                                     env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
                out = run.stdout
                summary = re.search(r"(\d+) of (\d+) readable files match.*?, (\d+) crashes or hangs", out)
                self.assertIsNotNone(summary, out[-2000:])
                self.assertEqual(summary.group(3), "0", out)
                against = {line.split()[2] for line in out.splitlines()
                           if line.startswith(("mismatch", "missed", "accepted-bad", "crash", "hang"))}
                unexplained = sorted(name for name in against if (folder, name) not in KNOWN)
                self.assertEqual(unexplained, [], out)
                refused = re.search(r"must-refuse \(fail_\) files: (\d+) of (\d+) refused", out)
                if refused:
                    self.assertEqual(refused.group(1), refused.group(2), out)


if __name__ == "__main__":
    unittest.main()
