"""The command line as a person or a timer uses it: --help, --version and
mistakes; --restore, which puts back the wallpaper WIN.INI records; and
--next, which steps through the image directory in the running copy or,
with none running, without windows."""

import gzip
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from session import SessionTest, bmp24, korvalen_bin, of_kind, profile_writes, read_journal, wallpapers

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
# Bounds for a broken build; a passing run never comes near them.
RUN_LIMIT = 60
CONDITION_LIMIT = 30.0


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(Korvalen VERSION ([0-9.]+)", f.read()).group(1)


class CommandLineCase(SessionTest):
    def setUp(self):
        super().setUp()
        self.work = tempfile.mkdtemp(prefix="kv-cli-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.work])

    def env(self, **extra):
        env = dict(os.environ)
        env.update({"KORVALEN_HOME": self.home.root, "KORVALEN_DESKTOP": "none"})
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra)
        return env

    def korvalen(self, *args, journal=None, env=None):
        """(exit code, stdout, stderr, journal events) of one run."""
        cmd = [korvalen_bin()]
        path = os.path.join(self.work, journal) if journal else None
        if path:
            cmd.append(f"--journal={path}")
        cmd += list(args)
        proc = subprocess.run(cmd, env=env or self.env(), cwd=self.work, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=RUN_LIMIT)
        events = read_journal(path) if path else []
        return proc.returncode, proc.stdout.decode(errors="replace"), proc.stderr.decode(errors="replace"), events

    def launch_copy(self, script_text, shell, args=(), stdout=subprocess.DEVNULL):
        """A copy that keeps running on the script, its journal in
        self.running_journal; returns once its main window is there."""
        script = os.path.join(self.work, f"running-{shell}.kvs")
        with open(script, "w") as f:
            f.write(script_text)
        self.running_journal = os.path.join(self.work, f"running-{shell}.jsonl")
        env = self.env(QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=self.work)
        proc = subprocess.Popen([korvalen_bin(), f"--shell={shell}", f"--script={script}",
                                 f"--journal={self.running_journal}", "--", *args], env=env, cwd=self.work,
                                stdout=stdout, stderr=subprocess.PIPE)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.communicate()))
        self.until(proc, "the main window", lambda: of_kind(self.running(), "sysmenu", window="main"))
        return proc

    def running(self):
        return read_journal(self.running_journal)

    def until(self, proc, what, condition):
        deadline = time.monotonic() + CONDITION_LIMIT
        while time.monotonic() < deadline:
            if proc.poll() is not None:
                self.fail(f"the running copy ended ({proc.returncode}) before {what}: {proc.stderr.read()}")
            value = condition()
            if value:
                return value
            time.sleep(0.02)   # polling a condition, not a delay the result depends on
        self.fail(f"timed out waiting for {what}")


