"""Start-up on a data folder that a crash left behind: the list of windows
(korvalen.windows) may name a process that is gone, or a pid that now
belongs to another program. Only the live holder of the instance lock is
ever signalled, only on its own list, and a copy that holds the lock
cannot be killed by a later copy's signal, however the starts interleave."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from session import Home, korvalen_bin, of_kind, read_journal

RUN_LIMIT = 60
CONDITION_LIMIT = 30.0

# Holds the lock as the first copy would, and says each SIGUSR1 it gets.
HOLDER = r"""
import fcntl, os, signal, sys
signal.signal(signal.SIGUSR1, lambda *a: print("usr1", flush=True))
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)
fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
print("locked", flush=True)
sys.stdin.read()
"""

# Any live process that is not the lock holder: counts SIGUSR1 too.
BYSTANDER = r"""
import signal, sys
signal.signal(signal.SIGUSR1, lambda *a: print("usr1", flush=True))
print("ready", flush=True)
sys.stdin.read()
"""


def dead_pid():
    """The pid of a process that has ended and been reaped."""
    proc = subprocess.Popen([sys.executable, "-c", "pass"])
    proc.wait()
    return proc.pid


def env_for(home):
    env = dict(os.environ)
    env.update({"KORVALEN_HOME": home, "KORVALEN_DESKTOP": "none"})
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


class StaleWindowList(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.addCleanup(self.home.cleanup)
        self.work = tempfile.mkdtemp(prefix="kv-race-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.work])

    def helper(self, code, *args):
        proc = subprocess.Popen([sys.executable, "-c", code, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                text=True)
        # Ended with its row, so that a failed row leaves the lock free.
        self.row_cleanups.append(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        proc.stdout.readline()   # "locked" / "ready": it is set up
        return proc

    def said(self, proc):
        """What a helper said after its greeting, once it has ended."""
        out, _ = proc.communicate("", timeout=RUN_LIMIT)
        return out.split()

    def test_only_the_live_holders_own_list_names_a_window(self):
        rows = [
            # the list's first line (None: the old form without one), whether
            # the new copy sees a running window
            (None, False),
            ("pid\t{dead}", False),
            ("pid\t{bystander}", False),
            ("pid\t0", False),
            ("pid\tnot a number", False),
            ("pid\t{holder}", True),
        ]
        for n, (first, seen) in enumerate(rows, 1):
            self.row_cleanups = []
            with self.subTest(row=n, first=first):
                try:
                    self.check_row(n, first, seen)
                finally:
                    for cleanup in self.row_cleanups:
                        cleanup()

    def check_row(self, n, first, seen):
        holder = self.helper(HOLDER, os.path.join(self.home.root, "korvalen.lock"))
        bystander = self.helper(BYSTANDER)
        lines = [] if first is None else [first.format(dead=dead_pid(), bystander=bystander.pid, holder=holder.pid)]
        with open(os.path.join(self.home.root, "korvalen.windows"), "w") as f:
            f.write("\n".join(lines + ["Korvalen\tKorvalen", "BitWindow\tC:\\PICS\\A.BMP"]) + "\n")
        journal = os.path.join(self.work, f"second{n}.jsonl")
        proc = subprocess.run([korvalen_bin(), "--shell=headless", f"--journal={journal}"], env=env_for(self.home.root),
                              cwd=self.work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=RUN_LIMIT)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        events = read_journal(journal)
        # A second copy never makes a window, whatever it found.
        self.assertEqual(of_kind(events, "window"), [])
        boxes = [e["caption"] for e in of_kind(events, "messagebox")]
        self.assertEqual(boxes, ["Korvalen Already Loaded"] if seen else [])
        self.assertEqual(len(of_kind(events, "raise")), 1 if seen else 0)
        self.assertEqual(self.said(holder), ["usr1"] if seen else [])
        self.assertEqual(self.said(bystander), [])


class CopiesStartingTogether(unittest.TestCase):
    COPIES = 10
    ROUNDS = 50

    def crash_a_copy(self, home, work):
        """A copy with its main window up, killed: its list stays behind."""
        script = os.path.join(work, "idle.kvs")
        with open(script, "w") as f:
            f.write("sleep 60000\n")
        journal = os.path.join(work, "crashed.jsonl")
        proc = subprocess.Popen([korvalen_bin(), f"--script={script}", f"--journal={journal}"], env=env_for(home),
                                cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        listed = os.path.join(home, "korvalen.windows")

        def names_main():
            try:
                with open(listed) as f:
                    return "Korvalen\tKorvalen" in f.read()
            except FileNotFoundError:
                return False
        # The list is written once the copy waits for input.
        deadline = time.monotonic() + CONDITION_LIMIT
        while not names_main():
            self.assertLess(time.monotonic(), deadline, "the copy to crash never listed its window")
            time.sleep(0.02)   # polling a condition
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        self.assertTrue(names_main())

    def test_ten_copies_after_a_crash_all_end_in_order(self):
        # One real crash; each round starts from a copy of the folder it left.
        crashed = Home()
        self.addCleanup(crashed.cleanup)
        crash_work = tempfile.mkdtemp(prefix="kv-race-")
        self.addCleanup(subprocess.run, ["rm", "-rf", crash_work])
        self.crash_a_copy(crashed.root, crash_work)
        for round_number in range(1, self.ROUNDS + 1):
            with self.subTest(round=round_number):
                home = Home()
                self.addCleanup(home.cleanup)
                # The crash's socket for --next requests cannot be copied;
                # each round's first copy makes its own in its place.
                shutil.copytree(crashed.root, home.root, dirs_exist_ok=True,
                                ignore=shutil.ignore_patterns("korvalen.requests"))
                work = tempfile.mkdtemp(prefix="kv-race-")
                self.addCleanup(subprocess.run, ["rm", "-rf", work])
                # No script: each later copy answers its box as nobody would.
                copies = [subprocess.Popen([korvalen_bin(), "--shell=headless",
                                            f"--journal={os.path.join(work, f'copy{i}.jsonl')}"],
                                           env=env_for(home.root), cwd=work, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.PIPE)
                          for i in range(self.COPIES)]
                codes = [c.wait(timeout=RUN_LIMIT) for c in copies]
                for c in copies:
                    c.stderr.close()
                # None was killed by a signal (a negative code), none failed.
                self.assertEqual(codes, [0] * self.COPIES)
                # Exactly the copies that made a main window ran as the first.
                mains = [i for i in range(self.COPIES)
                         if of_kind(read_journal(os.path.join(work, f"copy{i}.jsonl")), "window", op="create")]
                self.assertGreaterEqual(len(mains), 1)
                # The crash's list was replaced, and the last holder took its own with it.
                self.assertFalse(os.path.exists(os.path.join(home.root, "korvalen.windows")))


if __name__ == "__main__":
    unittest.main()
