"""What a killed writer leaves, found by the next run: at start every stale
temporary file in the data folder goes (a GetTempFileName file with its
mark); beside a picture elsewhere only the stale ones of the target being
written go, when it is written. Files of live processes, other targets,
links and plain names stay."""

import os
import subprocess
import tempfile
import shutil
import unittest

from session import SessionTest, image_of, imgsaves


def dead_pid():
    child = subprocess.Popen(["true"])
    child.wait()
    return child.pid


def touch(path, data=b"partial"):
    with open(path, "wb") as f:
        f.write(data)


class Leftovers(SessionTest):
    def setUp(self):
        super().setUp()
        self.user_home = tempfile.mkdtemp(prefix="kv-leftovers-home-")
        self.addCleanup(shutil.rmtree, self.user_home, True)

    def test_start_sweeps_the_data_folder_and_a_write_its_own_target(self):
        dead, live = dead_pid(), os.getpid()
        pics = self.home.mkdir("C:\\PICS")
        temp = self.home.mkdir("C:\\WINDOWS\\TEMP")
        # In the data folder: all of a dead writer's go, a live one's stay.
        swept = [os.path.join(pics, f".X.BMP.kv{dead}-aB3dE9"),
                 os.path.join(self.home.windows, f".KORVALEN.INI.kv{dead}-Zz9Yy8"),
                 os.path.join(temp, "~WR1A2B.TMP"),
                 os.path.join(temp, f".~WR1A2B.TMP.kv{dead}-mark")]
        kept_in_data = [os.path.join(pics, f".X.BMP.kv{live}-aB3dE9"),
                        os.path.join(pics, ".X.BMP.kvnotapid-aB3dE9"),
                        os.path.join(temp, "~WR3C4D.TMP")]
        # Beside a picture on H: the stale one of the target written goes.
        image_of(os.path.join(self.user_home, "SUNSET.GIF"), "GIF")
        stale_target = os.path.join(self.user_home, f".SUNSET.BMP.kv{dead}-q1W2e3")
        kept_outside = [os.path.join(self.user_home, f".OTHER.BMP.kv{dead}-q1W2e3"),
                        os.path.join(self.user_home, f".SUNSET.BMP.kv{live}-q1W2e3")]
        for path in swept + kept_in_data + [stale_target] + kept_outside:
            touch(path)
        # A link under the scheme's name is nobody's temporary file.
        precious = os.path.join(self.user_home, "precious.txt")
        touch(precious, b"keep me")
        link = os.path.join(self.user_home, f".SUNSET.BMP.kv{dead}-L1nk00")
        os.symlink(precious, link)

        self.options(Preview=0, DeleteTemp=0)
        events = self.session("", ["H:\\SUNSET.GIF"], env={"HOME": self.user_home})
        self.assertEqual(imgsaves(events), [("H:\\SUNSET.BMP", -1, 0)])
        for path in swept + [stale_target]:
            self.assertFalse(os.path.lexists(path), path)
        for path in kept_in_data + kept_outside:
            self.assertTrue(os.path.exists(path), path)
        self.assertTrue(os.path.islink(link))
        with open(precious, "rb") as f:
            self.assertEqual(f.read(), b"keep me")


if __name__ == "__main__":
    unittest.main()
