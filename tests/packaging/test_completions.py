"""The shell completions as the shells themselves run them: bash (the
completion function called as readline would), fish (complete -C) and zsh
(a pseudo-terminal driving a real completion). Every option korvalen --help
names is offered; the file argument takes image files by extension in any
case, and folders; option values and korvalen-img's commands complete."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from packaging_support import BUILD, SOURCE, korvalen_bin, require

BASH = os.path.join(BUILD, "completions", "korvalen")
FISH_DIR = os.path.join(BUILD, "completions")
ZSH = os.path.join(BUILD, "completions", "_korvalen")

# A folder where images, other files and a subfolder lie side by side.
FILES = ["a.bmp", "B.JPG", "c.Png", "photo.heic", "scan.TIFF", "notes.txt", "README", "archive.bmp.gz"]
IMAGES = {"a.bmp", "B.JPG", "c.Png", "photo.heic", "scan.TIFF"}


DEFAULT_BREAKS = " \t\n\"'@><=;|&(:"


def comp_words(line, breaks):
    """LINE split into words as readline splits it for bash: at blanks and
    at the other COMP_WORDBREAKS characters (each a word of its own),
    outside quotes and escapes; the last word is the one being completed."""
    words, word, quote, i = [], "", None, 0
    while i < len(line):
        c = line[i]
        if quote:
            word += c
            quote = None if c == quote else quote
        elif c == "\\" and i + 1 < len(line):
            word += line[i:i + 2]
            i += 1
        elif c in "'\"":
            quote, word = c, word + c
        elif c in " \t\n":
            if word:
                words.append(word)
            word = ""
        elif c in breaks:
            if word:
                words.append(word)
            words.append(c)
            word = ""
        else:
            word += c
        i += 1
    if not word and words and line.endswith(words[-1]) and words[-1] not in " \t\n":
        word = words.pop()
    return words + [word]


def bash_complete(line, cwd, wordbreaks=DEFAULT_BREAKS):
    """COMPREPLY for LINE with the cursor at its end, as bash fills it."""
    script = r'''
source "$1"
COMP_WORDBREAKS=$2
COMP_LINE=$3
COMP_POINT=${#COMP_LINE}
shift 3
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
registered=$(complete -p "${COMP_WORDS[0]}") || exit 3
function=${registered#*-F }
function=${function%% *}
"$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
'''
    out = subprocess.run(["bash", "--norc", "-c", script, "bash", BASH, wordbreaks, line,
                          *comp_words(line, wordbreaks)], cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         text=True, timeout=30)
    if out.returncode != 0 or out.stderr:
        raise AssertionError(f"bash completion of {line!r} failed: {out.stderr}")
    return {w for w in out.stdout.split("\n") if w}


def fish_complete(line, cwd):
    script = f"source {FISH_DIR}/korvalen.fish; source {FISH_DIR}/korvalen-img.fish; complete -C'{line}'"
    out = subprocess.run(["fish", "--no-config", "-c", script], cwd=cwd, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True, timeout=30)
    if out.returncode != 0:
        raise AssertionError(f"fish completion of {line!r} failed: {out.stderr}")
    return {w.split("\t")[0] for w in out.stdout.split("\n") if w}


def help_options():
    """The options korvalen --help names, as a completion offers them."""
    text = subprocess.run([korvalen_bin(), "--help"], stdout=subprocess.PIPE, text=True, check=True).stdout
    return set(re.findall(r"(--[a-z][a-z-]*=?)", text))


def registry_extensions():
    """Every extension the imaging library's readers claim in its table of
    formats ({Format::X, "name", ".ext;.ext", ...})."""
    found = set()
    for folder, _, files in os.walk(os.path.join(SOURCE, "imagelib")):
        for name in files:
            if name.endswith(".cpp"):
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    for group in re.findall(r'\{\s*Format::\w+\s*,\s*"[^"]*"\s*,\s*"(\.[a-z0-9]+(?:;\.[a-z0-9]+)*)"',
                                            f.read()):
                        found.update(e[1:] for e in group.split(";"))
    return found


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kv-complete-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        for name in FILES:
            open(os.path.join(self.dir, name), "w").close()
        os.mkdir(os.path.join(self.dir, "Pictures"))
        open(os.path.join(self.dir, "Pictures", "inner.gif"), "w").close()


class Bash(Folder):
    def test_every_option_of_the_help_is_offered(self):
        offered = bash_complete("korvalen --", self.dir)
        self.assertTrue(help_options(), "korvalen --help names no option")
        self.assertLessEqual(help_options(), offered)
        self.assertIn("--style=", offered)

    def test_words_and_values(self):
        cases = [
            ("korvalen --re", {"--restore"}),
            ("korvalen --ne", {"--next"}),
            ("korvalen --shell=", {"qt", "headless"}),
            ("korvalen --shell=h", {"headless"}),
            ("korvalen --style=f", {"fill", "fit"}),
            ("korvalen --style=", {"fill", "fit", "stretch", "span", "tile", "center"}),
            ("korvalen-img ", {"info", "convert", "--help", "--version"}),
            ("korvalen-img co", {"convert"}),
            ("korvalen-img convert a.bmp --c", {"--code"}),
            ("korvalen-img convert a.bmp --code ", {"-1", "9"}),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(bash_complete(line, self.dir), expected)

    def test_a_value_when_equals_does_not_break_words(self):
        # Without "=" among the word breaks readline replaces the whole word.
        self.assertEqual(bash_complete("korvalen --shell=q", self.dir, wordbreaks=" \t\n"), {"--shell=qt"})
        self.assertEqual(bash_complete("korvalen --script=n", self.dir, wordbreaks=" \t\n"), {"--script=notes.txt"})

    def test_image_arguments_take_images_and_folders_only(self):
        for line in ("korvalen ", "korvalen --shell=qt ", "korvalen -- ", "korvalen-img info ",
                     "korvalen-img convert "):
            with self.subTest(line=line):
                self.assertEqual(bash_complete(line, self.dir), IMAGES | {"Pictures"})
        self.assertEqual(bash_complete("korvalen Pictures/", self.dir), {"Pictures/inner.gif"})
        # Names with blanks, typed escaped or quoted.
        open(os.path.join(self.dir, "Holiday 5000.jpg"), "w").close()
        for line in ("korvalen Hol", "korvalen Holiday\\ 5", "korvalen 'Holiday 5", 'korvalen "Holiday 5'):
            with self.subTest(line=line):
                self.assertEqual(bash_complete(line, self.dir), {"Holiday 5000.jpg"})
        # After "--" a name that looks like an option is a file.
        open(os.path.join(self.dir, "--odd.bmp"), "w").close()
        self.assertEqual(bash_complete("korvalen -- --o", self.dir), {"--odd.bmp"})

    def test_file_arguments_take_any_file(self):
        everything = set(FILES) | {"Pictures"}
        self.assertEqual(bash_complete("korvalen --dos-path ", self.dir), everything)
        self.assertEqual(bash_complete("korvalen --journal=", self.dir), everything)
        self.assertEqual(bash_complete("korvalen --script=n", self.dir), {"notes.txt"})

    def test_every_extension_the_readers_claim_in_any_case(self):
        extensions = registry_extensions()
        self.assertIn("bmp", extensions)
        for ext in extensions:
            for name in (f"x.{ext}", f"X.{ext.upper()}"):
                open(os.path.join(self.dir, name), "w").close()
        offered = bash_complete("korvalen ", self.dir)
        for ext in extensions:
            with self.subTest(ext=ext):
                self.assertLessEqual({f"x.{ext}", f"X.{ext.upper()}"}, offered)


class Fish(Folder):
    def setUp(self):
        require(self, "fish", "fish")
        super().setUp()

    def test_options_values_commands(self):
        self.assertLessEqual(help_options() - {"--"}, {w.rstrip("=") for w in fish_complete("korvalen --", self.dir)}
                             | {w + "=" for w in fish_complete("korvalen --", self.dir)})
        cases = [
            ("korvalen --re", {"--restore"}),
            ("korvalen --shell=", {"--shell=qt", "--shell=headless"}),
            ("korvalen --style=f", {"--style=fill", "--style=fit"}),
            ("korvalen-img ", {"info", "convert"}),
            ("korvalen-img convert a.bmp --code ", {"-1", "9"}),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(fish_complete(line, self.dir), expected)

    def test_image_arguments(self):
        for line in ("korvalen ", "korvalen-img info "):
            with self.subTest(line=line):
                self.assertEqual(fish_complete(line, self.dir), IMAGES | {"Pictures/"})
        self.assertEqual(fish_complete("korvalen Pictures/", self.dir), {"Pictures/inner.gif"})
        open(os.path.join(self.dir, "Holiday 5000.jpg"), "w").close()
        for line in ("korvalen Hol", "korvalen Holiday\\ 5"):
            with self.subTest(line=line):
                self.assertEqual(fish_complete(line, self.dir), {"Holiday 5000.jpg"})


class Zsh(Folder):
    def setUp(self):
        require(self, "zsh", "zsh")
        super().setUp()

    def complete(self, line):
        capture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "zsh_capture.zsh")
        out = subprocess.run(["zsh", "-f", capture, os.path.dirname(ZSH), line], cwd=self.dir,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
        if out.returncode != 0:
            raise AssertionError(f"zsh completion of {line!r} failed: {out.stderr}")
        return {w for w in out.stdout.split("\n") if w}

    def test_options_values_commands(self):
        self.assertLessEqual({o.rstrip("=") for o in help_options()} - {"--"}, self.complete("korvalen --"))
        cases = [
            ("korvalen --re", {"--restore"}),
            ("korvalen --shell=", {"qt", "headless"}),
            ("korvalen --style=f", {"fill", "fit"}),
            ("korvalen-img ", {"info", "convert", "--help", "--version"}),
            ("korvalen-img convert a.bmp --code ", {"-1", "9"}),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), expected)

    def test_image_arguments(self):
        for line in ("korvalen ", "korvalen -- ", "korvalen-img info ", "korvalen-img convert "):
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), IMAGES | {"Pictures"})
        self.assertEqual(self.complete("korvalen --dos-path "), set(FILES) | {"Pictures"})


if __name__ == "__main__":
    unittest.main()
