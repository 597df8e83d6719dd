"""Program start-up: the version test, the single instance, the icon, the
command-line argument and the accelerators."""

import unittest

from session import SessionTest, boxes, of_kind, view_creates, wallpapers

ALREADY = "    Only one instance of \r\nKorvalen can run at any time"


class Refusals(SessionTest):
    def test_windows_3_0_is_refused_before_anything_is_made(self):
        dos = self.pic("ONE.BMP", "BMP8")
        events = self.session("version 3.0\nanswer OK\n", [dos])
        self.assertEqual(boxes(events), [(None, "ERROR", "This program requires Windows 3.1 or higher", 0x10)])
        self.assertEqual(of_kind(events, "window", op="create"), [])
        self.assertEqual(wallpapers(events), [])
        self.assertEqual([e["code"] for e in of_kind(events, "exit")], [0])

    def test_other_versions_run(self):
        for version in ("3.10", "3.11", "4.0", "2.3"):
            with self.subTest(version=version):
                events = self.session(f"version {version}\n")
                self.assertEqual(boxes(events), [])
                self.assertEqual(len([e for e in of_kind(events, "window", op="create") if e["window"] == "main"]), 1)

    def test_second_copy_brings_the_first_to_the_top_and_opens_nothing(self):
        dos = self.pic("ONE.BMP", "BMP8")
        events = self.session("previnstance window\nanswer OK\n", [dos])
        self.assertEqual(boxes(events), [(None, "Korvalen Already Loaded", ALREADY, 0x10)])
        self.assertEqual(len(of_kind(events, "raise")), 1)
        self.assertEqual(wallpapers(events), [])
        self.assertEqual([e for e in of_kind(events, "window", op="create")], [])

    def test_earlier_instance_without_a_window_ends_silently(self):
        dos = self.pic("ONE.BMP", "BMP8")
        events = self.session("previnstance nowindow\n", [dos])
        self.assertEqual(boxes(events), [])
        self.assertEqual(of_kind(events, "raise"), [])
        self.assertEqual(wallpapers(events), [])
        self.assertEqual([e["code"] for e in of_kind(events, "exit")], [0])


class MainWindowStart(SessionTest):
    def test_main_window_is_an_icon_of_class_korvalen(self):
        events = self.session("")
        create = [e for e in of_kind(events, "window", op="create") if e["window"] == "main"][0]
        self.assertEqual((create["class"], create["caption"]), ("Korvalen", "Korvalen"))
        shows = [e for e in of_kind(events, "window", op="show") if e["window"] == "main"]
        self.assertEqual([(e["cmd"], e["minimized"]) for e in shows], [(6, True)])
        self.assertEqual([e["code"] for e in of_kind(events, "exit")], [0])

    def test_only_the_first_argument_is_opened_before_the_icon_shows(self):
        first = self.pic("FIRST.BMP", "BMP8")
        second = self.pic("SECOND.BMP", "BMP8")
        events = self.session("", [first, second, "C:\\PICS\\THIRD.BMP"])
        self.assertEqual(wallpapers(events), [(first, True)])
        paper_at = next(i for i, e in enumerate(events) if e["ev"] == "wallpaper")
        create_at = next(i for i, e in enumerate(events)
                         if e["ev"] == "window" and e.get("op") == "create" and e["window"] == "main")
        self.assertLess(paper_at, create_at)

    def test_no_argument_opens_nothing(self):
        events = self.session("")
        self.assertEqual(wallpapers(events) + [e for e in of_kind(events, "imgsave")], [])

    def test_boxes_of_the_command_line_file_have_no_owner(self):
        events = self.session("answer OK\n", ["C:\\PICS\\NOTES.TXT"])
        self.assertEqual(boxes(events), [(None, "File format not supported", ".TXT", 0x30)])

    def test_view_window_of_the_command_line_file_opens(self):
        self.options(Preview=1)
        dos = self.pic("ONE.BMP", "BMP8")
        events = self.session("", [dos])
        self.assertEqual([v["caption"] for v in view_creates(events)], [dos])


class Accelerators(SessionTest):
    def test_accelerators_reach_the_main_window_from_a_view(self):
        self.options(Preview=1)
        dos = self.pic("ONE.BMP", "BMP8")
        events = self.session("key view alt+o\ndialog OPTIONS\npress 2\nkey view F1\nanswer OK\n", [dos],
                              env={"PATH": "/usr/bin:/bin"})
        self.assertEqual(len(of_kind(events, "dialog", name="OPTIONS", op="open")), 1)
        self.assertEqual(boxes(events), [("main", "Error", "Unable to find Help File", 0x30)])

    def test_upper_case_n_is_not_load_next_image(self):
        self.home.mkdir("C:\\PICS")
        self.options(directory="C:\\PICS")
        events = self.session("key alt+N\nkey alt+n\nanswer OK\n")
        self.assertEqual(boxes(events), [("main", "Sorry, nothing to do", "No image files in this directory", 0)])


if __name__ == "__main__":
    unittest.main()
