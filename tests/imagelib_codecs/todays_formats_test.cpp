// PNG, WebP, AVIF, HEIC and JPEG XL: files from other projects' suites and
// from each format's own encoder. Pixel agreement over the whole corpus is
// tests/todays_corpus (compare_decoders.py); here the behaviours a viewer
// without alpha must choose, and the edges: rounding, damage, limits, and
// what is left on the image for the colour and orientation step.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "codecs/codecs.h"
#include "core/codec.h"
#include "tool_support.h"

using namespace codectest;
namespace fs = std::filesystem;

namespace {

const char* const kFolders[] = {"png", "webp", "avif", "heic", "jxl"};

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// A file made by `tool` from a PNG that ImageMagick writes of `source`.
fs::path encoded(const TempDir& dir, const std::string& name, const std::vector<std::string>& imagemagick,
                 std::vector<std::string> tool) {
    const fs::path png = dir / (name + ".source.png");
    std::vector<std::string> make = {"convert"};
    make.insert(make.end(), imagemagick.begin(), imagemagick.end());
    make.push_back("PNG24:" + png.string());
    EXPECT_TRUE(mustRun(make));
    const fs::path out = dir / name;
    for (auto& arg : tool) {
        if (arg == "IN") arg = png.string();
        if (arg == "OUT") arg = out.string();
    }
    EXPECT_TRUE(mustRun(tool));
    return out;
}

img::Rgb pixel(const img::Image& image, int x, int y) { return image.at(x, y); }

}  // namespace

TEST(TodaysCorpus, EveryGoodFileDecodesToTheSizeItsHeaderGives) {
    const fs::path root = corpusDir();
    for (const char* folder : kFolders) {
        for (const auto& entry : fs::directory_iterator(root / folder)) {
            const std::string name = entry.path().filename().string();
            SCOPED_TRACE(name);
            const auto bytes = readFile(entry.path());
            auto decoded = img::decodeAny(bytes, name, img::Limits{});
            auto probed = img::probeAny(bytes, name, img::Limits{});
            if (startsWith(name, "fail_")) {
                // Refused, with the reader's reason.
                ASSERT_FALSE(decoded.ok());
                EXPECT_NE(decoded.error().message.find(": "), std::string::npos) << decoded.error().message;
                continue;
            }
            if (startsWith(name, "fuzz_")) continue;  // refusing or decoding are both right
            ASSERT_TRUE(decoded.ok()) << decoded.error().message;
            ASSERT_TRUE(probed.ok()) << probed.error().message;
            std::string why;
            // libheif's own header size for this file (78 x 110) is two rows short of what it decodes.
            if (name == "qt6-imageformats_heif_newlogoCCW.heic") continue;
            EXPECT_TRUE(img::isWellFormed(decoded.value(), &why)) << why;
            EXPECT_EQ(probed.value(), (img::ImageInfo{decoded->width, decoded->height, decoded->depth}));
        }
    }
}

TEST(TodaysCorpus, SixteenBitSamplesAreRoundedToEightBits) {
    // netpbm's pamdepth rounds (v * 255 / 65535 to the nearest); a reader
    // that kept the high byte would be one below on about half the samples.
    // (ImageMagick is no judge here: it moves linear-gamma grey in its
    // 8-bit output.)
    TempDir dir;
    const fs::path made = dir / "rgb48.png";
    ASSERT_TRUE(mustRun({"convert", "-size", "64x64", "gradient:red-blue", "-depth", "16", "PNG48:" + made.string()}));
    for (const fs::path& path : {fs::path(corpusDir()) / "png" / "libpng_pngsuite_basn0g16.png", made}) {
        SCOPED_TRACE(path.filename().string());
        auto decoded = img::decodePng(readFile(path), img::Limits{});
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        const fs::path pnm = dir / "reference.pnm";
        ASSERT_TRUE(mustRun(
            {"sh", "-c", "pngtopam \"$1\" | pamdepth 255 | pamtopnm > \"$2\"", "sh", path.string(), pnm.string()}));
        Reference reference;
        ASSERT_TRUE(referenceDecode(pnm, reference));
        EXPECT_EQ(maxDifference(decoded.value(), reference), 0);
    }
}

