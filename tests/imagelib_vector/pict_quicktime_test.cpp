// PICT QuickTime images (CompressedQuickTime, 0x8200) holding JPEG: decoded
// by the JPEG reader, drawn where the matrix puts them, and the stand-in
// after them (a bitmap, or text) left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "builders.h"
#include "codecs/codecs.h"
#include "tool_support.h"

namespace {

using vectortest::Bytes;

// A JPEG of a flat colour made by cjpeg.
std::vector<std::uint8_t> flatJpeg(const codectest::TempDir& dir, int width, int height, img::Rgb colour) {
    img::Image flat;
    flat.width = width;
    flat.height = height;
    flat.depth = 24;
    flat.pixels.resize(flat.stride() * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < flat.pixels.size(); i += 3) {
        flat.pixels[i] = colour.r;
        flat.pixels[i + 1] = colour.g;
        flat.pixels[i + 2] = colour.b;
    }
    codectest::writePpm(dir / "flat.ppm", flat);
    EXPECT_TRUE(codectest::mustRun(
        {"cjpeg", "-quality", "95", "-outfile", (dir / "flat.jpg").string(), (dir / "flat.ppm").string()}));
    return codectest::readFile(dir / "flat.jpg");
}

// The 0x8200 opcode: a translating matrix, no matte or mask, a 'jpeg'
// image description, the data.
void quickTimeJpeg(Bytes& p, const std::vector<std::uint8_t>& jpeg, int width, int height, int tx, int ty) {
    Bytes d;
    d.be16(0);  // version
    const std::int32_t matrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, tx << 16, ty << 16, 0x40000000};
    for (std::int32_t m : matrix) d.be32(static_cast<std::uint32_t>(m));
    d.be32(0).zeros(8).be16(0);  // matte size, matte rect, mode
    d.be16(0).be16(0).be16(static_cast<unsigned>(height)).be16(static_cast<unsigned>(width));  // source rect
    d.be32(0).be32(0);                                                                         // accuracy, mask size
    d.be32(86).raw({'j', 'p', 'e', 'g'}).be32(0).be16(0).be16(0);  // size, codec, reserved, data reference
    d.be16(0).be16(0).be32(0).be32(0).be32(0x200);                 // version, revision, vendor, qualities
    d.be16(static_cast<unsigned>(width)).be16(static_cast<unsigned>(height)).be32(0x00480000).be32(0x00480000);
    d.be32(static_cast<std::uint32_t>(jpeg.size())).be16(1).zeros(32).be16(24).be16(0xFFFF);
    d.append(jpeg);
    p.be16(0x8200).be32(static_cast<std::uint32_t>(d.b.size())).append(d.b);
    if (p.b.size() & 1) p.u8(0);
}

// A 1-bit BitsRect painting the whole frame black, as a stand-in would.
void blackBitsRect(Bytes& p, int width, int height) {
    const int rowBytes = (width + 15) / 16 * 2;
    p.be16(0x0090)
        .be16(static_cast<unsigned>(rowBytes))
        .be16(0)
        .be16(0)
        .be16(static_cast<unsigned>(height))
        .be16(static_cast<unsigned>(width));
    for (int i = 0; i < 2; ++i)
        p.be16(0).be16(0).be16(static_cast<unsigned>(height)).be16(static_cast<unsigned>(width));
    p.be16(0);  // copy
    p.b.insert(p.b.end(), static_cast<std::size_t>(rowBytes * height), 0xFF);
}

std::vector<std::uint8_t> picture(int height, int width, const Bytes& body) {
    Bytes p;
    p.zeros(512);
    p.be16(0).be16(0).be16(0).be16(static_cast<unsigned>(height)).be16(static_cast<unsigned>(width));
    p.be16(0x0011).be16(0x02FF).be16(0x0C00).be16(0xFFFE).be16(0).be32(0x00480000).be32(0x00480000);
    p.be16(0).be16(0).be16(static_cast<unsigned>(height)).be16(static_cast<unsigned>(width)).be32(0);
    p.append(body.b);
    p.be16(0x00FF);
    return p.b;
}

