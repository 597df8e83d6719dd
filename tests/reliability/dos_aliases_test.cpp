// The DOS view's alias rules over folders of 100,000 generated names: every
// file its own alias, aliases that stay with their files while neighbours
// come and go, one alias base per long base, and deferred deletions that hit
// only the file they were decided on. Seeded, so every run sees the same
// folders.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "../kernel/kernel_fixture.h"
#include "kernel/kernel_internal.h"

namespace kvtest {
namespace {

constexpr int kNames = 100000;

std::string Stem(const std::string& dos) { return dos.substr(0, dos.find('.')); }
std::string LongBase(const std::string& host) { return host.substr(0, host.rfind('.')); }

class DosAliasRules : public KernelTest {
protected:
    // Cheaper than a stream per file: a hundred thousand of them.
    static void Create(const std::string& hostPath) {
        const int fd = ::open(hostPath.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << hostPath;
        ::close(fd);
    }
    std::string Folder(const char* name) {
        const std::string dir = driveC + "/" + name;
        fs::create_directories(dir);
        return dir;
    }
    // The folder as the DOS view lists it: DOS name to host name. Fails
    // the test on a DOS name shown twice.
    std::map<std::string, std::string> List(const std::string& dosFolder) {
        struct Seen {
            std::map<std::string, std::string> names;
            std::vector<std::string> twice;
        } seen;
        const std::string pattern = dosFolder + "\\*.*";
        kv::DosFindAllNames(
            pattern.c_str(), 0,
            [](const DosFindData& d, void* ctx) {
                auto* s = static_cast<Seen*>(ctx);
                const std::string host = d.hostPath.substr(d.hostPath.rfind('/') + 1);
                if (!s->names.emplace(d.name, host).second) s->twice.push_back(d.name);
            },
            &seen);
        EXPECT_TRUE(seen.twice.empty()) << seen.twice.size() << " DOS names shown twice, e.g. " << seen.twice.front();
        return seen.names;
    }
    // Every `step`-th listed name resolves back to its own file.
    void ExpectEachResolves(const std::string& dosFolder, const std::string& hostDir,
                            const std::map<std::string, std::string>& names, std::size_t step) {
        std::size_t wrong = 0, n = 0;
        std::string example;
        for (const auto& [dos, host] : names) {
            if (n++ % step != 0) continue;
            if (kv::DosToHost(dosFolder + "\\" + dos) == hostDir + "/" + host) continue;
            if (wrong++ == 0) example = dos + " -> " + kv::DosToHost(dosFolder + "\\" + dos) + ", not " + host;
        }
        EXPECT_EQ(wrong, 0u) << example;
    }
};

// Phone names: IMG_YYYYMMDD_HHMMSS.jpg, distinct, in seeded order.
std::vector<std::string> PhoneNames(int count, int year, std::mt19937& random) {
    std::set<std::string> names;
    char name[64];
    while (static_cast<int>(names.size()) < count) {
        const unsigned day = random() % 365, second = random() % 86400;
        std::snprintf(name, sizeof name, "IMG_%04d%02u%02u_%02u%02u%02u.jpg", year, 1 + day / 31 % 12, 1 + day % 28,
                      second / 3600, second / 60 % 60, second % 60);
        names.insert(name);
    }
    std::vector<std::string> shuffled(names.begin(), names.end());
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    return shuffled;
}

TEST_F(DosAliasRules, APhoneFolderOfAHundredThousandGetsAnAliasEach) {
    std::mt19937 random(20240101);
    const std::string dir = Folder("DCIM");
    const auto names = PhoneNames(kNames, 2024, random);
    for (const auto& n : names) Create(dir + "/" + n);
    const auto listed = List("C:\\DCIM");
    ASSERT_EQ(listed.size(), names.size()) << "every file is listed once";
    std::set<std::string> hosts;
    for (const auto& [dos, host] : listed) {
        hosts.insert(host);
        EXPECT_TRUE(dos.size() <= 12 && dos.find('~') != std::string::npos && dos.ends_with(".JPG")) << dos;
    }
    EXPECT_EQ(hosts.size(), names.size());
    ExpectEachResolves("C:\\DCIM", dir, listed, 7);
    // A name looked up alone is the one the listing showed.
    for (std::size_t i = 0; i < names.size(); i += 997) {
        const std::string dos = kv::HostToDos(dir + "/" + names[i]);
        const auto it = listed.find(dos.substr(dos.rfind('\\') + 1));
        ASSERT_NE(it, listed.end()) << dos;
        EXPECT_EQ(it->second, names[i]);
    }
}

// Straight on the naming, as a listing gives it the folder and the map its
// recorded aliases: a hundred thousand files a round, churned three times,
// cost no files on disk.
TEST_F(DosAliasRules, AliasesStayWithTheirFilesWhileNeighboursComeAndGo) {
    std::mt19937 random(7);
    auto present = PhoneNames(kNames, 2024, random);
    auto newcomers = PhoneNames(3 * kNames / 10, 2023, random);
    std::unordered_map<std::string, std::uint64_t> inodeOf;
    std::uint64_t nextInode = 1000;
    for (const auto& n : present) inodeOf[n] = nextInode++;
    kv::kernel::FolderAliases recorded;
    std::unordered_map<std::string, std::string> aliasOf;  // host name -> alias first shown
    auto name = [&]() {
        std::vector<kv::kernel::DosEntry> entries;
        for (const auto& n : present) entries.push_back({n, "", inodeOf.at(n), DT_REG});
        std::sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return x.hostName < y.hostName; });
        kv::kernel::AssignDosNames(entries, recorded);
        return entries;
    };
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0) {
            // A tenth goes and as many arrive, sorting before and among the
            // others; a freed inode goes to a newcomer, under another name.
            std::shuffle(present.begin(), present.end(), random);
            std::vector<std::uint64_t> freed;
            for (std::size_t i = 0; i < present.size() / 10; ++i) {
                freed.push_back(inodeOf.at(present.back()));
                aliasOf.erase(present.back());
                present.pop_back();
            }
            for (int i = 0; i < kNames / 10; ++i) {
                inodeOf[newcomers.back()] = i % 2 ? freed[static_cast<std::size_t>(i)] : nextInode++;
                present.push_back(newcomers.back());
                newcomers.pop_back();
            }
        }
        const auto entries = name();
        std::unordered_set<std::string> shown;
        std::size_t moved = 0, unnamed = 0, twice = 0;
        std::string example;
        for (const auto& e : entries) {
            if (e.dosName.empty()) ++unnamed;
            if (!shown.insert(e.dosName).second) ++twice;
            auto [it, fresh] = aliasOf.emplace(e.hostName, e.dosName);
            if (fresh || it->second == e.dosName) continue;
            if (moved++ == 0) example = e.hostName + ": " + it->second + " became " + e.dosName;
        }
        EXPECT_EQ(unnamed, 0u);
        EXPECT_EQ(twice, 0u);
        EXPECT_EQ(moved, 0u) << example;
        EXPECT_EQ(recorded.size(), present.size()) << "every alias shown is recorded";
    }
}

