// Pictures shown as they are meant to be: turned by their EXIF orientation
// and converted from their embedded colour profile to sRGB, compared with
// ImageMagick doing the same (-auto-orient; -profile through lcms2) and with
// lcms2's own transicc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "core/codec.h"
#include "core/orientation.h"
#include "tool_support.h"

using namespace codectest;
namespace fs = std::filesystem;

namespace {

img::Limits asStored() {
    img::Limits limits;
    limits.autoOrient = false;
    limits.colourManage = false;
    return limits;
}

std::vector<fs::path> folder(const char* name) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(corpusDir()) / name))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// lcms2's built-in sRGB as a file, for ImageMagick's -profile.
fs::path srgbProfile(const TempDir& dir) {
    const fs::path out = dir / "srgb.icc";
    EXPECT_TRUE(mustRun({"/usr/bin/python3", "-c",
                         "import sys; from PIL import ImageCms; open(sys.argv[1], 'wb').write("
                         "ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes())",
                         out.string()}));
    return out;
}

}  // namespace

// Every JPEG and TIFF of the orientation folder, EXIF values 0-8: upright as
// ImageMagick's -auto-orient shows it, with the header's size to match;
// with the setting off, as stored.
TEST(Orientation, CorpusPicturesStandUprightOrAsStoredWhenOff) {
    const auto files = folder("orient");
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        for (const bool upright : {true, false}) {
            img::Limits limits;
            limits.autoOrient = upright;
            auto decoded = img::decodeFile(path.string(), limits);
            ASSERT_TRUE(decoded.ok()) << decoded.error().message;
            EXPECT_EQ(decoded->orientation, 1);
            auto probed = img::probeFile(path.string(), limits);
            ASSERT_TRUE(probed.ok()) << probed.error().message;
            EXPECT_EQ(probed->width, decoded->width);
            EXPECT_EQ(probed->height, decoded->height);
            Reference reference;
            ASSERT_TRUE(referenceDecode(
                path, reference, upright ? std::vector<std::string>{"-auto-orient"} : std::vector<std::string>{}));
            std::string why;
            const int difference = maxDifference(*decoded, reference, &why);
            EXPECT_GE(difference, 0) << why << (upright ? " (upright)" : " (as stored)");
            EXPECT_LE(difference, 1) << (upright ? "upright" : "as stored");
        }
    }
}

