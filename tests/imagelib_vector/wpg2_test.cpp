// WPG version 2: run-length coded and plain bitmaps, polylines and
// rectangles, on files built from the format's layout and on a real file
// compared with ImageMagick's decode.
#include <gtest/gtest.h>

#include <filesystem>

#include "builders.h"
#include "codecs/codecs.h"
#include "tool_support.h"

namespace {

namespace fs = std::filesystem;
using vectortest::Bytes;

constexpr img::Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0}, kWhite{255, 255, 255};

// Records: class, type, an empty extension, the body's length.
struct Wpg2 {
    Bytes f;
    explicit Wpg2(bool wide = false, int x0 = 0, int y0 = 0, int x1 = 1200, int y1 = 1200) {
        f.u8(0xFF).raw({'W', 'P', 'C'}).le32(16).u8(1).u8(0x16).u8(2).u8(0).le16(0).le16(0);
        Bytes start;
        start.le16(1200).le16(1200).u8(wide ? 1 : 0);
        for (int v : {x0, y0, x1, y1})
            wide ? start.le32(static_cast<std::uint32_t>(v)) : start.le16(static_cast<unsigned>(v));
        record(0x01, start.b);
    }
    Wpg2& record(unsigned type, const std::vector<std::uint8_t>& body) {
        f.u8(4).u8(type).u8(0);
        if (body.size() < 0xFF)
            f.u8(static_cast<unsigned>(body.size()));
        else
            f.u8(0xFF).le16(static_cast<unsigned>(body.size()));
        f.append(body);
        return *this;
    }
    Wpg2& bitmap(int w, int h, int depthCode, int compression, const std::vector<std::uint8_t>& data) {
        Bytes b;
        b.le16(w).le16(h).u8(depthCode).u8(compression).append(data);
        return record(0x0E, b.b);
    }
    std::vector<std::uint8_t> end() {
        record(0x02, {});
        return f.b;
    }
};

// 4 x 3 at 24 bits, every token: three-byte samples; row 0 a repeat of
// red twice, one literal green, one black; row 1 one white then the last
// repeated sample (red) three times; row 2 the previous row again.
std::vector<std::uint8_t> rleStream() {
    Bytes s;
    s.raw({0x7D, 3});
    s.raw({0x81, 255, 0, 0});
    s.raw({0x00, 0, 255, 0});
    s.raw({0x7F, 0});
    s.raw({0xFF, 0});
    s.raw({0xFD, 2});
    s.raw({0xFE, 0});
    return s.b;
}

