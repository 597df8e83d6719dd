"""The desktops' helper programs (gsettings, xfconf-query, swaymsg, ...) are
looked up only in absolute PATH entries: an empty or relative entry, which
means the current folder, never runs a program planted there."""

import os
import stat
import unittest

from session import SessionTest, box_texts


class HelperLookup(SessionTest):
    def plant(self, folder, name, marker):
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(f"#!/bin/sh\necho ran >> {marker}\n")
        os.chmod(path, stat.S_IRWXU)

    def test_a_helper_in_the_current_folder_never_runs(self):
        folder = os.path.join(self.home.root, "downloads")
        os.makedirs(folder)
        marker = os.path.join(self.home.root, "planted-ran")
        for helper in ("gsettings", "xfconf-query", "swaymsg", "swaybg", "qdbus6", "dbus-send"):
            self.plant(folder, helper, marker)
        photo = self.pic("SUNSET.BMP", "BMP24")
        rows = [("", "gnome"), (":", "gnome"), ("::", "xfce"), (".", "sway"), ("/nonexistent:", "gnome"), ("", "wayland")]
        for path, desktop in rows:
            with self.subTest(PATH=path, desktop=desktop):
                # The host's helper is missing: the change fails as it says.
                events = self.session("answer OK\n", [photo], env={"PATH": path, "KORVALEN_DESKTOP": desktop},
                                      cwd=folder)
                self.assertEqual(box_texts(events), [("Unable to change wallpaper", "Error")])
                self.assertFalse(os.path.exists(marker), f"a helper planted in the current folder ran with PATH={path!r}")


if __name__ == "__main__":
    unittest.main()
