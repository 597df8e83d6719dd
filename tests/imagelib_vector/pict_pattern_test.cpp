// PICT pixel patterns: colour patterns (a pixmap of their own) and dither
// patterns are read past by their structure and painted with their average
// colour.
#include <gtest/gtest.h>

#include <cstdlib>

#include "builders.h"
#include "codecs/codecs.h"

namespace {

using vectortest::Bytes;

void header(Bytes& p) {
    p.zeros(512);
    p.be16(0).be16(0).be16(0).be16(20).be16(20);  // size, frame 0,0,20,20
    p.be16(0x0011).be16(0x02FF).be16(0x0C00).zeros(24);
}

// A colour pattern at 8 bits, width x 2, whose colour table makes 0 red and
// 1 blue, its rows alternating between them: the average is purple.
void colourPattern(Bytes& p, int op, int width) {
    const int rowBytes = width;
    p.be16(op).be16(1).zeros(8);                                    // type, old pattern
    p.be16(0x8000 | rowBytes).be16(0).be16(0).be16(2).be16(width);  // rowBytes, bounds
    p.be16(0).be16(0).be32(0).be32(0x00480000).be32(0x00480000).be16(0).be16(8).be16(1).be16(8).be32(0).be32(0).be32(0);
    p.be32(0).be16(0).be16(1);  // ctSeed, flags, two entries
    p.be16(0).be16(0xFFFF).be16(0).be16(0);
    p.be16(1).be16(0).be16(0).be16(0xFFFF);
    for (int y = 0; y < 2; ++y) {
        Bytes row;
        for (int x = 0; x < width; ++x) row.u8((x + y) & 1);
        if (rowBytes < 8) {
            p.append(row.b);
        } else {  // packed: one literal run
            p.u8(static_cast<unsigned>(row.b.size() + 1)).u8(static_cast<unsigned>(row.b.size() - 1)).append(row.b);
        }
    }
    if (p.b.size() & 1) p.u8(0);
}

// Top half filled with the fill pattern, bottom half painted with the pen's
// dither pattern (green).
std::vector<std::uint8_t> patternPicture(int width) {
    Bytes p;
    header(p);
    colourPattern(p, 0x0014, width);
    p.be16(0x0013).be16(2).zeros(8).be16(0).be16(0xFFFF).be16(0);  // dither, green
    p.be16(0x0034).be16(0).be16(0).be16(10).be16(20);              // fillRect top half
    p.be16(0x0031).be16(10).be16(0).be16(20).be16(20);             // paintRect bottom half
    p.be16(0x00FF);
    return p.b;
}

bool near(img::Rgb got, int r, int g, int b) {
    return std::abs(got.r - r) <= 1 && std::abs(got.g - g) <= 1 && std::abs(got.b - b) <= 1;
}

TEST(PictPattern, ColourAndDitherPatternsPaintTheirAverage) {
    // Rows of 2 bytes are stored as they are; rows of 8 are packed.
    for (int width : {2, 8}) {
        SCOPED_TRACE(width);
        auto image = img::decodePict(patternPicture(width), {});
        ASSERT_TRUE(image) << image.error().message;
        ASSERT_EQ(image->width, 20);
        const img::Rgb top = image->at(10, 4), bottom = image->at(10, 15);
        EXPECT_TRUE(near(top, 128, 0, 128)) << int(top.r) << " " << int(top.g) << " " << int(top.b);
        EXPECT_TRUE(near(bottom, 0, 255, 0)) << int(bottom.r) << " " << int(bottom.g) << " " << int(bottom.b);
    }
}

TEST(PictPattern, OldPatternAfterAColourOneTakesOverAgain) {
    Bytes p;
    header(p);
    colourPattern(p, 0x0014, 2);
    p.be16(0x000A).raw({0, 0, 0, 0, 0, 0, 0, 0});      // an all-background fill pattern
    p.be16(0x0034).be16(0).be16(0).be16(20).be16(20);  // fillRect
    p.be16(0x00FF);
    auto image = img::decodePict(p.b, {});
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->at(10, 10), (img::Rgb{255, 255, 255}));
}

TEST(PictPattern, BrokenPatternsAreRefused) {
    const auto good = patternPicture(8);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    ASSERT_EQ(good[553], 0x14);
    std::vector<Case> cases;
    cases.push_back({"cut in the colour table", std::vector<std::uint8_t>(good.begin(), good.begin() + 625)});
    cases.push_back({"cut in the rows", std::vector<std::uint8_t>(good.begin(), good.begin() + 640)});
    auto type = good;
    type[555] = 7;  // pattern type
    cases.push_back({"unknown pattern type", type});
    auto depth = good;
    depth[593] = 16;  // pixelSize
    cases.push_back({"direct pixel pattern", depth});
    auto huge = good;
    huge[570] = 0x7F;  // bounds bottom
    cases.push_back({"more rows than the file holds", huge});
    for (const auto& c : cases) {
        auto result = img::decodePict(c.bytes, {});
        EXPECT_FALSE(result) << c.name;
    }
}

}  // namespace
