/*
 * Exercises INI files through the Windows profile calls, and at the end through the parser class
 * alone on random bytes. The usual path is to write a file's bytes, make a call, and compare the
 * answer or the complete file, so that damage to neighbouring lines shows. Reads take the first
 * matching section and key in any case and fall back on the caller's default. Writes change as
 * little as they can and refuse what would alter the structure. A new file takes the old one's
 * place, so a failed write must leave the old bytes and no temporary.
 */
#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <sys/resource.h>

#include "kernel_fixture.h"

namespace kvtest {
namespace {

class ProfileTest : public KernelTest {
protected:
    std::string Ini() const { return windows + "/KORVALEN.INI"; }
    // Returns exactly the n characters the call reports instead of stopping at a NUL, because
    // lists of keys and sections contain NULs. The buffer is filled with X beforehand so that a
    // count larger than what was written shows in the result.
    std::string Read(const char* section, const char* key, const char* def = "dflt", int size = 256) {
        std::vector<char> buf(static_cast<std::size_t>(size) + 1, 'X');
        int n = GetPrivateProfileString(section, key, def, buf.data(), size, "KORVALEN.INI");
        return std::string(buf.data(), static_cast<std::size_t>(n));
    }
};

TEST_F(ProfileTest, ReadsWithWindowsSemantics) {
    WriteBytes(Ini(),
               "; settings\n"
               "[Options]\n"
               "Preview=2\n"
               "compression = 7abc\n"
               "DeleteTemp=\n"
               "Quoted=\"  spaced  \"\n"
               "dup=first\n"
               "dup=second\n"
               "  Indented =  yes  \n"
               "[number]\n"
               "LastUsed=65535\n"
               "Neg=-5\n"
               "[options]\n"
               "Preview=9\n"
               "Late=1\n");
    struct Case {
        const char* section;
        const char* key;
        const char* text;  // string read, default "dflt"
        // Only leading digits count, so yes and -5 both give 0; 42 comes back just where the key
        // is not found.
        UINT number;       // integer read, default 42
    } cases[] = {
        {"options", "preview", "2", 2},          // case-insensitive, first section wins
        {"OPTIONS", "COMPRESSION", "7abc", 7},   // leading digits
        {"options", "DeleteTemp", "", 0},        // present but empty: no digits, not the default
        {"options", "Quoted", "  spaced  ", 0},  // enclosing quotes dropped
        {"options", "dup", "first", 0},          // first of duplicate keys
        {"options", "indented", "yes", 0},       // blanks around key and value
        {"options", "Late", "dflt", 42},         // only in the duplicate section
        {"options", "missing", "dflt", 42},     {"nosuch", "Preview", "dflt", 42},
        {"number", "LastUsed", "65535", 65535}, {"number", "Neg", "-5", 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(Read(c.section, c.key), c.text) << "row " << i;
        EXPECT_EQ(GetPrivateProfileInt(c.section, c.key, 42, "KORVALEN.INI"), c.number) << "row " << i;
    }
}

TEST_F(ProfileTest, MissingFileGivesDefaultsAndFirstWriteCreatesIt) {
    EXPECT_EQ(Read("options", "directory", "C:\\WINDOWS"), "C:\\WINDOWS");
    EXPECT_EQ(GetPrivateProfileInt("options", "Compression", 1, "KORVALEN.INI"), 1u);
    // A null default counts as an empty string.
    EXPECT_EQ(Read("options", "x", nullptr), "");
    EXPECT_TRUE(WritePrivateProfileString("options", "Preview", "1", "KORVALEN.INI"));
    // The bare name lies in the Windows directory, found again in any case.
    EXPECT_EQ(ReadBytes(Ini()), "[options]\nPreview=1\n");
    EXPECT_EQ(GetPrivateProfileInt("OPTIONS", "preview", 0, "korvalen.ini"), 1u);
}

TEST_F(ProfileTest, BufferLimitsAndKeyLists) {
    WriteBytes(Ini(), "[options]\nCompression=7abc\nPreview=1\n[number]\nLastUsed=3\n");
    // The size includes the closing NUL: 4 leaves room for 7ab, and 1 for nothing but the NUL.
    EXPECT_EQ(Read("options", "Compression", "", 4), "7ab");
    EXPECT_EQ(Read("options", "Compression", "", 1), "");
    // A null key lists the keys of the section, each ended by a NUL: 11 + 1 + 7 + 1 = 20. The
    // length is passed because a plain literal would end at its first NUL. With a null section
    // too, the section names are listed the same way.
    EXPECT_EQ(Read("options", nullptr), std::string("Compression\0Preview\0", 20));
    EXPECT_EQ(Read(nullptr, nullptr), std::string("options\0number\0", 15));
    // A list that does not fit ends in two NULs within the buffer.
    char small[8];
    // Two of the eight bytes go to the closing NULs, so six characters of Compression fit and 6 is
    // returned.
    EXPECT_EQ(GetPrivateProfileString("options", nullptr, "", small, 8, "KORVALEN.INI"), 6);
    EXPECT_EQ(std::string(small, 8), std::string("Compre\0\0", 8));
}

// Each row: a file as found, one write, and the whole file expected after it.
TEST_F(ProfileTest, WritesChangeOnlyTheKeysWritten) {
    const std::string longLine(100000, 'q');
    // Replacing touches only the value: PREVIEW = 1 becomes PREVIEW = 0 with its spelling and
    // blanks intact. An added section is set off by a blank line, so x=1 without a final newline
    // becomes x=1, an empty line, [options] and Preview=2.
    struct Case {
        const char* what;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    } cases[] = {
        {"replace keeps spelling and neighbours", "; c\n[Options]\nPREVIEW = 1\nCompression=2\n", "options", "Preview",
         "0", "; c\n[Options]\nPREVIEW = 0\nCompression=2\n"},
        {"new key after the section's last key", "[options]\n; note\nPreview=1\n\n[number]\nLastUsed=1\n", "options",
         "Compression", "0", "[options]\n; note\nPreview=1\nCompression=0\n\n[number]\nLastUsed=1\n"},
        {"new section at the end", "; c\n[a]\nx=1\n", "number", "LastUsed", "3",
         "; c\n[a]\nx=1\n\n[number]\nLastUsed=3\n"},
        {"binary bytes kept", "\x01\xff\xfe junk\n[options]\nPreview=1\n\x80\x81\n", "options", "Preview", "2",
         "\x01\xff\xfe junk\n[options]\nPreview=2\n\x80\x81\n"},
        {"NULs kept", std::string("[options]\nA=1\0junk\nPreview=1\n", 28), "options", "Preview", "0",
         std::string("[options]\nA=1\0junk\nPreview=0\n", 28)},
        {"very long line kept", longLine + "\n[options]\nPreview=1\n", "options", "Preview", "2",
         longLine + "\n[options]\nPreview=2\n"},
        {"no final newline", "[options]\nPreview=1", "options", "Compression", "2",
         "[options]\nPreview=1\nCompression=2\n"},
        {"no final newline, new section", "x=1", "options", "Preview", "2", "x=1\n\n[options]\nPreview=2\n"},
        {"duplicate sections: the first", "[options]\nA=1\n[options]\nPreview=5\n", "options", "Preview", "0",
         "[options]\nA=1\nPreview=0\n[options]\nPreview=5\n"},
        {"duplicate keys: the first", "[options]\nPreview=5\nPreview=6\n", "options", "Preview", "0",
         "[options]\nPreview=0\nPreview=6\n"},
        {"section never closed", "[options\nPreview=1\n", "options", "Preview", "2", "[options\nPreview=2\n"},
        {"CRLF file stays CRLF", "[options]\r\nPreview=1\r\n", "options", "Compression", "2",
         "[options]\r\nPreview=1\r\nCompression=2\r\n"},
        {"null value deletes the key", "[options]\nPreview=1\nCompression=2\n", "options", "Preview", nullptr,
         "[options]\nCompression=2\n"},
        {"null key deletes the section", "[a]\nx=1\n[options]\nPreview=1\n[b]\ny=2\n", "options", nullptr, nullptr,
         "[a]\nx=1\n[b]\ny=2\n"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        WriteBytes(Ini(), c.before);
        EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, "KORVALEN.INI"))
            << "row " << i << ": " << c.what;
        EXPECT_EQ(ReadBytes(Ini()), c.after) << "row " << i << ": " << c.what;
    }
}

TEST_F(ProfileTest, JunkStillReadsWhatItCan) {
    // The length 7 is passed since the text begins with a NUL. Neither the unclosed [number nor
    // the missing last newline may hide LastUsed.
    WriteBytes(Ini(), std::string("\0\0\x01[[[\n", 7) + std::string(70000, 'z') +
                          "\n[options]\nPreview=2\nDir=" + std::string(300, 'd') + "\n[number\nLastUsed=4");
    EXPECT_EQ(GetPrivateProfileInt("options", "Preview", 0, "KORVALEN.INI"), 2u);
    // Of the 300 characters, 143 and the closing NUL fit into 144.
    EXPECT_EQ(Read("options", "Dir", "", 144), std::string(143, 'd'));
    EXPECT_EQ(GetPrivateProfileInt("number", "LastUsed", 0, "KORVALEN.INI"), 4u);
}

TEST_F(ProfileTest, RefusesWritesThatWouldDamageTheFile) {
    const std::string before = "[options]\nPreview=1\n";
    WriteBytes(Ini(), before);
    // A line break in any part would start sections and keys of its own.
    EXPECT_FALSE(WritePrivateProfileString("options", "directory", "C:\\X\n[windows]\ndevice=evil", "KORVALEN.INI"));
    EXPECT_FALSE(WritePrivateProfileString("options\r\n[x]", "a", "1", "KORVALEN.INI"));
    // Written out, these keys would read back as something else: a=b as the key a, [windows] as a
    // section, and ;x after its blank as a comment.
    EXPECT_FALSE(WritePrivateProfileString("options", "a=b", "1", "KORVALEN.INI"));
    EXPECT_FALSE(WritePrivateProfileString("options", "[windows]", "1", "KORVALEN.INI"));
    EXPECT_FALSE(WritePrivateProfileString("options", " ;x", "1", "KORVALEN.INI"));
    EXPECT_FALSE(WritePrivateProfileString("options", "", "1", "KORVALEN.INI"));
    EXPECT_FALSE(WritePrivateProfileString(nullptr, "a", "1", "KORVALEN.INI"));
    EXPECT_EQ(ReadBytes(Ini()), before);
    // A read-only file is not written.
    ::chmod(Ini().c_str(), 0444);
    // The refusal has to come from the file's own mode, since putting a new file in its place
    // would need only a writable folder.
    EXPECT_FALSE(WritePrivateProfileString("options", "Preview", "0", "KORVALEN.INI"));
    EXPECT_EQ(ReadBytes(Ini()), before);
}

TEST_F(ProfileTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
    // A file bigger than the process may write makes the write fail midway.
    const std::string before = "[options]\nPreview=1\n" + std::string(200000, ';') + "\n";
    WriteBytes(Ini(), before);
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process; when it is ignored, the write returns an error instead.
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
    // afterwards.
    small.rlim_cur = 65536;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only once limit and handler are restored, so the test's own
    // output is not bound by them.
    BOOL ok = WritePrivateProfileString("options", "Preview", "2", "KORVALEN.INI");
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadBytes(Ini()), before);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(windows)) names.push_back(e.path().filename().string());
    for (const auto& n : names) EXPECT_FALSE(n.rfind(".KORVALEN.INI", 0) == 0) << "left behind: " << n;
}

