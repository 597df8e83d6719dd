// The DOS view's aliases on real folders: unique, stable across neighbours
// and runs, one alias base per long base, and a map that survives damage.
#include <algorithm>
#include <map>
#include <set>

#include "kernel/kernel_internal.h"
#include "kernel_fixture.h"

namespace kvtest {
namespace {

// With no backslash rfind gives npos, and npos + 1 wraps to 0, so a bare name comes back whole.
std::string LastComponent(const std::string& dos) { return dos.substr(dos.rfind('\\') + 1); }
// Cuts at the first dot, so it wants a bare name: a dot in a folder's name would end it too early.
// A name without an extension is returned unchanged.
std::string Stem(const std::string& dos) { return dos.substr(0, dos.find('.')); }

class DosAliasTest : public KernelTest {
protected:
    // The bytes rarely matter to these tests; the file only has to exist under its host name.
    void Touch(const std::string& hostPath, const std::string& bytes = "x") { WriteBytes(hostPath, bytes); }
    std::string Alias(const std::string& hostPath) { return LastComponent(kv::HostToDos(hostPath)); }
    // The callback captures nothing and reaches the map through ctx. Because the map is keyed by
    // DOS name, two files given the same name would fall into one entry, and a caller that
    // compares the size with the number of files would notice.
    std::map<std::string, std::string> Listing(const std::string& dosPattern) {
        std::map<std::string, std::string> names;  // DOS name -> host path
        DosFindAll(
            dosPattern.c_str(), 0,
            [](const DosFindData& d, void* ctx) {
                (*static_cast<std::map<std::string, std::string>*>(ctx))[d.name] = d.hostPath;
            },
            &names);
        return names;
    }
};

TEST_F(DosAliasTest, ManyNamesWithOnePrefixAllGetTheirOwnAlias) {
    // Past the 36*36 short aliases of one prefix and extension.
    const std::string dir = driveC + "/PHONE";
    // 36 * 36 is 1296, so 1400 files leave at least 104 that cannot have a two-character alias of
    // that kind.
    const int count = 1400;
    char name[64];
    for (int i = 0; i < count; ++i) {
        // The names share their first eight bytes, IMG_2024, and differ only in the four digits
        // after them, so cutting a name short can never tell two of them apart.
        std::snprintf(name, sizeof name, "/IMG_2024%04d_120000.jpg", i);
        Touch(dir + name);
    }
    auto names = Listing("C:\\PHONE\\*.JPG");
    EXPECT_EQ(names.size(), static_cast<std::size_t>(count)) << "expected every file listed once";
    // The size of the map shows that the DOS names differ; this set shows that the host paths do
    // too. Together they rule out one file listed twice while another is left out.
    std::set<std::string> hosts;
    for (const auto& [dos, host] : names) {
        hosts.insert(host);
        EXPECT_EQ(kv::DosToHost("C:\\PHONE\\" + dos), host) << dos;
    }
    EXPECT_EQ(hosts.size(), static_cast<std::size_t>(count));
    // The buffer is reused for the last file made, number 1399, which goes the other way round:
    // host to DOS and back.
    std::snprintf(name, sizeof name, "/IMG_2024%04d_120000.jpg", count - 1);
    EXPECT_EQ(kv::DosToHost(kv::HostToDos(dir + name)), dir + name);
}

TEST_F(DosAliasTest, AnAliasStaysWithItsFileWhateverArrivesBeside) {
    const std::string dir = driveC + "/PICS";
    Touch(dir + "/Holiday Photo 7.jpg");
    // Asked for while the file is alone in its folder, so the alias is settled before there are
    // neighbours to compete for it.
    const std::string first = Alias(dir + "/Holiday Photo 7.jpg");
    // Names that sort earlier and share the prefix, some gone again.
    for (int i = 0; i < 40; ++i) Touch(dir + "/Holiday Photo 0" + std::to_string(i) + ".jpg");
    Touch(dir + "/Holiday Photo 0.jpg");
    // Takes away numbers 0, 3, 6 up to 39, which is 14 of the 40, so the folder has both gained
    // and lost names that sort before the photo.
    for (int i = 0; i < 40; i += 3) fs::remove(dir + "/Holiday Photo 0" + std::to_string(i) + ".jpg");
    EXPECT_EQ(Alias(dir + "/Holiday Photo 7.jpg"), first) << "after neighbours came and went";
    // A later run reads the aliases back from the map.
    Start();
    EXPECT_EQ(Alias(dir + "/Holiday Photo 7.jpg"), first) << "in a new run";
    // A file of the alias's own plain name arriving later does not take it.
    Touch(dir + "/" + first, "plain");
    EXPECT_EQ(kv::DosToHost("C:\\PICS\\" + first), dir + "/Holiday Photo 7.jpg");
    // The newcomer has to be shown under some other name, or one of the two files could not be
    // reached from DOS.
    EXPECT_NE(Alias(dir + "/" + first), first);
}

// Long bases are compared with their case: "Holiday 5000" and "holiday 5000" are two bases and
// must not share an alias base, while the three extensions of "Holiday 5000" must.
TEST_F(DosAliasTest, OneLongBaseHasOneAliasBase) {
    const std::string dir = driveC + "/HOLS";
    const char* const names[] = {"Holiday 5000.bmp", "Holiday 5000.jpg", "Holiday 702.jpg",
                                 "Holiday 5000.tga", "Holiday 7.bmp",    "holiday 5000.bmp"};
    for (const char* n : names) Touch(dir + "/" + n);
    // The relation is checked both ways. The first map finds a long base split over several alias
    // bases, the second an alias base shared by several long ones.
    std::map<std::string, std::set<std::string>> basesOfLong, longsOfBase;
    for (const char* n : names) {
        const std::string host = n;
        const std::string longBase = host.substr(0, host.rfind('.'));
        const std::string base = Stem(Alias(dir + "/" + host));
        basesOfLong[longBase].insert(base);
        longsOfBase[base].insert(longBase);
    }
    for (const auto& [longBase, bases] : basesOfLong)
        EXPECT_EQ(bases.size(), 1u) << longBase << " has " << bases.size() << " alias bases";
    for (const auto& [base, longs] : longsOfBase)
        EXPECT_EQ(longs.size(), 1u) << base << " is shared by " << longs.size() << " long bases";
}

TEST_F(DosAliasTest, ANewNameUnderAnAliasBaseTakesTheLongBase) {
    const std::string dir = driveC + "/HOLS";
    Touch(dir + "/Holiday 5000.bmp");
    Touch(dir + "/Holiday 702.jpg");
    Touch(dir + "/SHOUT ME.GIF");
    // Asking for the DOS name gives the file its alias, which must exist before a new name can be
    // tried under its base.
    const std::string bmp = kv::HostToDos(dir + "/Holiday 5000.bmp");
    // Drops the four characters of the extension and keeps the drive and folder, so a case only
    // has to add its own extension.
    const std::string base = bmp.substr(0, bmp.size() - 4);
    const std::string shout = kv::HostToDos(dir + "/SHOUT ME.GIF");
    // None of these files exists yet when its row is tried: DosToHost answers with the host path
    // at which a new file would be made. The last row looks like an alias but belongs to no file,
    // so it is taken literally.
    struct Case {
        std::string dos, host;
    } cases[] = {
        {base + ".JPG", dir + "/Holiday 5000.jpg"},  // the extension takes the long base's case
        {base + ".tif", dir + "/Holiday 5000.tif"},
        {base, dir + "/Holiday 5000"},
        {shout.substr(0, shout.size() - 4) + ".BMP", dir + "/SHOUT ME.BMP"},
        {"C:\\HOLS\\NEWFILE.JPG", dir + "/NEWFILE.JPG"},  // no alias base: as given
        {"C:\\HOLS\\NOPE~1.JPG", dir + "/NOPE~1.JPG"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(kv::DosToHost(cases[i].dos), cases[i].host) << "row " << i << ": " << cases[i].dos;
    // Once made, the new file shows under the same base.
    Touch(kv::DosToHost(base + ".JPG"));
    // Both directions are asked again now that the file is real, since an answer for an existing
    // file comes from its alias and no longer from the base alone.
    EXPECT_EQ(kv::HostToDos(dir + "/Holiday 5000.jpg"), base + ".JPG");
    EXPECT_EQ(kv::DosToHost(base + ".JPG"), dir + "/Holiday 5000.jpg");
    EXPECT_EQ(ReadBytes(dir + "/Holiday 702.jpg"), "x");
}

TEST_F(DosAliasTest, ADamagedMapIsRebuilt) {
    const std::string dir = driveC + "/PICS";
    Touch(dir + "/a long name.bmp");
    Touch(dir + "/SUNSET.BMP");
    const std::string mapPath = data + "/dos-names.map";
    const std::string alias = Alias(dir + "/a long name.bmp");
    ASSERT_TRUE(fs::exists(mapPath)) << "the map is kept in the data folder";
    struct stat st;
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    struct stat file;
    // The inode is needed for the row that claims SUNSET.BMP: with the right folder and file
    // numbers, the claimed name is the only thing wrong with that entry.
    ASSERT_EQ(::stat((dir + "/a long name.bmp").c_str(), &file), 0);
    // A line in the map starts with the folder's device and inode, then has the file's inode, the
    // alias and the long name with blanks written as %20.
    const std::string folder = std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " ";
    // The first row gives its length, 12, because it begins with a zero byte that would otherwise
    // end the string at once. The number of 23 digits in the fourth row does not fit in 64 bits.
    const std::string junk[] = {
        std::string("\0\xff\x01garbage\n\n", 12),
        "not our header\n" + folder + "1 A~1.BMP a%20long%20name.bmp\n",
        "korvalen-dos-names 1\n" + folder + "12 BAD",  // cut short
        "korvalen-dos-names 1\n" + folder + "x y z\n99999999999999999999999 1 2 Q~1.BMP q\n%\n",
        // An entry that would steal a real file's plain name is not an alias.
        "korvalen-dos-names 1\n" + folder + std::to_string(file.st_ino) + " SUNSET.BMP a%20long%20name.bmp\n",
        "",
    };
    for (std::size_t i = 0; i < std::size(junk); ++i) {
        // The damage has to be in place before Start, since a new run is what reads the map.
        WriteBytes(mapPath, junk[i]);
        Start();
        // The alias may differ from the one before the damage. It must hold a '~', which also
        // shows that the false claim to SUNSET.BMP was not believed, and it must lead back to its
        // file.
        const std::string now = Alias(dir + "/a long name.bmp");
        EXPECT_NE(now.find('~'), std::string::npos) << "row " << i << ": " << now;
        EXPECT_EQ(kv::DosToHost("C:\\PICS\\" + now), dir + "/a long name.bmp") << "row " << i;
        EXPECT_EQ(kv::DosToHost("C:\\PICS\\SUNSET.BMP"), dir + "/SUNSET.BMP") << "row " << i;
        EXPECT_EQ(ReadBytes(mapPath).rfind("korvalen-dos-names 1\n", 0), 0u) << "row " << i << ": map not rewritten";
    }
    // A map that is a folder cannot be read or replaced: the run goes on.
    fs::remove(mapPath);
    // The file is removed first because a folder cannot be made over it.
    fs::create_directory(mapPath);
    Start();
    // A name not seen before forces a new alias in this run, although there is nowhere to record
    // it.
    Touch(dir + "/another long one.bmp");
    const std::string other = Alias(dir + "/another long one.bmp");
    EXPECT_EQ(kv::DosToHost("C:\\PICS\\" + other), dir + "/another long one.bmp");
}

TEST_F(DosAliasTest, TheMapGrowsByWholeLinesAndIsCompacted) {
    const std::string dir = driveC + "/ROLL";
    const std::string mapPath = data + "/dos-names.map";
    fs::create_directories(dir);
    struct stat st;
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // The blank at the end matters: without it a folder with inode 12 would also match the lines
    // of inode 123.
    const std::string folder = std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " ";
    // The folder's lines in the map.
    auto lines = [&] {
        std::size_t n = 0;
        for (const auto& line : ReadLines(mapPath)) n += line.rfind(folder, 0) == 0;
        return n;
    };
    for (int i = 0; i < 3; ++i) Touch(dir + "/first long name " + std::to_string(i) + ".jpg");
    // The result is dropped; listing the folder is what gives its files their aliases and writes
    // them to the map.
    Listing("C:\\ROLL\\*.*");
    const std::string before = ReadBytes(mapPath);
    ASSERT_EQ(lines(), 3u);
    // A new alias is appended: what was there stays byte for byte.
    Touch(dir + "/second long name.jpg");
    Listing("C:\\ROLL\\*.*");
    EXPECT_EQ(ReadBytes(mapPath).substr(0, before.size()), before);
    EXPECT_EQ(lines(), 4u);
    // Another process's line, appended meanwhile, survives our next write.
    {
        std::ofstream out(mapPath, std::ios::app);
        out << "1 2 3 OTHER~1.JPG other%20process.jpg\n";
    }
    Touch(dir + "/third long name.jpg");
    Listing("C:\\ROLL\\*.*");
    EXPECT_NE(ReadBytes(mapPath).find("OTHER~1.JPG other%20process.jpg\n"), std::string::npos);
    // A last line cut short is never joined to the next one: the map is
    // rewritten whole, and every line is one alias.
    {
        std::ofstream out(mapPath, std::ios::app);
        // The line has its five fields and lacks only the newline, so that alone must mark it as
        // cut short.
        out << "1 2 3 CUT~1.JPG cut";
    }
    Start();
    Touch(dir + "/fourth long name.jpg");
    Listing("C:\\ROLL\\*.*");
    const auto whole = ReadLines(mapPath);
    // Starts at 1 to pass over the header. A line has five fields and so four blanks; two lines
    // run together would have more.
    for (std::size_t i = 1; i < whole.size(); ++i)
        EXPECT_EQ(std::count(whole[i].begin(), whole[i].end(), ' '), 4) << whole[i];
    EXPECT_EQ(ReadBytes(mapPath).find("CUT~1"), std::string::npos);
    // Three first names, then the second, third and fourth: rewriting the map lost none of them.
    EXPECT_EQ(lines(), 6u);
    // Files that came and went leave lines behind only up to a bound.
    for (int round = 0; round < 4; ++round) {
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
        for (int i = 0; i < 1500; ++i)
            Touch(dir + "/round " + std::to_string(round) + " photo " + std::to_string(i) + ".jpg");
        Listing("C:\\ROLL\\*.*");
    }
    EXPECT_GE(lines(), 1500u);
    // Four rounds make 6000 names, so a map that only grew would hold over 6000 lines for this
    // folder. The bound is 4000.
    EXPECT_LE(lines(), 2u * 1500 + 1000);
    // Taken from the last round, so the file still exists; its alias must outlive both the
    // compaction and a new run.
    const std::string some = dir + "/round 3 photo 77.jpg";
    const std::string alias = Alias(some);
    Start();
    EXPECT_EQ(Alias(some), alias);
}

TEST_F(DosAliasTest, AFileMadeJustAfterAListingIsSeen) {
    const std::string dir = driveC + "/FAST";
    Touch(dir + "/first.bmp");
    for (int i = 0; i < 50; ++i) {
        // The folder holds first.bmp and the i files of earlier passes. The last of those was made
        // just after the previous listing, so an old listing used again would come out one short.
        EXPECT_EQ(Listing("C:\\FAST\\*.*").size(), static_cast<std::size_t>(i + 1));
        Touch(dir + "/next " + std::to_string(i) + ".bmp");
        EXPECT_FALSE(kv::DosToHost(kv::HostToDos(dir + "/next " + std::to_string(i) + ".bmp")).empty());
    }
}

// Within the same clock step a folder can change after it was read and keep its times, so a
// listing may be kept only if the folder had been still long enough. For a folder changed at
// 100.50 s, a reading at 100.55 is dropped and one at 100.65 kept.
TEST(ListingCache, KeepsOnlyListingsNoLaterChangeCanHide) {
    auto at = [](long long seconds, long nanoseconds) { return timespec{seconds, nanoseconds}; };
    auto folder = [](timespec mtime, timespec ctime) {
        // The other fields are zero; the rows vary the two times and nothing else.
        struct stat st {};
        st.st_mtim = mtime;
        st.st_ctim = ctime;
        return st;
    };
    struct Row {
        const char* what;
        struct stat folder;
        timespec readAt;
        bool kept;
    } rows[] = {
        {"fine times, changed 50 ms before", folder(at(100, 500'000'000), at(100, 500'000'000)), at(100, 550'000'000),
         false},
        {"fine times, changed 150 ms before", folder(at(100, 500'000'000), at(100, 500'000'000)), at(100, 650'000'000),
         true},
        {"fine ctime newer than mtime", folder(at(90, 1), at(100, 500'000'000)), at(100, 550'000'000), false},
        // Whole seconds (FAT): a change in the same two seconds keeps the times.
        {"whole seconds, changed 1 s before", folder(at(100, 0), at(100, 0)), at(101, 0), false},
        {"whole seconds, changed 2 s before", folder(at(100, 0), at(100, 0)), at(102, 0), false},
        {"whole seconds, changed 3 s before", folder(at(100, 0), at(100, 0)), at(103, 0), true},
    };
    // When both times have no nanoseconds, the wait is longer: changed at 100, a reading at 102 is
    // still dropped and one at 103 is kept.
    for (const Row& row : rows) EXPECT_EQ(kv::kernel::ListingMayBeKept(row.folder, row.readAt), row.kept) << row.what;
}

}  // namespace
}  // namespace kvtest
