// Our writers: every file must read back in ImageMagick (and in our own
// readers) with the same pixels, or within a stated PSNR for JPEG.
#include <gtest/gtest.h>

#include "codecs/codecs.h"
#include "core/codec.h"
#include "tool_support.h"

using namespace codectest;

namespace {

// A palette image of that depth whose colours keep red and blue apart.
img::Image paletteImage(int width, int height, int depth) {
    // Depths 1, 4 and 8 are the ones used here. A depth of 0 would make one colour and divide by
    // zero in the palette ramps below.
    img::Image image;
    image.width = width;
    image.height = height;
    image.depth = depth;
    const int colours = 1 << depth;
    // Red climbs from 0 to 255 while blue falls from 255 to 55, so swapped channels change the
    // picture. At depth 1 the two entries are (0, 0, 255) and (255, 37, 55).
    for (int i = 0; i < colours; ++i)
        image.palette.push_back(img::Rgb{static_cast<std::uint8_t>(i * 255 / (colours - 1)),
                                         static_cast<std::uint8_t>((i * 37) & 0xFF),
                                         static_cast<std::uint8_t>(255 - i * 200 / (colours - 1))});
    image.pixels.resize(image.stride() * height);
    // One byte holds one index at each depth. The remainder keeps every index inside the palette,
    // and as 7 is odd, neighbouring pixels in a row always differ, even with two colours.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.row(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 3) % colours);
    return image;
}

// Writes bytes, checks ImageMagick's decode and ours, and returns ours.
img::Image readBack(const TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& bytes,
                    const img::Image& expected, int tolerance,
                    img::Result<img::Image> (*decode)(img::Bytes, const img::Limits&)) {
    const auto path = dir / name;
    writeFile(path, bytes);
    Reference reference;
    // EXPECT is used throughout because gtest's ASSERT macros can only return from a void
    // function, and this one returns an image.
    EXPECT_TRUE(referenceDecode(path, reference)) << "ImageMagick cannot read " << name;
    img::Image probe = expected;
    std::string why;
    const int difference = maxDifference(probe, reference, &why);
    // A negative difference would slip under the tolerance check that follows, so it has to fail
    // by itself.
    EXPECT_GE(difference, 0) << why;
    EXPECT_LE(difference, tolerance) << "ImageMagick's view of " << name << ": " << why;
    auto ours = decode(bytes, img::Limits{});
    EXPECT_TRUE(ours.ok()) << (ours.ok() ? "" : ours.error().message);
    // After a failed decode the caller gets a default image. The failure is already recorded, and
    // the caller's own checks still run.
    return ours.ok() ? ours.value() : img::Image{};
}

// Nothing is trimmed from the tool's output, so callers compare the exact text, including a
// trailing space in their format.
std::string identify(const std::filesystem::path& path, const std::string& format) {
    ToolRun run = runTool({"identify", "-format", format, path.string()});
    return std::string(run.out.begin(), run.out.end());
}

}  // namespace

TEST(TiffWriter, EveryDepthRoundTripsExactly) {
    TempDir dir;
    // At a width of 83 the low depths end in the middle of a byte: 83 pixels take 10 bytes and 3
    // bits at depth 1, and 41 and a half bytes at depth 4. Row padding is therefore part of what
    // is tested.
    const struct {
        int depth;
        bool compressed;
    } cases[] = {{24, false}, {24, true}, {8, false}, {8, true}, {4, false}, {4, true}, {1, false}, {1, true}};
    // The row number goes into both the trace and the file name, so each case has its own file and
    // a failure points to its entry.
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("row " + std::to_string(++row) + ": depth " + std::to_string(c.depth) +
                     (c.compressed ? " LZW" : " plain"));
        const img::Image source = c.depth == 24 ? testPicture(83, 47) : paletteImage(83, 47, c.depth);
        auto bytes = img::encodeTiff(source, c.compressed);
        ASSERT_TRUE(bytes.ok()) << bytes.error().message;
        const img::Image back = readBack(dir, "t" + std::to_string(row) + ".tif", *bytes, source, 0, img::decodeTiff);
        // Equal pixels do not prove an equal depth: a 1-bit picture widened to 8 bits would still
        // show the same colours.
        EXPECT_EQ(back.depth, c.depth);
        EXPECT_EQ(maxDifference(back, source), 0);
        EXPECT_EQ(identify(dir / ("t" + std::to_string(row) + ".tif"), "%C"), c.compressed ? "LZW" : "None");
    }
}