// The INI's name is the program's own: a link there is replaced by the new
// file, which carries what was read through it; the file it named stays.
TEST_F(ProfileTest, WriteReplacesALinkAndLeavesItsTarget) {
    const std::string real = root + "/elsewhere.ini";
    WriteBytes(real, "[options]\nPreview=1\n");
    fs::create_symlink(real, Ini());
    EXPECT_EQ(GetPrivateProfileInt("options", "Preview", 0, "KORVALEN.INI"), 1u);
    EXPECT_TRUE(WritePrivateProfileString("options", "Preview", "2", "KORVALEN.INI"));
    EXPECT_FALSE(fs::is_symlink(Ini()));
    EXPECT_EQ(ReadBytes(Ini()), "[options]\nPreview=2\n");
    EXPECT_EQ(ReadBytes(real), "[options]\nPreview=1\n");
}

// Only a regular file of at most 1 MiB is a profile. Anything else (a FIFO
// that would block the read, a device that never ends, a folder, a huge
// file) reads as empty and refuses writes, and is left as it was.
TEST_F(ProfileTest, NonRegularOrHugeFilesReadEmptyAndRefuseWrites) {
    struct Row {
        const char* what;
        std::function<void(const std::string&)> make;
    } rows[] = {
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
        {"folder", [](const std::string& p) { fs::create_directory(p); }},
        {"over 1 MiB",
         [](const std::string& p) { WriteBytes(p, "[options]\nPreview=1\n" + std::string((1 << 20), ';') + "\n"); }},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(std::string("row ") + std::to_string(i) + ": " + rows[i].what);
        // Clears what the row before left, be it a FIFO, a link or a folder; a link is removed
        // without its target.
        fs::remove_all(Ini());
        rows[i].make(Ini());
        // symlink_status looks at the entry itself, so a link replaced by a regular file would be
        // noticed.
        const auto kind = fs::symlink_status(Ini()).type();
        EXPECT_EQ(GetPrivateProfileInt("options", "Preview", 42, "KORVALEN.INI"), 42u);
        EXPECT_EQ(Read("options", "Preview"), "dflt");
        EXPECT_FALSE(WritePrivateProfileString("options", "Preview", "2", "KORVALEN.INI"));
        EXPECT_EQ(fs::symlink_status(Ini()).type(), kind);
    }
    // At the limit it is still a profile.
    fs::remove_all(Ini());
    std::string text = "[options]\nPreview=1\n";
    // The first 20 bytes, 1048555 semicolons and a newline make 1048576, exactly 1 MiB. The last
    // row above has 1048597 and is over.
    text += std::string((1 << 20) - text.size() - 1, ';') + "\n";
    WriteBytes(Ini(), text);
    EXPECT_EQ(GetPrivateProfileInt("options", "Preview", 42, "KORVALEN.INI"), 1u);
}