// The same through real files and the map on disk, smaller: a new run
// reads the aliases back.
TEST_F(DosAliasRules, ANewRunShowsTheSameAliases) {
    std::mt19937 random(8);
    const std::string dir = Folder("PHONE");
    const auto names = PhoneNames(kNames / 5, 2024, random);
    for (const auto& n : names) Create(dir + "/" + n);
    const auto first = List("C:\\PHONE");
    ASSERT_EQ(first.size(), names.size());
    for (int i = 0; i < 500; ++i) Create(dir + "/IMG_0000" + names[static_cast<std::size_t>(i)].substr(8));
    Start();
    auto again = List("C:\\PHONE");
    for (const auto& [dos, host] : first) {
        auto it = again.find(dos);
        ASSERT_NE(it, again.end()) << dos;
        EXPECT_EQ(it->second, host) << dos;
    }
}

TEST_F(DosAliasRules, EachLongBaseHasOneAliasBaseOfItsOwn) {
    std::mt19937 random(5000);
    const std::string dir = Folder("HOLS");
    // Long bases with one to four extensions, some differing only in case
    // ("Holiday 5000" and "holiday 5000"), a hundred thousand files in all.
    const char* const extensions[] = {"bmp", "jpg", "gif", "tif"};
    std::vector<std::string> longBases;
    int files = 0;
    for (int n = 0; files < kNames; ++n) {
        std::string base = (random() % 20 == 0 ? "holiday " : "Holiday ") + std::to_string(n / 2 * 7 + n % 2);
        const int count = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < count && files < kNames; ++e, ++files) Create(dir + "/" + base + "." + extensions[e]);
        longBases.push_back(base);
    }
    const auto listed = List("C:\\HOLS");
    ASSERT_EQ(listed.size(), static_cast<std::size_t>(kNames));
    std::unordered_map<std::string, std::string> baseOfLong, longOfBase;
    std::size_t split = 0, shared = 0;
    std::string example;
    for (const auto& [dos, host] : listed) {
        const std::string longBase = LongBase(host), base = Stem(dos);
        auto [b, freshBase] = baseOfLong.emplace(longBase, base);
        if (!freshBase && b->second != base && split++ == 0) example = longBase + " has " + b->second + " and " + base;
        auto [l, freshLong] = longOfBase.emplace(base, longBase);
        if (!freshLong && l->second != longBase && shared++ == 0)
            example = base + " is shared by " + l->second + " and " + longBase;
    }
    EXPECT_EQ(split, 0u) << example;
    EXPECT_EQ(shared, 0u) << example;
    ExpectEachResolves("C:\\HOLS", dir, listed, 7);

    // A name derived under an alias base lands on its own long base, never
    // on a file of another.
    for (std::size_t i = 0; i < longBases.size(); i += 101) {
        const std::string base = baseOfLong.at(longBases[i]);
        for (const char* ext : {"JPG", "PCX"}) {
            const std::string host = kv::DosToHost("C:\\HOLS\\" + base + "." + ext);
            std::string lower = ext;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            EXPECT_EQ(host, dir + "/" + longBases[i] + "." + lower) << base << "." << ext;
        }
    }
}