TEST(TodaysFormats, AlphaIsShownOverTheFilesBackgroundColourElseBlack) {
    TempDir dir;
    // Left pixel transparent, middle half-covered red, right opaque red.
    const std::vector<std::string> picture = {"-size",     "3x1",   "xc:none",           "-fill", "red",      "-draw",
                                              "point 2,0", "-fill", "rgba(255,0,0,0.5)", "-draw", "point 1,0"};
    struct Row {
        const char* name;
        std::vector<std::string> options;
        img::Rgb background;
    };
    const Row rows[] = {
        {"lime.png", {"-background", "lime"}, img::Rgb{0, 255, 0}},
        {"none.png", {"-define", "png:exclude-chunk=bKGD"}, img::Rgb{0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> make = {"convert"};
        make.insert(make.end(), picture.begin(), picture.end());
        make.insert(make.end(), row.options.begin(), row.options.end());
        make.push_back("PNG32:" + (dir / row.name).string());
        ASSERT_TRUE(mustRun(make));
        auto decoded = img::decodePng(readFile(dir / row.name), img::Limits{});
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        EXPECT_EQ(pixel(decoded.value(), 0, 0), row.background);
        const img::Rgb half = pixel(decoded.value(), 1, 0);
        EXPECT_NEAR(half.r, (255 + row.background.r) / 2, 2);
        EXPECT_NEAR(half.g, row.background.g / 2, 2);
        EXPECT_EQ(pixel(decoded.value(), 2, 0), (img::Rgb{255, 0, 0}));
    }
}

TEST(TodaysFormats, ACutFileShowsTheRowsThatDecodedOrIsRefusedWithTheLibrarysReason) {
    TempDir dir;
    // Noise, so that the picture's data fills most of the file.
    const std::vector<std::string> gradient = {"-size", "64x256", "xc:gray", "-seed", "1", "+noise", "Random"};
    struct Row {
        const char* name;
        std::vector<std::string> tool;
        img::Result<img::Image> (*decode)(img::Bytes, const img::Limits&);
        const char* codec;
    };
    const Row rows[] = {
        {"cut.png", {"cp", "IN", "OUT"}, img::decodePng, "png: "},
        {"cut.webp", {"cwebp", "-quiet", "-q", "90", "IN", "-o", "OUT"}, img::decodeWebp, "webp: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path path = encoded(dir, row.name, gradient, row.tool);
        const auto whole = readFile(path);
        auto full = row.decode(whole, img::Limits{});
        ASSERT_TRUE(full.ok()) << full.error().message;
        // Cut at two thirds: the top is there, the bottom black.
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 2 / 3));
        auto partial = row.decode(cut, img::Limits{});
        ASSERT_TRUE(partial.ok()) << partial.error().message;
        ASSERT_EQ(partial->height, 256);
        for (int x = 0; x < 64; x += 9) {
            EXPECT_EQ(pixel(partial.value(), x, 4), pixel(full.value(), x, 4));
            EXPECT_EQ(pixel(partial.value(), x, 255), (img::Rgb{0, 0, 0}));
        }
        // Cut inside the header: nothing to show, and the reason says why.
        const std::vector<std::uint8_t> header(whole.begin(), whole.begin() + 20);
        auto refused = row.decode(header, img::Limits{});
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(startsWith(refused.error().message, row.codec)) << refused.error().message;
    }
}

TEST(TodaysFormats, MaxMegapixelsRefusesEveryReaderBeforeItsPixels) {
    TempDir dir;
    const std::vector<std::string> picture = {"-size", "40x30", "gradient:red-blue"};
    struct Row {
        const char* name;
        std::vector<std::string> tool;
    };
    const Row rows[] = {
        {"a.png", {"cp", "IN", "OUT"}},
        {"a.webp", {"cwebp", "-quiet", "-lossless", "IN", "-o", "OUT"}},
        {"a.heic", {"heif-enc", "-q", "60", "IN", "-o", "OUT"}},
        {"a.avif", {"avifenc", "-s", "10", "IN", "OUT"}},
        {"a.jxl", {"cjxl", "-d", "0", "IN", "OUT"}},
    };
    img::Limits small;
    small.maxPixels = 1000;  // under 40 x 30
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto bytes = readFile(encoded(dir, row.name, picture, row.tool));
        auto fits = img::decodeAny(bytes, row.name, img::Limits{});
        ASSERT_TRUE(fits.ok()) << fits.error().message;
        EXPECT_EQ((img::ImageInfo{fits->width, fits->height, fits->depth}), (img::ImageInfo{40, 30, 24}));
        for (bool probe : {false, true}) {
            const std::string message = probe ? img::probeAny(bytes, row.name, small).error().message
                                              : img::decodeAny(bytes, row.name, small).error().message;
            EXPECT_NE(message.find("too large (40 x 30"), std::string::npos) << message;
        }
    }
}

namespace {

// The reader's own result, before the central step turns the picture and
// converts its colours.
img::Result<img::Image> decodeByItsReader(const std::vector<std::uint8_t>& bytes) {
    for (const img::DecoderEntry& entry : img::decoders())
        if (entry.strongMagic && entry.sniff(bytes)) return entry.decode(bytes, img::Limits{});
    return img::fail("no reader knows it");
}

}  // namespace