class Usage(CommandLineCase):
    def test_help_version_and_mistakes(self):
        version = project_version()
        rows = [
            # args, exit code, stdout starts with, stderr contains
            (["--help"], 0, "usage: korvalen ", None),
            (["--version"], 0, f"korvalen {version}\n", None),
            (["--bogus"], 2, None, "korvalen: unknown option --bogus\nusage: korvalen "),
            (["-x", "/tmp/a.bmp"], 2, None, "korvalen: unknown option -x\nusage: korvalen "),
            (["--shell=x11"], 2, None, "unknown shell x11"),
            (["--next", "--restore"], 2, None, "--next and --restore cannot be given together"),
            (["--restore", "/tmp/a.bmp"], 2, None, "--restore takes no image"),
            (["--next", "--script=/tmp/s.kvs"], 2, None, "--next takes no script"),
            (["--next", "--shell=qt"], 2, None, "--next opens no window"),
        ]
        home = os.path.join(self.work, "untouched")
        for n, (args, code, out, err) in enumerate(rows, 1):
            with self.subTest(row=n, args=args):
                rc, stdout, stderr, _ = self.korvalen(*args, env=self.env(KORVALEN_HOME=home))
                self.assertEqual(rc, code, stderr)
                if out is not None:
                    self.assertTrue(stdout.startswith(out), stdout)
                    self.assertEqual(stderr, "")
                if err is not None:
                    self.assertIn(err, stderr)
                    self.assertIn("\n       korvalen --next", stderr)
                    self.assertEqual(stdout, "")
                # None of these starts the program: no data folder is made.
                self.assertFalse(os.path.exists(home))
        rc, stdout, _, _ = self.korvalen("--help", env=self.env(KORVALEN_HOME=home))
        for option in ("--next", "--restore", "--dos-path", "--script=FILE", "--journal=FILE", "--version",
                       "AutoOrient=", "ColorManage="):
            self.assertIn(option, stdout)


    def test_the_manual_pages_are_installed_and_name_every_option(self):
        build = os.path.dirname(korvalen_bin())
        if not os.path.exists(os.path.join(build, "cmake_install.cmake")) or not shutil.which("groff"):
            self.skipTest("no CMake build folder beside the program, or no groff")
        prefix = os.path.join(self.work, "prefix")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
        options = {
            "korvalen": ["--shell=", "--script=", "--journal=", "--next", "--restore", "--dos-path", "--help",
                         "--version", "KORVALEN_HOME", "SIGTERM", "AutoOrient", "ColorManage"],
            "korvalen-img": ["info", "convert", "--code", "--reduce", "--as-stored", "--help", "--version"],
        }
        for page, words in options.items():
            with self.subTest(page=page):
                # Installed compressed, as Debian keeps manual pages.
                with gzip.open(os.path.join(prefix, "share", "man", "man1", f"{page}.1.gz"), "rt") as f:
                    source = f.read()
                self.assertIn(f'"Korvalen {project_version()}"', source.splitlines()[0])
                path = os.path.join(self.work, f"{page}.1")
                with open(path, "w") as f:
                    f.write(source)
                proc = subprocess.run(["groff", "-man", "-Tascii", "-ww", path], stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, text=True)
                self.assertEqual(proc.stderr, "")
                text = re.sub(r".\x08", "", proc.stdout)   # no overstriking
                for word in words:
                    self.assertIn(word, text)


class Restore(CommandLineCase):
    def write_win_ini(self, wallpaper, tile="1"):
        lines = ["[Desktop]"]
        if wallpaper is not None:
            lines.append(f"Wallpaper={wallpaper}")
        lines.append(f"TileWallpaper={tile}")
        self.home.write_ini("WIN.INI", "\n".join(lines) + "\n")
        with open(self.home.ini_path("WIN.INI"), "rb") as f:
            return f.read()

    def test_the_recorded_wallpaper_is_shown_and_nothing_else_happens(self):
        self.pic("SUNSET.BMP", "BMP24")
        rows = [
            # Wallpaper=, TileWallpaper=, the wallpaper call's path and tile
            ("C:\\PICS\\SUNSET.BMP", "1", "C:\\PICS\\SUNSET.BMP", 1),
            ("C:\\PICS\\SUNSET.BMP", "0", "C:\\PICS\\SUNSET.BMP", 0),
            ("c:\\pics\\sunset.bmp", "1", "c:\\pics\\sunset.bmp", 1),
            ("(None)", "1", "(None)", 1),
            ("(none)", "0", "(None)", 0),
            (None, "1", "(None)", 1),
            ("", "1", "(None)", 1),
        ]
        for n, (recorded, tile, shown, tile_shown) in enumerate(rows, 1):
            with self.subTest(row=n, recorded=recorded, tile=tile):
                before = self.write_win_ini(recorded, tile)
                rc, out, err, events = self.korvalen("--restore", journal=f"restore{n}.jsonl")
                self.assertEqual((rc, out, err), (0, "", ""))
                self.assertEqual([(e["path"], e["accepted"], e["tile"]) for e in of_kind(events, "wallpaper")],
                                 [(shown, True, tile_shown)])
                # No window, no box, and WIN.INI is read, never written.
                self.assertEqual(of_kind(events, "window") + of_kind(events, "messagebox"), [])
                self.assertEqual(profile_writes(events), [])
                with open(self.home.ini_path("WIN.INI"), "rb") as f:
                    self.assertEqual(f.read(), before)
                self.assertTrue(os.path.isfile(os.path.join(self.home.root, "desktop.png")))

    def test_a_missing_or_unreadable_file_is_said_on_stderr_with_exit_1(self):
        self.home.place("C:\\PICS\\TEXT.BMP", b"BM but not a bitmap at all")
        self.pic("PHOTO.BMP", "JPG")   # a JPEG under a BMP name
        self.home.mkdir("C:\\PICS\\FOLDER.BMP")
        rows = [
            ("C:\\PICS\\GONE.BMP", "does not exist"),
            ("Q:\\NO\\DRIVE.BMP", "does not exist"),
            ("C:\\PICS\\TEXT.BMP", "is not a BMP that can be read"),
            ("C:\\PICS\\PHOTO.BMP", "is not a BMP that can be read"),
            ("C:\\PICS\\FOLDER.BMP", "is not a BMP that can be read"),
        ]
        for n, (recorded, why) in enumerate(rows, 1):
            with self.subTest(row=n, recorded=recorded):
                self.write_win_ini(recorded)
                rc, out, err, events = self.korvalen("--restore", journal=f"bad{n}.jsonl")
                self.assertEqual(rc, 1)
                self.assertEqual(out, "")
                self.assertIn(recorded, err)
                self.assertIn(why, err)
                self.assertEqual([e for e in of_kind(events, "wallpaper") if e["accepted"]], [])
                self.assertEqual(of_kind(events, "window") + of_kind(events, "messagebox"), [])

    def test_a_view_loaded_by_its_bare_name_is_recorded_by_its_full_path(self):
        # After File Open the view's title is the name as typed; Load installs
        # a BMP title directly. WIN.INI must name the file from anywhere.
        self.options(Preview=1)
        first = self.pic("FIRST.BMP", "BMP24")
        bmp24(self.home.host("C:\\OUT\\clip.bmp"))
        events = self.session("menu view 24330\nfile C:\\OUT\\clip.bmp\nmenu view 106\n", [first])
        self.assertEqual(wallpapers(events), [("clip.bmp", True)])
        self.assertEqual(self.home.ini_value("WIN.INI", "Desktop", "Wallpaper"), "C:\\OUT\\CLIP.BMP")
        # And so a restore from another folder finds it.
        rc, _, err, restored = self.korvalen("--restore", journal="after-load.jsonl")
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(wallpapers(restored), [("C:\\OUT\\CLIP.BMP", True)])