TEST_F(ProfileTest, WinIniAndPathsWithAFolder) {
    EXPECT_TRUE(WriteProfileString("Desktop", "TileWallpaper", "0"));
    EXPECT_EQ(GetProfileInt("desktop", "tilewallpaper", 1), 0u);
    EXPECT_NE(ReadBytes(windows + "/WIN.INI").find("TileWallpaper=0"), std::string::npos);
    fs::create_directories(driveC + "/data");
    // The folder is found as data in spite of the capitals, while the new file takes its name as
    // given. A missing folder is not created; the write fails.
    EXPECT_TRUE(WritePrivateProfileString("s", "k", "v", "C:\\DATA\\MY.INI"));
    EXPECT_EQ(ReadBytes(driveC + "/data/MY.INI"), "[s]\nk=v\n");
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", "C:\\NOSUCH\\MY.INI"));
}

TEST_F(ProfileTest, EveryWriteIsJournalled) {
    OpenJournal();
    // The journal gives the bare file name in capitals, both for korvalen.ini and for a full path.
    // The third write deletes a key that was never there and is recorded all the same, with a null
    // value.
    WritePrivateProfileString("number", "LastUsed", "7", "korvalen.ini");
    WriteProfileString("Desktop", "TileWallpaper", "1");
    WritePrivateProfileString("options", "Preview", nullptr, "C:\\WINDOWS\\KORVALEN.INI");
    std::vector<std::string> expected = {
        Event("profile", {{"file", "KORVALEN.INI"}, {"section", "number"}, {"key", "LastUsed"}, {"value", "7"}}),
        Event("profile", {{"file", "WIN.INI"}, {"section", "Desktop"}, {"key", "TileWallpaper"}, {"value", "1"}}),
        Event("profile", {{"file", "KORVALEN.INI"}, {"section", "options"}, {"key", "Preview"}, {"value", nullptr}}),
    };
    EXPECT_EQ(Journal(), expected);
}

}  // namespace
}  // namespace kvtest

