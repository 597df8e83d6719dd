// The first GIF image on its logical screen: local colour tables,
// interlacing, offsets and transparency, on files built with giflib's
// gifbuild so every expected pixel is known.
#include <gtest/gtest.h>

#include <fstream>

#include "codecs/codecs.h"
#include "tool_support.h"

using namespace codectest;

namespace {

// Turns a gifbuild description into a GIF taken from the tool's standard output, then decodes it
// with our reader. A failed tool run comes back as an error result, so the callers' ok() check
// covers both steps.
img::Result<img::Image> build(const TempDir& dir, const std::string& text) {
    const auto description = dir / "in.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // gifbuild opens it.
    std::ofstream(description) << text;
    ToolRun run = runTool({"gifbuild", description.string()});
    if (!run.ok) return img::fail("gifbuild failed");
    return img::decodeGif(run.out, img::Limits{});
}

// The background is index 1, blue, and not index 0, so a decoder that fills the screen with the
// first entry shows red and fails.
const char* kScreen = R"(screen width 6
screen height 4
screen colors 4
screen background 1
screen map
	rgb 255 000 000 is 0
	rgb 000 000 255 is 1
	rgb 000 255 000 is 2
	rgb 010 020 030 is 3
end
)";

std::string rows(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// The expected colours are indexed by row, then column. A size mismatch returns from this helper
// only, before any pixel outside either side is read.
void expectPixels(const img::Image& image, const std::vector<std::vector<img::Rgb>>& expected) {
    ASSERT_EQ(image.height, static_cast<int>(expected.size()));
    for (int y = 0; y < image.height; ++y) {
        ASSERT_EQ(image.width, static_cast<int>(expected[y].size()));
        for (int x = 0; x < image.width; ++x) {
            const img::Rgb c = image.at(x, y), e = expected[y][x];
            EXPECT_TRUE(c == e) << "(" << x << "," << y << ") got " << int(c.r) << "," << int(c.g) << "," << int(c.b)
                                << " expected " << int(e.r) << "," << int(e.g) << "," << int(e.b);
        }
    }
}

// These follow the screen map in order: R, B, G and K are indices 0 to 3.
constexpr img::Rgb R{255, 0, 0}, B{0, 0, 255}, G{0, 255, 0}, K{10, 20, 30};
// Local entries 0, 1 and 3. Entry 2 is the transparent one in the test that uses them, so its
// colour must not appear.
constexpr img::Rgb L0{200, 100, 50}, L1{50, 100, 200}, L3{222, 111, 0};

}  // namespace

TEST(GifScreen, FullFrameWithGlobalTableKeepsItsIndices) {
    TempDir dir;
    auto image = build(dir, std::string(kScreen) + rows({"image # 1", "image left 0", "image top 0",
                                                         "image bits 6 by 4", "012301", "123012", "230123", "301230"}));
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_EQ(image->depth, 4);  // a four-entry table reports 4 bits
    // Each digit in the text is one pixel's index, so the row 012301 becomes R B G K R B.
    expectPixels(*image, {{R, B, G, K, R, B}, {B, G, K, R, B, G}, {G, K, R, B, G, K}, {K, R, B, G, K, R}});
}

TEST(GifScreen, TransparentPixelsShowTheBackground) {
    TempDir dir;
    auto image = build(
        dir, std::string(kScreen) + rows({"graphics control", "disposal mode 0", "user input flag off", "delay 0",
                                          "transparent index 2", "end", "image # 1", "image left 0", "image top 0",
                                          "image bits 6 by 4", "222222", "201302", "233332", "222222"}));
    ASSERT_TRUE(image.ok()) << image.error().message;
    // Index 2 is green in the table but must show as the blue background: 201302 gives B R B K R
    // B, where the third pixel is blue through its own index 1.
    expectPixels(*image, {{B, B, B, B, B, B}, {B, R, B, K, R, B}, {B, K, K, K, K, B}, {B, B, B, B, B, B}});
}

TEST(GifScreen, InterlacedOffsetFrameWithLocalTable) {
    TempDir dir;
    // The local table lacks the screen's background colour, so the
    // uncovered screen and the transparent pixel need the global one.
    auto image =
        build(dir, std::string(kScreen) + rows({"graphics control", "disposal mode 0", "user input flag off", "delay 0",
                                                "transparent index 2", "end", "image # 1", "image left 1",
                                                "image top 1", "image interlaced", "image map", "rgb 200 100 050 is 0",
                                                "rgb 050 100 200 is 1", "rgb 001 002 003 is 2", "rgb 222 111 000 is 3",
                                                "end", "image bits 3 by 2", "012", "310"}));
    ASSERT_TRUE(image.ok()) << image.error().message;
    // The frame covers columns 1 to 3 of rows 1 and 2. Its row 012 gives L0, L1 and then the
    // background through the transparent index, and 310 gives L3, L1, L0. Everything outside the
    // frame stays background.
    expectPixels(*image, {{B, B, B, B, B, B}, {B, L0, L1, B, B, B}, {B, L3, L1, L0, B, B}, {B, B, B, B, B, B}});
}

TEST(GifScreen, InterlacedRowsLandInDisplayOrder) {
    TempDir dir;
    // Eleven rows touch all four interlace passes.
    std::vector<std::string> text{"image # 1", "image left 0", "image top 0", "image interlaced", "image bits 2 by 11"};
    const char* pattern[] = {"00", "11", "22", "33", "01", "12", "23", "30", "02", "13", "20"};
    for (const char* p : pattern) text.push_back(p);
    std::string screen = kScreen;
    // The counts 7 and 8 are the lengths of the searched texts, not of the replacements. If
    // kScreen changes and a text is no longer found, replace throws.
    screen.replace(screen.find("width 6"), 7, "width 2");
    screen.replace(screen.find("height 4"), 8, "height 11");
    auto image = build(dir, screen + rows(text));
    ASSERT_TRUE(image.ok()) << image.error().message;
    const img::Rgb table[] = {R, B, G, K};
    std::vector<std::vector<img::Rgb>> expected;
    // Each character is turned into an index, so "30" expects K and then R.
    for (const char* p : pattern) expected.push_back({table[p[0] - '0'], table[p[1] - '0']});
    expectPixels(*image, expected);
}

TEST(GifScreen, OnlyTheFirstImageOfAnAnimation) {
    TempDir dir;
    auto image = build(
        dir, std::string(kScreen) + rows({"image # 1", "image left 0", "image top 0", "image bits 6 by 4", "000000",
                                          "000000", "000000", "000000", "image # 2", "image left 0", "image top 0",
                                          "image bits 6 by 4", "333333", "333333", "333333", "333333"}));
    ASSERT_TRUE(image.ok()) << image.error().message;
    // The second image covers the whole screen with index 3 and the background is blue, so red
    // everywhere can only come from the first image.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_TRUE(image->at(x, y) == R);
}
