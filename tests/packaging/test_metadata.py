"""The desktop entries, the metainfo and the user units pass the tools
that read them; the autostart entry is left to the unit where systemd
starts a session's autostart entries."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from packaging_support import BUILD, SOURCE, korvalen_bin, require

GENERATOR = "/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator"
AUTOSTART = os.path.join(SOURCE, "packaging", "korvalen-restore.desktop")
UNITS = [os.path.join(BUILD, "korvalen-restore.service"), os.path.join(BUILD, "korvalen-next.service"),
         os.path.join(SOURCE, "packaging", "korvalen-next.timer")]


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60, **kw)


def entries(path):
    with open(path, encoding="utf-8") as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line and not line.startswith("#"))


class Validators(unittest.TestCase):
    def setUp(self):
        for tool, package in (("desktop-file-validate", "desktop-file-utils"), ("appstreamcli", "appstream"),
                              ("systemd-analyze", "systemd")):
            require(self, tool, package)

    def test_desktop_entries(self):
        for path in (os.path.join(BUILD, "korvalen.desktop"), AUTOSTART):
            with self.subTest(path=os.path.basename(path)):
                out = run(["desktop-file-validate", path])
                self.assertEqual((out.returncode, out.stdout), (0, ""))

    def test_metainfo(self):
        [name] = [n for n in os.listdir(BUILD) if n.endswith(".metainfo.xml")]
        out = run(["appstreamcli", "validate", "--no-net", "--explain", os.path.join(BUILD, name)])
        self.assertEqual(out.returncode, 0, out.stdout)
        self.assertNotRegex(out.stdout, r"(?m)^[EW]:")

    def test_units_with_the_built_program(self):
        # The units name the installed program; here they run the built one.
        work = tempfile.mkdtemp(prefix="kv-units-")
        self.addCleanup(shutil.rmtree, work, True)
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
        copies = []
        for unit in UNITS:
            with open(unit) as f:
                text = f.read()
            text = re.sub(r"ExecStart=\S*/korvalen ", f"ExecStart={korvalen_bin()} ", text)
            copies.append(os.path.join(work, os.path.basename(unit)))
            with open(copies[-1], "w") as f:
                f.write(text)
        out = run(["systemd-analyze", "verify", "--user", "--man=no", *copies],
                  env=dict(os.environ, XDG_RUNTIME_DIR=runtime, HOME=work))
        self.assertEqual((out.returncode, out.stdout), (0, ""))

    def test_the_units_run_what_the_entries_run(self):
        restore = entries(os.path.join(BUILD, "korvalen-restore.service"))
        self.assertRegex(restore["ExecStart"], r"^/\S+/korvalen --restore$")
        self.assertEqual(entries(AUTOSTART)["Exec"], "korvalen --restore")
        self.assertRegex(entries(os.path.join(BUILD, "korvalen-next.service"))["ExecStart"], r"^/\S+/korvalen --next$")
        with open(os.path.join(BUILD, "korvalen.desktop")) as f:
            action = f.read().split("[Desktop Action next]")[1]
        self.assertIn("\nName=Load Next Image\n", action)
        self.assertIn("\nExec=korvalen --next\n", action)


class AutostartUnderSystemd(unittest.TestCase):
    """systemd-xdg-autostart-generator turns a session's autostart entries
    into units; ours it must skip, since korvalen-restore.service does the
    same; an entry like ours without the mark would run beside the unit."""

    def setUp(self):
        if not os.access(GENERATOR, os.X_OK):
            self.fail(f"{GENERATOR} is missing: install the package systemd (scripts/install-deps.sh)")

    def generate(self, text):
        work = tempfile.mkdtemp(prefix="kv-autostart-")
        self.addCleanup(shutil.rmtree, work, True)
        os.makedirs(os.path.join(work, "xdg", "autostart"))
        with open(os.path.join(work, "xdg", "autostart", "korvalen-restore.desktop"), "w") as f:
            f.write(text)
        out = os.path.join(work, "out")
        os.mkdir(out)
        path = os.path.dirname(korvalen_bin()) + os.pathsep + os.environ.get("PATH", "")
        env = dict(os.environ, XDG_CONFIG_DIRS=os.path.join(work, "xdg"), XDG_CONFIG_HOME=os.path.join(work, "home"),
                   PATH=path)
        result = run([GENERATOR, out, out, out], env=env)
        self.assertEqual(result.returncode, 0, result.stdout)
        return sorted(n for n in os.listdir(out) if n.endswith(".service"))

    def test_our_entry_is_skipped_and_a_plain_one_is_not(self):
        with open(AUTOSTART) as f:
            text = f.read()
        self.assertEqual(self.generate(text), [])
        plain = "".join(line for line in text.splitlines(True) if not line.startswith("X-systemd-skip="))
        self.assertEqual(self.generate(plain), ["app-korvalen\\x2drestore@autostart.service"])


if __name__ == "__main__":
    unittest.main()
