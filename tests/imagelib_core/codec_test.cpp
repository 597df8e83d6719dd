// BMP, PCX and TGA files written by ImageMagick and netpbm decode to the
// pixels ImageMagick reads from them; hand-made files pin the layouts
// those tools do not write (RLE4, top-down, every TGA origin, ...).
#include <gtest/gtest.h>

#include "codecs/codecs.h"
#include "core/codec.h"
#include "test_support.h"

namespace {

using namespace kvtest;
using img::Rgb;

// The source pictures: red, green and blue all differ across the picture,
// and the width is odd so every row needs padding.
class ToolFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir();
        if (!haveImageMagick()) return;
        const std::string src = (*dir_ / "src.ppm").string();
        ASSERT_TRUE(convert({"-size", "37x23", "xc:", "-sparse-color", "bilinear",
                             "0,0 red 36,0 lime 0,22 blue 36,22 yellow", "-depth", "8", src}));
        ASSERT_TRUE(convert({src, "-colors", "16", (*dir_ / "src16.ppm").string()}));
        ASSERT_TRUE(convert({src, "-colors", "4", (*dir_ / "src4.ppm").string()}));
        ASSERT_TRUE(convert({src, "-monochrome", (*dir_ / "src2.pbm").string()}));
        ASSERT_TRUE(convert({src, "-colorspace", "gray", (*dir_ / "grey.pgm").string()}));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static ScratchDir* dir_;
};
ScratchDir* ToolFiles::dir_ = nullptr;

struct Made {
    const char* name;
    std::vector<std::string> argv;  // IN / OUT stand for the source and the file; no OUT: the tool writes to stdout
    const char* input;
    int depth;
    // Compare with the source picture instead: ImageMagick ignores the
    // header palette of 1-bit PCX files and shows them inverted.
    bool againstInput = false;
};

