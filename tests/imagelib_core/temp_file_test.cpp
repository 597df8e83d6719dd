// Temporary files named for their writer: the name's shape, exclusive
// creation that never follows a link, and the removal of what a dead
// writer left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "base/temp_file.h"
#include "test_support.h"

namespace {

using namespace kvtest;

// The id of a process that has ended and been reaped.
pid_t deadPid() {
    // The child leaves through _exit, so it runs none of the test program's exit handlers and
    // flushes no copied output buffers. Until waitpid returns, the ended child is a zombie that
    // still holds its id; afterwards the number names no process unless the system hands it out
    // again.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Looks at one level only and lists folders and links as well as files, so a test can ask after
// each kind with count().
std::set<std::string> names(const fs::path& dir) {
    std::set<std::string> all;
    for (const auto& e : fs::directory_iterator(dir)) all.insert(e.path().filename().string());
    return all;
}

void touch(const fs::path& file) { writeFile(file, {7}); }

TEST(TempName, ParsesWhatItMakesAndNothingElse) {
    // Making a name and parsing it back must return all three parts unchanged, because the process
    // id in the name is what tells a dead writer's file from a live one's.
    const auto made = kv::temp::Parse(kv::temp::NameFor("SUNSET.BMP", 4242, "a1B2c3"));
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->target, "SUNSET.BMP");
    EXPECT_EQ(made->pid, 4242);
    EXPECT_EQ(made->tag, "a1B2c3");
    // A long target is cut, so the whole name stays within 255 bytes.
    const std::string longName = kv::temp::NameFor(std::string(300, 'x'), 2147483, "ZZZZZZ");
    EXPECT_LE(longName.size(), 255u);
    // The target keeps 200 of its 300 characters. With the dot, ".kv", seven digits, the dash and
    // a six-character tag that makes 200 + 18 = 218 bytes.
    EXPECT_EQ(kv::temp::Parse(longName)->target, std::string(200, 'x'));
    // A target may itself contain ".kv", so the split belongs at the last one: target "a.kv",
    // process id 7, tag "q".
    EXPECT_EQ(kv::temp::Parse(".a.kv.kv7-q")->target, "a.kv");

    // Each row breaks the shape in one place, so a failing row points to the rule that was lost.
    const char* strangers[] = {
        "SUNSET.BMP",             // no leading dot
        ".SUNSET.BMP.XXXXXX",     // the old shape, without a process id
        ".SUNSET.BMP.kv-abc",     // no digits
        ".SUNSET.BMP.kv12x-abc",  // not only digits
        ".SUNSET.BMP.kv0-abc",    // no process has id 0
        ".SUNSET.BMP.kv12-",      // no tag
        ".SUNSET.BMP.kv12-a.b",   // a tag of letters and digits only
        ".kv12-abc",              // no target
        ".x.kv1234567890-abc",    // more digits than a process id has
    };
    for (std::size_t i = 0; i < std::size(strangers); ++i)
        EXPECT_FALSE(kv::temp::Parse(strangers[i]).has_value()) << "row " << i << ": " << strangers[i];
}

TEST(TempFile, IsNewOursAndNamedForUs) {
    ScratchDir dir;
    int err = 0;
    auto a = kv::temp::Create(dir.path().string(), "OUT.BMP", 0640, &err);
    // The first file still exists when the second is asked for with the same target and process
    // id, so only the tag can keep the two names apart.
    auto b = kv::temp::Create(dir.path().string(), "OUT.BMP", 0640, &err);
    ASSERT_TRUE(a && b) << std::strerror(err);
    EXPECT_NE(a->path, b->path);
    const auto parsed = kv::temp::Parse(fs::path(a->path).filename().string());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->target, "OUT.BMP");
    EXPECT_EQ(parsed->pid, ::getpid());
    struct stat st {};
    ASSERT_EQ(::fstat(a->fd, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    // The umask may take permission bits away but must not add any. 0077 & ~0640 is 0037, so group
    // write, group execute and everything for others must be clear, while group read may be set or
    // not.
    EXPECT_EQ(st.st_mode & 0077 & ~0640u, 0u);
    ::close(a->fd);
    ::close(b->fd);
    // A folder that refuses files says why.
    err = 0;
    EXPECT_FALSE(kv::temp::Create((dir.path() / "missing").string(), "OUT.BMP", 0600, &err));
    // err was set back to 0 before the call, so ENOENT can only come from this failure.
    EXPECT_EQ(err, ENOENT);
}

TEST(TempFile, StaleOnesOfTheSameTargetGoWhenItIsNextWritten) {
    ScratchDir dir;
    const pid_t dead = deadPid();
    const std::string folder = dir.path().string();
    // Against staleSame, which must go, each of the other three names changes one condition: the
    // target, the writer being alive, or the entry being a folder. The test's own process id
    // stands for the live writer.
    const std::string staleSame = kv::temp::NameFor("A.BMP", dead, "aaaaaa");
    const std::string staleOther = kv::temp::NameFor("B.BMP", dead, "bbbbbb");
    const std::string liveSame = kv::temp::NameFor("A.BMP", ::getpid(), "cccccc");
    const std::string staleFolder = kv::temp::NameFor("A.BMP", dead, "dddddd");
    for (const auto& n : {staleSame, staleOther, liveSame}) touch(dir / n);
    fs::create_directory(dir / staleFolder);
    touch(dir / "A.BMP");

    // The removal is a side effect of Create, and the error pointer may be null.
    auto made = kv::temp::Create(folder, "A.BMP", 0600, nullptr);
    ASSERT_TRUE(made);
    ::close(made->fd);
    // The file just created is in this listing too under a tag the test does not know, so names
    // are checked one by one and not as a whole set.
    const auto left = names(dir.path());
    EXPECT_FALSE(left.count(staleSame));
    EXPECT_TRUE(left.count(staleOther)) << "another target's file waits for its own write or the next start";
    EXPECT_TRUE(left.count(liveSame)) << "a live writer's file is never taken";
    EXPECT_TRUE(left.count(staleFolder)) << "only regular files are removed";
    EXPECT_TRUE(left.count("A.BMP"));
}

TEST(TempFile, AStaleMarkTakesItsTargetUnlessALiveMarkHoldsIt) {
    ScratchDir dir;
    const pid_t dead = deadPid();
    const std::string folder = dir.path().string();
    // A mark is a temporary-file name with the tag kMarkTag, and it speaks for the file it names
    // as target. Both rows have a dead writer's mark; the second adds a live one, which must save
    // the target.
    struct Row {
        const char* target;
        bool liveMarkToo;
        bool targetRemoved;
    } rows[] = {
        {"~WR1A2B.TMP", false, true},
        {"~WR3C4D.TMP", true, false},
    };
    for (const auto& r : rows) {
        touch(dir / r.target);
        touch(dir / kv::temp::NameFor(r.target, dead, kv::temp::kMarkTag));
        if (r.liveMarkToo) {
            ASSERT_TRUE(kv::temp::CreateMark(folder, r.target));
        }
    }
    // A plain file beside them is never the scheme's.
    touch(dir / "~WR5E6F.TMP");
    // One call has to deal with the marks of both rows, though their targets differ.
    kv::temp::RemoveStale(folder, "");
    const auto left = names(dir.path());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(left.count(rows[i].target) == 0, rows[i].targetRemoved) << "row " << i;
        // The dead writer's mark goes in both rows, even where a live mark keeps the target.
        EXPECT_FALSE(left.count(kv::temp::NameFor(rows[i].target, dead, kv::temp::kMarkTag))) << "row " << i;
    }
    EXPECT_TRUE(left.count(kv::temp::NameFor("~WR3C4D.TMP", ::getpid(), kv::temp::kMarkTag)));
    EXPECT_TRUE(left.count("~WR5E6F.TMP"));
}

TEST(TempFile, TheTreeSweepGoesIntoFoldersButNotThroughLinks) {
    ScratchDir dir;
    ScratchDir outside;
    const pid_t dead = deadPid();
    // The same stale name is used in all three places, so only the place can decide whether the
    // file is removed.
    const std::string stale = kv::temp::NameFor("X.INI", dead, "eeeeee");
    fs::create_directories(dir / "drive_c" / "WINDOWS" / "TEMP");
    touch(dir / stale);
    touch(dir / "drive_c" / "WINDOWS" / "TEMP" / stale);
    touch(outside.path() / stale);
    fs::create_directory_symlink(outside.path(), dir / "drive_c" / "elsewhere");
    kv::temp::RemoveStaleBelow(dir.path().string());
    EXPECT_FALSE(fs::exists(dir / stale));
    EXPECT_FALSE(fs::exists(dir / "drive_c" / "WINDOWS" / "TEMP" / stale));
    // This file would qualify by its name and its dead writer; it survives only if the sweep does
    // not descend through the link.
    EXPECT_TRUE(fs::exists(outside.path() / stale));
}

}  // namespace
