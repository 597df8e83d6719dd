"""Profiles that are no regular file of a sane size: a FIFO, a link to
/dev/zero, a folder, a 2 MiB file. Start-up and a write of every option
end promptly and leave each of them as it was, with no temporary file
beside it."""

import hashlib
import os
import stat
import subprocess
import tempfile
import shutil
import unittest

from session import Home, korvalen_bin, read_journal

# Far longer than a start with an options write takes; a hang is caught
# well inside the test's limit.
HANG_SECONDS = 20


def kind_of(path):
    st = os.lstat(path)
    if stat.S_ISREG(st.st_mode):
        with open(path, "rb") as f:
            return "file", hashlib.sha256(f.read()).hexdigest()
    if stat.S_ISLNK(st.st_mode):
        return "link", os.readlink(path)
    return stat.S_IFMT(st.st_mode), None


def make_fifo(path):
    os.mkfifo(path)


def make_zero_link(path):
    os.symlink("/dev/zero", path)


def make_folder(path):
    os.mkdir(path)


def make_huge(path):
    with open(path, "w") as f:
        f.write("[options]\nPreview=1\n" + ";" * (2 << 20) + "\n")


class OddProfiles(unittest.TestCase):
    def run_program(self, home, script):
        work = tempfile.mkdtemp(prefix="kv-odd-")
        self.addCleanup(shutil.rmtree, work, True)
        script_path = os.path.join(work, "session.kvs")
        journal = os.path.join(work, "journal.jsonl")
        with open(script_path, "w") as f:
            f.write(script)
        env = dict(os.environ, KORVALEN_HOME=home.root)
        env.setdefault("QT_QPA_PLATFORM", "offscreen")
        proc = subprocess.Popen([korvalen_bin(), f"--script={script_path}", f"--journal={journal}", "--"], env=env,
                                cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            _, err = proc.communicate(timeout=HANG_SECONDS)
            code = proc.returncode
            self.stderr = err.decode(errors="replace")
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            self.fail("the program hung")
        return code, read_journal(journal)

    def test_each_kind_in_place_of_each_profile(self):
        makers = {"fifo": make_fifo, "link to /dev/zero": make_zero_link, "folder": make_folder,
                  "2 MiB": make_huge}
        for profile in ("KORVALEN.INI", "WIN.INI"):
            for what, make in makers.items():
                with self.subTest(profile=profile, kind=what):
                    home = Home("kv-odd-home-")
                    self.addCleanup(home.cleanup)
                    path = home.ini_path(profile)
                    make(path)
                    before = kind_of(path)
                    code, events = self.run_program(home, "sys 112\ndialog OPTIONS\npress 1\n")
                    self.assertEqual(code, 0)
                    dialogs = [e for e in events if e.get("ev") == "dialog" and e.get("op") == "end"]
                    self.assertEqual(len(dialogs), 1)
                    self.assertEqual(kind_of(path), before)
                    self.assertEqual([n for n in os.listdir(home.windows) if n.startswith(".")], [])

    def test_each_kind_in_place_of_the_drive_table(self):
        # drives.ini is read as the profiles are: the default drives serve
        # the run, stderr says why, and the file stays as it was.
        makers = {"fifo": make_fifo, "link to /dev/zero": make_zero_link, "folder": make_folder,
                  "2 MiB": make_huge}
        for what, make in makers.items():
            with self.subTest(kind=what):
                home = Home("kv-odd-home-")
                self.addCleanup(home.cleanup)
                path = os.path.join(home.root, "drives.ini")
                make(path)
                before = kind_of(path)
                code, events = self.run_program(home, "sys 112\ndialog OPTIONS\npress 1\n")
                self.assertEqual(code, 0)
                self.assertIn("the drive table", self.stderr)
                self.assertEqual(len([e for e in events if e.get("ev") == "dialog" and e.get("op") == "end"]), 1)
                self.assertEqual(kind_of(path), before)
                # Drive C: is the data folder's drive_c, as by default.
                self.assertTrue(os.path.isfile(home.ini_path("KORVALEN.INI")))


if __name__ == "__main__":
    unittest.main()