TEST(TiffWriter, CompressedRgbUsesTheHorizontalPredictor) {
    TempDir dir;
    auto bytes = img::encodeTiff(testPicture(64, 40), true);
    ASSERT_TRUE(bytes.ok());
    writeFile(dir / "p.tif", *bytes);
    ToolRun info = runTool({"tiffinfo", (dir / "p.tif").string()});
    const std::string text(info.out.begin(), info.out.end());
    EXPECT_NE(text.find("LZW"), std::string::npos) << text;
    EXPECT_NE(text.find("horizontal differencing"), std::string::npos) << text;
    // One page only.
    EXPECT_EQ(identify(dir / "p.tif", "%p "), "0 ");
}

// Horizontal differencing replaces samples by differences. Doing that in the caller's buffer would
// change source.pixels, which is why the compressed path is the one run here.
TEST(TiffWriter, LeavesTheSourceImageUntouched) {
    const img::Image source = testPicture(50, 30);
    const img::Image copy = source;
    ASSERT_TRUE(img::encodeTiff(source, true).ok());
    EXPECT_EQ(source.pixels, copy.pixels);
}

TEST(GifWriter, PaletteDepthsRoundTripExactly) {
    TempDir dir;
    for (int depth : {1, 4, 8}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        const img::Image source = paletteImage(71, 39, depth);
        auto bytes = img::encodeGif(source);
        ASSERT_TRUE(bytes.ok()) << bytes.error().message;
        const img::Image back = readBack(dir, "g" + std::to_string(depth) + ".gif", *bytes, source, 0, img::decodeGif);
        // Tables of 2, 16 and 256 entries have to come back as depths 1, 4 and 8.
        EXPECT_EQ(back.depth, depth);
        EXPECT_EQ(maxDifference(back, source), 0);
    }
}

TEST(GifWriter, TwentyFourBitsGoThroughTheQuantizer) {
    TempDir dir;
    const img::Image source = testPicture(120, 80);
    auto bytes = img::encodeGif(source);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message;
    writeFile(dir / "q.gif", *bytes);
    Reference reference;
    ASSERT_TRUE(referenceDecode(dir / "q.gif", reference));
    auto ours = img::decodeGif(*bytes, img::Limits{});
    ASSERT_TRUE(ours.ok());
    EXPECT_EQ(ours->depth, 8);
    // GIF decoding loses nothing, so both readers must agree exactly. The loss from reducing the
    // colours is measured separately, against the source.
    EXPECT_EQ(maxDifference(*ours, reference), 0);
    // With the usual peak of 255, 30 dB means a mean squared error of about 65, or roughly 8
    // levels per sample.
    EXPECT_GT(psnr(*ours, source), 30.0);
}

TEST(JpegWriter, Quality90FourTwoZeroAndCloseToTheSource) {
    TempDir dir;
    // Neither side is a multiple of the 16-pixel block that 2x2 sampling uses (101 is 6 * 16 + 5,
    // 67 is 4 * 16 + 3), so partly filled blocks at the right and bottom edges are covered.
    const img::Image source = testPicture(101, 67);
    auto bytes = img::encodeJpeg(source, 90);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message;
    const auto path = dir / "a.jpg";
    writeFile(path, *bytes);
    // ImageMagick estimates the quality from the quantization tables, so this checks the tables as
    // well as the sampling factors.
    EXPECT_EQ(identify(path, "%Q %[jpeg:sampling-factor]"), "90 2x2,1x1,1x1");
    Reference reference;
    ASSERT_TRUE(referenceDecode(path, reference));
    auto ours = img::decodeJpeg(*bytes, img::Limits{});
    ASSERT_TRUE(ours.ok());
    // JPEG decoders may round differently in the inverse transform and colour conversion, hence
    // the one level allowed.
    EXPECT_LE(maxDifference(*ours, reference), 1);
    // As close to the source as cjpeg at the same settings; a channel swap
    // or a wrong sampling would cost several dB.
    writePpm(dir / "s.ppm", source);
    ToolRun peer = runTool({"cjpeg", "-quality", "90", "-sample", "2x2", (dir / "s.ppm").string()});
    ASSERT_TRUE(peer.ok);
    // Both files go through our decoder, so its own error weighs on both sides and the comparison
    // is between the encoders.
    auto peerImage = img::decodeJpeg(peer.out, img::Limits{});
    ASSERT_TRUE(peerImage.ok());
    EXPECT_GE(psnr(*ours, source), psnr(*peerImage, source) - 0.1);
    EXPECT_GT(psnr(*ours, source), 25.0);
}