TEST(TodaysCorpus, ProfilesAndExifOrientationAreLeftForTheColourStep) {
    const fs::path root = corpusDir();
    // The profile's signature "acsp" sits at byte 36 of every ICC profile.
    for (const char* name : {"icc/exiv2_exiv2-bug1199.webp", "icc/pillow_icc_profile.png",
                             "icc/exiv2_2021-02-13-1929.heic", "icc/vips_avif-orientation-6.avif"}) {
        SCOPED_TRACE(name);
        auto decoded = decodeByItsReader(readFile(root / name));
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        ASSERT_GT(decoded->iccProfile.size(), 128u);
        EXPECT_EQ(std::string(decoded->iccProfile.begin() + 36, decoded->iccProfile.begin() + 40), "acsp");
    }
    for (int n : {2, 5, 7}) {
        const std::string name = "webp/pillow_hopper_orientation_" + std::to_string(n) + ".webp";
        SCOPED_TRACE(name);
        auto decoded = decodeByItsReader(readFile(root / name));
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        EXPECT_EQ(decoded->orientation, n);
        EXPECT_EQ(decoded->width, 128);  // as stored: turning is the central step's
    }
    // Untagged files carry neither.
    auto plain = decodeByItsReader(readFile(root / "png/libpng_pngsuite_basn2c08.png"));
    ASSERT_TRUE(plain.ok());
    EXPECT_TRUE(plain->iccProfile.empty());
    EXPECT_EQ(plain->orientation, 1);
}

TEST(TodaysCorpus, JpegXlAndHeifTurnThePictureThemselves) {
    const fs::path root = corpusDir();
    // Each orientation of the same picture decodes upright, like orientation 1.
    auto upright = img::decodeJxl(readFile(root / "jxl/kimageformats_jxl_orientation1.jxl"), img::Limits{});
    ASSERT_TRUE(upright.ok()) << upright.error().message;
    for (int n : {3, 5, 6, 8}) {
        SCOPED_TRACE(n);
        auto turned = img::decodeJxl(
            readFile(root / ("jxl/kimageformats_jxl_orientation" + std::to_string(n) + ".jxl")), img::Limits{});
        ASSERT_TRUE(turned.ok()) << turned.error().message;
        EXPECT_EQ(turned->orientation, 1);
        EXPECT_GT(psnr(turned.value(), upright.value()), 30.0);
    }
    // Stored turned, with an irot (and imir) that turns them back: each shows
    // as the unturned picture, with the sides its probe gives.
    auto straight =
        img::decodeHeif(readFile(root / "avif/kimageformats_avif_unrotated_top-to-bottom.avif"), img::Limits{});
    ASSERT_TRUE(straight.ok()) << straight.error().message;
    for (const char* name : {"kimageformats_avif_rotated090.avif", "kimageformats_avif_rotated270_top-to-bottom.avif",
                             "kimageformats_avif_rotated180_top-to-bottom.avif"}) {
        SCOPED_TRACE(name);
        const auto bytes = readFile(root / "avif" / name);
        auto turned = img::decodeHeif(bytes, img::Limits{});
        auto probed = img::probeHeif(bytes, img::Limits{});
        ASSERT_TRUE(turned.ok() && probed.ok());
        EXPECT_EQ((std::pair{probed->width, probed->height}), (std::pair{turned->width, turned->height}));
        EXPECT_GT(psnr(turned.value(), straight.value()), 30.0);
    }
}

TEST(TodaysFormats, PngIsWrittenAsImageMagickReadsIt) {
    TempDir dir;
    img::Image rgb = testPicture(37, 21);
    img::Image indexed = testPicture(37, 21);
    ASSERT_TRUE(img::reduceTo8Bit(indexed).ok());
    for (const img::Image* image : {&rgb, &indexed}) {
        SCOPED_TRACE(image->depth);
        auto bytes = img::encodePng(*image);
        ASSERT_TRUE(bytes.ok()) << bytes.error().message;
        writeFile(dir / "out.png", bytes.value());
        Reference reference;
        ASSERT_TRUE(referenceDecode(dir / "out.png", reference));
        EXPECT_EQ(maxDifference(*image, reference), 0);
        auto back = img::decodePng(bytes.value(), img::Limits{});
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(maxDifference(*image, back.value()), 0);
    }
}

TEST(TodaysFormats, AnExifOrientationTurnsTheProbedSizeAsTheDecodeTurnsThePicture) {
    // A 40 x 20 picture marked as stored turned (orientation 6): shown 20 x 40.
    TempDir dir;
    const std::vector<std::string> source = {"-size", "40x20", "xc:red", "-depth", "8", "-strip"};
    const std::vector<fs::path> files = {
        encoded(dir, "turned.webp", source, {"cwebp", "-quiet", "-lossless", "IN", "-o", "OUT"}),
        encoded(dir, "turned.png", source, {"cp", "IN", "OUT"}),
    };
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        ASSERT_TRUE(mustRun({"exiftool", "-q", "-overwrite_original", "-Orientation#=6", file.string()}));
        const auto bytes = readFile(file);
        for (bool autoOrient : {true, false}) {
            img::Limits limits;
            limits.autoOrient = autoOrient;
            auto probed = img::probeAny(bytes, file.string(), limits);
            auto decoded = img::decodeAny(bytes, file.string(), limits);
            ASSERT_TRUE(probed.ok() && decoded.ok());
            const std::pair<int, int> shown = autoOrient ? std::pair{20, 40} : std::pair{40, 20};
            EXPECT_EQ((std::pair{probed->width, probed->height}), shown) << "autoOrient " << autoOrient;
            EXPECT_EQ((std::pair{decoded->width, decoded->height}), shown) << "autoOrient " << autoOrient;
        }
    }
}
