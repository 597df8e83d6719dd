"""`korvalen --next` as timers send it: one step per request, in order, each
answered to its sender (0 taken, 1 refused or failed); storms of them with
and without a copy running; and one that arrives during a print job, which
is refused rather than run inside the job's message pump."""

import os
import signal
import subprocess
import unittest

from session import korvalen_bin, of_kind, profile_writes, read_journal
from test_command_line import RUN_LIMIT, CommandLineCase

# Seven pictures: a count of steps that is off by any small number shows in
# the LastUsed it leaves.
NAMES = [f"P{n}.BMP" for n in range(7)]


class NextRequests(CommandLineCase):
    def setUp(self):
        super().setUp()
        for name in NAMES:
            self.pic(name, "BMP8")
        self.options(directory="C:\\PICS")

    def start_copy(self, script, shell="headless", args=()):
        return self.launch_copy(script, shell, args)

    def end(self, proc):
        proc.send_signal(signal.SIGTERM)
        _, err = proc.communicate(timeout=RUN_LIMIT)
        self.assertEqual(proc.returncode, 0, err)
        return self.running()

    def senders(self, count, tag):
        """`count` copies of `korvalen --next` started at once: their exit codes
        and journals."""
        procs = []
        for n in range(count):
            journal = os.path.join(self.work, f"{tag}{n}.jsonl")
            procs.append((subprocess.Popen([korvalen_bin(), f"--journal={journal}", "--next"], env=self.env(),
                                           cwd=self.work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE),
                          journal))
        results = []
        for proc, journal in procs:
            _, err = proc.communicate(timeout=RUN_LIMIT)
            results.append((proc.returncode, err.decode(errors="replace"), read_journal(journal)))
        return results

    def assert_steps(self, journals, count):
        """Exactly `count` steps were taken, one after the other: each wrote
        LastUsed once, and the walk ends where `count` steps end."""
        writes = [w for events in journals for w in profile_writes(events, "KORVALEN.INI", "LastUsed")]
        self.assertEqual(len(writes), count)
        self.assertEqual(self.home.ini_value("KORVALEN.INI", "number", "LastUsed"), str(count % len(NAMES)))

    def test_each_request_to_an_idle_copy_is_one_step(self):
        for shell in ("headless", "qt"):
            with self.subTest(shell=shell):
                self.home.write_ini("KORVALEN.INI", "[options]\ndirectory=C:\\PICS\n")
                proc = self.start_copy("sleep 600000\n", shell)
                for n in range(20):
                    rc, _, err, mine = self.korvalen("--next", journal=f"{shell}-one{n}.jsonl")
                    self.assertEqual((rc, err), (0, ""), f"request {n}")
                    self.assertEqual([e["ev"] for e in mine], ["exit"])
                self.assert_steps([self.end(proc)], 20)

    def test_a_storm_against_a_running_copy_is_a_step_each(self):
        proc = self.start_copy("sleep 600000\n")
        results = self.senders(20, "storm")
        self.assertEqual([(rc, err) for rc, err, _ in results], [(0, "")] * 20)
        events = self.end(proc)
        self.assert_steps([events], 20)
        # One main window, no box, nothing raised.
        self.assertEqual([e["window"] for e in of_kind(events, "window", op="create")], ["main"])
        self.assertEqual(of_kind(events, "messagebox") + of_kind(events, "raise"), [])

    def test_a_storm_while_the_running_copy_ends_is_a_step_each(self):
        # The copy is closed as the requests come: those it has not taken
        # are handed back, and their senders take the lock and the steps.
        proc = self.start_copy("sleep 600000\n")
        procs = []

        def send(n):
            journal = os.path.join(self.work, f"ending{n}.jsonl")
            procs.append((subprocess.Popen([korvalen_bin(), f"--journal={journal}", "--next"], env=self.env(),
                                           cwd=self.work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE),
                          journal))
        for n in range(8):
            send(n)
        self.until(proc, "its first step", lambda: profile_writes(self.running(), "KORVALEN.INI", "LastUsed"))
        proc.send_signal(signal.SIGTERM)
        for n in range(8, 16):
            send(n)
        results = []
        for sender, journal in procs:
            _, err = sender.communicate(timeout=RUN_LIMIT)
            results.append((sender.returncode, err.decode(errors="replace"), read_journal(journal)))
        _, err = proc.communicate(timeout=RUN_LIMIT)
        self.assertEqual(proc.returncode, 0, err)
        self.assertEqual([(rc, err) for rc, err, _ in results], [(0, "")] * 16)
        self.assert_steps([self.running()] + [j for _, _, j in results], 16)

    def test_storms_with_no_copy_running_are_a_step_each(self):
        # The first to take the lock steps and takes the others' steps too;
        # those that come as it ends take the lock after it.
        total = 0
        for wave in range(3):
            results = self.senders(12, f"wave{wave}-")
            self.assertEqual([(rc, err) for rc, err, _ in results], [(0, "")] * 12)
            total += 12
            self.assert_steps([j for _, _, j in results] + ([] if wave == 0 else self.earlier), total)
            self.earlier = [j for _, _, j in results] + ([] if wave == 0 else self.earlier)

    def test_a_request_during_a_print_job_is_refused_and_the_job_completes(self):
        self.home.mkdir("C:\\PRINTS")
        for shell in ("headless", "qt"):
            with self.subTest(shell=shell):
                self.home.write_ini("KORVALEN.INI", "[options]\ndirectory=C:\\PICS\nPreview=1\n")
                big = self.pic("BIG.BMP", "BMP24", "1600x1200")
                # Print, OK; the user looks at the abort dialog until the
                # request comes, and the job then runs with it waiting.
                proc = self.start_copy("menu view 109\ndialog PRINTOPTIONS\npress 1\nabort wait 600000\n"
                                       "sleep 600000\n", shell, [self.home.host(big)])
                self.until(proc, "the print job", lambda: of_kind(self.running(), "dialog", name="PRINTOPTIONS",
                                                                  op="end"))
                rc, _, err, _ = self.korvalen("--next", journal=f"{shell}-print.jsonl")
                self.assertEqual(rc, 1)
                self.assertIn("print job open; the step was not taken", err)
                self.until(proc, "the job's end", lambda: of_kind(self.running(), "print", op="enddoc"))
                # The copy is still there to take the next step.
                rc, _, err, _ = self.korvalen("--next", journal=f"{shell}-after.jsonl")
                self.assertEqual((rc, err), (0, ""))
                events = self.end(proc)
                [end] = of_kind(events, "print", op="enddoc")
                self.assertFalse(end["aborted"])
                self.assertTrue(os.path.isfile(end["host"]))
                os.unlink(end["host"])
                # The step that was refused opened nothing during the job.
                start = next(i for i, e in enumerate(events) if e["ev"] == "print" and e["op"] == "startdoc")
                finish = next(i for i, e in enumerate(events) if e["ev"] == "print" and e["op"] == "enddoc")
                self.assertEqual([e for e in events[start:finish] if e["ev"] in ("wallpaper", "window")
                                  and e.get("op") in (None, "create", "destroy")], [])
                self.assertEqual(len(profile_writes(events, "KORVALEN.INI", "LastUsed")), 1)


if __name__ == "__main__":
    unittest.main()