bool near(img::Rgb a, img::Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

TEST(PictQuickTime, JpegIsDrawnAtItsMatrixPositionWithoutItsStandIn) {
    codectest::TempDir dir;
    const img::Rgb blue{20, 40, 220};
    const auto jpeg = flatJpeg(dir, 16, 8, blue);
    // HiliteMode, DefHilite and NOP between the image and its stand-in
    // carry nothing and change nothing.
    for (const std::vector<unsigned>& between : {std::vector<unsigned>{}, {0x001C}, {0x001C, 0x001E, 0x0000}}) {
        SCOPED_TRACE(std::to_string(between.size()) + " opcodes between");
        Bytes body;
        quickTimeJpeg(body, jpeg, 16, 8, 16, 8);  // into the bottom-right quarter of 32 x 16
        for (unsigned op : between) body.be16(op);
        blackBitsRect(body, 32, 16);
        auto image = img::decodePict(picture(16, 32, body), {});
        ASSERT_TRUE(image) << image.error().message;
        ASSERT_EQ(image->width, 32);
        ASSERT_EQ(image->height, 16);
        EXPECT_TRUE(near(image->at(24, 12), blue, 3));
        EXPECT_TRUE(near(image->at(16, 8), blue, 3));
        // Outside the image: the picture's white, not the stand-in's black.
        EXPECT_EQ(image->at(4, 4), (img::Rgb{255, 255, 255}));
        EXPECT_EQ(image->at(28, 4), (img::Rgb{255, 255, 255}));
    }

    // A stand-in in text, as QuickTime writes it, is left out too, up to the
    // next clip region: a shape after that is drawn.
    {
        Bytes body;
        quickTimeJpeg(body, jpeg, 16, 8, 16, 8);
        body.be16(0x000D).be16(12);  // text size
        body.be16(0x0028).be16(12).be16(1).u8(4).raw({'Q', 'u', 'i', 'c'});
        body.u8(0);
        body.be16(0x0031).be16(0).be16(0).be16(8).be16(8);             // paintRect, top-left quarter: left out
        body.be16(0x0001).be16(10).be16(0).be16(0).be16(16).be16(32);  // clip region: the frame
        body.be16(0x0031).be16(8).be16(0).be16(16).be16(8);            // paintRect, bottom-left quarter: drawn
        auto image = img::decodePict(picture(16, 32, body), {});
        ASSERT_TRUE(image) << image.error().message;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) ASSERT_EQ(image->at(x, y), (img::Rgb{255, 255, 255})) << x << "," << y;
        EXPECT_EQ(image->at(4, 12), (img::Rgb{0, 0, 0}));
        EXPECT_TRUE(near(image->at(24, 12), blue, 3));
    }

    // A bitmap that does not follow a QuickTime image is drawn as ever.
    Bytes plain;
    blackBitsRect(plain, 32, 16);
    auto black = img::decodePict(picture(16, 32, plain), {});
    ASSERT_TRUE(black) << black.error().message;
    EXPECT_EQ(black->at(4, 4), (img::Rgb{0, 0, 0}));

    // JPEG data that is not a JPEG is refused with the reason.
    Bytes broken;
    quickTimeJpeg(broken, std::vector<std::uint8_t>(64, 0x55), 16, 8, 0, 0);
    auto refused = img::decodePict(picture(16, 32, broken), {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message.rfind("pict: ", 0), 0u);
}

// The source project's own check of a picture in three JPEG strips.
TEST(PictQuickTimeCorpus, StripsLandWhereTheirMatricesSay) {
    const std::string dir = codectest::corpusDir();
    ASSERT_FALSE(dir.empty());
    auto image = img::decodePict(codectest::readFile(std::filesystem::path(dir) / "pict" / "pict_J19.pict"), {});
    ASSERT_TRUE(image) << image.error().message;
    ASSERT_EQ(image->width, 640);
    ASSERT_EQ(image->height, 480);
    EXPECT_TRUE(near(image->at(0, 240), (img::Rgb{0x5e, 0x6e, 0x47}), 1));
    EXPECT_TRUE(near(image->at(320, 240), (img::Rgb{0x31, 0x2c, 0x28}), 1));
    EXPECT_TRUE(near(image->at(320, 10), (img::Rgb{0x5d, 0x50, 0x59}), 1));
}

// A test chart in one JPEG, whose stand-in is the "QuickTime and a Photo -
// JPEG decompressor are needed" text: the picture is the JPEG, as
// ImageMagick decodes the JPEG taken out of the file, with no text on it.
TEST(PictQuickTimeCorpus, TextStandInIsLeftOut) {
    const std::string dir = codectest::corpusDir();
    ASSERT_FALSE(dir.empty());
    const auto bytes = codectest::readFile(std::filesystem::path(dir) / "pict" / "pict_qt_mire.pict");
    auto image = img::decodePict(bytes, {});
    ASSERT_TRUE(image) << image.error().message;
    const std::vector<std::uint8_t> soi{0xFF, 0xD8, 0xFF}, eoi{0xFF, 0xD9};
    const auto start = std::search(bytes.begin(), bytes.end(), soi.begin(), soi.end());
    const auto end = std::search(start, bytes.end(), eoi.begin(), eoi.end());
    ASSERT_NE(end, bytes.end());
    codectest::TempDir tmp;
    codectest::writeFile(tmp / "chart.jpg", std::vector<std::uint8_t>(start, end + 2));
    codectest::Reference reference;
    ASSERT_TRUE(codectest::referenceDecode(tmp / "chart.jpg", reference));
    std::string why;
    EXPECT_LE(codectest::maxDifference(*image, reference, &why), 2) << why;
}

}  // namespace
