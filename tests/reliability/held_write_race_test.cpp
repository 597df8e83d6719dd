// A held deletion raced by another program: it renames its own file onto the
// name the program has just written (a wallpaper's bitmap), before or after
// the program holds that name for a later deletion. The deletion must hit
// the program's file or nothing, never the other one, over hundreds of
// runs, with inode numbers freed and given out again all the while.
#include <cstdio>

#include "../kernel/kernel_fixture.h"
#include "imaging/imaging_library.h"

namespace kvtest {
namespace {

// A 2x2 24-bit BMP.
std::string SmallBitmap() {
    std::string b = "BM";
    auto le32 = [&b](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto le16 = [&b](std::uint16_t v) {
        b.push_back(static_cast<char>(v & 0xFF));
        b.push_back(static_cast<char>(v >> 8));
    };
    le32(54 + 16);
    le32(0);
    le32(54);
    le32(40);
    le32(2);
    le32(2);
    le16(1);
    le16(24);
    le32(0);
    le32(16);
    le32(2835);
    le32(2835);
    le32(0);
    le32(0);
    for (int row = 0; row < 2; ++row) b += std::string("\x10\x20\x30\x40\x50\x60\0\0", 8);
    return b;
}

enum class Other { Never, BeforeTheHold, AfterTheHold };

class HeldWriteRace : public KernelTest {};

TEST_F(HeldWriteRace, TheDeletionNeverHitsAFileRenamedOntoTheWrittenName) {
    struct Row {
        Other when;
        const char* what;
    };
    const Row rows[] = {
        {Other::Never, "nobody else writes: the written bitmap goes"},
        {Other::BeforeTheHold, "renamed on just after the write, before the hold"},
        {Other::AfterTheHold, "renamed on while the deletion is pending"},
    };
    const std::string dir = driveC + "/PICS";
    WriteBytes(dir + "/SRC.BMP", SmallBitmap());
    const INT16 image = ImgOpen("C:\\PICS\\SRC.BMP", 0);
    ASSERT_GE(image, 0);
    const std::string target = dir + "/X.BMP";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (int run = 0; run < 80; ++run) {
            SCOPED_TRACE(run);
            ASSERT_EQ(ImgSave(image, "C:\\PICS\\X.BMP", IMG_FORMAT_BY_EXTENSION), 0);
            const std::string theirs = "the other program's picture " + std::to_string(run);
            auto renameOnto = [&] {
                WriteBytes(dir + "/incoming.tmp", theirs);
                ASSERT_EQ(std::rename((dir + "/incoming.tmp").c_str(), target.c_str()), 0);
            };
            if (row.when == Other::BeforeTheHold) renameOnto();
            const UINT hold = DosHoldFile("C:\\PICS\\X.BMP");
            if (row.when == Other::AfterTheHold) renameOnto();
            const int unlinked = hold != 0 ? DosUnlinkHeld(hold) : -1;
            if (hold != 0) DosReleaseHold(hold);
            if (row.when == Other::Never) {
                EXPECT_EQ(unlinked, 0);
                EXPECT_FALSE(fs::exists(target));
            } else {
                EXPECT_NE(unlinked, 0);
                ASSERT_TRUE(fs::exists(target));
                EXPECT_EQ(ReadBytes(target), theirs);
                fs::remove(target);
            }
        }
    }
    ImgClose(image);
}

}  // namespace
}  // namespace kvtest
