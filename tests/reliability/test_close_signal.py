"""SIGTERM while a dialog or a box is open ends the program in order, as
Close on the icon's system menu does: the dialog or box is cancelled, its
work is not done, the main window is destroyed once the modal loop has
unwound, and the exit code is 0. Under the headless and the qt shell with
a script that waits inside a dialog, and under the qt shell on a real X
server with nobody answering a box or with a person in the open dialog.
Requests from later copies wait behind a box without the process spinning."""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from session import Home, bmp24, korvalen_bin, of_kind, profile_writes, read_journal, start_xvfb

RUN_LIMIT = 20
CONDITION_LIMIT = 30.0


class CloseCase(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.addCleanup(self.home.cleanup)
        self.work = tempfile.mkdtemp(prefix="kv-term-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def env(self, **extra):
        env = dict(os.environ)
        env.update({"KORVALEN_HOME": self.home.root, "KORVALEN_DESKTOP": "none", "XDG_RUNTIME_DIR": self.work,
                    "QT_QPA_PLATFORM": "offscreen"})
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra)
        return env

    def start(self, args, env=None, script=None, name="run", argv=()):
        self.journal = os.path.join(self.work, f"{name}.jsonl")
        cmd = [korvalen_bin(), *args, f"--journal={self.journal}"]
        if script is not None:
            path = os.path.join(self.work, f"{name}.kvs")
            with open(path, "w") as f:
                f.write(script)
            cmd.append(f"--script={path}")
        proc = subprocess.Popen(cmd + ["--", *argv], env=env or self.env(), cwd=self.work, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.communicate()))
        return proc

    def until(self, proc, what, condition):
        deadline = time.monotonic() + CONDITION_LIMIT
        while time.monotonic() < deadline:
            if proc.poll() is not None:
                self.fail(f"korvalen ended ({proc.returncode}) before {what}: {proc.stderr.read().decode(errors='replace')}")
            value = condition()
            if value:
                return value
            time.sleep(0.02)   # polling a condition, not a delay the result depends on
        self.fail(f"timed out waiting for {what}")

    def terminate(self, proc):
        proc.send_signal(signal.SIGTERM)
        _, err = proc.communicate(timeout=RUN_LIMIT)
        self.assertEqual(proc.returncode, 0, err.decode(errors="replace"))
        events = read_journal(self.journal)
        self.assertEqual(events[-1], {"ev": "exit", "code": 0})
        self.assertEqual([e for e in of_kind(events, "messagebox") if e["caption"] == "Application Error"], [])
        self.assertEqual(len(of_kind(events, "window", op="destroy", window="main")), 1)
        return events


