"""The temporary-bitmap state across wallpaper mode and view windows: a view
window's Load makes its bitmap temporary whatever the DeleteTemp setting,
a new view window stops the main window's deletions, and at program end the
main window's release comes before the view windows' own clean-up."""

import unittest

from session import SessionTest, boxes, deletes, imgsaves, of_kind, wallpapers


class ViewAndMainWindowTogether(SessionTest):
    def test_view_load_revives_deletion_and_program_end_finds_the_file_gone(self):
        # DeleteTemp off: only the view's Load sets DeleteTempFlag.
        self.options(Preview=0, DeleteTemp=0)
        self.pic("CLIP.BMP", "BMP8", folder="SRC")
        self.pic("ONE.GIF", "GIF")
        self.pic("TWO.GIF", "GIF")
        self.home.mkdir("C:\\OUT")
        clip = self.home.host("C:\\SRC\\CLIP.BMP")
        script = (
            "drop C:\\PICS\\ONE.GIF\n"            # ONE.BMP written, pending, never deleted (flag clear)
            f"clipboard dib {clip}\nsys 113\n"    # a view window: DeleteTempFlag clear
            "menu view 106\nfile C:\\OUT\\PASTED.GIF 2\n"  # Save As, then PASTED.BMP: flag set
            "drop C:\\PICS\\TWO.GIF\n"            # release with both set: the view's bitmap goes
            "close main\nanswer OK\n"             # TWO.BMP deleted, then the view finds it gone
        )
        events = self.session(script)
        saved = [(p.upper(), r) for p, _f, r in imgsaves(events)]
        self.assertEqual([s[0].rsplit("\\", 1)[-1] for s in saved], ["ONE.BMP", "PASTED.GIF", "PASTED.BMP", "TWO.BMP"])
        self.assertTrue(all(r == 0 for _p, r in saved))
        self.assertEqual([ok for _p, ok in wallpapers(events)], [True, True, True])
        gone = [(p.upper().rsplit("\\", 1)[-1], ok) for p, ok in deletes(events)]
        self.assertEqual(gone, [("PASTED.BMP", True), ("TWO.BMP", True)])
        self.assertEqual(boxes(events), [("view1", "Unable to delete temporary bitmap", "C:\\PICS\\TWO.BMP", 0x10)])
        # The main window's release runs before the view window is destroyed.
        order = [(e["ev"], e.get("window")) for e in events
                 if e["ev"] == "delete" or (e["ev"] == "window" and e.get("op") == "destroy")]
        self.assertEqual(order[-3:], [("delete", None), ("window", "view1"), ("window", "main")])
        self.assertEqual(self.home.files("C:\\PICS"), ["ONE.BMP", "ONE.GIF", "TWO.GIF"])
        self.assertEqual(self.home.files("C:\\OUT"), ["PASTED.GIF"])

    def test_temporary_bitmap_kept_while_the_setting_is_on_but_a_view_was_opened(self):
        # DeleteTemp on, but a view window cleared the flag: the main window's
        # bitmap outlives the program, and the options dialog restores it.
        rows = [("", True), ("sys 112\ndialog OPTIONS\npress 1\n", False)]
        for n, (confirm_options, kept) in enumerate(rows, 1):
            with self.subTest(row=n, options_confirmed=bool(confirm_options)):
                self.fresh()
                self.options(Preview=0, DeleteTemp=1)
                self.pic("CLIP.BMP", "BMP8", folder="SRC")
                self.pic("SUNSET.GIF", "GIF")
                clip = self.home.host("C:\\SRC\\CLIP.BMP")
                events = self.session(f"clipboard dib {clip}\nsys 113\nclose view\n{confirm_options}"
                                      "drop C:\\PICS\\SUNSET.GIF\n")
                self.assertEqual(imgsaves(events), [("C:\\PICS\\SUNSET.BMP", -1, 0)])
                self.assertEqual(self.home.exists("C:\\PICS\\SUNSET.BMP"), kept)
                self.assertEqual(deletes(events), [] if kept else [("C:\\PICS\\SUNSET.BMP", True)])
                self.assertEqual(boxes(events), [])

    def test_view_close_with_flag_set_and_no_name_deletes_nothing_quietly(self):
        # A view's Load that takes the existing-bitmap route sets no flag;
        # closing it deletes nothing and says nothing.
        self.options(Preview=1, DeleteTemp=1)
        self.pic("SUNSET.GIF", "GIF")
        self.pic("SUNSET.BMP", "BMP8")
        events = self.session("drop C:\\PICS\\SUNSET.GIF\nmenu view 106\nclose view\n")
        self.assertEqual(imgsaves(events), [])
        self.assertEqual(wallpapers(events), [("C:\\PICS\\SUNSET.BMP", True)])
        self.assertEqual(deletes(events), [])
        self.assertEqual(boxes(events), [])
        self.assertEqual(self.home.files("C:\\PICS"), ["SUNSET.BMP", "SUNSET.GIF"])


if __name__ == "__main__":
    unittest.main()