TEST_F(DosAliasRules, DeferredDeletionsHitOnlyTheFileHeld) {
    std::mt19937 random(42);
    const std::string dir = Folder("ROLL");
    const auto names = PhoneNames(kNames / 5, 2024, random);
    for (const auto& n : names) Create(dir + "/" + n);
    List("C:\\ROLL");
    // Hold 300 files by their aliases; a third are replaced by a newcomer of
    // the same name, a third see earlier-sorting names arrive, a third stay.
    struct Held {
        std::string host;
        UINT hold;
        int fate;  // 0 replaced, 1 neighbours arrive, 2 untouched
    };
    std::vector<Held> held;
    for (int i = 0; i < 300; ++i) {
        const std::string& host = names[static_cast<std::size_t>(i) * (names.size() / 300)];
        const UINT hold = DosHoldFile(kv::HostToDos(dir + "/" + host).c_str());
        ASSERT_NE(hold, 0u) << host;
        held.push_back({host, hold, i % 3});
    }
    for (const auto& h : held) {
        if (h.fate == 0) {
            fs::remove(dir + "/" + h.host);
            WriteBytes(dir + "/" + h.host, "newcomer");
        } else if (h.fate == 1) {
            Create(dir + "/IMG_1" + h.host.substr(5));
            Create(dir + "/IMG_0000" + h.host.substr(8));
        }
    }
    for (const auto& h : held) {
        SCOPED_TRACE(h.host);
        EXPECT_EQ(DosUnlinkHeld(h.hold) == 0, h.fate != 0);
        EXPECT_EQ(fs::exists(dir + "/" + h.host), h.fate == 0);
        if (h.fate == 0) {
            EXPECT_EQ(ReadBytes(dir + "/" + h.host), "newcomer");
        }
        DosReleaseHold(h.hold);
    }
    // Two arrived for each of the 100 with neighbours; 200 held were deleted.
    EXPECT_EQ(List("C:\\ROLL").size(), names.size() + 2 * 100 - 200);
}

}  // namespace
}  // namespace kvtest
