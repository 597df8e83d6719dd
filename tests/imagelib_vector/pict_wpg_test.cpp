// PICT and WPG: real files (PICT bitmaps pixel for pixel against
// ImageMagick), WPG files built here from the format's layout, and broken
// or hostile ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "builders.h"
#include "codecs/codecs.h"
#include "core/codec.h"
#include "tool_support.h"

namespace {

namespace fs = std::filesystem;
using vectortest::Bytes;

TEST(PictCorpus, BitmapPicturesEqualImageMagickPixels) {
    ASSERT_TRUE(codectest::imageMagickReads("PICT", "imagemagick"));
    const std::string dir = codectest::corpusDir();
    ASSERT_FALSE(dir.empty());
    // Pictures that are one bitmap opcode; ImageMagick reads each.
    for (const char* name : {"pict_BLU.PCT", "pict_GRN.PCT", "pict_RED.PCT", "pict_WHT.PCT", "pict_test.pct"}) {
        SCOPED_TRACE(name);
        const fs::path path = fs::path(dir) / "pict" / name;
        const auto bytes = codectest::readFile(path);
        ASSERT_TRUE(img::sniffPict(bytes));
        auto ours = img::decodePict(bytes, {});
        ASSERT_TRUE(ours) << ours.error().message;
        codectest::Reference ref;
        ASSERT_TRUE(codectest::referenceDecode(path, ref));
        std::string why;
        EXPECT_EQ(codectest::maxDifference(ours.value(), ref, &why), 0) << why;
    }
}

TEST(PictCorpus, EveryFileDecodesOrIsRefusedCleanly) {
    const std::string dir = codectest::corpusDir();
    ASSERT_FALSE(dir.empty());
    for (const auto& entry : fs::directory_iterator(fs::path(dir) / "pict")) {
        SCOPED_TRACE(entry.path().filename().string());
        const auto bytes = codectest::readFile(entry.path());
        auto ours = img::decodePict(bytes, {});
        if (ours) {
            std::string why;
            EXPECT_TRUE(ours->width > 0 && ours->height > 0);
            EXPECT_TRUE(ours->depth == 1 || ours->depth == 4 || ours->depth == 8 || ours->depth == 24);
        } else {
            EXPECT_EQ(ours.error().message.rfind("pict: ", 0), 0u) << ours.error().message;
        }
    }
    // The known-bad sample asks for more than a small limit allows.
    img::Limits small;
    small.maxPixels = 100;
    EXPECT_FALSE(img::decodePict(codectest::readFile(fs::path(dir) / "pict" / "pict_oom.pict"), small));
}

// A version 2 picture with one PackBitsRect of 8-bit pixels, 4 x 2, whose
// colour table makes index 1 red and 2 blue.
std::vector<std::uint8_t> pictPackBits(bool truncate) {
    Bytes p;
    p.zeros(512);
    p.be16(0).be16(0).be16(0).be16(2).be16(4);  // size, frame 0,0,2,4
    p.be16(0x0011).be16(0x02FF).be16(0x0C00).zeros(24);
    p.be16(0x0098).be16(0x8000 | 8).be16(0).be16(0).be16(2).be16(4);  // rowBytes 8, bounds
    p.be16(0).be16(0).be32(0).be32(0x00480000).be32(0x00480000).be16(0).be16(8).be16(1).be16(8).be32(0).be32(0).be32(0);
    p.be32(0).be16(0).be16(2);  // ctSeed, flags, three entries
    p.be16(0).be16(0xFFFF).be16(0xFFFF).be16(0xFFFF);
    p.be16(1).be16(0xFFFF).be16(0).be16(0);
    p.be16(2).be16(0).be16(0).be16(0xFFFF);
    p.be16(0).be16(0).be16(2).be16(4).be16(0).be16(0).be16(2).be16(4).be16(0);  // src, dst, mode
    // Rows of 8 bytes (rowBytes 8 means packed): literal 0 1 2 1 + pad, a run of 2s.
    p.u8(9).raw({7, 0, 1, 2, 1, 0, 0, 0, 0});
    p.u8(2).raw({0xF9, 2});
    if (truncate) return std::vector<std::uint8_t>(p.b.begin(), p.b.end() - 3);
    p.be16(0x00FF);
    return p.b;
}

TEST(PictBuilt, PackBitsRectKeepsIndicesAndPalette) {
    auto image = img::decodePict(pictPackBits(false), {});
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->depth, 8);
    ASSERT_EQ(image->width, 4);
    ASSERT_EQ(image->height, 2);
    EXPECT_EQ(image->at(0, 0), (img::Rgb{255, 255, 255}));
    EXPECT_EQ(image->at(1, 0), (img::Rgb{255, 0, 0}));
    EXPECT_EQ(image->at(2, 0), (img::Rgb{0, 0, 255}));
    EXPECT_EQ(image->at(3, 1), (img::Rgb{0, 0, 255}));
    EXPECT_FALSE(img::decodePict(pictPackBits(true), {}));
}