TEST_F(ToolFiles, DecodeToImageMagickPixels) {
    if (!haveImageMagick()) return;
    const std::vector<Made> rows{
        {"bmp3-1bit.bmp", {"convert", "IN", "-type", "bilevel", "BMP3:OUT"}, "src2.pbm", 1},
        {"bmp3-4bit.bmp", {"convert", "IN", "-type", "palette", "BMP3:OUT"}, "src16.ppm", 4},
        {"bmp3-8bit.bmp", {"convert", "IN", "-type", "palette", "BMP3:OUT"}, "src.ppm", 8},
        {"bmp3-rle8.bmp", {"convert", "IN", "-type", "palette", "-compress", "RLE", "BMP3:OUT"}, "src.ppm", 8},
        {"bmp3-24bit.bmp", {"convert", "IN", "-type", "truecolor", "BMP3:OUT"}, "src.ppm", 24},
        {"bmp5-32bit.bmp", {"convert", "IN", "-alpha", "set", "-type", "truecoloralpha", "BMP:OUT"}, "src.ppm", 24},
        {"bmp-rgb565.bmp", {"convert", "IN", "-define", "bmp:subtype=RGB565", "BMP:OUT"}, "src.ppm", 24},
        {"bmp-rgb555.bmp", {"convert", "IN", "-define", "bmp:subtype=RGB555", "BMP:OUT"}, "src.ppm", 24},
        {"os2-8bit.bmp", {"convert", "IN", "-type", "palette", "BMP2:OUT"}, "src.ppm", 8},
        {"os2-24bit.bmp", {"convert", "IN", "-type", "truecolor", "BMP2:OUT"}, "src.ppm", 24},
        {"netpbm-os2-4bit.bmp", {"ppmtobmp", "-os2", "-bpp", "4", "IN"}, "src16.ppm", 4},
        {"netpbm-1bit.bmp", {"ppmtobmp", "-bpp", "1", "IN"}, "src2.pbm", 1},
        {"netpbm-4bit.bmp", {"ppmtobmp", "-bpp", "4", "IN"}, "src16.ppm", 4},
        {"pcx-8bit.pcx", {"convert", "IN", "-type", "palette", "PCX:OUT"}, "src.ppm", 8},
        {"pcx-24bit.pcx", {"convert", "IN", "-type", "truecolor", "PCX:OUT"}, "src.ppm", 24},
        {"netpbm-mono.pcx", {"ppmtopcx", "IN"}, "src2.pbm", 1, true},
        {"netpbm-planar-ega.pcx", {"ppmtopcx", "-planes", "4", "IN"}, "src16.ppm", 4},
        {"netpbm-packed-4bit.pcx", {"ppmtopcx", "-packed", "IN"}, "src16.ppm", 4},
        {"netpbm-packed-2bit.pcx", {"ppmtopcx", "-packed", "IN"}, "src4.ppm", 4},
        {"netpbm-24bit.pcx", {"ppmtopcx", "-24bit", "IN"}, "src.ppm", 24},
        {"tga-mapped.tga", {"convert", "IN", "-type", "palette", "-compress", "none", "TGA:OUT"}, "src.ppm", 8},
        {"tga-mapped-rle.tga", {"convert", "IN", "-type", "palette", "-compress", "RLE", "TGA:OUT"}, "src.ppm", 8},
        {"tga-24.tga", {"convert", "IN", "-type", "truecolor", "-compress", "none", "TGA:OUT"}, "src.ppm", 24},
        {"tga-24-rle.tga", {"convert", "IN", "-type", "truecolor", "-compress", "RLE", "TGA:OUT"}, "src.ppm", 24},
        {"tga-32-rle.tga",
         {"convert", "IN", "-alpha", "set", "-type", "truecoloralpha", "-compress", "RLE", "TGA:OUT"},
         "src.ppm",
         24},
        {"tga-grey.tga", {"convert", "IN", "-compress", "none", "TGA:OUT"}, "grey.pgm", 8},
        {"tga-grey-rle.tga", {"convert", "IN", "-compress", "RLE", "TGA:OUT"}, "grey.pgm", 8},
        {"netpbm-mapped.tga", {"ppmtotga", "-cmap", "IN"}, "src16.ppm", 8},
        {"netpbm-rgb.tga", {"ppmtotga", "-rgb", "-norle", "IN"}, "src.ppm", 24},
        {"netpbm-mono.tga", {"ppmtotga", "-mono", "IN"}, "grey.pgm", 8},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Made& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + row.name);
        const fs::path out = *dir_ / row.name;
        std::vector<std::string> argv;
        bool toStdout = true;
        for (const auto& a : row.argv) {
            std::string arg = a;
            if (auto at = arg.find("IN"); at != std::string::npos && arg.size() == 2)
                arg = (*dir_ / row.input).string();
            if (auto at = arg.find("OUT"); at != std::string::npos) {
                arg.replace(at, 3, out.string());
                toStdout = false;
            }
            argv.push_back(arg);
        }
        const RunResult made = run(argv);
        if (made.status != 0 && argv[0] != "convert") {
            ADD_FAILURE() << argv[0] << " failed: " << made.err;
            continue;
        }
        ASSERT_EQ(made.status, 0) << made.err;
        if (toStdout) writeFile(out, std::vector<std::uint8_t>(made.out.begin(), made.out.end()));

        auto decoded = img::decodeFile(out.string(), img::Limits{});
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        EXPECT_EQ(decoded->depth, row.depth);
        auto ref = imageMagickPixels(row.againstInput ? *dir_ / row.input : out);
        ASSERT_TRUE(ref.has_value());
        ASSERT_EQ(decoded->width, ref->width);
        ASSERT_EQ(decoded->height, ref->height);
        std::string first;
        EXPECT_EQ(differingPixels(decoded.value(), *ref, 0, &first), 0u) << first;
    }
}

// --- hand-made files -------------------------------------------------------

struct Writer {
    std::vector<std::uint8_t> b;
    Writer& u8(unsigned v) { return b.push_back(static_cast<std::uint8_t>(v)), *this; }
    Writer& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8); }
    Writer& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Writer& bytes(std::initializer_list<unsigned> list) {
        for (unsigned v : list) u8(v);
        return *this;
    }
};

// A BMP with a 40-byte header; pixels and palette appended by the caller.
Writer bmpHeader(int width, int height, int bits, std::uint32_t compression, std::uint32_t colours,
                 std::uint32_t pixelOffset) {
    Writer w;
    w.bytes({'B', 'M'}).u32(0).u32(0).u32(pixelOffset);
    w.u32(40)
        .u32(static_cast<std::uint32_t>(width))
        .u32(static_cast<std::uint32_t>(height))
        .u16(1)
        .u16(static_cast<unsigned>(bits));
    w.u32(compression).u32(0).u32(2835).u32(2835).u32(colours).u32(0);
    return w;
}

