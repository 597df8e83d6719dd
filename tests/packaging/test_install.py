"""cmake --install puts every file under the prefix it is given (nothing
in /etc or /usr/lib of the machine running it), each where the desktop,
systemd, the shells and AppStream look for it."""

import os
import shutil
import subprocess
import tempfile
import unittest

from packaging_support import korvalen_bin

EXPECTED = [
    "bin/korvalen", "bin/korvalen-img",
    "share/applications/korvalen.desktop",
    "etc/xdg/autostart/korvalen-restore.desktop",
    "lib/systemd/user/korvalen-restore.service", "lib/systemd/user/korvalen-next.service",
    "lib/systemd/user/korvalen-next.timer",
    "share/bash-completion/completions/korvalen", "share/bash-completion/completions/korvalen-img",
    "share/zsh/vendor-completions/_korvalen",
    "share/fish/vendor_completions.d/korvalen.fish", "share/fish/vendor_completions.d/korvalen-img.fish",
    "share/man/man1/korvalen.1.gz", "share/man/man1/korvalen-img.1.gz",
    "share/doc/korvalen/copyright", "share/doc/korvalen/changelog.gz",
] + [f"share/icons/hicolor/{s}x{s}/apps/korvalen.png" for s in (16, 24, 32, 48, 64, 128, 256)]


class Install(unittest.TestCase):
    def test_everything_under_the_prefix_and_in_its_place(self):
        build = os.path.dirname(korvalen_bin())
        work = tempfile.mkdtemp(prefix="kv-install-")
        self.addCleanup(shutil.rmtree, work, True)
        # DESTDIR catches what a prefix does not: a destination written as an
        # absolute path lands under it, outside the prefix.
        destdir, prefix = os.path.join(work, "root"), "/opt/kv"
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL,
                       env=dict(os.environ, DESTDIR=destdir))
        installed = []
        for folder, _, files in os.walk(destdir):
            installed += [os.path.relpath(os.path.join(folder, f), destdir) for f in files]
        outside = [p for p in installed if not p.startswith(prefix.lstrip("/") + "/")]
        self.assertEqual(outside, [])
        under = {os.path.relpath("/" + p, prefix) for p in installed}
        self.assertLessEqual(set(EXPECTED), under)
        self.assertTrue(any(p.startswith("share/metainfo/") and p.endswith(".metainfo.xml") for p in under))
        self.assertTrue(any(p.endswith("/korvalen/korvalen-qt.so") for p in under))


if __name__ == "__main__":
    unittest.main()
