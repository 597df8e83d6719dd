// BMP writing at each depth, and saveFile's promise: the target is either
// the complete new file or untouched, and no temporary file is left.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "codecs/codecs.h"
#include "core/codec.h"
#include "test_support.h"

namespace {

using namespace kvtest;

// An image of the given depth whose indices use the whole palette.
img::Image sample(int depth, int width, int height) {
    if (depth == 24) return gradient(width, height);
    img::Image image = img::allocate(width, height, depth, "test").value();
    const int colours = 1 << depth;
    for (int i = 0; i < colours; ++i)
        image.palette[static_cast<std::size_t>(i)] = img::Rgb{
            static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 11)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.row(y)[x] = static_cast<std::uint8_t>((x * 3 + y * 5) % colours);
    return image;
}

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

TEST(BmpWriter, RoundTripsAtEveryDepthAndOpensInImageMagick) {
    ScratchDir dir;
    for (int depth : {1, 4, 8, 24})
        for (int width : {1, 3, 9, 33}) {
            SCOPED_TRACE("depth " + std::to_string(depth) + ", width " + std::to_string(width));
            const img::Image image = sample(depth, width, 5);
            auto bytes = img::encodeBmp(image);
            ASSERT_TRUE(bytes.ok()) << bytes.error().message;
            auto back = img::decodeBmp(bytes.value(), img::Limits{});
            ASSERT_TRUE(back.ok()) << back.error().message;
            EXPECT_EQ(back->depth, depth);
            EXPECT_EQ(back->pixels, image.pixels);
            EXPECT_EQ(back->palette, image.palette);
            if (!haveImageMagick() || width != 33) continue;
            const fs::path file = dir / ("d" + std::to_string(depth) + ".bmp");
            writeFile(file, bytes.value());
            auto ref = imageMagickPixels(file);
            ASSERT_TRUE(ref.has_value());
            std::string first;
            EXPECT_EQ(differingPixels(image, *ref, 0, &first), 0u) << first;
        }
}

TEST(SaveFile, WritesReplacesAndKeepsTheMode) {
    ScratchDir dir;
    const fs::path target = dir / "OUT.BMP";
    const img::Image first = sample(8, 9, 4), second = sample(24, 5, 5);
    ASSERT_TRUE(img::saveFile(first, target.string(), img::SaveFormat::Bmp, {}).ok());
    EXPECT_EQ(readFile(target), img::encodeBmp(first).value());
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(img::saveFile(second, target.string(), img::SaveFormat::Bmp, {}).ok());
    EXPECT_EQ(readFile(target), img::encodeBmp(second).value());
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"OUT.BMP"}));

    // A name at the file-name limit still gets its temporary file.
    const std::string longName = std::string(251, 'n') + ".bmp";
    ASSERT_TRUE(img::saveFile(first, (dir / longName).string(), img::SaveFormat::Bmp, {}).ok());
    EXPECT_EQ(readFile(dir / longName), img::encodeBmp(first).value());
}

// A link at the target, planted or not, is replaced by the new file; the
// file it names keeps its bytes and its mode, whatever kind of file it is.
TEST(SaveFile, ReplacesASymbolicLinkAndNeverTouchesItsTarget) {
    ScratchDir dir;
    fs::create_directory(dir / "real");
    const fs::path real = dir / "real" / "thesis.txt";
    writeFile(real, {1, 2, 3});
    ASSERT_EQ(::chmod(real.c_str(), 0444), 0);
    const img::Image image = sample(4, 3, 3);
    struct Row {
        const char* name;
        fs::path to;
    } rows[] = {
        {"SUNSET.JPG", real},    // a link to someone's file
        {"READONLY.BMP", real},  // its target's read-only mode does not refuse the write
        {"DANGLING.BMP", dir / "real" / "gone"},
        {"FOLDER.BMP", dir / "real"},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": " + rows[i].name);
        const fs::path link = dir / rows[i].name;
        fs::create_symlink(rows[i].to, link);
        auto saved = img::saveFile(image, link.string(), img::SaveFormat::Bmp, {});
        ASSERT_TRUE(saved.ok()) << saved.error().message;
        EXPECT_FALSE(fs::is_symlink(link));
        EXPECT_EQ(readFile(link), img::encodeBmp(image).value());
        EXPECT_EQ(readFile(real), (std::vector<std::uint8_t>{1, 2, 3}));
        struct stat st {};
        ASSERT_EQ(::stat(real.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0444u);
        EXPECT_FALSE(fs::exists(dir / "real" / "gone"));
    }
    EXPECT_EQ(entries(dir / "real"), (std::set<std::string>{"thesis.txt"}));
}

