"""The qt shell as a module of its own, loaded only for --shell=qt.

A run without windows must not load Qt at all; a run with windows loads it
from korvalen-qt.so beside the program. When the module is missing, the run
says so in one line and goes on without windows, so the wallpaper is still
set. Which libraries a run loads is read from the dynamic loader's own
report (LD_DEBUG=files).
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions"))
import session  # noqa: E402

BIN = os.environ.get("KORVALEN_BIN", "")
RUN_LIMIT = 60


def make_bmp(path):
    subprocess.run(["convert", "-size", "8x6", "xc:#3366cc", "-type", "TrueColor", f"BMP3:{path}"], check=True)


class QtModule(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool, package in (("Xvfb", "xvfb"), ("convert", "imagemagick")):
            if shutil.which(tool) is None:
                raise AssertionError(f"{tool} is missing: install the package {package} (scripts/install-deps.sh)")
        if not BIN:
            raise AssertionError("KORVALEN_BIN is not set (CMake sets it for this test)")
        cls.xvfb, cls.display = session.start_xvfb("640x480x24")

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.terminate()
        cls.xvfb.wait()

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kv-qtmod-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.home = os.path.join(self.work, "home")
        os.makedirs(os.path.join(self.home, "drive_c", "WINDOWS"))
        with open(os.path.join(self.home, "drive_c", "WINDOWS", "KORVALEN.INI"), "w") as f:
            f.write("[options]\nPreview=0\n")
        self.image = os.path.join(self.work, "wall.bmp")
        make_bmp(self.image)
        self.script = os.path.join(self.work, "s.kvs")
        with open(self.script, "w") as f:
            f.write("")

    def run_korvalen(self, program, shell):
        journal = os.path.join(self.work, f"{shell}.jsonl")
        env = dict(os.environ, KORVALEN_HOME=self.home, DISPLAY=self.display, KORVALEN_DESKTOP="none",
                   HOME=self.work, XDG_RUNTIME_DIR=self.work, LD_DEBUG="files")
        env.pop("QT_QPA_PLATFORM", None)
        env.pop("WAYLAND_DISPLAY", None)
        proc = subprocess.run([program, f"--shell={shell}", f"--script={self.script}", f"--journal={journal}", "--", self.image],
                              env=env, cwd=self.work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=RUN_LIMIT)
        err = proc.stderr.decode(errors="replace")
        loaded = [line for line in err.splitlines() if "calling init:" in line]
        messages = [line for line in err.splitlines() if line.startswith("korvalen:")]
        with open(journal) as f:
            papers = [e for e in map(json.loads, filter(str.strip, f)) if e.get("ev") == "wallpaper"]
        return proc.returncode, loaded, messages, papers

    def test_only_a_run_with_windows_loads_qt(self):
        for shell, wants_qt in (("headless", False), ("qt", True)):
            with self.subTest(shell=shell):
                code, loaded, messages, papers = self.run_korvalen(BIN, shell)
                self.assertEqual(code, 0, messages)
                qt = [line for line in loaded if "libQt6Widgets" in line or "korvalen-qt.so" in line]
                self.assertEqual(bool(qt), wants_qt, qt or loaded[-5:])
                self.assertEqual([p["accepted"] for p in papers], [True])

    def test_a_missing_module_leaves_a_run_without_windows(self):
        # The program alone in a folder: no module beside it, none under ../lib.
        alone = os.path.join(self.work, "bin")
        os.makedirs(alone)
        program = os.path.join(alone, "korvalen")
        shutil.copy2(BIN, program)
        code, loaded, messages, papers = self.run_korvalen(program, "qt")
        self.assertEqual(code, 0, messages)
        self.assertEqual(len(messages), 1, messages)
        self.assertIn("cannot load the qt shell", messages[0])
        self.assertIn("going on without windows", messages[0])
        self.assertFalse([line for line in loaded if "libQt6" in line], "Qt was loaded without its module")
        self.assertEqual([p["accepted"] for p in papers], [True])


if __name__ == "__main__":
    unittest.main()
