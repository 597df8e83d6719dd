// WMF: real metafiles against ImageMagick's rendering, metafiles built
// here with known drawing, and broken ones.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "builders.h"
#include "codecs/codecs.h"
#include "tool_support.h"

namespace {

namespace fs = std::filesystem;
using vectortest::Bytes;

// Metafiles built from their records (the tests mostly use 1440 units an inch).
constexpr auto placeable = vectortest::placeableWmf;
constexpr auto record = vectortest::wmfRecord;

img::Limits limits() { return {}; }

// ImageMagick renders at the density asked; 96 an inch is our screen.
TEST(WmfCorpus, MatchesImageMagickRendering) {
    ASSERT_TRUE(codectest::imageMagickReads("WMF", "libmagickcore-6.q16-6-extra"));
    const std::string dir = codectest::corpusDir();
    ASSERT_FALSE(dir.empty());
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(dir) / "wmf")) {
        SCOPED_TRACE(entry.path().filename().string());
        const auto bytes = codectest::readFile(entry.path());
        ASSERT_TRUE(img::sniffWmf(bytes));
        auto ours = img::decodeWmf(bytes, limits());
        ASSERT_TRUE(ours) << ours.error().message;
        EXPECT_EQ(ours->depth, 24);
        codectest::Reference ref;
        // Plain metafiles have no size of their own; ImageMagick sizes them
        // by what they draw, we by their window extent.
        if (bytes[0] != 0xD7) continue;
        const codectest::TempDir tmp;
        const fs::path png = tmp / "ref.png";
        ASSERT_TRUE(codectest::mustRun(
            {"convert", "-density", "96", entry.path().string(), "-background", "white", "-flatten", png.string()}));
        ASSERT_TRUE(codectest::referenceDecode(png, ref));
        EXPECT_LE(std::abs(ours->width - ref.width), 1);
        EXPECT_LE(std::abs(ours->height - ref.height), 1);
        // Rendered vector content differs in antialiasing, fonts, styled
        // lines and text metrics (libwmf places text and dashes its own
        // way), so compare the pictures at an eighth of their size: mean
        // difference of 8 x 8 block averages under 48 of 255 a channel,
        // and the picture must not be blank.
        const int w = std::min(ours->width, ref.width), h = std::min(ours->height, ref.height);
        double total = 0;
        int blocks = 0;
        for (int by = 0; by + 8 <= h; by += 8)
            for (int bx = 0; bx + 8 <= w; bx += 8) {
                double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
                for (int y = by; y < by + 8; ++y)
                    for (int x = bx; x < bx + 8; ++x) {
                        const img::Rgb c = ours->at(x, y);
                        const std::uint8_t* r = &ref.rgb[3 * (static_cast<std::size_t>(y) * ref.width + x)];
                        a[0] += c.r;
                        a[1] += c.g;
                        a[2] += c.b;
                        b[0] += r[0];
                        b[1] += r[1];
                        b[2] += r[2];
                    }
                for (int k = 0; k < 3; ++k) total += std::fabs(a[k] - b[k]) / 64;
                ++blocks;
            }
        const double mean = total / (3.0 * blocks);
        EXPECT_LT(mean, 48.0) << "mean difference of block averages";
        std::size_t inked = 0;
        for (int y = 0; y < ours->height; ++y)
            for (int x = 0; x < ours->width; ++x) inked += !(ours->at(x, y) == img::Rgb{255, 255, 255});
        EXPECT_GT(inked, static_cast<std::size_t>(ours->width) * ours->height / 100);
        ++compared;
    }
    EXPECT_GT(compared, 5);
}

TEST(WmfBuilt, RectangleWithPenAndBrushLandsWhereTheMappingPutsIt) {
    // 1440 units an inch, 1 inch square: 96 x 96 pixels. The window maps
    // logical 0..100 onto the frame, so logical 25..75 is pixels 24..72.
    const auto file = placeable(1440, 1440, 1440,
                                {record(0x020B, {0, 0}), record(0x020C, {100, 100}),
                                 record(0x02FC, {0, 0x00FF, 0x0000, 0}),                // red solid brush (0x000000FF)
                                 record(0x012D, {0}), record(0x02FA, {5, 0, 0, 0, 0}),  // null pen
                                 record(0x012D, {1}), record(0x041B, {75, 75, 25, 25})});
    auto image = img::decodeWmf(file, limits());
    ASSERT_TRUE(image) << image.error().message;
    ASSERT_EQ(image->width, 96);
    ASSERT_EQ(image->height, 96);
    EXPECT_EQ(image->at(48, 48), (img::Rgb{255, 0, 0}));
    EXPECT_EQ(image->at(26, 26), (img::Rgb{255, 0, 0}));
    EXPECT_EQ(image->at(10, 10), (img::Rgb{255, 255, 255}));
    EXPECT_EQ(image->at(80, 48), (img::Rgb{255, 255, 255}));
}