class NextWithoutWindows(CommandLineCase):
    def test_one_step_then_the_end(self):
        for name in ("A.BMP", "B.BMP", "C.BMP"):
            self.pic(name, "BMP24")
        self.options(directory="C:\\PICS")
        seen = []
        for step in range(4):
            rc, out, err, events = self.korvalen("--next", journal=f"next{step}.jsonl")
            self.assertEqual((rc, out, err), (0, "", ""))
            seen += [w[0] for w in wallpapers(events)]
            # The main window exists for the step (so the key reaches it) but
            # is never shown on a screen: the headless shell has none.
            self.assertEqual(of_kind(events, "messagebox"), [])
        # LastUsed in KORVALEN.INI carries the walk from one run to the next.
        self.assertEqual(seen, ["C:\\PICS\\B.BMP", "C:\\PICS\\C.BMP", "C:\\PICS\\A.BMP", "C:\\PICS\\B.BMP"])
        self.assertEqual(self.home.ini_value("KORVALEN.INI", "number", "LastUsed"), "1")

    def test_a_failed_step_says_why_on_stderr_and_exits_1(self):
        rows = [
            # files in C:\PICS, Preview, stderr
            ([], 0, "korvalen: Sorry, nothing to do: No image files in this directory\n"),
            ([], 1, "korvalen: Nothing to do: No image files in this directory\n"),
            ([], 2, "korvalen: Nothing to do: No uncompressed images in this directory\n"),
            # the library's reason, then the box
            (["BROKEN.BMP"], 0, "korvalen: cannot open C:\\PICS\\BROKEN.BMP: bmp: the file is too short for its header\n"
                                "korvalen: C:\\PICS\\BROKEN.BMP: Unable to load File\n"),
            (["ONLY.GIF"], 2, None),   # Compress mode lists no GIF
        ]
        for n, (names, preview, err_text) in enumerate(rows, 1):
            with self.subTest(row=n, names=names, preview=preview):
                self.fresh()
                self.home.mkdir("C:\\PICS")
                for name in names:
                    self.home.place(f"C:\\PICS\\{name}", b"BM not a bitmap")
                self.options(directory="C:\\PICS", Preview=preview)
                rc, out, err, events = self.korvalen("--next", journal=f"fail{n}.jsonl")
                self.assertEqual(rc, 1, err)
                self.assertEqual(out, "")
                if err_text is not None:
                    self.assertEqual(err, err_text)
                self.assertEqual([w for w in wallpapers(events) if w[1]], [])

    def test_view_and_compress_steps_that_work_exit_0(self):
        rows = [(1, "A.GIF"), (2, "A.BMP")]
        for n, (preview, name) in enumerate(rows, 1):
            with self.subTest(row=n, preview=preview):
                self.fresh()
                self.pic(name, "GIF" if name.endswith("GIF") else "BMP24")
                self.options(directory="C:\\PICS", Preview=preview, Compression=0)
                rc, out, err, events = self.korvalen("--next", journal=f"ok{n}.jsonl")
                self.assertEqual(rc, 0, err)
                self.assertEqual(out, "")
                self.assertEqual(profile_writes(events, "KORVALEN.INI", "LastUsed")[-1][3], "0")