class DialogOpen(CloseCase):
    def test_the_open_dialog_is_cancelled_and_its_changes_are_lost(self):
        self.home.write_ini("KORVALEN.INI", "[options]\nPreview=0\ndirectory=C:\\WINDOWS\n")
        for shell in ("headless", "qt"):
            with self.subTest(shell=shell):
                # The user picks Compress and types a folder, then waits with
                # the dialog open.
                proc = self.start([f"--shell={shell}"], name=shell,
                                  script="sys 112\ndialog OPTIONS\ncheck 118\ntext 106 \"C:\\PICS\"\nsleep 60000\n")
                self.until(proc, "the dialog", lambda: of_kind(read_journal(self.journal), "dialog", op="open"))
                events = self.terminate(proc)
                ends = of_kind(events, "dialog", op="end")
                self.assertEqual([(e["name"], e["result"]) for e in ends], [("OPTIONS", 2)])
                self.assertEqual(profile_writes(events, "KORVALEN.INI"), [])
                self.assertEqual(self.home.ini_value("KORVALEN.INI", "options", "Preview"), "0")
                # The owner was enabled again before it was destroyed.
                ops = [e["op"] for e in of_kind(events, "window", window="main") if e["op"] in ("enable", "destroy")]
                self.assertEqual(ops, ["enable", "destroy"])


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "Xvfb or xdotool missing")
class BoxOnScreen(CloseCase):
    @classmethod
    def setUpClass(cls):
        cls.xvfb, display = start_xvfb("1024x768x24")
        if not display:
            raise unittest.SkipTest("Xvfb did not start")
        cls.display = display

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.terminate()
        cls.xvfb.wait()

    def x_env(self):
        env = self.env(DISPLAY=self.display)
        env.pop("QT_QPA_PLATFORM")
        return env

    def window_named(self, pattern):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern], env=self.x_env(),
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.split()
        return out

    def test_a_box_nobody_answers_is_closed_with_its_safe_answer(self):
        rows = [
            # mode (Preview), file, the box's caption, its answer, files left in C:\PICS
            ("0", "BROKEN.BMP", "^C:.PICS.BROKEN.BMP$", 1, ["BROKEN.BMP"]),
            # Compress: the copy is written, and the question whether to
            # delete the original is answered Cancel: the original stays.
            ("2", "PHOTO.BMP", "^C:.PICS.PHOTO.BMP$", 2, ["PHOTO.BMP", "PHOTO.TIF"]),
        ]
        for n, (preview, name, caption, answer, left) in enumerate(rows, 1):
            with self.subTest(row=n, file=name):
                self.home = Home()
                self.addCleanup(self.home.cleanup)
                self.home.write_ini("KORVALEN.INI", f"[options]\nPreview={preview}\nCompression=0\n")
                if name == "BROKEN.BMP":
                    self.home.place("C:\\PICS\\BROKEN.BMP", b"BM not a bitmap")
                else:
                    bmp24(self.home.host(f"C:\\PICS\\{name}"))
                proc = self.start(["--shell=qt"], env=self.x_env(), name=f"box{n}",
                                  argv=[self.home.host(f"C:\\PICS\\{name}")])
                self.until(proc, "the box", lambda: self.window_named(caption))
                events = self.terminate(proc)
                box = of_kind(events, "messagebox")
                self.assertEqual([b["answer"] for b in box], [answer])
                self.assertEqual(self.home.files("C:\\PICS"), left)

    def test_the_open_dialog_a_person_has_open_is_cancelled(self):
        # Qt's own file dialog, opened by the person from the view window's
        # File menu: its loop is Qt's, and the close must still reach it.
        self.home.write_ini("KORVALEN.INI", "[options]\nPreview=1\n")
        bmp24(self.home.host("C:\\PICS\\PHOTO.BMP"))
        bmp24(self.home.host("C:\\PICS\\OTHER.BMP"))
        proc = self.start(["--shell=qt"], env=self.x_env(), name="open",
                          argv=[self.home.host("C:\\PICS\\PHOTO.BMP")])
        view = self.until(proc, "the view window", lambda: self.window_named("PHOTO.BMP"))[0]
        self.xdotool("windowfocus", "--sync", view)
        self.xdotool("key", "alt+f")
        self.xdotool("key", "o")
        dialog = self.until(proc, "the open dialog", lambda: self.window_named("^Open$"))[0]
        # The person has typed a name but not yet pressed Return.
        self.xdotool("windowfocus", "--sync", dialog)
        self.xdotool("type", "--delay", "5", self.home.host("C:\\PICS\\OTHER.BMP"))
        events = self.terminate(proc)
        self.assertEqual([(e["kind"], e["result"]) for e in of_kind(events, "filedialog")], [("open", None)])
        self.assertEqual(of_kind(events, "messagebox"), [])
        self.assertFalse([e for e in of_kind(events, "window") if "OTHER" in json.dumps(e)], events)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.x_env(), check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=RUN_LIMIT)

    def test_requests_from_later_copies_wait_quietly_behind_a_box(self):
        # A later `korvalen` asks for a raise, a `korvalen --next` for a step,
        # while a box waits in Qt's own loop: nothing is done until the box is
        # gone, and the process sleeps meanwhile instead of spinning on the
        # wake-up it has not taken yet.
        self.home.write_ini("KORVALEN.INI", "[options]\nPreview=0\n")
        self.home.place("C:\\PICS\\BROKEN.BMP", b"BM not a bitmap")
        proc = self.start(["--shell=qt"], env=self.x_env(), name="quiet",
                          argv=[self.home.host("C:\\PICS\\BROKEN.BMP")])
        self.until(proc, "the box", lambda: self.window_named("^C:.PICS.BROKEN.BMP$"))
        proc.send_signal(signal.SIGUSR1)
        proc.send_signal(signal.SIGUSR2)
        before = self.cpu_seconds(proc)
        started = time.monotonic()
        time.sleep(1.5)   # the span over which the process should use no CPU
        used = self.cpu_seconds(proc) - before
        span = time.monotonic() - started
        self.assertLess(used, 0.2 * span, f"{used:.2f}s of CPU in {span:.2f}s with the box waiting")
        self.assertEqual(of_kind(read_journal(self.journal), "raise"), [])
        events = self.terminate(proc)
        self.assertEqual([b["answer"] for b in of_kind(events, "messagebox")], [1])
        # The raise waited for the box; the step was dropped by the close.
        kinds = [e["ev"] for e in events if e["ev"] in ("messagebox", "raise")]
        self.assertEqual(kinds, ["messagebox", "raise"])
        self.assertEqual(of_kind(events, "wallpaper"), [])

    @staticmethod
    def cpu_seconds(proc):
        with open(f"/proc/{proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        # utime and stime, the 14th and 15th fields of the whole line
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


if __name__ == "__main__":
    unittest.main()
