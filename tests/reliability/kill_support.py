"""kill -9 at random points of a writing command. The points come from a
fixed seed: half spread over the time a whole run of the command takes,
half shortly after the process's temporary file for a given target
appears. After each kill: every file under a real name is complete, the
originals are intact, and the next start removes what the killed process
was writing. A whole run leaves no temporary file at all."""

import hashlib
import os
import random
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from session import Home, image_of, korvalen_bin

TRIALS = 8
TEMP_NAME = re.compile(r"^\.(.+)\.kv(\d+)-([A-Za-z0-9]+)$")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def complete_bmp(data):
    return data[:2] == b"BM" and int.from_bytes(data[2:6], "little") == len(data)


def complete_jpeg(data):
    return data[:3] == b"\xff\xd8\xff" and data.endswith(b"\xff\xd9")


def complete_png(data):
    return data[:8] == b"\x89PNG\r\n\x1a\n" and data[-8:-4] == b"IEND"


def complete_pdf(data):
    return data[:5] == b"%PDF-" and data.rstrip().endswith(b"%%EOF")


def complete_ini(data):
    # Every profile here is written with a last section [zz] End=1, which a
    # write keeps (new sections go after it); a whole file ends its lines.
    return b"[zz]\nEnd=1\n" in data.replace(b"\r\n", b"\n") and data.endswith(b"\n")


CHECKS = {".BMP": complete_bmp, ".JPG": complete_jpeg, ".PNG": complete_png, ".PDF": complete_pdf}
PROFILES = ("WIN.INI", "KORVALEN.INI")


class Run:
    """One korvalen process on a script, started in the background."""

    def __init__(self, home, script, args=()):
        self.work = tempfile.mkdtemp(prefix="kv-kill-")
        path = os.path.join(self.work, "session.kvs")
        with open(path, "w", encoding="utf-8") as f:
            f.write(script)
        env = dict(os.environ, KORVALEN_HOME=home)
        env.setdefault("QT_QPA_PLATFORM", "offscreen")
        cmd = [korvalen_bin(), f"--script={path}", f"--journal={os.path.join(self.work, 'journal.jsonl')}", "--",
               *args]
        self.proc = subprocess.Popen(cmd, env=env, cwd=self.work, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)

    def kill_while_writing(self, root, target, delay, limit=30.0):
        """Kills the process `delay` seconds after its temporary file for a
        target matching the pattern shows up under root; without one, when
        it ends by itself."""
        deadline = time.monotonic() + limit
        wanted = re.compile(target)
        while self.proc.poll() is None and time.monotonic() < deadline:
            if any(m and int(m.group(2)) == self.proc.pid and wanted.fullmatch(m.group(1))
                   for _folder, _dirs, names in os.walk(root) for m in map(TEMP_NAME.match, names)):
                return self.finish(kill_after=delay)
            time.sleep(0.001)
        return self.finish(kill_after=0)

    def finish(self, kill_after=None):
        """Waits for the end, or kills the process after kill_after seconds.
        Returns its exit code (negative for a signal)."""
        try:
            if kill_after is not None:
                try:
                    return self.proc.wait(timeout=kill_after)
                except subprocess.TimeoutExpired:
                    self.proc.send_signal(signal.SIGKILL)
            return self.proc.wait(timeout=60)
        finally:
            shutil.rmtree(self.work, ignore_errors=True)


class KillPointsTest(unittest.TestCase):
    def make_home(self):
        home = Home("kv-killpoints-")
        self.addCleanup(home.cleanup)
        # Every profile ends with a key that a cut write would lose.
        home.write_ini("WIN.INI", "[windows]\n\n[Desktop]\nWallpaper=(None)\n\n[zz]\nEnd=1\n")
        return home

    def files_under_real_names(self, root):
        for folder, _dirs, names in os.walk(root):
            for name in names:
                if not TEMP_NAME.match(name):
                    yield os.path.join(folder, name)

    def leftovers_of(self, root, pid):
        found = []
        for folder, _dirs, names in os.walk(root):
            for name in names:
                m = TEMP_NAME.match(name)
                if m and int(m.group(2)) == pid:
                    found.append(os.path.join(folder, name))
        return found

    def run_command(self, setup, script, args, watch, checks_extra=None, seed=1):
        """watch: patterns of the targets whose writes the command makes."""
        # A whole run first, for how long the command takes.
        home = self.make_home()
        setup(home)
        started = time.monotonic()
        code = Run(home.root, script, args).finish()
        span = time.monotonic() - started
        self.assertIn(code, (0, 3, 4), "the command itself must run")
        self.assertEqual([p for _f, _d, names in os.walk(home.root) for p in names if TEMP_NAME.match(p)], [],
                         "a whole run leaves no temporary file")
        rng = random.Random(seed)
        for trial in range(TRIALS):
            with self.subTest(trial=trial):
                home = self.make_home()
                originals = setup(home)
                before = {p: digest(p) for p in originals}
                run = Run(home.root, script, args)
                pid = run.proc.pid
                # Half the points anywhere in the run, half inside a write.
                if trial % 2 == 0:
                    run.finish(kill_after=rng.uniform(0.05, span))
                else:
                    run.kill_while_writing(home.root, rng.choice(watch), rng.uniform(0, 0.01))
                for path, value in before.items():
                    self.assertTrue(os.path.isfile(path), f"original gone: {path}")
                    self.assertEqual(digest(path), value, f"original changed: {path}")
                for path in self.files_under_real_names(home.root):
                    check = CHECKS.get(os.path.splitext(path)[1].upper())
                    if os.path.dirname(path) == home.windows and os.path.basename(path) in PROFILES:
                        check = complete_ini
                    if check and path not in before:
                        with open(path, "rb") as f:
                            self.assertTrue(check(f.read()), f"half-written: {path}")
                if checks_extra:
                    checks_extra(home)
                # The next start clears what the killed process was writing.
                Run(home.root, "", ()).finish()
                self.assertEqual(self.leftovers_of(home.root, pid), [])
                temp = os.path.join(home.windows, "TEMP")
                if os.path.isdir(temp):
                    self.assertEqual([n for n in os.listdir(temp) if n.upper().startswith("~WR")], [])

    def options(self, home, **keys):
        lines = ["[options]"] + [f"{k}={v}" for k, v in keys.items()] + ["", "[zz]", "End=1"]
        home.write_ini("KORVALEN.INI", "\n".join(lines) + "\n")

    def big_picture(self, home, name, kind, size="1200x900"):
        path = home.host(f"C:\\PICS\\{name}")
        image_of(path, kind, size)
        return path