// A WPG 1 file: start record (page 1 x 1 inch), a colour map, a type 1
// bitmap of known pixels, optionally a filled rectangle over it.
std::vector<std::uint8_t> wpg1(bool withRectangle) {
    Bytes f;
    f.u8(0xFF).raw({'W', 'P', 'C'}).le32(16).u8(1).u8(0x16).u8(1).u8(0).le16(0).le16(0);
    f.u8(0x0F).u8(6).u8(1).u8(0).le16(1200).le16(1200);
    f.u8(0x0E).u8(4 + 9).le16(0).le16(3).raw({0, 0, 0, 255, 0, 0, 0, 0, 255});
    // 4 x 2 at 8 bits: row 0 literal 0 1 2 1, row 1 a run of four 2s.
    Bytes bits;
    bits.u8(4).raw({0, 1, 2, 1}).u8(0x84).u8(2);
    f.u8(0x0B).u8(10 + bits.b.size()).le16(4).le16(2).le16(8).le16(75).le16(75).append(bits.b);
    if (withRectangle) {
        f.u8(0x01).u8(2).u8(1).u8(1);                          // solid fill, colour 1 (red)
        f.u8(0x02).u8(4).u8(0).u8(0).le16(0);                  // no line
        f.u8(0x07).u8(8).le16(0).le16(0).le16(600).le16(600);  // bottom-left quarter of the page
    }
    f.u8(0x10).u8(0);
    return f.b;
}

TEST(WpgBuilt, LoneBitmapComesBackAtItsOwnSizeAndDepth) {
    auto image = img::decodeWpg(wpg1(false), {});
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->depth, 8);
    ASSERT_EQ(image->width, 4);
    ASSERT_EQ(image->height, 2);
    EXPECT_EQ(image->at(0, 0), (img::Rgb{0, 0, 0}));
    EXPECT_EQ(image->at(1, 0), (img::Rgb{255, 0, 0}));
    EXPECT_EQ(image->at(2, 0), (img::Rgb{0, 0, 255}));
    EXPECT_EQ(image->at(0, 1), (img::Rgb{0, 0, 255}));
}

TEST(WpgBuilt, VectorRecordsDrawOnThePage) {
    // The page is 96 x 96; the bitmap covers it, the red rectangle the
    // bottom-left quarter (WPG's y grows up the page).
    auto image = img::decodeWpg(wpg1(true), {});
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->depth, 24);
    ASSERT_EQ(image->width, 96);
    EXPECT_EQ(image->at(10, 80), (img::Rgb{255, 0, 0}));
    EXPECT_EQ(image->at(10, 10), (img::Rgb{0, 0, 0}));    // bitmap pixel (0, 0)
    EXPECT_EQ(image->at(80, 10), (img::Rgb{255, 0, 0}));  // bitmap pixel (3, 0) is index 1
    EXPECT_EQ(image->at(80, 80), (img::Rgb{0, 0, 255}));
}