std::vector<std::uint8_t> indices(const img::Image& image) { return {image.pixels.begin(), image.pixels.end()}; }

TEST(Bmp, TopDownRowsAreNotFlipped) {
    // 2 x 2, 24 bits, height -2: first stored row is the top one.
    Writer w = bmpHeader(2, -2, 24, 0, 0, 54);
    w.bytes({0, 0, 255, 0, 255, 0, 0, 0}).bytes({255, 0, 0, 255, 255, 255, 0, 0});
    auto image = img::decodeBmp(w.b, img::Limits{});
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_EQ(image->at(0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(image->at(1, 0), (Rgb{0, 255, 0}));
    EXPECT_EQ(image->at(0, 1), (Rgb{0, 0, 255}));
    EXPECT_EQ(image->at(1, 1), (Rgb{255, 255, 255}));
}

TEST(Bmp, RunLengthCodesDeltasAndClipping) {
    struct Case {
        const char* what;
        int bits;
        std::vector<unsigned> data;
        std::vector<std::uint8_t> expected;  // 5 x 2 indices, top row first
    };
    const std::vector<Case> cases{
        // RLE8: bottom row: run of 3 x 7, absolute 2 (padded), EOL; top row:
        // delta right 1, run of 9 x 2 cut at the edge, EOB.
        {"rle8", 8, {3, 7, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 1, 0, 9, 2, 0, 1}, {0, 2, 2, 2, 2, 7, 7, 7, 1, 2}},
        // RLE4: run of 5 alternating 1,2; EOL; absolute 3 nibbles 4,5,6 (two
        // bytes, already even); EOB.
        {"rle4", 4, {5, 0x12, 0, 0, 0, 3, 0x45, 0x60, 0, 1}, {4, 5, 6, 0, 0, 1, 2, 1, 2, 1}},
        // A delta that jumps past the top ends the bitmap.
        {"rle8 delta off the top", 8, {2, 9, 0, 2, 0, 5, 4, 3}, {0, 0, 0, 0, 0, 9, 9, 0, 0, 0}},
        // The end-of-bitmap mark left out after the last row is accepted.
        {"rle8 no end mark", 8, {5, 1, 0, 0, 5, 3}, {3, 3, 3, 3, 3, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Writer w = bmpHeader(5, 2, c.bits, c.bits == 8 ? 1 : 2, 16, 54 + 64);
        for (int i = 0; i < 16; ++i)
            w.bytes({static_cast<unsigned>(i), static_cast<unsigned>(i), static_cast<unsigned>(i), 0});
        for (unsigned v : c.data) w.u8(v);
        auto image = img::decodeBmp(w.b, img::Limits{});
        ASSERT_TRUE(image.ok()) << image.error().message;
        EXPECT_EQ(indices(image.value()), c.expected);
    }
    // Data that stops in the middle of the bitmap is refused.
    Writer cut = bmpHeader(5, 4, 8, 1, 0, 54 + 1024);
    cut.b.resize(54 + 1024);
    cut.bytes({5, 1, 0, 0});
    EXPECT_FALSE(img::decodeBmp(cut.b, img::Limits{}).ok());
}

TEST(Bmp, PalettesShortOversizedAndBitFields) {
    // 8 bits with two palette entries: other indices are black, no read
    // past the two.
    Writer shortPal = bmpHeader(4, 1, 8, 0, 2, 54 + 8);
    shortPal.bytes({0, 0, 255, 0, 255, 0, 0, 0}).bytes({0, 1, 200, 1});
    auto a = img::decodeBmp(shortPal.b, img::Limits{});
    ASSERT_TRUE(a.ok()) << a.error().message;
    EXPECT_EQ(a->at(0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(a->at(1, 0), (Rgb{0, 0, 255}));
    EXPECT_EQ(a->at(2, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(a->palette.size(), 256u);

    Writer tooMany = bmpHeader(1, 1, 4, 0, 17, 54 + 68);
    EXPECT_FALSE(img::decodeBmp(tooMany.b, img::Limits{}).ok());

    // 16 bits 5-6-5 through masks after the header; the top of each field
    // widens to 255.
    Writer masks = bmpHeader(2, 1, 16, 3, 0, 54 + 12);
    masks.u32(0xF800).u32(0x07E0).u32(0x001F).u16(0xF800).u16(0x07E0 | 0x0010);
    auto b = img::decodeBmp(masks.b, img::Limits{});
    ASSERT_TRUE(b.ok()) << b.error().message;
    EXPECT_EQ(b->at(0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(b->at(1, 0), (Rgb{0, 255, 132}));

    Writer holes = bmpHeader(1, 1, 16, 3, 0, 54 + 12);
    holes.u32(0xF00F).u32(0x07E0).u32(0x0010).u16(0);
    EXPECT_FALSE(img::decodeBmp(holes.b, img::Limits{}).ok());
}

// Where the pixels start when the file header's offset and the palette
// disagree. A 4 x 1 picture of 4-bit indices 1, 2, 3, 0 after a palette of
// up to 16 entries; entry i is (i, 2i, 3i).
TEST(Bmp, PixelOffsetInsideThePalette) {
    struct Case {
        const char* what;
        std::uint32_t colours;    // the header's colour count
        std::uint32_t offset;     // the file header's pixel offset
        unsigned paletteEntries;  // entries actually stored
        unsigned gap;             // bytes between the stored palette and the pixels
        unsigned blackFrom;       // first entry the reader must leave black
    };
    const Case cases[] = {
        // A writer that forgot the palette: the offset is the end of the headers.
        {"offset at the palette's start, count stated", 4, 54, 4, 0, 4},
        {"offset at the palette's start, count implied", 0, 54, 16, 0, 16},
        // The count is stated, so the offset is the mistake, not the palette.
        {"offset inside a stated palette", 4, 54 + 8, 4, 0, 4},
        // No count: the offset is all that says where a short palette ends.
        {"offset cuts an implied palette", 0, 54 + 16, 4, 0, 4},
        {"offset past the palette", 4, 54 + 16 + 6, 4, 6, 4},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + c.what);
        Writer w = bmpHeader(4, 1, 4, 0, c.colours, c.offset);
        for (unsigned e = 0; e < c.paletteEntries; ++e) w.bytes({3 * e, 2 * e, e, 0});
        for (unsigned g = 0; g < c.gap; ++g) w.u8(0xEE);
        w.bytes({0x12, 0x30, 0, 0});
        auto image = img::decodeBmp(w.b, img::Limits{});
        ASSERT_TRUE(image.ok()) << image.error().message;
        EXPECT_EQ(indices(image.value()), (std::vector<std::uint8_t>{1, 2, 3, 0}));
        EXPECT_EQ(image->palette[3], (Rgb{3, 6, 9}));
        if (c.blackFrom < 16) {
            EXPECT_EQ(image->palette[c.blackFrom], (Rgb{0, 0, 0}));
        }
    }
}

// A 2 x 2 TGA, 24 bits, from each origin: the image comes out top-down,
// left to right whatever the origin.
TEST(Tga, EveryOriginGivesTheSamePicture) {
    const Rgb tl{255, 0, 0}, tr{0, 255, 0}, bl{0, 0, 255}, br{255, 255, 255};
    struct Case {
        unsigned descriptor;
        Rgb stored[4];
    };
    const Case cases[] = {
        {0x00, {bl, br, tl, tr}},  // bottom-left
        {0x20, {tl, tr, bl, br}},  // top-left
        {0x10, {br, bl, tr, tl}},  // bottom-right
        {0x30, {tr, tl, br, bl}},  // top-right
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("descriptor " + std::to_string(c.descriptor));
        Writer w;
        w.bytes({0, 0, 2}).u16(0).u16(0).u8(0).u16(0).u16(0).u16(2).u16(2).u8(24).u8(c.descriptor);
        for (const Rgb& p : c.stored) w.bytes({p.b, p.g, p.r});
        auto image = img::decodeTga(w.b, img::Limits{});
        ASSERT_TRUE(image.ok()) << image.error().message;
        EXPECT_EQ(image->at(0, 0), tl);
        EXPECT_EQ(image->at(1, 0), tr);
        EXPECT_EQ(image->at(0, 1), bl);
        EXPECT_EQ(image->at(1, 1), br);
    }
}

TEST(Tga, GreyAlphaColourMapsAndRunsAcrossRows) {
    // 16-bit grey with alpha: the grey byte comes first.
    Writer grey;
    grey.bytes({0, 0, 3}).u16(0).u16(0).u8(0).u16(0).u16(0).u16(2).u16(1).u8(16).u8(0x28).bytes({10, 255, 200, 0});
    auto a = img::decodeTga(grey.b, img::Limits{});
    ASSERT_TRUE(a.ok()) << a.error().message;
    EXPECT_EQ(a->depth, 8);
    EXPECT_EQ(a->at(0, 0), (Rgb{10, 10, 10}));
    EXPECT_EQ(a->at(1, 0), (Rgb{200, 200, 200}));

    // Type 9: a 15-bit colour map starting at entry 4 and one run packet of
    // 4 pixels covering both rows of a 2 x 2 image.
    Writer mapped;
    mapped.bytes({0, 1, 9}).u16(4).u16(2).u8(15).u16(0).u16(0).u16(2).u16(2).u8(8).u8(0x20);
    mapped.u16(0x7C00).u16(0x03E0).bytes({0x83, 5});
    auto b = img::decodeTga(mapped.b, img::Limits{});
    ASSERT_TRUE(b.ok()) << b.error().message;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(b->at(x, y), (Rgb{0, 255, 0}));

    // A map that does not fit 8-bit indices, a cut run and a cut raw image
    // are refused.
    Writer big;
    big.bytes({0, 1, 1}).u16(200).u16(100).u8(24).u16(0).u16(0).u16(1).u16(1).u8(8).u8(0);
    big.b.resize(big.b.size() + 300 + 1);
    EXPECT_FALSE(img::decodeTga(big.b, img::Limits{}).ok());
    Writer cutRun;
    cutRun.bytes({0, 0, 10}).u16(0).u16(0).u8(0).u16(0).u16(0).u16(200).u16(1).u8(24).u8(0).bytes({0xFF, 1, 2, 3});
    EXPECT_FALSE(img::decodeTga(cutRun.b, img::Limits{}).ok());
    Writer cutRaw;
    cutRaw.bytes({0, 0, 2}).u16(0).u16(0).u8(0).u16(0).u16(0).u16(2).u16(2).u8(32).u8(0);
    cutRaw.b.resize(cutRaw.b.size() + 15);
    EXPECT_FALSE(img::decodeTga(cutRaw.b, img::Limits{}).ok());
}

Writer pcxHeader(int version, int bits, int planes, int width, int height, int bytesPerLine, bool rle) {
    Writer w;
    w.u8(0x0A).u8(static_cast<unsigned>(version)).u8(rle ? 1 : 0).u8(static_cast<unsigned>(bits));
    w.u16(0).u16(0).u16(static_cast<unsigned>(width - 1)).u16(static_cast<unsigned>(height - 1)).u16(72).u16(72);
    for (int i = 0; i < 16; ++i) w.bytes({static_cast<unsigned>(i * 16), static_cast<unsigned>(i), 0});
    w.u8(0).u8(static_cast<unsigned>(planes)).u16(static_cast<unsigned>(bytesPerLine)).u16(1).u16(0).u16(0);
    w.b.resize(128, 0);
    return w;
}

TEST(Pcx, PlanesRunsAndPalettes) {
    // EGA planar, 4 planes of 1 bit: pixel 0 has bits in planes 0 and 2 (5),
    // pixel 1 in plane 3 (8). A run crosses from one line into the next.
    Writer planar = pcxHeader(5, 1, 4, 2, 2, 1, true);
    planar.bytes({0x80, 0x00, 0x80, 0x40}).bytes({0xC4, 0x00});
    auto a = img::decodePcx(planar.b, img::Limits{});
    ASSERT_TRUE(a.ok()) << a.error().message;
    EXPECT_EQ(a->depth, 4);
    EXPECT_EQ(indices(a.value()), (std::vector<std::uint8_t>{5, 8, 0, 0}));
    EXPECT_EQ(a->palette[5], (Rgb{80, 5, 0}));

    // Version 2.8 without a palette uses the EGA colours.
    Writer old = pcxHeader(3, 4, 1, 2, 1, 2, false);
    old.bytes({0x1F, 0x00});
    auto b = img::decodePcx(old.b, img::Limits{});
    ASSERT_TRUE(b.ok()) << b.error().message;
    EXPECT_EQ(b->at(0, 0), (Rgb{0, 0, 0xAA}));
    EXPECT_EQ(b->at(1, 0), (Rgb{255, 255, 255}));

    // 24 bits in three planes with an odd line length (3 for 2 pixels).
    Writer rgb = pcxHeader(5, 8, 3, 2, 1, 3, false);
    rgb.bytes({10, 20, 0, 30, 40, 0, 50, 60, 0});
    auto c = img::decodePcx(rgb.b, img::Limits{});
    ASSERT_TRUE(c.ok()) << c.error().message;
    EXPECT_EQ(c->at(0, 0), (Rgb{10, 30, 50}));
    EXPECT_EQ(c->at(1, 0), (Rgb{20, 40, 60}));

    // 8 bits without the trailing VGA palette: grey.
    Writer grey = pcxHeader(5, 8, 1, 2, 1, 2, false);
    grey.bytes({7, 250});
    auto d = img::decodePcx(grey.b, img::Limits{});
    ASSERT_TRUE(d.ok()) << d.error().message;
    EXPECT_EQ(d->at(1, 0), (Rgb{250, 250, 250}));

    // Lines shorter than the width and data that stops before one whole
    // line are refused (a longer cut is in cut_short_test).
    Writer narrow = pcxHeader(5, 8, 1, 9, 1, 4, false);
    narrow.b.resize(128 + 9);
    EXPECT_FALSE(img::decodePcx(narrow.b, img::Limits{}).ok());
    Writer cut = pcxHeader(5, 8, 1, 4, 4, 4, true);
    cut.bytes({0xC3, 1});
    EXPECT_FALSE(img::decodePcx(cut.b, img::Limits{}).ok());
}

// PC Paintbrush's CGA headers: a colour number in the high nibble of byte
// 16 and, for mode 4, a palette choice in the top bits of byte 19.
TEST(Pcx, CgaHeadersGiveCgaColours) {
    const Rgb black{0, 0, 0}, blue{0, 0, 0xAA}, green{0, 0xAA, 0}, cyan{0, 0xAA, 0xAA}, red{0xAA, 0, 0},
        magenta{0xAA, 0, 0xAA}, brown{0xAA, 0x55, 0}, grey{0xAA, 0xAA, 0xAA}, lightGreen{0x55, 0xFF, 0x55},
        lightCyan{0x55, 0xFF, 0xFF}, lightRed{0xFF, 0x55, 0x55}, lightMagenta{0xFF, 0x55, 0xFF},
        yellow{0xFF, 0xFF, 0x55}, white{0xFF, 0xFF, 0xFF};
    struct Case {
        const char* what;
        int bits, width;
        unsigned byte16, byte19;
        std::vector<Rgb> palette;  // what each index shows
    };
    const Case cases[] = {
        {"mode 6, white foreground", 1, 640, 0xF0, 0, {black, white}},
        {"mode 6, yellow foreground", 1, 640, 0xE0, 0, {black, yellow}},
        {"mode 6, empty header: black and white", 1, 640, 0x00, 0, {black, white}},
        {"mode 4, green red brown", 2, 320, 0x00, 0x00, {black, green, red, brown}},
        {"mode 4, bright, blue background", 2, 320, 0x10, 0x20, {blue, lightGreen, lightRed, yellow}},
        {"mode 4, cyan magenta white", 2, 320, 0x00, 0x40, {black, cyan, magenta, grey}},
        {"mode 4, bright cyan magenta white", 2, 320, 0x00, 0x60, {black, lightCyan, lightMagenta, white}},
        {"mode 5, colour burst off", 2, 320, 0x00, 0xA0, {black, lightCyan, lightRed, white}},
    };
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE("row " + std::to_string(row) + ": " + c.what);
        const int bytesPerLine = c.width * c.bits / 8;
        Writer w = pcxHeader(5, c.bits, 1, c.width, 200, bytesPerLine, false);
        std::fill(w.b.begin() + 16, w.b.begin() + 64, 0);
        w.b[16] = static_cast<std::uint8_t>(c.byte16);
        w.b[19] = static_cast<std::uint8_t>(c.byte19);
        // First line: indices 0, 1, 2, 3 (or 0, 1) from the left; the rest 0.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(bytesPerLine) * 200, 0);
        pixels[0] = c.bits == 2 ? 0x1B : 0x40;
        w.b.insert(w.b.end(), pixels.begin(), pixels.end());
        auto image = img::decodePcx(w.b, img::Limits{});
        ASSERT_TRUE(image.ok()) << image.error().message;
        for (std::size_t i = 0; i < c.palette.size(); ++i)
            EXPECT_EQ(image->at(static_cast<int>(i), 0), c.palette[i]) << "index " << i;
    }
    // A header holding real RGB for the colours used stays a palette (black,
    // cyan, magenta, white, as later PC Paintbrush versions write).
    Writer rgb = pcxHeader(5, 2, 1, 320, 200, 80, false);
    std::fill(rgb.b.begin() + 16, rgb.b.begin() + 64, 0);
    const std::uint8_t triples[12] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    std::copy(std::begin(triples), std::end(triples), rgb.b.begin() + 16);
    std::vector<std::uint8_t> pixels(80 * 200, 0);
    pixels[0] = 0x1B;
    rgb.b.insert(rgb.b.end(), pixels.begin(), pixels.end());
    auto kept = img::decodePcx(rgb.b, img::Limits{});
    ASSERT_TRUE(kept.ok()) << kept.error().message;
    EXPECT_EQ(kept->at(1, 0), (Rgb{0, 0xFF, 0xFF}));
    EXPECT_EQ(kept->at(2, 0), (Rgb{0xFF, 0, 0xFF}));
    EXPECT_EQ(kept->at(3, 0), white);
}

// A header that asks for more pixels than the limit is refused with a
// message naming the codec, whatever the file holds after it.
TEST(Limits, OversizedHeadersAreRefusedByEachReader) {
    img::Limits small;
    small.maxPixels = 1000;
    Writer bmp = bmpHeader(40, 30, 24, 0, 0, 54);
    bmp.b.resize(54 + 40 * 3 * 30);
    Writer tga;
    tga.bytes({0, 0, 2}).u16(0).u16(0).u8(0).u16(0).u16(0).u16(40).u16(30).u8(24).u8(0);
    tga.b.resize(18 + 40 * 30 * 3);
    Writer pcx = pcxHeader(5, 8, 1, 40, 30, 40, false);
    pcx.b.resize(128 + 40 * 30);
    struct Case {
        const char* codec;
        const std::vector<std::uint8_t>& bytes;
        img::Result<img::Image> (*decode)(img::Bytes, const img::Limits&);
    };
    for (const Case& c :
         {Case{"bmp", bmp.b, img::decodeBmp}, Case{"tga", tga.b, img::decodeTga}, Case{"pcx", pcx.b, img::decodePcx}}) {
        SCOPED_TRACE(c.codec);
        EXPECT_TRUE(c.decode(c.bytes, img::Limits{}).ok());
        auto refused = c.decode(c.bytes, small);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().message.rfind(std::string(c.codec) + ": ", 0), 0u) << refused.error().message;
        EXPECT_NE(refused.error().message.find("too large"), std::string::npos) << refused.error().message;
    }
    // The largest a header can ask for, with no data behind it: refused
    // at once, by the default limit or for the missing data.
    Writer huge;
    huge.bytes({0, 0, 10}).u16(0).u16(0).u8(0).u16(0).u16(0).u16(65535).u16(65535).u8(32).u8(0);
    EXPECT_FALSE(img::decodeTga(huge.b, img::Limits{}).ok());
    Writer within;
    within.bytes({0, 0, 10})
        .u16(0)
        .u16(0)
        .u8(0)
        .u16(0)
        .u16(0)
        .u16(15000)
        .u16(15000)
        .u8(32)
        .u8(0)
        .bytes({0xFF, 1, 2, 3, 4});
    EXPECT_FALSE(img::decodeTga(within.b, img::Limits{}).ok());
}

}  // namespace