TEST(JpegWriter, HuffmanTablesAreOptimised) {
    TempDir dir;
    const img::Image source = testPicture(160, 120);
    writePpm(dir / "s.ppm", source);
    auto bytes = img::encodeJpeg(source, 90);
    ASSERT_TRUE(bytes.ok());
    // With no -outfile, cjpeg writes the picture to standard output, and its length is the file
    // size. A run that prints nothing gives 0, which the strict comparison below cannot pass.
    auto cjpegSize = [&](bool optimise) {
        std::vector<std::string> argv{"cjpeg", "-quality", "90", "-sample", "2x2"};
        if (optimise) argv.push_back("-optimize");
        argv.push_back((dir / "s.ppm").string());
        return runTool(argv).out.size();
    };
    // Same tables and sampling as cjpeg's optimised output, give or take headers.
    EXPECT_LT(bytes->size(), cjpegSize(false));
    // The 64 bytes allow for different headers, not for worse tables.
    EXPECT_LE(bytes->size(), cjpegSize(true) + 64);
}

TEST(JpegWriter, GreyPaletteBecomesAOneChannelFile) {
    TempDir dir;
    img::Image grey = paletteImage(40, 30, 8);
    // All 256 entries become grey while the indices stay as they were, so the image is still a
    // palette image and only its colours tell the writer that one channel is enough.
    for (int i = 0; i < 256; ++i) grey.palette[i] = img::Rgb{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    auto bytes = img::encodeJpeg(grey, 90);
    ASSERT_TRUE(bytes.ok());
    auto back = img::decodeJpeg(*bytes, img::Limits{});
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->depth, 8);
    writeFile(dir / "g.jpg", *bytes);
    EXPECT_EQ(identify(dir / "g.jpg", "%[channels]"), "gray");
}

TEST(Writers, RefuseImagesTheyCannotHold) {
    img::Image empty;
    img::Image badIndex = paletteImage(4, 4, 4);
    // Pixel 5 is the second one of the second row, so a check of the first pixel or first row
    // alone would miss it.
    badIndex.pixels[5] = 200;  // beyond a 16-entry palette
    img::Image shortBuffer = testPicture(10, 10);
    // A 10 by 10 picture at 24 bits needs 300 bytes. A writer that trusted width and height would
    // read far past these 20.
    shortBuffer.pixels.resize(20);
    for (const img::Image* image : {&empty, &badIndex, &shortBuffer}) {
        EXPECT_FALSE(img::encodeGif(*image).ok());
        EXPECT_FALSE(img::encodeJpeg(*image, 90).ok());
        EXPECT_FALSE(img::encodeTiff(*image, true).ok());
    }
}

TEST(ReduceTo8Bit, DithersTwentyFourBitsIntoAPalette) {
    img::Image image = testPicture(200, 150);
    const img::Image source = image;
    ASSERT_TRUE(img::reduceTo8Bit(image).ok());
    EXPECT_EQ(image.depth, 8);
    EXPECT_EQ(image.palette.size(), 256u);
    EXPECT_EQ(image.pixels.size(), 200u * 150u);
    EXPECT_GT(psnr(image, source), 30.0);
}

TEST(ReduceTo8Bit, FewColoursSurviveExactly) {
    img::Image image = testPicture(64, 64);
    // Three bytes are one pixel, and k runs from 0 to 4, which gives five colours from (0, 0, 250)
    // to (200, 52, 50). They fit easily in 256 entries, so neither merging nor dithering may alter
    // a pixel.
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        const int k = (i / 3) % 5;
        image.pixels[i] = static_cast<std::uint8_t>(k * 50);
        image.pixels[i + 1] = static_cast<std::uint8_t>(k * 13);
        image.pixels[i + 2] = static_cast<std::uint8_t>(250 - k * 50);
    }
    const img::Image source = image;
    ASSERT_TRUE(img::reduceTo8Bit(image).ok());
    EXPECT_EQ(maxDifference(image, source), 0);
}

// Depths 1 and 4 are not widened to 8: the call succeeds and leaves depth, indices and palette as
// they were.
TEST(ReduceTo8Bit, PaletteImagesAreLeftAlone) {
    for (int depth : {1, 4, 8}) {
        img::Image image = paletteImage(30, 20, depth);
        const img::Image before = image;
        ASSERT_TRUE(img::reduceTo8Bit(image).ok());
        EXPECT_EQ(image.depth, depth);
        EXPECT_EQ(image.pixels, before.pixels);
        EXPECT_TRUE(image.palette == before.palette);
    }
}