TEST(WpgBroken, RefusedWithAnError) {
    const auto good = wpg1(true);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 16)});
    cases.push_back({"cut in the bitmap", std::vector<std::uint8_t>(good.begin(), good.begin() + 48)});
    auto offset = good;
    offset[4] = 0xFF;
    cases.push_back({"data offset past the end", offset});
    auto huge = good;
    huge[16 + 8 + 15 + 2] = 0xFF;  // bitmap width
    huge[16 + 8 + 15 + 3] = 0x7F;
    huge[16 + 8 + 15 + 4] = 0xFF;  // bitmap height
    huge[16 + 8 + 15 + 5] = 0x7F;
    cases.push_back({"bitmap larger than its data", huge});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto result = img::decodeWpg(cases[i].bytes, {});
        EXPECT_FALSE(result) << "row " << i << ": " << cases[i].name;
    }
}

TEST(WpgCorpus, RealFilesDecodeOrAreRefusedCleanly) {
    const std::string dir = codectest::corpusDir();
    ASSERT_FALSE(dir.empty());
    // WPG.wpg is vector only; input.wpg holds version 2 bitmaps.
    auto vector = img::decodeWpg(codectest::readFile(fs::path(dir) / "wpg" / "WPG.wpg"), {});
    ASSERT_TRUE(vector) << vector.error().message;
    EXPECT_EQ(vector->depth, 24);
    auto compressed = img::decodeWpg(codectest::readFile(fs::path(dir) / "wpg" / "input.wpg"), {});
    if (!compressed) {
        EXPECT_EQ(compressed.error().message.rfind("wpg: ", 0), 0u);
    }
}

// Probing a metafile: the size from its header and frame, the depth 24 unless
// the picture is one bitmap, with the records walked but not drawn, so a
// bitmap whose rows are broken still probes.
TEST(MetafileProbe, FrameSizeAndALoneBitmapsDepth) {
    auto brokenRows = pictPackBits(false);
    const auto run = std::find(brokenRows.rbegin(), brokenRows.rend(), 0xF9);
    ASSERT_NE(run, brokenRows.rend());
    *run = 0xFE;  // the second row's run now fills 3 bytes of its 8
    ASSERT_FALSE(img::decodePict(brokenRows, {}));

    Bytes pictWithRect;
    {
        auto bytes = pictPackBits(false);
        bytes.resize(bytes.size() - 2);  // the end opcode
        pictWithRect.append(bytes);
        if (pictWithRect.b.size() & 1) pictWithRect.u8(0);                       // opcodes are word aligned
        pictWithRect.be16(0x0031).be16(0).be16(0).be16(1).be16(1).be16(0x00FF);  // paintRect
    }
    const auto wmf = vectortest::placeableWmf(1440, 720, 1440, {vectortest::wmfRecord(0x041B, {75, 75, 25, 25})});
    struct Row {
        const char* what;
        std::vector<std::uint8_t> bytes;
        img::Result<img::ImageInfo> (*probe)(img::Bytes, const img::Limits&);
        img::ImageInfo info;
        bool decodes;
    };
    const Row rows[] = {
        {"PICT of one bitmap", pictPackBits(false), img::probePict, {4, 2, 8}, true},
        {"PICT of one bitmap whose rows do not unpack", brokenRows, img::probePict, {4, 2, 8}, false},
        {"PICT of a bitmap and a rectangle", pictWithRect.b, img::probePict, {4, 2, 24}, true},
        {"WPG of one bitmap", wpg1(false), img::probeWpg, {4, 2, 8}, true},
        {"WPG of a bitmap and a rectangle", wpg1(true), img::probeWpg, {96, 96, 24}, true},
        {"placeable WMF", wmf, img::probeWmf, {96, 48, 24}, true},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": " + rows[i].what);
        auto info = rows[i].probe(rows[i].bytes, {});
        ASSERT_TRUE(info) << info.error().message;
        EXPECT_EQ(info.value(), rows[i].info);
        auto decoded = img::decodeAny(rows[i].bytes, i < 3 ? "a.pct" : i < 5 ? "a.wpg" : "a.wmf", {});
        ASSERT_EQ(decoded.ok(), rows[i].decodes);
        if (decoded) {
            EXPECT_EQ(info.value(), (img::ImageInfo{decoded->width, decoded->height, decoded->depth}));
        }
    }
}

}  // namespace
