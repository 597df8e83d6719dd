// Probing: the size and depth from the header, without the pixels. Files
// made by our writers, then cut or damaged after their headers: the probe
// still answers, the decode does not.
#include <gtest/gtest.h>

#include "codecs/codecs.h"
#include "core/codec.h"
#include "test_support.h"

namespace {

using namespace kvtest;

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t keep) {
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

img::Image palette4(int width, int height) {
    img::Image image = img::allocate(width, height, 4, "test").value();
    for (std::size_t i = 0; i < image.palette.size(); ++i)
        image.palette[i] = img::Rgb{static_cast<std::uint8_t>(i * 16), 40, static_cast<std::uint8_t>(255 - i * 16)};
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i % 16);
    return image;
}

// Where a JPEG's entropy-coded data starts: just past the SOS header.
std::size_t scanData(const std::vector<std::uint8_t>& jpeg) {
    for (std::size_t i = 2; i + 4 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + (std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
    return jpeg.size();
}

}  // namespace

TEST(Probe, HeadersWithoutTheirPixels) {
    const auto bmp24 = img::encodeBmp(gradient(300, 200)).value();
    const auto bmp4 = img::encodeBmp(palette4(33, 7)).value();
    const auto gif = img::encodeGif(palette4(120, 50)).value();
    const auto jpeg = img::encodeJpeg(gradient(640, 480), 90).value();
    std::vector<std::uint8_t> pcx(128, 0);  // 8-bit, one plane, 100 x 60, run-length, no data
    pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[8] = 99, pcx[10] = 59, pcx[65] = 1, pcx[66] = 100;
    std::vector<std::uint8_t> tga(18, 0);  // true colour, 24 bits, 70 x 30, no data
    tga[2] = 2, tga[12] = 70, tga[14] = 30, tga[16] = 24;
    struct Row {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* name;
        img::ImageInfo info;
    };
    const Row rows[] = {
        {"BMP, 24 bits, headers only", cut(bmp24, 54), "a.bmp", {300, 200, 24}},
        {"BMP, 4 bits, headers and palette only", cut(bmp4, 54 + 64), "a.bmp", {33, 7, 4}},
        {"GIF cut inside its image data", cut(gif, gif.size() / 3), "a.gif", {120, 50, 4}},
        {"JPEG cut where its scan starts", cut(jpeg, scanData(jpeg)), "a.jpg", {640, 480, 24}},
        {"PCX header only", pcx, "a.pcx", {100, 60, 8}},
        {"TGA header only", tga, "a.tga", {70, 30, 24}},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": " + rows[i].what);
        auto info = img::probeAny(rows[i].bytes, rows[i].name, img::Limits{});
        ASSERT_TRUE(info.ok()) << info.error().message;
        EXPECT_EQ(info.value(), rows[i].info);
        EXPECT_FALSE(img::decodeAny(rows[i].bytes, rows[i].name, img::Limits{}).ok()) << "the pixels were not needed";
    }
}

// What a header cannot vouch for is refused as decoding refuses it: no
// reader, a header cut short, a size past the limit.
TEST(Probe, RefusesWhatDecodingRefusesFromTheHeader) {
    const auto bmp = img::encodeBmp(gradient(300, 200)).value();
    img::Limits small;
    small.maxPixels = 1000;
    EXPECT_FALSE(img::probeAny(bmp, "a.bmp", small).ok());
    EXPECT_FALSE(img::probeAny(cut(bmp, 20), "a.bmp", img::Limits{}).ok());
    EXPECT_FALSE(img::probeAny(std::vector<std::uint8_t>(64, 7), "a.xyz", img::Limits{}).ok());
    const auto jpeg = img::encodeJpeg(gradient(64, 48), 90).value();
    EXPECT_FALSE(img::probeAny(cut(jpeg, 40), "a.jpg", img::Limits{}).ok()) << "cut before its frame header";
}
