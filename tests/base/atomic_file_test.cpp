// The atomic write: a reader sees the old file or the new one, never half;
// a failure leaves the old file and no temporary one; permissions as asked.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/atomic_file.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder of its own, so comparing Names() with an exact list shows both
// that the target is there and that no temporary file stayed beside it.
class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kv-atomic-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The mask is fixed because the expected modes depend on it: a file asked for with 0666
        // ends up as 0666 & ~022 = 0644. It belongs to the whole process, so TearDown puts the old
        // one back.
        oldMask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(oldMask_);
        fs::remove_all(dir_);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Uses lstat, so a link would be reported as itself and not as the file it points to. A path
    // that cannot be read gives 0, which equals none of the modes the table expects.
    static mode_t Mode(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    // Every name in the folder, the temporary files (".<name>.kv...") included.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        // Directory order is unspecified; sorting lets the tests compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
    mode_t oldMask_ = 0;
};

TEST_F(AtomicFileTest, PermissionsOfANewAndOfAReplacedFile) {
    struct Case {
        const char* what;
        kv::atomic::Options options;
        mode_t existing;  // 0: no file there before
        mode_t expected;
    };
    // The second field asks for the exact mode, the third keeps the mode of the file replaced.
    // 0664 under mask 022 would come out as 0644, so seeing 0664 shows the mask was bypassed; 0600
    // in the third row can only come from the old file, as 0644 was asked for.
    const Case cases[] = {
        {"new, umask applies", {0666, false, false, true}, 0, 0644},
        {"new, exact mode ignores the umask", {0664, true, false, true}, 0, 0664},
        {"replaced, keeps its own", {0644, true, true, true}, 0600, 0600},
        {"replaced without keepMode takes the new mode", {0666, false, false, true}, 0600, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = Path("T.INI");
        // The target of the row before must go, or a row with existing 0 would test a replacement.
        fs::remove(target);
        if (c.existing) {
            Write(target, "old");
            ASSERT_EQ(::chmod(target.c_str(), c.existing), 0);
        }
        ASSERT_TRUE(kv::atomic::WriteFile(target, "new", 3, c.options));
        EXPECT_EQ(Read(target), "new");
        EXPECT_EQ(Mode(target), c.expected);
        EXPECT_EQ(Names(), std::vector<std::string>{"T.INI"});
    }
}

TEST_F(AtomicFileTest, AWriteThatGivesUpLeavesTheOldFileAndNoTemporary) {
    const std::string target = Path("KEEP.BMP");
    Write(target, "the old picture");
    kv::atomic::Failure why;
    const bool written = kv::atomic::WriteFile(
        target,
        [](int fd) {
            EXPECT_EQ(::write(fd, "half", 4), 4);
            // Set after the write, which may change errno itself: this is the value WriteFile must
            // hand on as why.error once the callback returns false.
            errno = ENOSPC;
            return false;
        },
        {}, &why);
    EXPECT_FALSE(written);
    EXPECT_EQ(why.stage, kv::atomic::Stage::Write);
    EXPECT_EQ(why.error, ENOSPC);
    EXPECT_EQ(Read(target), "the old picture");
    EXPECT_EQ(Names(), std::vector<std::string>{"KEEP.BMP"});
}

TEST_F(AtomicFileTest, ASymbolicLinkAtTheTargetIsReplacedNotWrittenThrough) {
    const std::string elsewhere = Path("elsewhere");
    Write(elsewhere, "not ours to change");
    const std::string target = Path("WIN.INI");
    ASSERT_EQ(::symlink(elsewhere.c_str(), target.c_str()), 0);
    ASSERT_TRUE(kv::atomic::WriteFile(target, "[Desktop]", 9));
    EXPECT_EQ(Read(elsewhere), "not ours to change");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(Read(target), "[Desktop]");
}

TEST_F(AtomicFileTest, FailuresNameTheirStepAndLeaveNothing) {
    kv::atomic::Failure why;
    EXPECT_FALSE(kv::atomic::WriteFile(Path("no/such/folder/A.BMP"), "x", 1, {}, &why));
    EXPECT_EQ(why.stage, kv::atomic::Stage::Create);
    EXPECT_EQ(why.error, ENOENT);

    // A folder that is not empty cannot be renamed over.
    const std::string folder = Path("SUB");
    fs::create_directory(folder);
    Write(folder + "/inside", "x");
    // Gets past creation, unlike the missing folder above, and fails at the last step; the name
    // list then shows that the temporary file was cleaned up.
    EXPECT_FALSE(kv::atomic::WriteFile(folder, "x", 1, {}, &why));
    EXPECT_EQ(why.stage, kv::atomic::Stage::Rename);
    EXPECT_EQ(Names(), std::vector<std::string>{"SUB"});
}

TEST_F(AtomicFileTest, AFileMadeAheadIsCommittedLaterOrLeavesNothingWhenDropped) {
    const std::string target = Path("desktop.png");
    Write(target, "shown now");
    {
        auto ahead = kv::atomic::File::Begin(target, {});
        ASSERT_TRUE(ahead);
        ASSERT_EQ(::write(ahead->fd(), "dropped", 7), 7);
        // Sealing alone does not publish: the target keeps its old text until Commit, and leaving
        // this block without one must remove the sealed file.
        ASSERT_TRUE(ahead->Seal());
        EXPECT_EQ(Names().size(), 2u);  // the target and the sealed temporary file
        EXPECT_EQ(Read(target), "shown now");
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"desktop.png"});

    auto ahead = kv::atomic::File::Begin(target, {});
    ASSERT_TRUE(ahead);
    ASSERT_EQ(::write(ahead->fd(), "next", 4), 4);
    ASSERT_TRUE(ahead->Seal());
    // The sealed file travels with the move, so the commit goes through the new object and no
    // longer through ahead.
    kv::atomic::File moved = std::move(*ahead);
    ASSERT_TRUE(moved.Commit());
    EXPECT_EQ(Read(target), "next");
    EXPECT_EQ(Names(), std::vector<std::string>{"desktop.png"});
}

TEST_F(AtomicFileTest, WithoutReplacingATakenNameIsRefusedAndAnotherMayBeTried) {
    Write(Path("JOB-1.pdf"), "an earlier job");
    auto file = kv::atomic::File::Begin(Path("korvalen-print"), {});
    ASSERT_TRUE(file);
    ASSERT_EQ(::write(file->fd(), "%PDF", 4), 4);
    kv::atomic::Failure why;
    // The false forbids replacing. The refusal must leave the file object usable, since the same
    // one is committed under the next name below.
    EXPECT_FALSE(file->CommitAs(Path("JOB-1.pdf"), false, &why));
    EXPECT_EQ(why.stage, kv::atomic::Stage::Rename);
    EXPECT_EQ(why.error, EEXIST);
    EXPECT_EQ(Read(Path("JOB-1.pdf")), "an earlier job");
    ASSERT_TRUE(file->CommitAs(Path("JOB-2.pdf"), false, &why));
    EXPECT_EQ(Read(Path("JOB-2.pdf")), "%PDF");
    EXPECT_EQ(Names(), (std::vector<std::string>{"JOB-1.pdf", "JOB-2.pdf"}));
}

}  // namespace
