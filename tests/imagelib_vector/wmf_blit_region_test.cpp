// WMF old-style bitmap blits (device-dependent bitmaps) and regions.
#include <gtest/gtest.h>

#include "builders.h"
#include "codecs/codecs.h"

namespace {

using vectortest::placeableWmf;
using vectortest::wmfRecord;

// Colours in the records below are 32-bit values split into two words, low word first, with red in
// the lowest byte: {0x00FF, 0} is kRed and {0, 0x00FF} is kBlue.
constexpr img::Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0}, kWhite{255, 255, 255};
constexpr int kSrcCopy = 0x00CC0020;
constexpr unsigned kBitBlt = 0x0922, kStretchBlt = 0x0B23, kSetTextColor = 0x0209, kSetBkColor = 0x0201;
constexpr unsigned kCreateRegion = 0x06FF, kFillRegion = 0x0228, kPaintRegion = 0x012B, kInvertRegion = 0x012A;
constexpr unsigned kCreateBrush = 0x02FC, kSelectObject = 0x012D;

// 96 units on a 96-unit inch: one unit a pixel.
img::Image play(const std::vector<std::vector<std::uint8_t>>& records) {
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
    // A failed decode gives back an empty image, so a test that asserts a width of 96 stops there
    // before it reads pixels.
    auto image = img::decodeWmf(placeableWmf(96, 96, 96, records), {});
    EXPECT_TRUE(image) << image.error().message;
    return image ? std::move(image.value()) : img::Image{};
}

// An 8 x 2 monochrome bitmap: row 0 is four 0 bits then four 1 bits, row 1
// the other way round; two bytes a row.
std::vector<std::uint8_t> monoStretch(int rowBytesWord = 2, int height = 2) {
    // Parameters run from last to first: raster operation, source height and width, source y and
    // x, then 40 high by 80 wide at 0, 0. The bitmap follows: type, width, height, row bytes, and
    // 0x0101 for one plane of one bit. Words are little-endian, so 0x000F is stored as 0F 00, the
    // pad byte last. Each source pixel covers 10 x 20 units.
    return wmfRecord(kStretchBlt, {kSrcCopy & 0xFFFF, kSrcCopy >> 16, 2, 8, 0, 0, 40, 80, 0, 0, 0, 8, height,
                                   rowBytesWord, 0x0101, 0x000F, 0x00F0});
}

TEST(WmfOldBlit, MonochromeBitmapTakesTextAndBackgroundColours) {
    const auto image =
        play({wmfRecord(kSetTextColor, {0x00FF, 0}), wmfRecord(kSetBkColor, {0, 0x00FF}), monoStretch()});
    // Pixel (60, 5) falls in source column 6 of row 0, a 1 bit; (5, 30) falls in row 1, where the
    // bits are swapped.
    ASSERT_EQ(image.width, 96);
    EXPECT_EQ(image.at(5, 5), kRed);    // bit 0: text colour
    EXPECT_EQ(image.at(60, 5), kBlue);  // bit 1: background colour
    EXPECT_EQ(image.at(5, 30), kBlue);
    EXPECT_EQ(image.at(60, 30), kRed);
    EXPECT_EQ(image.at(85, 50), kWhite);  // outside the blit
}

TEST(WmfOldBlit, PlainMetafileIsSizedByItsBlit) {
    // No placeable header and no window: the picture is what the blit covers.
    vectortest::Bytes body;
    // The three-word record with function 0 ends the metafile.
    body.append(wmfRecord(kSetTextColor, {0x00FF, 0})).append(monoStretch()).le32(3).le16(0);
    vectortest::Bytes f;
    // The file size is counted in 16-bit words: 9 for this header plus half the body's bytes.
    f.le16(1).le16(9).le16(0x0300).le32(static_cast<std::uint32_t>(9 + body.b.size() / 2)).le16(1).le32(64).le16(0);
    f.append(body.b);
    auto image = img::decodeWmf(f.b, {});
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->width, 80);
    EXPECT_EQ(image->height, 40);
    EXPECT_EQ(image->at(5, 5), kRed);
    EXPECT_EQ(image->at(75, 35), kRed);
}

