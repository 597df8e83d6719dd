// TIFF sample formats libtiff's RGBA interface refuses: floating point
// (32 and 64 bits, as ImageMagick and Photoshop write them) and 32-bit
// signed grey, each against an independent reader of the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "codecs/codecs.h"
#include "tool_support.h"

using namespace codectest;
namespace fs = std::filesystem;

TEST(TiffSamples, FloatingPointSamplesShowAsImageMagickShowsThem) {
    TempDir dir;
    struct Row {
        std::string name;
        std::vector<std::string> make;  // empty: a corpus file
    };
    const std::vector<Row> rows = {
        {"rgb64.tif",
         {"-size", "64x32", "gradient:red-blue", "-define", "quantum:format=floating-point", "-depth", "64"}},
        {"rgb32.tif",
         {"-size", "64x32", "gradient:red-blue", "-define", "quantum:format=floating-point", "-depth", "32"}},
        {"grey64.tif",
         {"-size", "64x32", "gradient:white-black", "-colorspace", "gray", "-define", "quantum:format=floating-point",
          "-depth", "64"}},
        // Photoshop's 32-bit float with the floating-point predictor, LZW.
        {corpusDir() + "/icc/twelvemonkeys_shapes_lzw_predictor3.tif", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::path path = row.name;
        if (!row.make.empty()) {
            path = dir / row.name;
            std::vector<std::string> argv{"convert"};
            argv.insert(argv.end(), row.make.begin(), row.make.end());
            argv.push_back(path.string());
            // ImageMagick 6.9 writes the file whole but fails on a predictor
            // tag it then tries to set for floating point.
            runTool(argv);
            ASSERT_TRUE(fs::exists(path) && fs::file_size(path) > 1000);
        }
        auto decoded = img::decodeTiff(readFile(path), img::Limits{});
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        Reference reference;
        ASSERT_TRUE(referenceDecode(path, reference));
        std::string why;
        const int difference = maxDifference(*decoded, reference, &why);
        EXPECT_GE(difference, 0) << why;
        EXPECT_LE(difference, 1);
    }
}

// A 16-bit scan kept in 32-bit signed samples: white is its largest value
// rounded up to whole bits (65535 here), so each pixel is Pillow's value
// scaled from 16 bits. (ImageMagick and GraphicsMagick show it black.)
TEST(TiffSamples, SignedThirtyTwoBitGreyScalesFromTheBitsItUses) {
    const fs::path path = fs::path(corpusDir()) / "tif" / "16_bit_binary_pgm.tiff";
    auto decoded = img::decodeTiff(readFile(path), img::Limits{});
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    ToolRun values = runTool({"/usr/bin/python3", "-c",
                              "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                              "print(im.mode, *im.size)\nprint(*im.getdata())\n",
                              path.string()});
    ASSERT_TRUE(values.ok) << "Pillow (python3-pil) cannot read it";
    std::istringstream in(std::string(values.out.begin(), values.out.end()));
    std::string mode;
    int width = 0, height = 0;
    in >> mode >> width >> height;
    ASSERT_EQ(mode, "I");
    ASSERT_EQ(decoded->width, width);
    ASSERT_EQ(decoded->height, height);
    int worst = 0, distinct = 0, last = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            long value = 0;
            ASSERT_TRUE(in >> value);
            const long expected = std::lround(static_cast<double>(value) * 255.0 / 65535.0);
            const int got = decoded->at(x, y).r;
            worst = std::max(worst, static_cast<int>(std::labs(got - expected)));
            if (got != last) ++distinct, last = got;
        }
    EXPECT_LE(worst, 1);
    EXPECT_GT(distinct, 10) << "a picture, not a flat grey";
}