class NextToTheRunningCopy(CommandLineCase):
    def start_copy(self, shell):
        return self.launch_copy("sleep 60000\n", shell, stdout=subprocess.PIPE)

    def test_the_running_copy_takes_each_step_as_alt_n(self):
        # Names that hold no other's name part: the wallpaper step's skip of
        # the file opened last stays out of the way.
        for name in ("CAT.BMP", "DOG.BMP", "EMU.BMP"):
            self.pic(name, "BMP24")
        self.options(directory="C:\\PICS")
        for shell in ("headless", "qt"):
            with self.subTest(shell=shell):
                self.home.write_ini("KORVALEN.INI", "[options]\ndirectory=C:\\PICS\n[number]\nLastUsed=0\n")
                proc = self.start_copy(shell)
                for step in range(1, 3):
                    rc, out, err, mine = self.korvalen("--next", journal=f"{shell}-next{step}.jsonl")
                    self.assertEqual((rc, out, err), (0, "", ""))
                    # The new process made nothing and showed nothing.
                    self.assertEqual([e["ev"] for e in mine], ["exit"])
                    self.until(proc, f"step {step}", lambda: len(wallpapers(self.running())) == step)
                proc.send_signal(signal.SIGTERM)
                proc.communicate(timeout=RUN_LIMIT)
                self.assertEqual(proc.returncode, 0)
                events = self.running()
                self.assertEqual(wallpapers(events), [("C:\\PICS\\DOG.BMP", True), ("C:\\PICS\\EMU.BMP", True)])
                self.assertEqual([w[3] for w in profile_writes(events, "KORVALEN.INI", "LastUsed")], ["1", "2"])
                # One main window, never raised, no box about a second copy.
                self.assertEqual([e["window"] for e in of_kind(events, "window", op="create")], ["main"])
                self.assertEqual(of_kind(events, "raise") + of_kind(events, "messagebox"), [])

    def test_a_step_is_refused_while_a_dialog_is_open_as_the_key_would_be(self):
        self.pic("A.BMP", "BMP24")
        self.options(directory="C:\\PICS")
        script = os.path.join(self.work, "dialog.kvs")
        with open(script, "w") as f:
            f.write("sys 112\ndialog OPTIONS\nsleep 60000\n")
        journal = os.path.join(self.work, "dialog.jsonl")
        self.running_journal = journal
        proc = subprocess.Popen([korvalen_bin(), f"--script={script}", f"--journal={journal}"], env=self.env(),
                                cwd=self.work, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.communicate()))
        self.until(proc, "the dialog", lambda: of_kind(self.running(), "dialog", op="open"))
        # Refused, and the sender's status and stderr say so.
        rc, _, err, _ = self.korvalen("--next")
        self.assertEqual(rc, 1)
        self.assertIn("a box, a dialog or a print job open; the step was not taken", err)
        proc.send_signal(signal.SIGTERM)
        proc.communicate(timeout=RUN_LIMIT)
        self.assertEqual(proc.returncode, 0)
        # The key reached a main window disabled under a modal dialog: no step.
        self.assertEqual(wallpapers(self.running()), [])


if __name__ == "__main__":
    unittest.main()
