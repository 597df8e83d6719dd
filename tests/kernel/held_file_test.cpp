// Deletions decided now and done later act on the file held, never on a
// file that has taken over its name.
#include <unistd.h>

#include <chrono>
#include <thread>

#include "kernel_fixture.h"

namespace kvtest {
namespace {

class HeldFileTest : public KernelTest {};

// A hold follows the file and not its name, so each row takes the hold first, may then give the
// name to another file, and checks that only the held file can go.
TEST_F(HeldFileTest, OnlyTheHeldFileIsDeleted) {
    const std::string dir = driveC + "/PICS";
    struct Case {
        const char* name;
        int replaced;  // another file takes the name: 1 at once, 2 after an earlier-sorting one
        bool readOnly;
        bool deleted;
    } cases[] = {
        {"Sunset at the beach.bmp", 0, false, true},
        {"Sunset at the beach.bmp", 1, false, false},
        {"Sunset at the beach.bmp", 2, false, false},
        {"SUNSET.BMP", 1, false, false},
        {"SUNSET.BMP", 0, true, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        fs::remove_all(dir);
        const std::string host = dir + "/" + c.name;
        WriteBytes(host, "held");
        // On POSIX, removing a file takes write access to its folder, not to the file, so the
        // read-only row still ends in deletion.
        if (c.readOnly) fs::permissions(host, fs::perms::owner_write, fs::perm_options::remove);
        const std::string dos = kv::HostToDos(host);
        const UINT hold = DosHoldFile(dos.c_str());
        ASSERT_NE(hold, 0u) << "row " << i;
        if (c.replaced) {
            // The old file is removed first because WriteBytes truncates in place; writing
            // straight over it would leave the held file itself there with new contents.
            fs::remove(host);
            // A blank sorts before a dot, so this name comes ahead of the held one; the DOS name
            // must not shift to it.
            if (c.replaced == 2) WriteBytes(dir + "/Sunset at the beach 0.bmp", "sorts earlier");
            WriteBytes(host, "newcomer");
            EXPECT_EQ(kv::DosToHost(dos), host) << "row " << i << ": the newcomer took the name";
        }
        EXPECT_EQ(DosHeldFileExists(hold) != FALSE, c.replaced == 0) << "row " << i;
        EXPECT_EQ(DosUnlinkHeld(hold) == 0, c.deleted) << "row " << i;
        EXPECT_EQ(fs::exists(host), !c.deleted) << "row " << i;
        if (c.replaced) {
            EXPECT_EQ(ReadBytes(host), "newcomer") << "row " << i;
        }
        // False in every row by now: the held file went either with the call above or in the swap.
        EXPECT_FALSE(DosHeldFileExists(hold)) << "row " << i;
        DosReleaseHold(hold);
    }
    EXPECT_EQ(DosHoldFile("C:\\PICS\\NOSUCH.BMP"), 0u);
    EXPECT_EQ(DosUnlinkHeld(12345), -1);
}

TEST_F(HeldFileTest, AHeldLinkGoesItselfAndItsTargetStays) {
    WriteBytes(home + "/thesis.txt", "precious");
    // The target is read-only so that lifting the bit through the link would show in the
    // permission check at the end.
    fs::permissions(home + "/thesis.txt", fs::perms::owner_write, fs::perm_options::remove);
    fs::create_directories(driveC + "/PICS");
    fs::create_symlink(home + "/thesis.txt", driveC + "/PICS/LINKED.BMP");
    const UINT hold = DosHoldFile("C:\\PICS\\LINKED.BMP");
    ASSERT_NE(hold, 0u);
    EXPECT_EQ(DosUnlinkHeld(hold), 0);
    EXPECT_FALSE(fs::is_symlink(driveC + "/PICS/LINKED.BMP"));
    EXPECT_EQ(ReadBytes(home + "/thesis.txt"), "precious");
    EXPECT_EQ(fs::status(home + "/thesis.txt").permissions() & fs::perms::owner_write, fs::perms::none);
    DosReleaseHold(hold);
}

// The descriptors of a process (self, or any pid) that still refer to a
// file once at path.
int DescriptorsOn(const std::string& path, const std::string& process = "self") {
    int count = 0;
    std::error_code ec;
    // Passing ec makes a folder that cannot be opened look empty, so a process that has ended
    // meanwhile counts as zero.
    for (const auto& entry : fs::directory_iterator("/proc/" + process + "/fd", ec)) {
        char target[4096];
        // readlink adds no terminating NUL, hence the byte kept free in the buffer.
        const ssize_t n = ::readlink(entry.path().c_str(), target, sizeof(target) - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        // Linux appends a note to the link text once the file is deleted, so only the start is
        // compared.
        if (std::string(target).rfind(path, 0) == 0) ++count;
    }
    return count;
}

// Every process's descriptors on it.
int DescriptorsAnywhere(const std::string& path) {
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        // Folders of processes have all-digit names; the test also skips /proc/self, which would
        // count this process twice.
        if (pid.find_first_not_of("0123456789") == std::string::npos) count += DescriptorsOn(path, pid);
    }
    return count;
}

TEST_F(HeldFileTest, TheNameGoesAtOnceAndTheFileIsLetGoElsewhere) {
    const std::string host = driveC + "/PICS/BIG.BMP";
    WriteBytes(host, std::string(1 << 20, 'x'));
    const UINT hold = DosHoldFile("C:\\PICS\\BIG.BMP");
    ASSERT_NE(hold, 0u);
    ASSERT_EQ(DosUnlinkHeld(hold), 0);
    EXPECT_FALSE(fs::exists(host));
    // This process keeps nothing of it, without waiting for anything.
    EXPECT_EQ(DescriptorsOn(host), 0);
    // The process it went to ends, and with it the last reference.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits at most ten seconds; the check after the loop, not the deadline, decides the result.
    while (DescriptorsAnywhere(host) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polling a condition
    EXPECT_EQ(DescriptorsAnywhere(host), 0);
    DosReleaseHold(hold);
}

TEST_F(HeldFileTest, DeletionIsJournaledWithTheHeldPath) {
    OpenJournal();
    WriteBytes(driveC + "/PICS/A.BMP", "x");
    const UINT hold = DosHoldFile("c:\\pics\\a.bmp");
    ASSERT_EQ(DosUnlinkHeld(hold), 0);
    // The second call fails because the file is already gone, yet it is journaled too, with ok
    // false. Both lines carry the path as typed, in lower case.
    ASSERT_NE(DosUnlinkHeld(hold), 0);
    const auto lines = Journal();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], Event("delete", {{"path", "c:\\pics\\a.bmp"}, {"ok", true}}));
    EXPECT_EQ(lines[1], Event("delete", {{"path", "c:\\pics\\a.bmp"}, {"ok", false}}));
    DosReleaseHold(hold);
}

}  // namespace
}  // namespace kvtest
