"""The main window: its system menu, the icon that never opens, dropped
files, help, Unload Wallpaper and the order of the end."""

import os
import unittest

from session import SessionTest, boxes, deletes, of_kind, view_creates, wallpapers

APPENDED = [
    (0, ""), (112, "Options-Alt+O"), (113, "Clipboard"), (120, "Unload Wallpaper"),
    (118, "Load Next Image-Alt+N"), (0, ""), (102, "Help - F1"), (119, "About"),
]
SC_SIZE, SC_MOVE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE, SC_RESTORE = 0xF000, 0xF010, 0xF020, 0xF030, 0xF060, 0xF120


class SystemMenu(SessionTest):
    def test_system_menu_after_set_up(self):
        events = self.session("")
        items = of_kind(events, "sysmenu", window="main")[-1]["items"]
        ids = [i["id"] for i in items]
        for gone in (SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE):
            self.assertNotIn(gone, ids)
        self.assertIn(SC_MOVE, ids)
        self.assertIn(SC_CLOSE, ids)
        self.assertEqual([(i["id"], i["text"]) for i in items[-8:]], APPENDED)
        self.assertEqual({i["state"] for i in items[-8:]}, {"enabled"})

    def test_double_click_leaves_it_an_icon(self):
        events = self.session("open-icon\n")
        after = [e for e in of_kind(events, "window", window="main") if e["op"] in ("move", "show")]
        before = [e for e in of_kind(self.session(""), "window", window="main") if e["op"] in ("move", "show")]
        self.assertEqual(after, before)

    def test_unknown_system_command_is_left_to_the_default(self):
        # Ids beside ours (114, 101) are no commands of the main window.
        events = self.session("sys 114\nsys 101\n")
        self.assertEqual(boxes(events), [])


class DroppedFiles(SessionTest):
    def test_only_the_last_file_is_opened_outside_compress_mode(self):
        names = [self.pic(n, "BMP8") for n in ("A.BMP", "B.BMP", "C.BMP")]
        for preview in (0, 1):
            with self.subTest(preview=preview):
                self.options(Preview=preview)
                events = self.session("drop " + " ".join(names) + "\n")
                if preview == 0:
                    self.assertEqual(wallpapers(events), [(names[2], True)])
                else:
                    self.assertEqual([v["caption"] for v in view_creates(events)], [names[2]])


class Help(SessionTest):
    def help_dirs(self):
        here = self.home.mkdir("C:\\HERE")
        onpath = self.home.mkdir("C:\\TOOLS\\HELP")
        return here, onpath

    def test_current_directory_first_then_path(self):
        here, onpath = self.help_dirs()
        with open(os.path.join(onpath, "Korvalen.Hlp"), "w") as f:
            f.write("help")
        env = {"PATH": f"/nonexistent:{onpath}:/usr/bin:/bin"}
        events = self.session("sys 102\n", env=env, cwd=here)
        helps = of_kind(events, "help")
        self.assertEqual(len(helps), 1)
        self.assertTrue(helps[0]["path"].upper().endswith("\\TOOLS\\HELP\\KORVALEN.HLP"), helps[0])
        self.assertEqual((helps[0]["command"], helps[0]["data"]), (3, 0))

        with open(os.path.join(here, "Korvalen.Hlp"), "w") as f:
            f.write("help")
        events = self.session("cmd 104\n", env=env, cwd=here)
        self.assertEqual([h["path"] for h in of_kind(events, "help")], ["Korvalen.Hlp"])

    def test_a_directory_of_that_name_is_not_the_help_file(self):
        here, onpath = self.help_dirs()
        os.makedirs(os.path.join(here, "Korvalen.Hlp"))
        events = self.session("sys 102\nanswer OK\n", env={"PATH": "/usr/bin:/bin"}, cwd=here)
        self.assertEqual(of_kind(events, "help"), [])
        self.assertEqual(boxes(events), [("main", "Error", "Unable to find Help File", 0x30)])


class EndOfProgram(SessionTest):
    def test_closing_with_two_views_releases_the_bitmap_first(self):
        # A view made after the main window's bitmap clears DeleteTempFlag,
        # so the bitmap stays; both views are closed with the program.
        self.pic("ONE.BMP", "BMP8")
        self.pic("SUNSET.GIF", "GIF")
        src = self.home.host("C:\\PICS\\ONE.BMP")
        events = self.session(f"drop C:\\PICS\\SUNSET.GIF\nclipboard dib {src}\nsys 113\nsys 113\n")
        destroyed = [e["window"] for e in of_kind(events, "window", op="destroy")]
        self.assertEqual(sorted(w for w in destroyed if w != "main"), ["view1", "view2"])
        self.assertEqual(deletes(events), [])
        self.assertTrue(self.home.exists("C:\\PICS\\SUNSET.BMP"))

    def test_temporary_of_main_deleted_before_the_views_close(self):
        # A view's Load sets DeleteTempFlag; at the end the main window
        # deletes its pending bitmap, then the view finds its own.
        self.options(DeleteTemp=1)
        self.pic("ONE.BMP", "BMP8")
        self.pic("SUNSET.GIF", "GIF")
        src = self.home.host("C:\\PICS\\ONE.BMP")
        events = self.session(f"clipboard dib {src}\nsys 113\nmenu view 106\nfile C:\\PICS\\CLIP.JPG 3\n"
                              "drop C:\\PICS\\SUNSET.GIF\nclose main\nanswer OK\n")
        seq = [(e["ev"], e.get("path") or e.get("window")) for e in events
               if (e["ev"] == "delete" and not e["path"].upper().endswith(".TMP")) or (e["ev"] == "window" and e.get("op") == "destroy")]
        self.assertEqual(seq[0], ("delete", "C:\\PICS\\SUNSET.BMP"))
        self.assertLess(seq.index(("delete", "C:\\PICS\\SUNSET.BMP")), seq.index(("window", "view1")))
        # The view's own deletion then finds the file gone.
        self.assertEqual(boxes(events)[-1][1:],
                         ("Unable to delete temporary bitmap", "C:\\PICS\\SUNSET.BMP", 0x10))


class Clipboard(SessionTest):
    def test_clipboard_refusals(self):
        rows = [
            ("clipboard text \"hello\"", ("main", "Error", "Clipboard data not in DIB format", 0x10)),
            ("clipboard empty", ("main", "Error", "Clipboard data not in DIB format", 0x10)),
            ("clipboard busy", ("main", "System Error", "Clipboard not available", 0x10)),
        ]
        for n, (setup, box) in enumerate(rows, 1):
            with self.subTest(row=n, setup=setup):
                events = self.session(f"{setup}\nsys 113\nanswer OK\n")
                self.assertEqual(boxes(events), [box])
                self.assertEqual(view_creates(events), [])


if __name__ == "__main__":
    unittest.main()
