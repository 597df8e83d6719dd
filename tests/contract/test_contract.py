"""Sessions written against the automation contract: what every journal
line must carry, and how scripts that do not fit end."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sessions"))
import session  # noqa: E402
from session import korvalen_bin, of_kind, read_journal, RUN_LIMIT_SECONDS  # noqa: E402

WS_POPUP_OVERLAPPED_SCROLL = 0x90FF0000

# Field names and types the contract gives each event.
FIELDS = {
    "start": {"cmdline": str},
    "messagebox": {"owner": (str, type(None)), "caption": str, "text": str, "style": int, "answer": int},
    "title": {"window": str, "text": str},
    "cursor": {"shape": str},
    "sysmenu": {"window": str, "items": list},
    "menu": {"window": str, "items": list},
    "menu-refused": {"window": str, "id": int},
    "scroll": {"window": str, "hrange": int, "vrange": int, "hbar": bool, "vbar": bool},
    "dialog": {"name": str, "op": str, "controls": dict},
    "filedialog": {"kind": str, "filter": str, "index": int, "defext": str, "flags": int,
                   "result": (str, type(None)), "name": (str, type(None)), "chosen_index": (int, type(None))},
    "profile": {"file": str, "section": str, "key": str, "value": str},
    "wallpaper": {"path": str, "accepted": bool, "tile": int, "style": str, "host": str},
    "wallpaper-layout": {"monitors": int, "width": int, "height": int},
    "imgsave": {"path": str, "format": int, "result": int, "error": (str, type(None)), "kind": (str, type(None))},
    "imgopen": {"path": str, "handle": int, "open": int, "bytes": int, "error": (str, type(None)),
                "kind": (str, type(None))},
    "delete": {"path": str, "ok": bool},
    "invalidate": {"window": str, "erase": bool},
    "help": {"path": str, "command": int, "data": int},
    "clipboard": {"op": str, "ok": bool},
    "raise": {"window": str},
    "script-error": {"message": str},
    "exit": {"code": int},
}
WINDOW_OPS = {"create", "move", "show", "destroy", "enable", "disable"}


class ContractCase(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kv-contract-")
        self.home = os.path.join(self.work, "home")
        self.windows = os.path.join(self.home, "drive_c", "WINDOWS")
        os.makedirs(self.windows)
        self.addCleanup(shutil.rmtree, self.work, True)

    def picture(self, name, *convert_args):
        path = os.path.join(self.work, name)
        subprocess.run(["convert", *convert_args, path], check=True)
        return path

    def session(self, script, args=(), script_path=None, shell=None, env=None):
        """Runs one session; returns (exit code, events) after checking every line."""
        if script_path is None:
            script_path = os.path.join(self.work, "s.kvs")
            with open(script_path, "w", encoding="utf-8") as f:
                f.write(script)
        journal = os.path.join(self.work, "j.jsonl")
        if os.path.exists(journal):
            os.remove(journal)
        run_env = dict(os.environ, KORVALEN_HOME=self.home)
        run_env.setdefault("QT_QPA_PLATFORM", "offscreen")
        run_env.update(env or {})
        cmd = [korvalen_bin(), f"--script={script_path}", f"--journal={journal}"]
        if shell:
            cmd.append(f"--shell={shell}")
        cmd += ["--", *args]
        proc = subprocess.run(cmd, env=run_env, cwd=self.work, capture_output=True, timeout=RUN_LIMIT_SECONDS)
        with open(journal, encoding="utf-8") if os.path.exists(journal) else open(os.devnull) as f:
            for n, line in enumerate(f, 1):
                self.check_line(json.loads(line), line, n)
        events = read_journal(journal)
        if events:
            self.assertEqual(events[-1], {"ev": "exit", "code": proc.returncode}, proc.stderr)
        return proc.returncode, events

    def check_line(self, event, raw, n):
        self.assertTrue(raw.startswith('{"ev":'), f"line {n}: ev is not first: {raw}")
        kind = event["ev"]
        for field, types in FIELDS.get(kind, {}).items():
            self.assertIn(field, event, f"line {n}: {kind} lacks {field}")
            self.assertIsInstance(event[field], types, f"line {n}: {kind}.{field} = {event[field]!r}")
            if types is int:
                self.assertNotIsInstance(event[field], bool, f"line {n}: {kind}.{field} is a bool")
        if kind in ("sysmenu", "menu"):
            for item in event["items"]:
                self.assertEqual(set(item), {"id", "text", "state"}, raw)
                self.assertIn(item["state"], ("enabled", "grayed"))
                if item["id"] == 0 and item["text"] == "":
                    continue
                self.assertIsInstance(item["id"], int)
        if kind == "window":
            self.assertIn(event["op"], WINDOW_OPS, raw)
            self.assertIsInstance(event["window"], str)
            wanted = {"create": ("class", "caption", "style", "x", "y", "w", "h"), "move": ("x", "y", "w", "h")}
            for field in wanted.get(event["op"], ()):
                self.assertIn(field, event, raw)
        if kind == "dialog":
            self.assertIn(event["op"], ("open", "end"))
            if event["op"] == "end":
                self.assertIsInstance(event["result"], int)
            for cid, state in event["controls"].items():
                self.assertTrue(cid.isdigit(), raw)
                self.assertTrue(state in (0, 1) or isinstance(state, str), raw)
        if kind == "cursor":
            self.assertIn(event["shape"], ("wait", "arrow"))
        if kind == "script-error":
            self.assertIn("line", event)
            self.assertIsInstance(event["line"], (int, type(None)))
        if "window" in event and isinstance(event["window"], str) and kind != "window":
            # Dialogs carry their resource name; the pretended earlier instance is "previnstance".
            self.assertRegex(event["window"], r"^(main|view\d+|desktop|previnstance|[A-Z]+)$", raw)

    def view_mode(self):
        return "key alt+o\ndialog OPTIONS\ncheck 114\npress 1\n"


class StartAndEnd(ContractCase):
    def test_image_argument_without_a_user_installs_the_wallpaper(self):
        bmp = self.picture("TILE.BMP", "-size", "16x16", "pattern:checkerboard", "-type", "truecolor")
        code, events = self.session("", [bmp])
        self.assertEqual(code, 0)
        self.assertEqual(events[0]["ev"], "start")
        self.assertTrue(events[0]["cmdline"].endswith("TILE.BMP"), events[0])
        (wall,) = of_kind(events, "wallpaper")
        self.assertTrue(wall["accepted"])
        self.assertEqual(wall["path"], events[0]["cmdline"])
        self.assertTrue(os.path.isfile(wall["host"]))
        (create,) = of_kind(events, "window", op="create", window="main")
        self.assertEqual(create["class"], "Korvalen")
        # The user closes the icon when the script runs out.
        self.assertEqual(of_kind(events, "window", op="destroy")[-1]["window"], "main")
        (menu,) = of_kind(events, "sysmenu")
        self.assertIn({"id": 61536, "text": "&Close\tAlt+F4", "state": "enabled"}, menu["items"])

    def test_headers_that_end_the_program_early(self):
        rows = [
            # script, code, boxes (owner, caption, style), raised
            ("version 3.0\nanswer OK\n", 0, [(None, "ERROR", 0x10)], []),
            ("version 3.95\n", 0, [], []),
            ("previnstance nowindow\n", 0, [], []),
            ("previnstance window\nanswer OK\n", 0, [(None, "Korvalen Already Loaded", 0x10)], ["previnstance"]),
        ]
        for n, (script, code, boxes, raised) in enumerate(rows, 1):
            with self.subTest(row=n, script=script):
                got, events = self.session(script)
                self.assertEqual(got, code)
                self.assertEqual([(e["owner"], e["caption"], e["style"]) for e in of_kind(events, "messagebox")], boxes)
                self.assertTrue(all(e["answer"] == 1 for e in of_kind(events, "messagebox")))
                self.assertEqual([e["window"] for e in of_kind(events, "raise")], raised)
                if script.startswith("previnstance") or script.startswith("version 3.0"):
                    self.assertEqual(of_kind(events, "window", op="create"), [])


class ScriptsThatDoNotFit(ContractCase):
    def test_mismatches_end_with_code_3_and_say_where(self):
        rows = [
            ("version 3.0\nanswer YES\n", 2),
            ("version 3.0\n", None),
            ("sys 119\ncmd 112\n", 2),                      # About opens, the next line is no answer
            ("key alt+o\ndialog ABOUT\npress 1\n", 2),      # the wrong dialog
            ("key alt+o\nanswer OK\n", 2),                   # a box answer for a dialog
            ("menu view1 101\n", 1),                         # no such window
        ]
        for n, (script, line) in enumerate(rows, 1):
            with self.subTest(row=n, script=script):
                code, events = self.session(script)
                self.assertEqual(code, 3)
                (error,) = of_kind(events, "script-error")
                self.assertTrue(error["message"])
                self.assertEqual(error["line"], line)

    def test_unreadable_scripts_end_with_code_4(self):
        for n, script in enumerate(["fly away\n", "answer MAYBE\n", "dialog\n", 'text 106 "unclosed\n'], 1):
            with self.subTest(row=n, script=script):
                code, events = self.session(script)
                self.assertEqual(code, 4)
                self.assertEqual(of_kind(events, "window", op="create"), [])
        code, _ = self.session(None, script_path=os.path.join(self.work, "missing.kvs"))
        self.assertEqual(code, 4)


class Dialogs(ContractCase):
    def test_options_ok_writes_the_profile_and_close_writes_nothing(self):
        code, events = self.session('key alt+o\ndialog OPTIONS\ncheck 114\ntext 106 "C:\\PICS"\npress 1\n')
        self.assertEqual(code, 0)
        opened, ended = of_kind(events, "dialog", name="OPTIONS")
        self.assertEqual((opened["op"], ended["op"], ended["result"]), ("open", "end", 1))
        self.assertEqual((opened["controls"]["114"], ended["controls"]["114"]), (0, 1))
        self.assertEqual(ended["controls"]["106"], "C:\\PICS")
        writes = {(e["file"], e["key"].lower()): e["value"] for e in of_kind(events, "profile")}
        self.assertEqual(writes[("KORVALEN.INI", "directory")], "C:\\PICS")
        self.assertEqual(writes[("KORVALEN.INI", "preview")], "1")
        # The main window is disabled while the dialog runs.
        ops = [e["op"] for e in of_kind(events, "window", window="main") if e["op"] in ("enable", "disable")]
        self.assertEqual(ops, ["disable", "enable"])

        code, events = self.session("key alt+o\ndialog OPTIONS\ncheck 118\nclose\n")
        self.assertEqual(code, 0)
        self.assertEqual(of_kind(events, "dialog", op="end")[0]["result"], 2)
        self.assertEqual(of_kind(events, "profile"), [])

    def test_about_from_the_system_menu(self):
        code, events = self.session("sys 119\ndialog ABOUT\npress 1\n")
        self.assertEqual(code, 0)
        self.assertEqual([(e["op"], e.get("result")) for e in of_kind(events, "dialog", name="ABOUT")],
                         [("open", None), ("end", 1)])


class ViewWindows(ContractCase):
    def setUp(self):
        super().setUp()
        self.big = self.picture("BIG.BMP", "-size", "1500x1100", "gradient:red-blue", "-type", "truecolor")
        self.small = self.picture("SMALL.BMP", "-size", "120x80", "gradient:green-yellow", "-colors", "200", "-type", "palette",
                                  "BMP3:" + os.path.join(self.work, "SMALL.BMP"))

    def picture(self, name, *args):
        if args and str(args[-1]).startswith("BMP3:"):
            subprocess.run(["convert", *args], check=True)
            return os.path.join(self.work, name)
        return super().picture(name, *args)

    def test_a_large_image_gets_scroll_bars_and_a_menu(self):
        script = (self.view_mode() + f"drop {self.big}\ninitmenu view1\nmenu view1 106\n"
                  "initmenu view\nmenu view 106\nresize view1 300 200\nminimize view\nclose view1\n")
        code, events = self.session("screen 800 600 24\n" + script)
        self.assertEqual(code, 0, of_kind(events, "script-error"))
        (create,) = [e for e in of_kind(events, "window", op="create") if e["window"] == "view1"]
        self.assertEqual((create["class"], create["style"]), ("BitWindow", WS_POPUP_OVERLAPPED_SCROLL))
        self.assertTrue(create["caption"].endswith("BIG.BMP"))
        self.assertLessEqual(create["w"], 800)
        final = of_kind(events, "scroll", window="view1")
        self.assertTrue(final and final[-1]["hbar"] and final[-1]["vbar"])
        self.assertGreater(final[-1]["hrange"], 0)
        before, after = of_kind(events, "menu", window="view1")
        state = lambda menu, id_: [i["state"] for i in menu["items"] if i["id"] == id_]
        self.assertEqual((state(before, 106), state(after, 106)), (["enabled"], ["grayed"]))
        self.assertEqual(len(of_kind(events, "wallpaper")), 1)
        self.assertEqual(of_kind(events, "menu-refused"), [{"ev": "menu-refused", "window": "view1", "id": 106}])
        (move,) = of_kind(events, "window", op="move", window="view1")
        self.assertEqual((move["w"], move["h"]), (300, 200))
        self.assertTrue(of_kind(events, "window", op="destroy", window="view1"))

    def test_a_small_image_shows_no_scroll_bars(self):
        code, events = self.session(self.view_mode() + f"drop {self.small}\n")
        self.assertEqual(code, 0)
        last = of_kind(events, "scroll", window="view1")[-1]
        self.assertEqual((last["hbar"], last["vbar"], last["hrange"] <= 0, last["vrange"] <= 0), (False,) * 2 + (True,) * 2)

    def test_f1_reaches_the_help_file(self):
        with open(os.path.join(self.work, "Korvalen.Hlp"), "w") as f:
            f.write("<html><body>help</body></html>")
        code, events = self.session(self.view_mode() + f"drop {self.small}\nkey view F1\nkey F1\n")
        self.assertEqual(code, 0, of_kind(events, "script-error"))
        helps = of_kind(events, "help")
        self.assertEqual(len(helps), 2)
        self.assertTrue(all(h["path"].upper().endswith("KORVALEN.HLP") for h in helps))

    def test_save_dialog_chosen_and_cancelled(self):
        script = (self.view_mode() + f"drop {self.small}\nmenu view1 131\nfile OUT.GIF 2\n"
                  "menu view1 131\nfile cancel\n")
        code, events = self.session(script)
        self.assertEqual(code, 0, of_kind(events, "script-error"))
        chosen, cancelled = of_kind(events, "filedialog")
        self.assertEqual((chosen["kind"], chosen["name"], chosen["chosen_index"]), ("save", "OUT.GIF", 2))
        self.assertTrue(chosen["result"].endswith("\\OUT.GIF"))
        self.assertEqual((cancelled["result"], cancelled["name"]), (None, None))
        (save,) = of_kind(events, "imgsave")
        # The name part, relative to the directory the dialog left.
        self.assertEqual(save["path"].upper(), chosen["name"].upper())
        self.assertTrue(os.path.isfile(os.path.join(self.work, "OUT.GIF")))
        with open(os.path.join(self.work, "OUT.GIF"), "rb") as f:
            self.assertEqual(f.read(3), b"GIF")

    def test_print_runs_to_a_pdf_and_abort_stops_it(self):
        for n, (tail, aborted) in enumerate([("", False), ("abort\n", True)], 1):
            with self.subTest(row=n, aborted=aborted):
                shutil.rmtree(os.path.join(self.home, "drive_c", "PRINTS"), ignore_errors=True)
                script = self.view_mode() + f"drop {self.small}\nmenu view1 109\ndialog PRINTOPTIONS\npress 1\n" + tail
                code, events = self.session(script)
                self.assertEqual(code, 0, of_kind(events, "script-error"))
                ops = [e["op"] for e in of_kind(events, "print")]
                self.assertEqual(ops[0], "startdoc")
                self.assertEqual(ops[-1], "enddoc")
                start, end = of_kind(events, "print", op="startdoc")[0], of_kind(events, "print", op="enddoc")[-1]
                self.assertEqual(start["port"], "C:\\PRINTS")
                self.assertIs(end["aborted"], aborted)
                if aborted:
                    self.assertIsNone(end["host"])
                else:
                    self.assertIn("image", ops)
                    with open(end["host"], "rb") as f:
                        self.assertEqual(f.read(5), b"%PDF-")


class Clipboard(ContractCase):
    def test_paste_and_refusals(self):
        bmp = os.path.join(self.work, "CLIP.BMP")
        subprocess.run(["convert", "-size", "64x48", "xc:orange", "-colors", "16", "-type", "palette", "BMP3:" + bmp],
                       check=True)
        rows = [
            # clipboard line, answer, box text or None, opens of the clipboard
            (f"clipboard dib {bmp}", "", None, [True]),
            ("clipboard empty", "answer OK\n", "Clipboard data not in DIB format", [True]),
            ('clipboard text "not a picture"', "answer OK\n", "Clipboard data not in DIB format", [True]),
            ("clipboard busy", "answer OK\n", "Clipboard not available", [False]),
        ]
        for n, (line, answer, text, opens) in enumerate(rows, 1):
            with self.subTest(row=n, line=line):
                code, events = self.session(self.view_mode() + f"{line}\nsys 113\n{answer}")
                self.assertEqual(code, 0, of_kind(events, "script-error"))
                self.assertEqual([e["ok"] for e in of_kind(events, "clipboard", op="open")], opens)
                self.assertEqual([e["text"] for e in of_kind(events, "messagebox")], [text] if text else [])
                views = [e for e in of_kind(events, "window", op="create") if e["class"] == "BitWindow"]
                self.assertEqual(len(views), 0 if text else 1)
                if opens == [True]:
                    self.assertEqual(len(of_kind(events, "clipboard", op="close")), 1)


class Wallpaper(ContractCase):
    def test_unload_writes_none(self):
        code, events = self.session("sys 120\n")
        self.assertEqual(code, 0)
        (wall,) = of_kind(events, "wallpaper")
        self.assertEqual((wall["path"], wall["accepted"]), ("(None)", True))
        self.assertIn(("WIN.INI", "Desktop", "Wallpaper", "(None)"),
                      [(e["file"], e["section"], e["key"], e["value"]) for e in of_kind(events, "profile")])


class QtShell(ContractCase):
    """A few of the same sessions on the real widgets under a virtual X server."""

    @classmethod
    def setUpClass(cls):
        if shutil.which("Xvfb") is None:
            raise AssertionError("Xvfb is missing: install the package xvfb (scripts/install-deps.sh)")
        cls.xvfb, cls.display = session.start_xvfb("1024x768x24")

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.terminate()
        cls.xvfb.wait()

    def qt(self, script, args=()):
        return self.session(script, args, shell="qt", env={"DISPLAY": self.display, "QT_QPA_PLATFORM": "xcb",
                                                           "KORVALEN_DESKTOP": "x11"})

    def test_options_and_about_on_real_dialogs(self):
        code, events = self.qt(self.view_mode() + "sys 119\ndialog ABOUT\npress 1\n")
        self.assertEqual(code, 0, of_kind(events, "script-error"))
        self.assertEqual([e["result"] for e in of_kind(events, "dialog", op="end")], [1, 1])
        self.assertIn(("KORVALEN.INI", "1"), [(e["file"], e["value"]) for e in of_kind(events, "profile")
                                              if e["key"].lower() == "preview"])

    def test_a_box_and_a_mismatch_on_real_widgets(self):
        code, events = self.qt("version 3.0\nanswer OK\n")
        self.assertEqual(code, 0, of_kind(events, "script-error"))
        self.assertEqual([(e["caption"], e["answer"]) for e in of_kind(events, "messagebox")], [("ERROR", 1)])
        code, events = self.qt("version 3.0\nanswer NO\n")
        self.assertEqual(code, 3)
        self.assertEqual(of_kind(events, "script-error")[0]["line"], 2)


if __name__ == "__main__":
    unittest.main()
