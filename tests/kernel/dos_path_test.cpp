/*
 * Checks that host paths and DOS paths lead to each other, by creating real files under the
 * fixture's drives and comparing what kv::HostToDos and kv::DosToHost answer. A name that fits 8.3
 * shows in capitals; one that does not fit, or clashes, gets an alias, and either form must lead
 * back to its file. The answers depend on what a folder holds and on the current directory, so the
 * tests lay out files before they ask. The drive table and the starting directory are taken in by
 * Start(), so tests on those call it again.
 */
#include <algorithm>
#include <cctype>
#include <set>

#include "kernel_fixture.h"

namespace kvtest {
namespace {

// True for an upper-case name of one to eight characters, alone or with an extension of one to
// three. The split is at the first dot, so A.B.C has the extension B.C and fails because a dot is
// not an allowed character; A. fails for its empty extension.
bool IsUpper83(const std::string& name) {
    auto ok = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string("!#$%&'()-@^_`{}~").find(c) != std::string::npos;
    };
    std::size_t dot = name.find('.');
    // Without a dot the extension is set to empty by hand: npos + 1 wraps to 0, and substr(0)
    // would return the whole name.
    std::string stem = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (stem.empty() || stem.size() > 8 || ext.size() > 3 || (dot != std::string::npos && ext.empty())) return false;
    return std::all_of(stem.begin(), stem.end(), ok) && std::all_of(ext.begin(), ext.end(), ok);
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// With no backslash rfind gives npos, which wraps to 0 when 1 is added, so the whole string comes
// back.
std::string LastComponent(const std::string& dos) { return dos.substr(dos.rfind('\\') + 1); }

class DosPathTest : public KernelTest {
protected:
    void Touch(const std::string& hostPath) { WriteBytes(hostPath, "x"); }
};

// The three spellings of beach.bmp are separate files on a case-sensitive host but one name in
// DOS, and the two holiday photos agree in their first eight characters; both groups must still
// end up with distinct names.
const char* const kMessyNames[] = {
    "sunset.gif",          "BEACH.BMP",      "beach.bmp", "Beach.Bmp",       "Holiday Photo 1.jpg",
    "Holiday Photo 2.jpg", "archive.tar.gz", ".hidden",   "toolongname.bmp", "x.jpeg",
    "\xc3\xbcnicode.png",  "a;b.bmp",        "NOEXT",     "trailingdot.",    "My Folder",
};

TEST_F(DosPathTest, EveryHostNameGetsAUniqueDosNameThatLeadsBack) {
    const std::string dir = driveC + "/PICS";
    for (const char* n : kMessyNames) Touch(dir + "/" + n);
    std::set<std::string> seen;
    for (const char* n : kMessyNames) {
        std::string host = dir + "/" + n;
        std::string dos = kv::HostToDos(host);
        std::string name = LastComponent(dos);
        EXPECT_EQ(dos.substr(0, 8), "C:\\PICS\\") << n;
        EXPECT_TRUE(IsUpper83(name)) << n << " -> " << name;
        EXPECT_TRUE(seen.insert(name).second) << n << " shares " << name;
        EXPECT_EQ(kv::DosToHost(dos), host) << n << " -> " << dos;
        EXPECT_EQ(kv::DosToHost(Upper(dos)), host) << n;
    }
    // Valid names show as themselves; in a clash the upper-case one keeps it.
    EXPECT_EQ(kv::HostToDos(dir + "/sunset.gif"), "C:\\PICS\\SUNSET.GIF");
    EXPECT_EQ(kv::HostToDos(dir + "/BEACH.BMP"), "C:\\PICS\\BEACH.BMP");
    std::string alias = LastComponent(kv::HostToDos(dir + "/beach.bmp"));
    // Five letters and the tilde take six of the eight places, which leaves at most two for
    // telling aliases apart.
    EXPECT_EQ(alias.substr(0, 6), "BEACH~");
    EXPECT_EQ(alias.substr(alias.size() - 4), ".BMP");
    // This spelling matches beach.bmp to the letter, yet BEACH.BMP answers, because it holds the
    // DOS name.
    EXPECT_EQ(kv::DosToHost("c:\\pics\\beach.bmp"), dir + "/BEACH.BMP");
}

TEST_F(DosPathTest, AliasDependsOnTheNameNotOnItsNeighbours) {
    const std::string name = "Holiday Photo 1.jpg";
    Touch(driveC + "/ONE/" + name);
    const std::string alone = LastComponent(kv::HostToDos(driveC + "/ONE/" + name));
    EXPECT_EQ(alone.substr(0, 6), "HOLID~");

    const std::string dir = driveC + "/MANY";
    // Numbers 2 to 61 are made and the even ones removed again below, which leaves 30 neighbours.
    for (int i = 0; i < 60; ++i) Touch(dir + "/Holiday Photo " + std::to_string(i + 2) + ".jpg");
    Touch(dir + "/" + name);
    for (int i = 0; i < 60; i += 2) fs::remove(dir + "/Holiday Photo " + std::to_string(i + 2) + ".jpg");
    Touch(dir + "/aaa first in order.jpg");
    EXPECT_EQ(LastComponent(kv::HostToDos(dir + "/" + name)), alone);

    std::set<std::string> names;
    DosFindAll(
        "C:\\MANY\\*.*", 0,
        [](const DosFindData& d, void* ctx) { static_cast<std::set<std::string>*>(ctx)->insert(d.name); }, &names);
    // 30 photos, the file itself and the one that sorts first make 32; a set drops repeats, so a
    // shared alias would lower the count.
    EXPECT_EQ(names.size(), 32u);
}

TEST_F(DosPathTest, AliasNeverTakesTheNameOfARealFile) {
    const std::string name = "long file name.bmp";
    Touch(driveC + "/A/" + name);
    // Alone in A the long name shows which alias it gets by itself; in B a real file has that
    // name, so the long one must move to another.
    const std::string alias = LastComponent(kv::HostToDos(driveC + "/A/" + name));
    Touch(driveC + "/B/" + name);
    Touch(driveC + "/B/" + alias);
    const std::string other = LastComponent(kv::HostToDos(driveC + "/B/" + name));
    EXPECT_NE(other, alias);
    EXPECT_EQ(kv::DosToHost("C:\\B\\" + alias), driveC + "/B/" + alias);
    EXPECT_EQ(kv::DosToHost("C:\\B\\" + other), driveC + "/B/" + name);
}

TEST_F(DosPathTest, ResolvesRelativeAndDrivePaths) {
    Touch(driveC + "/PICS/sunset.gif");
    fs::create_directories(driveC + "/PICS/Sub Folder");
    ASSERT_EQ(DosSetCurrentDirectory("c:\\pics"), 0);
    EXPECT_EQ(DosGetCurrentDirectory(), "C:\\PICS");
    const std::string sunset = driveC + "/PICS/sunset.gif";
    struct Case {
        const char* dos;
        // Empty when the path does not resolve. The last part may be missing, as in
        // C:\PICS\NewFile.Bmp, but a missing folder or a file used as a folder gives an empty
        // string. Climbing above the root stays at the root.
        std::string host;
    } cases[] = {
        {"SUNSET.GIF", sunset},
        {".\\Sunset.Gif", sunset},
        {"C:SUNSET.GIF", sunset},
        {"..\\WINDOWS\\WIN.INI", windows + "/WIN.INI"},
        {"\\WINDOWS\\.\\TEMP\\..\\WIN.INI", windows + "/WIN.INI"},
        {"C:/windows/win.ini", windows + "/WIN.INI"},
        {"C:\\PICS\\sub folder", driveC + "/PICS/Sub Folder"},    // a long name typed whole
        {"C:\\PICS\\NewFile.Bmp", driveC + "/PICS/NewFile.Bmp"},  // not there yet: as given
        {"C:\\", driveC},
        {"C:\\..\\..", driveC},
        {"H:\\", home},
        {"Z:\\TMP", "/tmp"},
        {"C:\\NOSUCH\\FILE.BMP", ""},
        {"C:\\PICS\\SUNSET.GIF\\X", ""},
        {"Q:\\X", ""},
        {"", ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(kv::DosToHost(cases[i].dos), cases[i].host) << "row " << i << ": " << cases[i].dos;
    EXPECT_NE(DosSetCurrentDirectory("C:\\PICS\\SUNSET.GIF"), 0);
    EXPECT_NE(DosSetCurrentDirectory("C:\\NOSUCH"), 0);
    EXPECT_EQ(DosGetCurrentDirectory(), "C:\\PICS");
}

TEST_F(DosPathTest, HostPathsTakeTheMostSpecificDrive) {
    // The data folder lies inside the home folder: C: wins over H: and Z:.
    EXPECT_EQ(kv::HostToDos(windows + "/WIN.INI"), "C:\\WINDOWS\\WIN.INI");
    EXPECT_EQ(kv::HostToDos(windows + "/./TEMP/../WIN.INI"), "C:\\WINDOWS\\WIN.INI");
    // The file does not exist yet, so its long name is passed on unchanged instead of getting an
    // alias.
    EXPECT_EQ(kv::HostToDos(home + "/a new file.txt"), "H:\\a new file.txt");
    EXPECT_EQ(kv::HostToDos("/"), "Z:\\");
    EXPECT_EQ(kv::HostToDos("/tmp"), "Z:\\TMP");
    // Host names may hold what DOS paths use as syntax: only an alias is safe.
    WriteBytes(home + "/a\\b:c*.bmp", "");
    const std::string odd = kv::HostToDos(home + "/a\\b:c*.bmp");
    // The search starts at 2 to skip the colon of the drive itself.
    EXPECT_EQ(odd.find_first_of(":*", 2), std::string::npos) << odd;
    EXPECT_EQ(kv::DosToHost(odd), home + "/a\\b:c*.bmp");
    // This name could be shown only through an alias, and a file that does not exist has none.
    EXPECT_EQ(kv::HostToDos(home + "/new\\name.bmp"), "");
    // Through a link the folder shows where the link's target lies.
    fs::create_directory_symlink(windows, root + "/link");
    EXPECT_EQ(kv::HostToDos(root + "/link/WIN.INI"), "C:\\WINDOWS\\WIN.INI");
    fs::current_path(windows);
    EXPECT_EQ(kv::HostToDos("TEMP"), "C:\\WINDOWS\\TEMP");
}

TEST_F(DosPathTest, PathsLongerThanDosLimitsWorkWhole) {
    std::string host = driveC, dos = "C:";
    // Each round adds nine characters to dos: from 2 the length goes up to 236 and stops at 245,
    // and the ten of \IMAGE.BMP bring the file to exactly 255. Both lines take the digit from dos
    // before it grows, so the two paths agree, and DEEPDIR plus a digit fits 8.3 without an alias.
    while (dos.size() < 240) {
        host += "/DEEPDIR" + std::to_string(dos.size() % 10);
        dos += "\\DEEPDIR" + std::to_string(dos.size() % 10);
    }
    fs::create_directories(host);
    Touch(host + "/IMAGE.BMP");
    const std::string file = dos + "\\IMAGE.BMP";
    ASSERT_GT(file.size(), 250u);
    ASSERT_LE(file.size(), 255u);
    EXPECT_EQ(kv::DosToHost(file), host + "/IMAGE.BMP");
    EXPECT_EQ(kv::HostToDos(host + "/IMAGE.BMP"), file);
    DosFindData found;
    EXPECT_EQ(DosFindFirst(file.c_str(), 0, &found), 0);
    ASSERT_EQ(DosSetCurrentDirectory(dos.c_str()), 0);
    EXPECT_EQ(DosGetCurrentDirectory(), dos);
    EXPECT_EQ(kv::DosToHost("IMAGE.BMP"), host + "/IMAGE.BMP");
}

TEST_F(DosPathTest, DriveTableIsReadFromTheDataFolder) {
    const std::string table = ReadBytes(data + "/drives.ini");
    EXPECT_NE(table.find("C=drive_c"), std::string::npos);
    fs::create_directories(root + "/elsewhere/Stuff");
    // C: left out is put back; a bad letter is ignored.
    WriteBytes(data + "/drives.ini", "[drives]\nd=" + root + "/elsewhere\nZZ=/\nH=~\n");
    // The new table counts only after another start. It has no Z, so /tmp lies on no drive and
    // fails in both directions below.
    Start();
    EXPECT_EQ(kv::DosToHost("D:\\STUFF"), root + "/elsewhere/Stuff");
    EXPECT_EQ(kv::DosToHost("C:\\WINDOWS\\WIN.INI"), windows + "/WIN.INI");
    EXPECT_EQ(kv::DosToHost("Z:\\TMP"), "");
    EXPECT_EQ(kv::HostToDos("/tmp"), "");
}

TEST_F(DosPathTest, CurrentDirectoryStartsAtTheHostOne) {
    fs::create_directories(driveC + "/Work Dir");
    fs::current_path(driveC + "/Work Dir");
    Start();
    const std::string cwd = DosGetCurrentDirectory();
    EXPECT_EQ(cwd.substr(0, 8), "C:\\WORKD");
    EXPECT_EQ(kv::DosToHost(cwd), driveC + "/Work Dir");
}

}  // namespace
}  // namespace kvtest