TEST(WmfBuilt, NegativeWindowExtentFlipsY) {
    // y grows up: a rectangle in the top logical half lands in the bottom
    // pixel half only when the flip is applied.
    const auto file =
        placeable(1440, 1440, 1440,
                  {record(0x020B, {100, 0}), record(0x020C, {-100, 100}), record(0x02FC, {0, 0xFF00, 0x0000, 0}),
                   record(0x012D, {0}), record(0x02FA, {5, 0, 0, 0, 0}), record(0x012D, {1}),
                   record(0x041B, {50, 100, 0, 0})});  // bottom 50, right 100, top 0, left 0
    auto image = img::decodeWmf(file, limits());
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->at(48, 20), (img::Rgb{255, 255, 255}));
    EXPECT_EQ(image->at(48, 80), (img::Rgb{0, 255, 0}));
}

TEST(WmfBuilt, StretchDibDrawsTheBitmapPixels) {
    // A 2 x 2 24-bit DIB, bottom-up: red, green / blue, white, stretched to
    // the whole 96 x 96 frame.
    Bytes dib;
    dib.le32(40).le32(2).le32(2).le16(1).le16(24).le32(0).le32(16).le32(0).le32(0).le32(0).le32(0);
    dib.raw({255, 0, 0, 255, 255, 255, 0, 0});  // bottom row: blue, white (BGR)
    dib.raw({0, 0, 255, 0, 255, 0, 0, 0});      // top row: red, green
    Bytes rec;
    const std::size_t words = 3 + 11 + dib.b.size() / 2;
    rec.le32(static_cast<std::uint32_t>(words)).le16(0x0F43).le32(0x00CC0020).le16(0).le16(2).le16(2).le16(0).le16(0);
    rec.le16(100).le16(100).le16(0).le16(0).append(dib.b);
    const auto file = placeable(1440, 1440, 1440, {record(0x020B, {0, 0}), record(0x020C, {100, 100}), rec.b});
    auto image = img::decodeWmf(file, limits());
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->at(10, 10), (img::Rgb{255, 0, 0}));
    EXPECT_EQ(image->at(85, 10), (img::Rgb{0, 255, 0}));
    EXPECT_EQ(image->at(10, 85), (img::Rgb{0, 0, 255}));
    EXPECT_EQ(image->at(85, 85), (img::Rgb{255, 255, 255}));
}

TEST(WmfBroken, RefusedWithAnError) {
    const auto good = placeable(1440, 1440, 1440, {record(0x041B, {75, 75, 25, 25})});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"cut in the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 30)});
    cases.push_back({"cut in a record", std::vector<std::uint8_t>(good.begin(), good.end() - 10)});
    auto huge = good;
    huge[40] = 0xFF;  // first record claims far more words than the file holds
    huge[41] = 0xFF;
    cases.push_back({"record past the end", huge});
    auto zeroInch = good;
    zeroInch[14] = zeroInch[15] = 0;
    cases.push_back({"no units an inch", zeroInch});
    auto tiny = good;
    tiny[40] = 1;  // a record shorter than its own header
    tiny[41] = tiny[42] = tiny[43] = 0;
    cases.push_back({"record shorter than its header", tiny});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto result = img::decodeWmf(cases[i].bytes, limits());
        EXPECT_FALSE(result) << "row " << i << ": " << cases[i].name;
        if (!result) {
            EXPECT_EQ(result.error().message.rfind("wmf: ", 0), 0u) << result.error().message;
        }
    }
}

TEST(WmfBroken, HugeExtentIsCappedNotAllocated) {
    // 32767 units at 1 an inch would be millions of pixels a side.
    const auto file = placeable(32767, 32767, 1, {});
    auto image = img::decodeWmf(file, limits());
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_LE(image->width, 8192);
    EXPECT_LE(image->height, 8192);
    img::Limits small;
    small.maxPixels = 1000;
    EXPECT_FALSE(img::decodeWmf(file, small));
}

}  // namespace