// A header's EXIF block is read with bounds everywhere: damage reads as
// orientation 1, never past the block.
TEST(Orientation, DamagedExifBlocksReadAsOrientationOne) {
    using Block = std::vector<std::uint8_t>;
    // "II*\0", first directory at 8, one entry: tag 0x0112 SHORT 1 value v.
    auto block = [](std::uint8_t value) {
        return Block{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, value, 0, 0, 0};
    };
    EXPECT_EQ(img::exifOrientation(block(6)), 6);
    Block bigEndian{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 8, 0, 0};
    EXPECT_EQ(img::exifOrientation(bigEndian), 8);
    struct Case {
        const char* what;
        Block bytes;
    };
    Block cut = block(6);
    cut.resize(cut.size() - 4);
    Block farDirectory = block(6);
    farDirectory[4] = 0xF0;
    farDirectory[7] = 0x7F;
    Block manyEntries = block(6);
    manyEntries[8] = 0xFF;
    manyEntries[9] = 0xFF;
    manyEntries[10] = 0;  // the one entry is not the tag, the rest are missing
    const Case cases[] = {
        {"empty", {}},
        {"value 0", block(0)},
        {"value 9", block(9)},
        {"entry cut short", cut},
        {"directory past the end", farDirectory},
        {"65535 entries in a block of one", manyEntries},
        {"no byte order", Block{'X', 'X', 42, 0, 8, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(img::exifOrientation(c.bytes), 1) << c.what;
    Block app1{'E', 'x', 'i', 'f', 0, 0};
    const Block six = block(6);
    app1.insert(app1.end(), six.begin(), six.end());
    EXPECT_EQ(img::exifOrientationOfApp1(app1), 6);
    app1[0] = 'X';
    EXPECT_EQ(img::exifOrientationOfApp1(app1), 1);
}

// JPEG and TIFF files whose profile is not sRGB: RGB (Adobe RGB, a monitor,
// a camera, a LUT-based XYB profile), grey and CMYK. Each agrees with
// ImageMagick converting through the same profile to sRGB.
TEST(ColourProfile, CorpusPicturesConvertAsImageMagickConvertsThem) {
    ASSERT_TRUE(imageMagickReads("JPEG", "imagemagick"));
    TempDir dir;
    const fs::path srgb = srgbProfile(dir);
    // Tolerances: lcms2's 8-bit transforms beside ImageMagick's 16-bit ones;
    // for the CMYK file lcms2's own tificc is 14 from ImageMagick.
    struct Row {
        const char* name;
        int tolerance;
        bool changes;  // false: bilevel, whose black and white stay
    };
    const Row rows[] = {
        {"exiv2_Reagan.jpg", 3, true},
        {"exiv2_exiv2-bug884b.jpg", 3, true},
        {"vips_sample-xyb.jpg", 4, true},
        {"pillow_icc_profile_big.jpg", 4, true},
        {"exiv2_test.tiff", 3, true},
        {"twelvemonkeys_general-cmm-error.tif", 10, true},
        {"pillow_pport_g4.tif", 0, false},
        {"twelvemonkeys_scan-mono-iccgray.tif", 0, false},
        {"twelvemonkeys_ccitt_min-is-white-with-profile.tif", 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path path = fs::path(corpusDir()) / "icc" / row.name;
        std::string note = "not cleared";
        auto decoded = img::decodeFile(path.string(), img::Limits{}, &note);
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        EXPECT_EQ(note, "");
        EXPECT_TRUE(decoded->iccProfile.empty());
        Reference reference;
        ASSERT_TRUE(referenceDecode(path, reference, {"-profile", srgb.string()}));
        std::string why;
        const int difference = maxDifference(*decoded, reference, &why);
        EXPECT_GE(difference, 0) << why;
        EXPECT_LE(difference, row.tolerance);
        // And the conversion did something: as stored differs.
        auto stored = img::decodeFile(path.string(), asStored());
        ASSERT_TRUE(stored.ok());
        if (row.changes) {
            EXPECT_GT(maxDifference(*stored, *decoded), 3);
        }
    }
}

// sRGB profiles as several programs write them (v2 and v4, curves and
// parametric) change nothing: the pixels are those of the untagged picture.
TEST(ColourProfile, SrgbProfilesLeaveThePixelsAsStored) {
    for (const char* name :
         {"pillow_flower2.jpg", "libavif_dog_exif_extended_xmp_icc.jpg", "pillow_hopper.iccprofile.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = (fs::path(corpusDir()) / "icc" / name).string();
        img::Limits unmanaged;
        unmanaged.colourManage = false;
        auto managed = img::decodeFile(path, img::Limits{});
        auto stored = img::decodeFile(path, unmanaged);
        ASSERT_TRUE(managed.ok() && stored.ok());
        EXPECT_TRUE(managed->pixels == std::vector<std::uint8_t>(stored->pixels.begin(), stored->pixels.end()));
    }
}

namespace {

// transicc's answer for one colour from a profile to sRGB, 8 bits, clipped.
img::Rgb transicc(const fs::path& profile, img::Rgb in) {
    TempDir dir;
    const fs::path script = dir / "in.txt";
    std::ostringstream text;
    text << int(in.r) << ' ' << int(in.g) << ' ' << int(in.b) << '\n';
    const std::string s = text.str();
    writeFile(script, std::vector<std::uint8_t>(s.begin(), s.end()));
    ToolRun run =
        runTool({"sh", "-c", "transicc -i\"$1\" -s -q -n -v0 < \"$2\"", "sh", profile.string(), script.string()});
    EXPECT_TRUE(run.ok) << "transicc failed (package liblcms2-utils)";
    std::istringstream out(std::string(run.out.begin(), run.out.end()));
    std::string line, last;
    while (std::getline(out, line))
        if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-')) last = line;
    std::istringstream values(last);
    double r = -1, g = -1, b = -1;
    values >> r >> g >> b;
    return img::Rgb{static_cast<std::uint8_t>(std::lround(r)), static_cast<std::uint8_t>(std::lround(g)),
                    static_cast<std::uint8_t>(std::lround(b))};
}

}  // namespace

// An Adobe RGB photo made by ImageMagick (the profile only attached): its
// pure green is sRGB's pure green, and its other colours are what lcms2's
// transicc makes of them.
TEST(ColourProfile, AdobeRgbColoursComeOutAsTransiccConvertsThem) {
    TempDir dir;
    const fs::path adobe = dir / "adobe.icc", photo = dir / "adobe.jpg";
    ASSERT_TRUE(mustRun({"sh", "-c", "exiftool -b -ICC_Profile \"$1\" > \"$2\"", "sh",
                         (fs::path(corpusDir()) / "icc" / "exiv2_Reagan.jpg").string(), adobe.string()}));
    ASSERT_TRUE(
        mustRun({"convert", "-size", "16x16", "xc:rgb(0,255,0)", "xc:rgb(200,50,50)", "xc:rgb(100,150,50)", "+append",
                 "-profile", adobe.string(), "-quality", "100", "-sampling-factor", "1x1", photo.string()}));
    auto managed = img::decodeFile(photo.string(), img::Limits{});
    auto stored = img::decodeFile(photo.string(), asStored());
    ASSERT_TRUE(managed.ok() && stored.ok());
    for (int x : {8, 24, 40}) {
        SCOPED_TRACE(x);
        const img::Rgb expected = transicc(adobe, stored->at(x, 8));
        const img::Rgb got = managed->at(x, 8);
        EXPECT_LE(std::abs(got.r - expected.r), 1) << int(got.r) << " " << int(expected.r);
        EXPECT_LE(std::abs(got.g - expected.g), 1) << int(got.g) << " " << int(expected.g);
        EXPECT_LE(std::abs(got.b - expected.b), 1) << int(got.b) << " " << int(expected.b);
    }
    EXPECT_EQ(managed->at(8, 8), (img::Rgb{0, 255, 0}));
    EXPECT_NE(managed->at(24, 8), stored->at(24, 8));
}

// A profile lcms2 cannot read is ignored with a note, never a refusal: the
// pixels are those of the untagged picture.
TEST(ColourProfile, UnreadableProfileIsIgnoredWithANote) {
    TempDir dir;
    const fs::path plain = dir / "plain.jpg";
    ASSERT_TRUE(mustRun({"convert", "-size", "32x16", "gradient:red-blue", "-quality", "95", plain.string()}));
    auto bytes = readFile(plain);
    // An APP2 ICC_PROFILE segment (chunk 1 of 1) of 200 bytes of noise, after SOI.
    std::vector<std::uint8_t> segment{0xFF, 0xE2, 0, 0};
    const char tag[] = "ICC_PROFILE";
    segment.insert(segment.end(), tag, tag + sizeof tag);
    segment.insert(segment.end(), {1, 1});
    for (int i = 0; i < 200; ++i) segment.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    segment[2] = static_cast<std::uint8_t>((segment.size() - 2) >> 8);
    segment[3] = static_cast<std::uint8_t>(segment.size() - 2);
    bytes.insert(bytes.begin() + 2, segment.begin(), segment.end());
    const fs::path broken = dir / "broken.jpg";
    writeFile(broken, bytes);

    std::string note;
    auto decoded = img::decodeFile(broken.string(), img::Limits{}, &note);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_NE(note.find("colour profile cannot be read"), std::string::npos) << note;
    auto untagged = img::decodeFile(plain.string(), img::Limits{});
    ASSERT_TRUE(untagged.ok());
    EXPECT_EQ(maxDifference(*decoded, *untagged), 0);
}
