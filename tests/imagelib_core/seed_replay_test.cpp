// Every fuzz seed through the whole decode path under the sanitizers, whole
// and cut short; the seeds of our own formats must decode.
#include <gtest/gtest.h>

#include "core/codec.h"
#include "test_support.h"

namespace {

using namespace kvtest;

TEST(SeedReplay, EverySeedDecodesOrIsRefusedCleanly) {
    // The build defines this path. The check below stops the test with the path in its message if
    // the folder is not there.
    const fs::path seeds = KV_SEED_DIR;
    ASSERT_TRUE(fs::exists(seeds)) << seeds;
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(seeds)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        // The parent folder's name tells the seed's format, and decides below whether decoding
        // must succeed or may fail.
        const std::string folder = entry.path().parent_path().filename().string();
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(folder + "/" + name);
        const std::vector<std::uint8_t> bytes = readFile(entry.path());
        auto decoded = img::decodeAny(bytes, name, img::Limits{});
        if (folder == "bmp" || folder == "pcx" || folder == "tga") {
            EXPECT_TRUE(decoded.ok()) << decoded.error().message;
        }
        // Seeds of the other formats may be refused, but an accepted image must satisfy the
        // invariants that later code relies on.
        if (decoded) {
            std::string why;
            EXPECT_TRUE(img::isWellFormed(decoded.value(), &why)) << why;
        }
        // A 100-byte seed is tried at 25, 50 and 99 bytes. A cut file may still decode, so success
        // is not judged here, only that its result is well formed.
        for (std::size_t cut : {bytes.size() / 4, bytes.size() / 2, bytes.size() - 1}) {
            const std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            auto partial = img::decodeAny(part, name, img::Limits{});
            if (partial) {
                std::string why;
                EXPECT_TRUE(img::isWellFormed(partial.value(), &why)) << why;
            }
        }
    }
    // Without this, an empty seed folder would pass with nothing tested.
    EXPECT_GT(files, 0u);
}

// Uncompressed files cut anywhere inside their pixels are refused.
TEST(SeedReplay, TruncatedUncompressedFilesAreRefused) {
    const fs::path seeds = KV_SEED_DIR;
    for (const char* file : {"bmp/pal8.bmp", "bmp/rgb24.bmp", "tga/rgb24.tga", "tga/grey.tga", "tga/mapped.tga"}) {
        SCOPED_TRACE(file);
        const std::vector<std::uint8_t> bytes = readFile(seeds / file);
        ASSERT_FALSE(bytes.empty());
        // The whole file must decode first; otherwise the refusals below would prove nothing about
        // the cut.
        ASSERT_TRUE(img::decodeAny(bytes, file, img::Limits{}).ok());
        // Cuts run from the empty file up to nine bytes short of the end: for 100 bytes, from 0 to
        // 91. Shorter losses are left out of the claim.
        for (std::size_t cut = 0; cut + 8 < bytes.size(); ++cut) {
            const std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_FALSE(img::decodeAny(part, file, img::Limits{}).ok()) << "cut at " << cut;
        }
    }
}

}  // namespace
