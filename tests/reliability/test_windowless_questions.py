"""Questions nobody can answer: a timer's `korvalen --next` or a run with no
display meets the box that offers to delete the original. Its OK would
delete a person's file, so it is answered Cancel and stderr says so; every
other box keeps its default button."""

import hashlib
import unittest

from session import of_kind
from test_command_line import CommandLineCase


def digest_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class WindowlessDeletionQuestions(CommandLineCase):
    def test_the_original_is_kept_when_nobody_can_answer(self):
        rows = [
            # how the program is run, KORVALEN.INI [options], the copy written
            ("next", {"Preview": 2, "Compression": 2}, "SCAN.JPG"),
            ("next", {"Preview": 2, "Compression": 0}, "SCAN.TIF"),
            ("next", {"Preview": 0, "SaveCompressed": 1, "Compression": 2}, "SCAN.JPG"),
            ("file", {"Preview": 2, "Compression": 2}, "SCAN.JPG"),
            ("file", {"Preview": 0, "SaveCompressed": 1, "Compression": 0}, "SCAN.TIF"),
        ]
        for n, (how, keys, copy) in enumerate(rows, 1):
            with self.subTest(row=n, how=how, keys=keys):
                self.fresh()
                original = self.pic("SCAN.BMP", "BMP24")
                before = digest_of(self.home.host(original))
                self.options(directory="C:\\PICS", **keys)
                if how == "next":
                    rc, _, err, events = self.korvalen("--next", journal=f"next{n}.jsonl")
                else:
                    rc, _, err, events = self.korvalen("--shell=headless", self.home.host(original),
                                                       journal=f"file{n}.jsonl")
                self.assertEqual(rc, 0, err)
                questions = [e for e in of_kind(events, "messagebox") if e["style"] == 1]
                self.assertEqual(len(questions), 1, events)
                self.assertEqual(questions[0]["answer"], 2, "Cancel: the original stays")
                self.assertEqual(of_kind(events, "delete"), [])
                self.assertEqual(digest_of(self.home.host(original)), before)
                self.assertTrue(self.home.exists(f"C:\\PICS\\{copy}"))
                self.assertIn("Compressed file written to replace this image", err)
                self.assertIn("nobody is there to answer", err)
                self.assertIn("kept", err)

    def test_ticks_of_a_timer_keep_every_original(self):
        for name in ("A.BMP", "B.BMP", "C.BMP"):
            self.pic(name, "BMP24")
        self.options(directory="C:\\PICS", Preview=2, Compression=2)
        for tick in range(4):
            rc, _, err, _ = self.korvalen("--next", journal=f"tick{tick}.jsonl")
            self.assertEqual(rc, 0, err)
        self.assertEqual(self.home.files("C:\\PICS"), ["A.BMP", "A.JPG", "B.BMP", "B.JPG", "C.BMP", "C.JPG"])

    def test_other_boxes_keep_their_default_button(self):
        # "Nothing to do" has OK and Cancel too, and OK loses nothing.
        self.home.mkdir("C:\\PICS")
        self.options(directory="C:\\PICS", Preview=2)
        rc, _, err, events = self.korvalen("--next", journal="nothing.jsonl")
        self.assertEqual(rc, 1, err)
        self.assertEqual([(e["caption"], e["answer"]) for e in of_kind(events, "messagebox")], [("Nothing to do", 1)])
        self.assertNotIn("nobody is there to answer", err)


if __name__ == "__main__":
    unittest.main()
