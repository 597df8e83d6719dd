// Four-channel JPEGs: Pillow writes CMYK with an Adobe APP14 marker; the
// same file without the marker (as some scanners and older writers leave
// it) holds the same samples, and every reader built on libjpeg
// (ImageMagick, GraphicsMagick, Pillow) shows the two alike.
#include <gtest/gtest.h>

#include "codecs/codecs.h"
#include "core/codec.h"
#include "tool_support.h"

using namespace codectest;

namespace {

// The file's segments up to the scan, without the Adobe APP14 one.
std::vector<std::uint8_t> withoutAdobeMarker(const std::vector<std::uint8_t>& jpeg) {
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    std::size_t i = 2;
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        const std::uint8_t marker = jpeg[i + 1];
        if (marker == 0xDA) break;
        const std::size_t length = static_cast<std::size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]) + 2;
        const bool adobe =
            marker == 0xEE && i + 9 <= jpeg.size() && std::equal(jpeg.begin() + i + 4, jpeg.begin() + i + 9, "Adobe");
        if (!adobe) out.insert(out.end(), jpeg.begin() + i, jpeg.begin() + i + length);
        i += length;
    }
    out.insert(out.end(), jpeg.begin() + i, jpeg.end());
    return out;
}

}  // namespace

TEST(JpegCmyk, WithOrWithoutTheAdobeMarkerShowsAsOtherReadersShowIt) {
    TempDir dir;
    const auto adobe = dir / "adobe.jpg";
    // Stripes of cyan, magenta, yellow, key and no ink, and a ramp of key.
    ASSERT_TRUE(mustRun({"/usr/bin/python3", "-c",
                         "import sys\nfrom PIL import Image\nim = Image.new('CMYK', (96, 16))\n"
                         "inks = [(200,0,0,0),(0,200,0,0),(0,0,200,0),(0,0,0,100),(0,0,0,0)]\n"
                         "for x in range(96):\n"
                         "    for y in range(16):\n"
                         "        im.putpixel((x, y), inks[x // 16] if x < 80 else (0, 0, 0, (x - 80) * 16))\n"
                         "im.save(sys.argv[1], quality=100)\n",
                         adobe.string()}));
    const auto bytes = readFile(adobe);
    const auto plain = withoutAdobeMarker(bytes);
    ASSERT_LT(plain.size(), bytes.size()) << "no Adobe marker to take out";
    const auto bare = dir / "bare.jpg";
    writeFile(bare, plain);

    for (const auto& path : {adobe, bare}) {
        SCOPED_TRACE(path.filename().string());
        auto decoded = img::decodeJpeg(readFile(path), img::Limits{});
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        Reference reference;
        ASSERT_TRUE(referenceDecode(path, reference, {"-colorspace", "sRGB"}));
        std::string why;
        const int difference = maxDifference(*decoded, reference, &why);
        EXPECT_GE(difference, 0) << why;
        EXPECT_LE(difference, 1);
        EXPECT_EQ(decoded->at(72, 8), (img::Rgb{255, 255, 255})) << "no ink is white";
    }
}

// A CMYK JPEG carrying a CMYK profile (the SWOP-based one of a corpus TIFF,
// attached by Pillow) is converted through it, as ImageMagick converts it.
TEST(JpegCmyk, ThroughItsProfileAsImageMagickConvertsIt) {
    TempDir dir;
    const auto profile = dir / "swop.icc", photo = dir / "swop.jpg", srgb = dir / "srgb.icc";
    ASSERT_TRUE(mustRun({"sh", "-c", "exiftool -b -ICC_Profile \"$1\" > \"$2\"", "sh",
                         corpusDir() + "/icc/twelvemonkeys_general-cmm-error.tif", profile.string()}));
    ASSERT_TRUE(mustRun({"/usr/bin/python3", "-c",
                         "import sys\nfrom PIL import Image, ImageCms\nim = Image.new('CMYK', (80, 16))\n"
                         "inks = [(200,0,0,0),(0,200,0,0),(0,0,200,0),(0,0,0,100),(30,60,90,20)]\n"
                         "for x in range(80):\n"
                         "    for y in range(16):\n"
                         "        im.putpixel((x, y), inks[x // 16])\n"
                         "im.save(sys.argv[1], quality=100, icc_profile=open(sys.argv[2], 'rb').read())\n"
                         "open(sys.argv[3], 'wb').write(ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB'))"
                         ".tobytes())\n",
                         photo.string(), profile.string(), srgb.string()}));
    std::string note;
    auto decoded = img::decodeFile(photo.string(), img::Limits{}, &note);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_EQ(note, "");
    Reference reference;
    ASSERT_TRUE(referenceDecode(photo, reference, {"-profile", srgb.string()}));
    std::string why;
    const int difference = maxDifference(*decoded, reference, &why);
    EXPECT_GE(difference, 0) << why;
    EXPECT_LE(difference, 10);
    // Without colour management, the plain formula: far from the profile's colours.
    img::Limits unmanaged;
    unmanaged.colourManage = false;
    auto plain = img::decodeFile(photo.string(), unmanaged);
    ASSERT_TRUE(plain.ok());
    EXPECT_GT(maxDifference(*plain, *decoded), 10);
}
