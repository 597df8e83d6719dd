"""A long session of view windows, pastes, File Open, Load Next Image and
closes: the imaging library never holds more than the one current image,
holds none once every view window is closed, and the process's peak memory
does not grow with the length of the session."""

import os
import random
import shutil
import subprocess
import tempfile
import unittest

from session import Home, bmp24, korvalen_bin, make_image, of_kind, read_journal, script_errors

CM_FILEOPEN = 24330
LOAD_NEXT_IMAGE = 103
CLIPBOARD = 113
MOST_VIEWS = 6
# Large enough that one lost image a paste shows at once in the peak.
SIZE = "400x280"
PICTURES = ["A.BMP", "B.GIF", "C.JPG", "D.BMP"]


def leak_script(commands, seed):
    """About `commands` input lines, chosen with a fixed seed; every view
    window still open at the end is closed."""
    rng = random.Random(seed)
    lines = []
    views = 0
    while len(lines) < commands:
        choices = ["drop", "next", "paste", "paste"]
        if views < MOST_VIEWS:
            choices += ["paste", "paste"]
        else:
            choices.remove("paste")
            choices.remove("paste")
        if views:
            choices += ["open", "open", "close", "close", "close"]
        action = rng.choice(choices)
        if action == "drop":
            lines.append(f"drop C:\\PICS\\{rng.choice(PICTURES)}")
            views = 1
        elif action == "next":
            lines.append(f"cmd {LOAD_NEXT_IMAGE}")
            views = 1
        elif action == "paste":
            if rng.random() < 0.2:
                lines.append(f"clipboard dib C:\\CLIP\\{rng.choice(['ONE.BMP', 'TWO.BMP'])}")
            lines.append(f"sys {CLIPBOARD}")
            views += 1
        elif action == "open":
            lines += [f"menu view {CM_FILEOPEN}", f"file C:\\PICS\\{rng.choice(PICTURES)}"]
        else:
            lines.append("close view")
            views -= 1
    lines += ["close view"] * views
    return "clipboard dib C:\\CLIP\\ONE.BMP\n" + "\n".join(lines) + "\n"


class LeakRun(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = Home(prefix="kv-leak-")
        for name in PICTURES:
            kind = {"BMP": "BMP3", "GIF": "GIF", "JPG": "JPG"}[name[-3:]]
            extra = ("-colors", "200") if kind == "GIF" else ("-type", "truecolor")
            make_image(cls.home.host(f"C:\\PICS\\{name}"), "gradient:red-blue", SIZE, fmt=kind, extra=extra)
        bmp24(cls.home.host("C:\\CLIP\\ONE.BMP"), SIZE, "green")
        bmp24(cls.home.host("C:\\CLIP\\TWO.BMP"), "280x400", "blue")
        cls.home.write_ini("KORVALEN.INI", "[options]\nPreview=1\ndirectory=C:\\PICS\n")

    @classmethod
    def tearDownClass(cls):
        cls.home.cleanup()

    def run_session(self, script):
        """(exit code, events, peak RSS in KiB) of one run."""
        work = tempfile.mkdtemp(prefix="kv-leak-run-")
        self.addCleanup(shutil.rmtree, work, True)
        script_path = os.path.join(work, "leak.kvs")
        journal_path = os.path.join(work, "journal.jsonl")
        with open(script_path, "w", encoding="utf-8") as f:
            f.write(script)
        env = dict(os.environ, KORVALEN_HOME=self.home.root)
        # The sanitizer's quarantine would keep freed images resident and
        # hide whether they were freed at all.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=4"
        proc = subprocess.Popen([korvalen_bin(), f"--script={script_path}", f"--journal={journal_path}"],
                                env=env, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        # wait4 gives this child's own peak, not that of every child so far.
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        stderr = proc.stderr.read().decode(errors="replace")
        proc.stderr.close()
        events = read_journal(journal_path)
        self.assertEqual(proc.returncode, 0, stderr[-2000:])
        self.assertEqual(script_errors(events), [])
        return events, usage.ru_maxrss

    def check_holdings(self, events):
        """The library's count after every open and close, and what it holds
        each time the last view window has gone."""
        views = 0
        held = (0, 0)
        most_open = 0
        emptied = 0
        for n, e in enumerate(events):
            if e["ev"] in ("imgopen", "imgclose"):
                held = (e["open"], e["bytes"])
                most_open = max(most_open, e["open"])
            elif e["ev"] == "window" and e.get("class") == "BitWindow" and e["op"] == "create":
                views += 1
            elif e["ev"] == "window" and e["op"] == "destroy" and e["window"].startswith("view"):
                views -= 1
                if views == 0:
                    emptied += 1
                    self.assertEqual(held, (0, 0), f"event {n}: the last view window closed, the library still holds")
        self.assertEqual(most_open, 1, "every view window shares the one current image")
        self.assertGreater(emptied, 10)
        self.assertEqual(held, (0, 0))

    def test_a_thousand_commands_leave_nothing_behind(self):
        events, long_peak = self.run_session(leak_script(1000, seed=8117))
        self.assertEqual(of_kind(events, "messagebox"), [])
        self.assertGreater(len(of_kind(events, "imgopen")), 500)
        self.check_holdings(events)

        _, short_peak = self.run_session(leak_script(60, seed=8117))
        # A lost image here is 330 KB; a few hundred pastes would show as
        # hundreds of MB.
        self.assertLess(long_peak - short_peak, 48 * 1024,
                        f"peak RSS {long_peak} KiB after 1000 commands, {short_peak} KiB after 60")


if __name__ == "__main__":
    unittest.main()