TEST(WmfOldBlit, TrueColourBitmapAtOneToOne) {
    // 2 x 1 at 24 bits, six bytes a row stored blue green red: red, green.
    const auto image = play({wmfRecord(
        kBitBlt, {kSrcCopy & 0xFFFF, kSrcCopy >> 16, 0, 0, 1, 2, 20, 30, 0, 2, 1, 6, 0x1801, 0x0000, 0x00FF, 0x00FF})});
    // The words 0x0000, 0x00FF, 0x00FF are the bytes 00 00 FF, 00 FF 00. BitBlt has one size for
    // source and destination, so the third pixel along stays page white.
    EXPECT_EQ(image.at(30, 20), kRed);
    EXPECT_EQ(image.at(31, 20), kGreen);
    EXPECT_EQ(image.at(32, 20), kWhite);
}

TEST(WmfOldBlit, BrokenBitmapsAreLeftOutAndTheRestPlays) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> blit;
    };
    // Each row spoils one thing: 0 bytes cannot hold 8 pixels, 3000 rows of 2 bytes need 6000
    // where 4 are present, the low byte of 0x0102 is the plane count, and the last record stops
    // after the bitmap's width.
    const Case cases[] = {
        {"row bytes too small", monoStretch(0)},
        {"rows past the record", monoStretch(2, 3000)},
        {"two planes", wmfRecord(kStretchBlt, {kSrcCopy & 0xFFFF, kSrcCopy >> 16, 2, 8, 0, 0, 40, 80, 0, 0, 0, 8, 2, 2,
                                               0x0102, 0x000F, 0x00F0})},
        {"header cut", wmfRecord(kStretchBlt, {kSrcCopy & 0xFFFF, kSrcCopy >> 16, 2, 8, 0, 0, 40, 80, 0, 0, 0, 8})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A red brush rectangle after the blit must still be drawn.
        const auto image = play({c.blit, wmfRecord(kCreateBrush, {0, 0x00FF, 0, 0}), wmfRecord(kSelectObject, {0}),
                                 wmfRecord(0x041B, {95, 95, 50, 50})});
        ASSERT_EQ(image.width, 96);
        // This point lies inside the blit's 80 x 40 target, so white shows that nothing of the
        // bitmap was drawn.
        EXPECT_EQ(image.at(5, 5), kWhite);
        EXPECT_EQ(image.at(70, 70), kRed);
    }
}

// An L: a bar 10..80 across rows 10..20, then a post 10..30 across rows
// 20..60; the bounding box is 10, 10, 80, 60.
std::vector<std::uint8_t> lRegion(bool brokenScans) {
    // After the bounding box each scan is a count of x values, top, bottom, the left and right
    // pair, and the count again. The broken form closes the first scan with 9 instead of 2.
    return wmfRecord(kCreateRegion, {0, 6,  0,  0,  0,  2, 4, 10, 10, 80, 60, 2, 10, 20, 10, 80, brokenScans ? 9 : 2,
                                     2, 20, 60, 10, 30, 2});
}

TEST(WmfRegion, FillPaintAndInvert) {
    const auto red = wmfRecord(kCreateBrush, {0, 0x00FF, 0, 0});
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint8_t>> records;
        img::Rgb inside, outsideScans;
    };
    // Objects take slots in order of creation, so the region is 0 and the brush 1, except in the
    // last case, which creates the brush first. FillRegion names the region, then the brush.
    const Case cases[] = {
        {"fill with a named brush", {lRegion(false), red, wmfRecord(kFillRegion, {0, 1})}, kRed, kWhite},
        {"paint with the selected brush",
         {lRegion(false), red, wmfRecord(kSelectObject, {1}), wmfRecord(kPaintRegion, {0})},
         kRed,
         kWhite},
        {"invert", {lRegion(false), wmfRecord(kInvertRegion, {0})}, kBlack, kWhite},
        {"scans that do not add up fill the box", {lRegion(true), red, wmfRecord(kFillRegion, {0, 1})}, kRed, kRed},
        {"a brush slot that is not a brush", {lRegion(false), red, wmfRecord(kFillRegion, {0, 0})}, kWhite, kWhite},
        {"a region slot that is not a region", {red, lRegion(false), wmfRecord(kFillRegion, {0, 0})}, kWhite, kWhite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = play(c.records);
        ASSERT_EQ(image.width, 96);
        EXPECT_EQ(image.at(50, 15), c.inside);
        EXPECT_EQ(image.at(20, 40), c.inside);
        // Inside the bounding box but right of the post: this pixel tells the L from a plain box
        // fill.
        EXPECT_EQ(image.at(50, 40), c.outsideScans);
        EXPECT_EQ(image.at(90, 90), kWhite);
    }
}

}  // namespace