// Every failure leaves the folder as it was.
TEST(SaveFile, FailuresLeaveNoFileAndTheOldOneUntouched) {
    ScratchDir dir;
    const std::vector<std::uint8_t> old{'o', 'l', 'd'};
    const img::Image good = sample(8, 4, 4);
    img::Image broken = good;
    broken.pixels.resize(3);

    // An image the encoder refuses.
    writeFile(dir / "a.bmp", old);
    EXPECT_FALSE(img::saveFile(broken, (dir / "a.bmp").string(), img::SaveFormat::Bmp, {}).ok());
    EXPECT_EQ(readFile(dir / "a.bmp"), old);
    // A read-only file is not replaced, even in a writable folder.
    writeFile(dir / "ro.bmp", old);
    fs::permissions(dir / "ro.bmp", fs::perms::owner_read);
    auto refused = img::saveFile(good, (dir / "ro.bmp").string(), img::SaveFormat::Bmp, {});
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find("read-only"), std::string::npos);
    EXPECT_EQ(readFile(dir / "ro.bmp"), old);
    fs::remove(dir / "ro.bmp");
    // A folder where the file should be, and a folder that does not exist.
    fs::create_directory(dir / "sub.bmp");
    EXPECT_FALSE(img::saveFile(good, (dir / "sub.bmp").string(), img::SaveFormat::Bmp, {}).ok());
    EXPECT_TRUE(fs::is_directory(dir / "sub.bmp"));
    EXPECT_FALSE(img::saveFile(good, (dir / "none" / "x.bmp").string(), img::SaveFormat::Bmp, {}).ok());
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"a.bmp", "sub.bmp"}));
    fs::remove(dir / "sub.bmp");

    // A read-only filesystem, where we may mount one (root ignores a
    // folder's mode).
    if (::geteuid() == 0) {
        const fs::path ro = dir / "rofs";
        fs::create_directory(ro);
        if (::mount("tmpfs", ro.c_str(), "tmpfs", 0, "size=64k") == 0) {
            writeFile(ro / "b.bmp", old);
            const bool remounted = ::mount("tmpfs", ro.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
            if (remounted) {
                EXPECT_FALSE(img::saveFile(good, (ro / "b.bmp").string(), img::SaveFormat::Bmp, {}).ok());
                EXPECT_EQ(readFile(ro / "b.bmp"), old);
                EXPECT_EQ(entries(ro), (std::set<std::string>{"b.bmp"}));
            }
            ::umount(ro.c_str());
        }
    }
    // A read-only folder, as a user.
    if (::geteuid() != 0) {
        fs::create_directory(dir / "ro");
        writeFile(dir / "ro" / "b.bmp", old);
        fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        auto saved = img::saveFile(good, (dir / "ro" / "b.bmp").string(), img::SaveFormat::Bmp, {});
        ASSERT_FALSE(saved.ok());
        EXPECT_NE(saved.error().message.find("b.bmp"), std::string::npos);
        EXPECT_EQ(readFile(dir / "ro" / "b.bmp"), old);
        EXPECT_EQ(entries(dir / "ro"), (std::set<std::string>{"b.bmp"}));
    }
}

// A full disk, on a tiny tmpfs: only where we may mount one.
TEST(SaveFile, FullFilesystemLeavesTheOldFile) {
    ScratchDir dir;
    const fs::path mnt = dir / "tiny";
    fs::create_directory(mnt);
    if (::geteuid() != 0 || ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount(path.c_str()); }
    } unmount{mnt.string()};
    const std::vector<std::uint8_t> old{'o', 'l', 'd'};
    writeFile(mnt / "big.bmp", old);
    const img::Image large = sample(24, 200, 200);  // 120 KB as a BMP
    auto saved = img::saveFile(large, (mnt / "big.bmp").string(), img::SaveFormat::Bmp, {});
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(readFile(mnt / "big.bmp"), old);
    EXPECT_EQ(entries(mnt), (std::set<std::string>{"big.bmp"}));
    // And a file that fits goes through.
    ASSERT_TRUE(img::saveFile(sample(8, 20, 20), (mnt / "big.bmp").string(), img::SaveFormat::Bmp, {}).ok());
}

}  // namespace