#include <algorithm>
#include <random>

#include "kernel/profile_file.h"

namespace kvtest {
namespace {

// Splits at line feeds and drops a carriage return before them, so a different line ending alone
// does not make a line differ. A last line without a line feed counts, but a closing line feed
// starts no further, empty line.
std::vector<std::string> TextLines(const std::string& s) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t nl = s.find('\n', pos);
        std::string line = s.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return lines;
}

// Length of the longest common subsequence: lcs[i][j] holds it for the first i lines of a and the
// first j of b, with row and column 0 left at 0 for empty input. For x, y, z against x, q, z the
// result is 2, as x and z stand in both in the same order.
std::size_t CommonLines(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::vector<std::size_t>> lcs(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j)
            lcs[i][j] = a[i - 1] == b[j - 1] ? lcs[i - 1][j - 1] + 1 : std::max(lcs[i - 1][j], lcs[i][j - 1]);
    return lcs[a.size()][b.size()];
}

// Random junk made of the pieces INI syntax cares about and any byte.
TEST(ProfileFileJunk, AnyBytesSurviveAndAWriteTouchesOneLine) {
    // A fixed seed gives the same 3000 inputs on each run, so a failing round can be found again
    // by its number.
    std::mt19937 rng(1234);
    const std::vector<std::string> pieces = {
        "[sec]", "[SEC", " [ sec ] ", "[other]",           "key=", "KEY = ", "key", "=", ";", "\n", "\n", "\r\n", "\r",
        " ",     "old",  "\"",        std::string(1, '\0')};
    int rewrites = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        // Gives 0 to 39 pieces, so empty input can occur too.
        std::size_t count = rng() % 40;
        for (std::size_t i = 0; i < count; ++i)
            bytes += (rng() % 5 == 0) ? std::string(1, static_cast<char>(rng() % 256)) : pieces[rng() % pieces.size()];
        kv::kernel::ProfileFile file(bytes);
        ASSERT_EQ(file.Serialize(), bytes) << "round " << round;
        // Asked before Set, because afterwards the key is there in any case; it decides how many
        // lines may change.
        bool had = file.Get("sec", "key").has_value();
        rewrites += had;

        file.Set("sec", "key", "val");
        ASSERT_EQ(file.Get("SEC", "KEY").value_or("<missing>"), "val") << "round " << round;
        // Every line of the original but a rewritten one is still there, in order.
        std::vector<std::string> before = TextLines(bytes), after = TextLines(file.Serialize());
        // If the key was there, its line may differ and one missing match is allowed; otherwise
        // each original line must be found again.
        EXPECT_GE(CommonLines(before, after) + (had ? 1 : 0), before.size())
            << "round " << round << " [" << ::testing::PrintToString(bytes) << "] -> ["
            << ::testing::PrintToString(file.Serialize()) << "]";
        // A key that was there adds no line. Otherwise at most three are new: a blank one, the
        // section header and the key.
        EXPECT_LE(after.size(), before.size() + (had ? 0 : 3)) << "round " << round;
    }
    EXPECT_GT(rewrites, 100);  // the rounds did exercise rewriting, not only appending
}
}  // namespace
}  // namespace kvtest
