/*
 * Runs the DOS find, delete and attribute calls on a real folder and confirms their effect through
 * the host's own file functions. The fixture fills that folder before each test with plain,
 * read-only, hidden and long names, folders and a dangling link, and the expected listings follow
 * from that set. Searches with wildcards go through FindAll, which gathers what the callback is
 * handed. The order test also calls the alias naming directly and compares it with what a listing
 * shows. Where events are checked, the journal must be opened before the first call that writes to
 * it.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "kernel/kernel_internal.h"
#include "kernel_fixture.h"

namespace kvtest {
namespace {

// The two vectors run in step: names[i] is the name of all[i], in the order the entries were
// delivered.
struct Listed {
    std::vector<std::string> names;
    std::vector<DosFindData> all;
};

// The callback has no captures, so the list travels through ctx. The return value of DosFindAll is
// handed on only when result is not null.
Listed FindAll(const std::string& path, unsigned attrib, int* result = nullptr) {
    Listed out;
    int r = DosFindAll(
        path.c_str(), attrib,
        [](const DosFindData& d, void* ctx) {
            auto* l = static_cast<Listed*>(ctx);
            l->names.push_back(d.name);
            l->all.push_back(d);
        },
        &out);
    if (result) *result = r;
    return out;
}

class DosFileTest : public KernelTest {
protected:
    // The base class goes first because driveC, used right after it, comes from there.
    void SetUp() override {
        KernelTest::SetUp();
        dir = driveC + "/PICS";
        WriteBytes(dir + "/PLAIN.BMP", "12345");
        // Written before its mode becomes 0444, since an ordinary user could not open it for
        // writing afterwards.
        WriteBytes(dir + "/ro.bmp", "r");
        ::chmod((dir + "/ro.bmp").c_str(), 0444);
        // The leading dot is what makes a file hidden in the DOS view.
        WriteBytes(dir + "/.secret.bmp", "s");
        WriteBytes(dir + "/A.GIF", "");
        WriteBytes(dir + "/C.TIF", "");
        WriteBytes(dir + "/README", "");
        // A four-letter extension does not fit a DOS name, so this file is listed under an alias
        // ending in JPE.
        WriteBytes(dir + "/photo.jpeg", "");
        fs::create_directories(dir + "/SUB");
        // A folder with a picture's extension: it must stay out of *.BMP unless folders are asked
        // for.
        fs::create_directories(dir + "/Long Folder.bmp");
        // The target is never made, so the link leads nowhere and must not be found or listed.
        fs::create_symlink(dir + "/gone", dir + "/DANGLE.BMP");
        // Asked for once the folder is complete, so the alias is chosen with its neighbours
        // present.
        secret = kv::HostToDos(dir + "/.secret.bmp");
    }
    std::string dir, secret;
};

// The attributes widen a search: hidden files and folders turn up only when their bit is given,
// while ordinary and read-only files turn up with 0. The dangling link is not found even with
// three bits set.
TEST_F(DosFileTest, FindFirstTakesOnlyWhatTheAttributesAskFor) {
    struct Case {
        std::string path;
        unsigned attrib;
        int result;
        unsigned found;
    } cases[] = {
        {"C:\\PICS\\PLAIN.BMP", 0, 0, FA_NORMAL},
        {"c:\\pics\\ro.BMP", 0, 0, FA_RDONLY},  // read-only files are ordinary
        {"C:\\PICS\\SUB", 0, -1, 0},            // a directory does not exist as a file
        {"C:\\PICS\\SUB", FA_DIREC, 0, FA_DIREC},
        {secret, 0, -1, 0},
        {secret, FA_HIDDEN, 0, FA_HIDDEN},
        {"C:\\PICS\\DANGLE.BMP", FA_HIDDEN | FA_SYSTEM | FA_DIREC, -1, 0},
        {"C:\\PICS\\NONE.BMP", 0, -1, 0},
        {"C:\\NOSUCH\\*.*", 0, -1, 0},
        {"C:\\PICS\\", FA_DIREC, -1, 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        DosFindData d{};
        EXPECT_EQ(DosFindFirst(cases[i].path.c_str(), cases[i].attrib, &d), cases[i].result) << "row " << i;
        // After a failed search the found column means nothing, so it is compared only on success.
        if (cases[i].result == 0) {
            EXPECT_EQ(d.attrib, cases[i].found) << "row " << i;
        }
    }
    DosFindData d{};
    ASSERT_EQ(DosFindFirst("C:\\PICS\\PLAIN.BMP", 0, &d), 0);
    EXPECT_STREQ(d.name, "PLAIN.BMP");
    // The five bytes written by SetUp.
    EXPECT_EQ(d.size, 5u);
    EXPECT_EQ(d.hostPath, dir + "/PLAIN.BMP");
}

TEST_F(DosFileTest, WildcardsMatchAsDosDoes) {
    // "C:\PICS\" is eight characters long, so what remains is the bare alias. It is asked for
    // rather than written out, as are the other aliases here.
    const std::string jpeg = kv::HostToDos(dir + "/photo.jpeg").substr(8);
    struct Case {
        const char* pattern;
        unsigned attrib;
        std::vector<std::string> names;
    } cases[] = {
        {"C:\\PICS\\*.BMP", 0, {"PLAIN.BMP", "RO.BMP"}},
        {"c:\\pics\\*.bmp", 0, {"PLAIN.BMP", "RO.BMP"}},
        {"C:\\PICS\\?.GIF", 0, {"A.GIF"}},
        {"C:\\PICS\\*", 0, {"README"}},  // no extension only
        {"C:\\PICS\\*.", 0, {"README"}},
        {"C:\\PICS\\*.b?p", 0, {"PLAIN.BMP", "RO.BMP"}},
        {"C:\\PICS\\*.JPE", 0, {jpeg}},
        {"C:\\PICS\\*.*", 0, {"A.GIF", "C.TIF", "PLAIN.BMP", "README", "RO.BMP", jpeg}},
        {"C:\\PICS\\*.*",
         FA_DIREC,
         {"..", "A.GIF", "C.TIF", kv::HostToDos(dir + "/Long Folder.bmp").substr(8), "PLAIN.BMP", "README", "RO.BMP",
          "SUB", jpeg}},
        {"C:\\*.*", FA_DIREC, {"PICS", "WINDOWS"}},  // no ".." at a drive's root
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::vector<std::string> expected = cases[i].names;
        // Where an alias sorts is not known beforehand, so the expected names are sorted here. A
        // leading ".." stays first and is left out of the sort. The call to front() needs at least
        // one name in a row.
        std::sort(expected.begin() + (expected.front() == ".." ? 1 : 0), expected.end());
        EXPECT_EQ(FindAll(cases[i].pattern, cases[i].attrib).names, expected)
            << "row " << i << ": " << cases[i].pattern;
    }
}

TEST_F(DosFileTest, ListedNamesOpenAgain) {
    // What a directory listing shows, joined to its folder, names that entry.
    int result = 0;
    Listed listed = FindAll("C:\\PICS\\*.*", FA_HIDDEN | FA_DIREC, &result);
    // The return value is the number of entries delivered, ".." included.
    EXPECT_EQ(result, static_cast<int>(listed.all.size()));
    // Six files, two folders, the hidden file and ".." make ten.
    ASSERT_GE(listed.all.size(), 10u);
    for (const auto& d : listed.all) {
        // This one names the parent folder and not an entry of the folder listed.
        if (std::string(d.name) == "..") continue;
        EXPECT_EQ(kv::DosToHost(std::string("C:\\PICS\\") + d.name), d.hostPath) << d.name;
        DosFindData again{};
        // The same attributes as in the listing are needed, or the hidden file and the folders
        // would not be found again.
        EXPECT_EQ(DosFindFirst((std::string("C:\\PICS\\") + d.name).c_str(), FA_HIDDEN | FA_DIREC, &again), 0)
            << d.name;
        EXPECT_STREQ(again.name, d.name);
    }
    EXPECT_EQ(FindAll("C:\\PICS\\*.*", 0).all.size(), 6u);
}

// Listings come in byte order of the DOS names, and the aliases are those
// the naming gives the host names taken in byte order, whatever the names
// share: the same first eight bytes, a prefix of one another, bytes past
// 0x7F, blanks, a case clash; each name listed leads back to its own file.
TEST_F(DosFileTest, ListingsComeInByteOrderOfTheirDosNames) {
    const std::string folder = driveC + "/ORDER";
    fs::create_directories(folder);
    std::vector<std::string> hosts = {"ABCDEFGH.TX2",
                                      "abcdefgh.tx1",
                                      "ABCDEFGH",
                                      "ABCDEFG",
                                      "A",
                                      "AB",
                                      "A.B",
                                      "~A",
                                      "!A",
                                      "ZZ.Z",
                                      "zz.z",
                                      "\xc3\xa9t\xc3\xa9.bmp",
                                      "\xff",
                                      "Holiday 5000.bmp",
                                      "Holiday 5000.jpg",
                                      "Holiday 5001.bmp"};
    // And many long names alike in their first bytes, enough that hashed
    // aliases run out and numbered ones, given in host order, are needed.
    const char* const tails[] = {"z", "a", "0", " ", "\x80", "~", "_", "Z"};
    // The number keeps the names apart whatever the tails are. For i = 2 the tails are "0" and
    // "~", giving IMG_20240~2.jpg, which already has a '~' of its own.
    for (int i = 0; i < 3000; ++i)
        hosts.push_back(std::string("IMG_2024") + tails[i % 8] + tails[(i * 5 + 3) % 8] + std::to_string(i) + ".jpg");
    for (const auto& name : hosts) WriteBytes(folder + "/" + name, "");
    const Listed listed = FindAll("C:\\ORDER\\*.*", 0);
    ASSERT_EQ(listed.names.size(), hosts.size());
    // Strictly less, so this also fails if two files share a DOS name.
    for (std::size_t i = 1; i < listed.names.size(); ++i) EXPECT_LT(listed.names[i - 1], listed.names[i]) << "at " << i;
    std::map<std::string, std::string> shown;  // host name to DOS name
    // Skips the folder and its slash, leaving the host name as it stands in hosts.
    for (const auto& d : listed.all) shown[d.hostPath.substr(folder.size() + 1)] = d.name;
    std::vector<kv::kernel::DosEntry> expected;
    for (const auto& name : hosts) {
        struct stat st {};
        ASSERT_EQ(::stat((folder + "/" + name).c_str(), &st), 0);
        // Built by hand as a folder reading would give it: host name, a DOS name still empty,
        // inode and type.
        expected.push_back({name, "", static_cast<std::uint64_t>(st.st_ino), DT_REG});
    }
    // Numbered aliases are handed out in the order of this vector, so it must be sorted by host
    // name before the naming runs.
    std::sort(expected.begin(), expected.end(), [](const auto& x, const auto& y) { return x.hostName < y.hostName; });
    // No earlier aliases are passed in, so the naming starts afresh, as it does for a folder just
    // made.
    kv::kernel::FolderAliases none;
    kv::kernel::AssignDosNames(expected, none);
    // Differences are counted and checked once, so a change in the naming gives one failure and
    // not thousands.
    std::size_t wrong = 0;
    for (const auto& e : expected) {
        auto it = shown.find(e.hostName);
        if (it == shown.end() || it->second != e.dosName) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
    // A sample is enough here: steps of 97 through 3016 names try 32 of them.
    for (std::size_t i = 0; i < listed.all.size(); i += 97)
        EXPECT_EQ(kv::DosToHost(std::string("C:\\ORDER\\") + listed.all[i].name), listed.all[i].hostPath);
}

TEST_F(DosFileTest, UnlinkRefusesDirectoriesAndReadOnlyFiles) {
    OpenJournal();
    EXPECT_EQ(DosUnlink("C:\\PICS\\PLAIN.BMP"), 0);
    EXPECT_FALSE(fs::exists(dir + "/PLAIN.BMP"));
    // The host would allow this, since removing a file there depends on the folder's permissions;
    // the refusal follows the DOS rule for read-only files.
    EXPECT_EQ(DosUnlink("C:\\PICS\\RO.BMP"), -1);
    EXPECT_TRUE(fs::exists(dir + "/ro.bmp"));
    EXPECT_EQ(DosUnlink("C:\\PICS\\SUB"), -1);
    EXPECT_TRUE(fs::is_directory(dir + "/SUB"));
    EXPECT_EQ(DosUnlink("C:\\PICS\\NONE.BMP"), -1);
    // Clearing the attributes first, as the program deletes, works.
    EXPECT_EQ(DosSetFileAttr("C:\\PICS\\RO.BMP", 0), 0);
    EXPECT_EQ(DosUnlink("C:\\PICS\\RO.BMP"), 0);
    EXPECT_FALSE(fs::exists(dir + "/ro.bmp"));
    // Refused deletions are recorded too, with ok false and the path as it was given. Changing the
    // attributes between the two tries at RO.BMP adds no event.
    std::vector<std::string> expected = {
        Event("delete", {{"path", "C:\\PICS\\PLAIN.BMP"}, {"ok", true}}),
        Event("delete", {{"path", "C:\\PICS\\RO.BMP"}, {"ok", false}}),
        Event("delete", {{"path", "C:\\PICS\\SUB"}, {"ok", false}}),
        Event("delete", {{"path", "C:\\PICS\\NONE.BMP"}, {"ok", false}}),
        Event("delete", {{"path", "C:\\PICS\\RO.BMP"}, {"ok", true}}),
    };
    EXPECT_EQ(Journal(), expected);
}

TEST_F(DosFileTest, AttributesMapOntoTheOwnerWriteBit) {
    EXPECT_EQ(DosSetFileAttr("C:\\PICS\\PLAIN.BMP", FA_RDONLY | FA_ARCH), 0);
    EXPECT_EQ(fs::status(dir + "/PLAIN.BMP").permissions() & fs::perms::owner_write, fs::perms::none);
    DosFindData d{};
    ASSERT_EQ(DosFindFirst("C:\\PICS\\PLAIN.BMP", 0, &d), 0);
    // The archive bit was accepted above but is not kept: only read-only comes back.
    EXPECT_EQ(d.attrib, FA_RDONLY);
    // Hidden cannot be set or cleared here, but asking does not fail.
    EXPECT_EQ(DosSetFileAttr(secret.c_str(), 0), 0);
    EXPECT_EQ(DosSetFileAttr("C:\\PICS\\PLAIN.BMP", FA_DIREC), -1);
    EXPECT_EQ(DosSetFileAttr("C:\\PICS\\NONE.BMP", 0), -1);
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

// Deleting a file that is a symbolic link, as the program does (clear the
// attributes, then erase), removes the link alone: the file it names keeps
// its bytes and its mode, read-only or not.
TEST_F(DosFileTest, ALinkIsErasedAloneAndItsTargetKeepsItsMode) {
    // Lies beside the drive's folders, so the links lead out of the folder being worked on.
    const std::string outside = root + "/outside";
    fs::create_directories(outside);
    WriteBytes(outside + "/thesis.txt", "mine");
    WriteBytes(outside + "/locked.txt", "locked");
    ::chmod((outside + "/thesis.txt").c_str(), 0644);
    ::chmod((outside + "/locked.txt").c_str(), 0444);
    struct Row {
        const char* name;
        std::string to;
        // Both existing modes are tried because clearing the attributes through a link would show
        // as an added write bit on the 0444 target.
        mode_t mode;  // of the target, before and after; 0 for none
    } rows[] = {
        {"LINKED.BMP", outside + "/thesis.txt", 0644},
        {"LOCKED.BMP", outside + "/locked.txt", 0444},
        {"NOWHERE.BMP", outside + "/missing.txt", 0},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        const std::string link = dir + "/" + r.name;
        const std::string dos = std::string("C:\\PICS\\") + r.name;
        fs::create_symlink(r.to, link);
        // Setting read-only on a link fails, while clearing it on the next line reports success
        // and leaves the target as it was; the program needs that success to go on to the
        // deletion.
        EXPECT_EQ(DosSetFileAttr(dos.c_str(), FA_RDONLY), -1) << "row " << i;
        EXPECT_EQ(DosSetFileAttr(dos.c_str(), 0), 0) << "row " << i;
        EXPECT_EQ(DosUnlink(dos.c_str()), 0) << "row " << i;
        // Looks at the link itself. A check that follows links would call NOWHERE.BMP absent even
        // while the link was still there.
        EXPECT_FALSE(fs::is_symlink(link)) << "row " << i;
        struct stat st {};
        if (r.mode == 0) {
            // Neither call may have created a file at the missing target.
            EXPECT_NE(::stat(r.to.c_str(), &st), 0) << "row " << i;
            continue;
        }
        ASSERT_EQ(::stat(r.to.c_str(), &st), 0) << "row " << i;
        // The mask drops the file type bits and leaves the permissions to compare.
        EXPECT_EQ(st.st_mode & 0777, r.mode) << "row " << i;
    }
    EXPECT_EQ(ReadBytes(outside + "/thesis.txt"), "mine");
    EXPECT_EQ(ReadBytes(outside + "/locked.txt"), "locked");
}

}  // namespace
}  // namespace kvtest
