// QuickTime images inside PICT files: the picture each holds is decoded by
// the reader for its compressor ('WRLE' Windows bitmap bits, 'tiff', 'raw ',
// 'png ') and compared with ImageMagick reading the same bytes on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "codecs/codecs.h"
#include "core/codec.h"
#include "tool_support.h"

using namespace codectest;
namespace fs = std::filesystem;

namespace {

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

void putBe(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
}

// Where a CompressedQuickTime opcode's image description starts (found by
// its compressor's four characters) and where its data lies.
struct QuickTime {
    std::size_t description = 0, data = 0, dataSize = 0;
};

QuickTime find(const std::vector<std::uint8_t>& file, const char* codec) {
    const auto at = std::search(file.begin(), file.end(), codec, codec + 4);
    QuickTime q;
    if (at == file.end()) return q;
    q.description = static_cast<std::size_t>(at - file.begin()) - 4;
    q.data = q.description + be32(file, q.description);
    q.dataSize = be32(file, q.description + 44);
    return q;
}

// The same picture with its data replaced: new compressor, depth and bytes.
// The opcode's data is the tail of its body, so only its length changes.
std::vector<std::uint8_t> replaced(std::vector<std::uint8_t> file, const QuickTime& q, const char* codec, int depth,
                                   std::vector<std::uint8_t> data) {
    if (data.size() & 1) data.push_back(0);  // opcodes stay word aligned
    const std::size_t body = q.description - 68;
    putBe(file, body - 4, static_cast<std::uint32_t>(be32(file, body - 4) - q.dataSize + data.size()), 4);
    std::memcpy(file.data() + q.description + 4, codec, 4);
    putBe(file, q.description + 44, static_cast<std::uint32_t>(data.size()), 4);
    putBe(file, q.description + 82, static_cast<std::uint32_t>(depth), 2);
    file.erase(file.begin() + static_cast<std::ptrdiff_t>(q.data),
               file.begin() + static_cast<std::ptrdiff_t>(q.data + q.dataSize));
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(q.data), data.begin(), data.end());
    return file;
}

void expectSame(const img::Image& image, const fs::path& reference, int tolerance,
                const std::vector<std::string>& options = {}) {
    Reference r;
    ASSERT_TRUE(referenceDecode(reference, r, options));
    std::string why;
    const int difference = maxDifference(image, r, &why);
    EXPECT_GE(difference, 0) << why;
    EXPECT_LE(difference, tolerance);
}

}  // namespace

TEST(PictQuickTime, WindowsBitmapTiffRawAndPngPicturesAreDecoded) {
    TempDir dir;
    const fs::path folder = fs::path(corpusDir()) / "pict";

    // 'WRLE' holding 24-bit bitmap rows, bottom up: ImageMagick reads the
    // same bytes as raw BGR and flips them.
    const auto bmp = readFile(folder / "pict_qt_bmp.pict");
    const QuickTime w = find(bmp, "WRLE");
    ASSERT_GT(w.dataSize, 0u);
    auto fromBmp = img::decodePict(bmp, img::Limits{});
    ASSERT_TRUE(fromBmp.ok()) << fromBmp.error().message;
    const int width = fromBmp->width, height = fromBmp->height;
    ASSERT_EQ(w.dataSize, static_cast<std::size_t>(width) * height * 3);
    writeFile(dir / "bits.bgr",
              std::vector<std::uint8_t>(bmp.begin() + static_cast<std::ptrdiff_t>(w.data),
                                        bmp.begin() + static_cast<std::ptrdiff_t>(w.data + w.dataSize)));
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    ASSERT_TRUE(mustRun({"convert", "-size", size, "-depth", "8", "bgr:" + (dir / "bits.bgr").string(), "-flip",
                         (dir / "bits.ppm").string()}));
    {
        SCOPED_TRACE("WRLE");
        expectSame(*fromBmp, dir / "bits.ppm", 1);
    }

    // 'tiff' holding a whole TIFF file, with a colour profile that both
    // convert to sRGB.
    const auto tiffPict = readFile(folder / "pict_P30946BDC.pict");
    const QuickTime t = find(tiffPict, "tiff");
    ASSERT_GT(t.dataSize, 0u);
    writeFile(dir / "inner.tif",
              std::vector<std::uint8_t>(tiffPict.begin() + static_cast<std::ptrdiff_t>(t.data),
                                        tiffPict.begin() + static_cast<std::ptrdiff_t>(t.data + t.dataSize)));
    auto fromTiff = img::decodePict(tiffPict, img::Limits{});
    ASSERT_TRUE(fromTiff.ok()) << fromTiff.error().message;
    ASSERT_TRUE(mustRun({"/usr/bin/python3", "-c",
                         "import sys; from PIL import ImageCms; open(sys.argv[1], 'wb').write("
                         "ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes())",
                         (dir / "srgb.icc").string()}));
    {
        SCOPED_TRACE("tiff");
        expectSame(*fromTiff, dir / "inner.tif", 3, {"-profile", (dir / "srgb.icc").string()});
    }

    // 'raw ': the first picture's pixels as top-down RGB rows.
    const auto ppm = readFile(dir / "bits.ppm");
    std::vector<std::uint8_t> rgb(ppm.end() - static_cast<std::ptrdiff_t>(w.dataSize), ppm.end());
    auto fromRaw = img::decodePict(replaced(bmp, w, "raw ", 24, rgb), img::Limits{});
    ASSERT_TRUE(fromRaw.ok()) << fromRaw.error().message;
    {
        SCOPED_TRACE("raw");
        expectSame(*fromRaw, dir / "bits.ppm", 1);
    }

    // 'png ': a PNG file of the same pixels, read by the PNG reader.
    ASSERT_TRUE(mustRun({"convert", (dir / "bits.ppm").string(), (dir / "bits.png").string()}));
    auto fromPng = img::decodePict(replaced(bmp, w, "png ", 24, readFile(dir / "bits.png")), img::Limits{});
    SCOPED_TRACE("png");
    ASSERT_TRUE(fromPng.ok()) << fromPng.error().message;
    expectSame(*fromPng, dir / "bits.ppm", 1);
}