TEST(Wpg2Bitmap, RunLengthTokensUnpackToKnownPixels) {
    auto image = img::decodeWpg(Wpg2().bitmap(4, 3, 8, 1, rleStream()).end(), {});
    ASSERT_TRUE(image) << image.error().message;
    ASSERT_EQ(image->depth, 24);
    ASSERT_EQ(image->width, 4);
    ASSERT_EQ(image->height, 3);
    const img::Rgb want[3][4] = {{kRed, kRed, kGreen, kBlack}, {kWhite, kRed, kRed, kRed}, {kWhite, kRed, kRed, kRed}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(image->at(x, y), want[y][x]) << x << "," << y;
}

TEST(Wpg2Bitmap, PlainBitmapsAtEachDepthCode) {
    // 4 bits (code 3) through a palette, and 24 bits (code 8) as red green blue.
    Bytes pal;
    pal.le16(0).le16(3).raw({0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0});
    Wpg2 four;
    four.record(0x0C, pal.b);
    auto indexed = img::decodeWpg(four.bitmap(4, 1, 3, 0, {0x01, 0x20}).end(), {});
    ASSERT_TRUE(indexed) << indexed.error().message;
    EXPECT_EQ(indexed->depth, 4);
    EXPECT_EQ(indexed->at(0, 0), kBlack);
    EXPECT_EQ(indexed->at(1, 0), kRed);
    EXPECT_EQ(indexed->at(2, 0), kBlue);

    auto rgb = img::decodeWpg(Wpg2().bitmap(2, 1, 8, 0, {0, 0, 255, 0, 255, 0}).end(), {});
    ASSERT_TRUE(rgb) << rgb.error().message;
    EXPECT_EQ(rgb->depth, 24);
    EXPECT_EQ(rgb->at(0, 0), kBlue);
    EXPECT_EQ(rgb->at(1, 0), kGreen);

    // Plain rows may follow a sample-size token, as in files from other
    // writers: two bytes more than the rows, starting 0x7D.
    auto token = img::decodeWpg(Wpg2().bitmap(2, 1, 8, 0, {0x7D, 1, 0, 0, 255, 0, 255, 0}).end(), {});
    ASSERT_TRUE(token) << token.error().message;
    EXPECT_EQ(token->at(0, 0), kBlue);
    EXPECT_EQ(token->at(1, 0), kGreen);
    // Without the surplus the same first byte is a pixel.
    auto pixel = img::decodeWpg(Wpg2().bitmap(2, 1, 8, 0, {0x7D, 1, 0, 0, 255, 0}).end(), {});
    ASSERT_TRUE(pixel) << pixel.error().message;
    EXPECT_EQ(pixel->at(0, 0), (img::Rgb{0x7D, 1, 0}));
}

TEST(Wpg2Bitmap, BadStreamsAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const auto good = Wpg2().bitmap(4, 3, 8, 1, rleStream()).end();
    auto cut = rleStream();
    cut.pop_back();
    cut.pop_back();  // loses the last row
    const std::vector<Case> cases = {
        {"truncated file", std::vector<std::uint8_t>(good.begin(), good.end() - 8)},
        {"stream short of its rows", Wpg2().bitmap(4, 3, 8, 1, cut).end()},
        {"run past the rows", Wpg2().bitmap(1, 1, 8, 1, {0x7D, 3, 0x7F, 5}).end()},
        {"row repeat before any row", Wpg2().bitmap(4, 3, 8, 1, {0xFE, 1}).end()},
        {"row repeat mid-row", Wpg2().bitmap(2, 2, 4, 1, {0x00, 9, 0xFE, 0}).end()},
        {"sample size zero", Wpg2().bitmap(4, 1, 4, 1, {0x7D, 0, 0x7F, 3}).end()},
        {"sample size nine", Wpg2().bitmap(4, 1, 4, 1, {0x7D, 9, 0x7F, 3}).end()},
        {"xor token", Wpg2().bitmap(4, 1, 4, 1, {0x7E, 0x7F, 3}).end()},
        {"literal past the record", Wpg2().bitmap(4, 1, 4, 1, {0x03, 1, 2}).end()},
        {"unknown depth code", Wpg2().bitmap(4, 1, 5, 0, {0, 0, 0, 0}).end()},
        {"unknown compression", Wpg2().bitmap(4, 1, 4, 2, {0, 0, 0, 0}).end()},
        {"huge bitmap, tiny stream", Wpg2().bitmap(0x7FFF, 0x7FFF, 8, 1, {0xFE, 0xFF}).end()},
    };
    for (const auto& c : cases) {
        auto result = img::decodeWpg(c.bytes, {});
        EXPECT_FALSE(result) << c.name;
        if (!result) {
            EXPECT_EQ(result.error().message.rfind("wpg: ", 0), 0u) << c.name;
        }
    }
}

TEST(Wpg2Corpus, CompressedBitmapEqualsImageMagick) {
    const std::string dir = codectest::corpusDir();
    ASSERT_FALSE(dir.empty());
    const fs::path path = fs::path(dir) / "wpg" / "input.wpg";
    const auto bytes = codectest::readFile(path);
    // The whole file: two bitmaps and text, drawn on its page.
    auto whole = img::decodeWpg(bytes, {});
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_EQ(whole->depth, 24);
    EXPECT_GT(whole->width, 0);

    // Its first picture alone (the records up to the second bitmap, then
    // an end record) against ImageMagick's first image of the file.
    constexpr std::size_t kSecondBitmap = 0x4B8;
    ASSERT_GT(bytes.size(), kSecondBitmap);
    std::vector<std::uint8_t> first(bytes.begin(), bytes.begin() + kSecondBitmap);
    first.insert(first.end(), {4, 0x02, 0, 0});
    auto ours = img::decodeWpg(first, {});
    ASSERT_TRUE(ours) << ours.error().message;
    EXPECT_EQ(ours->depth, 1);
    codectest::Reference ref;
    ASSERT_TRUE(codectest::imageMagickReads("WPG", "imagemagick"));
    ASSERT_TRUE(codectest::referenceDecode(path, ref));
    std::string why;
    EXPECT_EQ(codectest::maxDifference(ours.value(), ref, &why), 0) << why;
}

// Object flags: framed, closed, filled.
constexpr unsigned kFramed = 0x8000, kClosed = 0x4000, kFilled = 0x2000;

Bytes brush(img::Rgb c) { return std::move(Bytes().u8(0).u8(c.r).u8(c.g).u8(c.b).u8(0)); }
Bytes pen(img::Rgb c) { return std::move(Bytes().u8(c.r).u8(c.g).u8(c.b).u8(0)); }

// The page is one inch, 96 x 96 pixels; y grows up the page.
TEST(Wpg2Vector, FilledRectangleLandsWhereItsCoordinatesSay) {
    struct Case {
        const char* name;
        bool wide;
        int origin;  // the page's lower-left corner
    };
    for (const Case& c : {Case{"16-bit", false, 0}, Case{"32-bit", true, 0}, Case{"offset page", false, 2400},
                          Case{"offset 32-bit page", true, 100000}}) {
        SCOPED_TRACE(c.name);
        const int o = c.origin;
        Wpg2 w(c.wide, o, o, o + 1200, o + 1200);
        w.record(0x31, brush(kRed).b);
        Bytes rect;
        rect.le16(kFilled | kClosed);
        for (int v : {o + 0, o + 0, o + 600, o + 600}) c.wide ? rect.le32(static_cast<std::uint32_t>(v)) : rect.le16(v);
        w.record(0x18, rect.b);
        auto image = img::decodeWpg(w.end(), {});
        ASSERT_TRUE(image) << image.error().message;
        ASSERT_EQ(image->width, 96);
        ASSERT_EQ(image->height, 96);
        EXPECT_EQ(image->at(10, 85), kRed);  // bottom-left quarter
        EXPECT_EQ(image->at(40, 55), kRed);
        EXPECT_EQ(image->at(60, 85), kWhite);  // right of it
        EXPECT_EQ(image->at(10, 40), kWhite);  // above it
    }
}

TEST(Wpg2Vector, FlagsChooseOutlineAndFill) {
    Wpg2 w;
    w.record(0x31, brush(kRed).b).record(0x25, pen(kBlue).b);
    w.record(0x2B, Bytes().le16(50).le16(50).b);  // pen about 4 pixels wide
    // Framed only: blue outline, white inside.
    w.record(0x18, Bytes().le16(kFramed).le16(100).le16(100).le16(500).le16(500).b);
    // A closed, filled, unframed triangle in the top-right quarter.
    w.record(0x15,
             Bytes().le16(kFilled | kClosed).le16(3).le16(700).le16(700).le16(1100).le16(700).le16(900).le16(1100).b);
    // An open framed polyline across the top-left quarter: a horizontal line at y = 900.
    w.record(0x15, Bytes().le16(kFramed).le16(2).le16(100).le16(900).le16(500).le16(900).b);
    auto image = img::decodeWpg(w.end(), {});
    ASSERT_TRUE(image) << image.error().message;
    // Rectangle 8..40 across and 56..88 down.
    EXPECT_EQ(image->at(8, 72), kBlue);
    EXPECT_EQ(image->at(24, 88), kBlue);
    EXPECT_EQ(image->at(24, 72), kWhite);
    // Triangle: base at y 40, apex at x 72 y 8.
    EXPECT_EQ(image->at(72, 30), kRed);
    EXPECT_EQ(image->at(58, 12), kWhite);
    // The polyline at row 24 from x 8 to 40.
    EXPECT_EQ(image->at(24, 24), kBlue);
    EXPECT_EQ(image->at(24, 32), kWhite);
    EXPECT_EQ(image->at(60, 24), kWhite);
}

TEST(Wpg2Vector, BitmapRecordPlacesTheNextBitmap) {
    // A blue square in the bottom-left corner, then a one-pixel red bitmap
    // boxed into the right half of the page; a second bitmap without a box
    // covers the page.
    for (bool boxed : {true, false}) {
        SCOPED_TRACE(boxed);
        Wpg2 w;
        w.record(0x31, brush(kBlue).b);
        w.record(0x18, Bytes().le16(kFilled).le16(0).le16(0).le16(300).le16(300).b);
        if (boxed) w.record(0x1B, Bytes().le16(0).le16(600).le16(0).le16(1200).le16(1200).le16(96).le16(96).b);
        w.bitmap(1, 1, 8, 0, {255, 0, 0});
        auto image = img::decodeWpg(w.end(), {});
        ASSERT_TRUE(image) << image.error().message;
        ASSERT_EQ(image->width, 96);
        EXPECT_EQ(image->at(70, 48), kRed);
        EXPECT_EQ(image->at(30, 10), boxed ? kWhite : kRed);
        EXPECT_EQ(image->at(10, 90), boxed ? kBlue : kRed);
    }
}

TEST(Wpg2Vector, BrokenShapesAreReadPastOrRefused) {
    // A polyline claiming more points than it holds draws what it has; a
    // shape record before the start record is refused.
    Wpg2 w;
    w.record(0x31, brush(kRed).b);
    w.record(0x15, Bytes().le16(kFilled | kClosed).le16(60000).le16(0).le16(0).le16(1200).le16(0).le16(0).le16(1200).b);
    w.record(0x18, Bytes().le16(kFilled).le16(5).b);
    auto image = img::decodeWpg(w.end(), {});
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->at(5, 90), kRed);

    Bytes early;
    early.u8(0xFF).raw({'W', 'P', 'C'}).le32(16).u8(1).u8(0x16).u8(2).u8(0).le16(0).le16(0);
    early.raw({4, 0x18, 0, 10}).le16(kFilled).le16(0).le16(0).le16(10).le16(10);
    EXPECT_FALSE(img::decodeWpg(early.b, {}));
}

}  // namespace
