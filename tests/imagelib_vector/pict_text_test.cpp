// PICT text placement and character set, and the extended version 2 header
// that gives a picture its native resolution: pictures built here from the
// opcodes' layouts.
#include <gtest/gtest.h>

#include <filesystem>

#include "builders.h"
#include "codecs/codecs.h"
#include "tool_support.h"

namespace {

using vectortest::Bytes;

// A version 2 picture of the frame, with an extended header when dpi is
// not 0 (its source rectangle then the given one), and the opcodes given.
std::vector<std::uint8_t> picture(int frameBottom, int frameRight, const Bytes& body, int dpi = 0, int srcBottom = 0,
                                  int srcRight = 0) {
    Bytes p;
    p.zeros(512);
    p.be16(0).be16(0).be16(0).be16(static_cast<unsigned>(frameBottom)).be16(static_cast<unsigned>(frameRight));
    p.be16(0x0011).be16(0x02FF).be16(0x0C00);
    if (dpi) {
        p.be16(0xFFFE).be16(0).be32(static_cast<std::uint32_t>(dpi) << 16).be32(static_cast<std::uint32_t>(dpi) << 16);
        p.be16(0).be16(0).be16(static_cast<unsigned>(srcBottom)).be16(static_cast<unsigned>(srcRight)).be32(0);
    } else {
        // Version -1: a fixed-point copy of the frame, which changes nothing.
        p.be16(0xFFFF).be16(0xFFFF).be32(0).be32(0);
        p.be32(static_cast<std::uint32_t>(frameRight) << 16)
            .be32(static_cast<std::uint32_t>(frameBottom) << 16)
            .be32(0);
    }
    p.append(body.b);
    if (p.b.size() & 1) p.u8(0);
    p.be16(0x00FF);
    return p.b;
}

void textSize(Bytes& p, int size) { p.be16(0x000D).be16(static_cast<unsigned>(size)); }
void longText(Bytes& p, int v, int h, const std::string& s) {
    p.be16(0x0028).be16(static_cast<unsigned>(v)).be16(static_cast<unsigned>(h)).u8(static_cast<unsigned>(s.size()));
    for (char c : s) p.u8(static_cast<unsigned char>(c));
    if (p.b.size() & 1) p.u8(0);
}
void stepText(Bytes& p, int op, std::initializer_list<unsigned> steps, const std::string& s) {
    p.be16(static_cast<unsigned>(op));
    for (unsigned d : steps) p.u8(d);
    p.u8(static_cast<unsigned>(s.size()));
    for (char c : s) p.u8(static_cast<unsigned char>(c));
    if (p.b.size() & 1) p.u8(0);
}

bool ink(const img::Image& image, int x, int y) {
    const img::Rgb c = image.at(x, y);
    return c.r + c.g + c.b < 3 * 128;
}

// The ink's bounding box within rows [top, bottom): left, right, top, bottom; left -1 when none.
struct Box {
    int left = -1, right = -1, top = -1, bottom = -1;
};
Box inkBox(const img::Image& image, int top, int bottom) {
    Box b;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width; ++x)
            if (ink(image, x, y)) {
                if (b.left < 0 || x < b.left) b.left = x;
                b.right = std::max(b.right, x);
                if (b.top < 0) b.top = y;
                b.bottom = y;
            }
    return b;
}

// Lines of a list drawn with vertical steps start at one left edge: each
// step is from where the last string started, not from where it ended.
TEST(PictText, StepsAreFromThePreviousStringsStart) {
    struct Case {
        const char* what;
        int op;
        std::initializer_list<unsigned> steps;
    };
    const Case cases[] = {
        {"DVText", 0x002A, {30}},
        {"DHDVText with no horizontal step", 0x002B, {0, 30}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": " + cases[i].what);
        Bytes body;
        textSize(body, 24);
        longText(body, 25, 10, "HHHH");
        body.be16(0x001C).be16(0x001E);  // HiliteMode and DefHilite: no data, nothing changes
        stepText(body, cases[i].op, cases[i].steps, "HHHH");
        stepText(body, cases[i].op, cases[i].steps, "HHHH");
        auto image = img::decodePict(picture(100, 200, body), {});
        ASSERT_TRUE(image) << image.error().message;
        ASSERT_EQ(image->width, 200);
        const Box first = inkBox(*image, 0, 30), second = inkBox(*image, 30, 60), third = inkBox(*image, 60, 90);
        ASSERT_GE(first.left, 0);
        ASSERT_GE(second.left, 0);
        ASSERT_GE(third.left, 0);
        EXPECT_NEAR(second.left, first.left, 1);
        EXPECT_NEAR(third.left, first.left, 1);
        EXPECT_NEAR(second.top - first.top, 30, 1);
    }
    // A horizontal step is from the last start too: "H" then DHText 40 "H"
    // puts the second 40 units right of the first, whatever the first's width.
    Bytes body;
    textSize(body, 24);
    longText(body, 25, 10, "H");
    stepText(body, 0x0029, {40}, "H");
    auto image = img::decodePict(picture(40, 200, body), {});
    ASSERT_TRUE(image) << image.error().message;
    int starts[2] = {-1, -1}, found = 0;
    for (int x = 0, wasInk = 0; x < image->width && found < 2; ++x) {
        int column = 0;
        for (int y = 0; y < image->height; ++y) column |= ink(*image, x, y);
        if (column && !wasInk) starts[found++] = x;
        wasInk = column;
    }
    ASSERT_EQ(found, 2);
    EXPECT_NEAR(starts[1] - starts[0], 40, 1);
}

// Strings are Mac Roman: 0xA5 is a bullet (a small dot, not the tall yen
// sign Latin-1 has there) and 0xAA the trade mark sign (wide and high, not
// the narrow feminine ordinal).
TEST(PictText, StringsAreMacRoman) {
    auto glyph = [](const std::string& s) {
        Bytes body;
        textSize(body, 48);
        longText(body, 60, 10, s);
        auto image = img::decodePict(picture(80, 120, body), {});
        EXPECT_TRUE(image) << image.error().message;
        return image ? inkBox(*image, 0, image->height) : Box{};
    };
    const Box h = glyph("H"), bullet = glyph("\xA5"), trade = glyph("\xAA"), ordinal = glyph("\xBB");
    ASSERT_GE(h.left, 0);
    ASSERT_GE(bullet.left, 0);
    ASSERT_GE(trade.left, 0);
    ASSERT_GE(ordinal.left, 0);
    EXPECT_LT(bullet.bottom - bullet.top, (h.bottom - h.top) / 2) << "0xA5 is not a bullet";
    // Mac Roman's feminine ordinal is 0xBB; the trade mark is much wider.
    EXPECT_GT(2 * (trade.right - trade.left), 3 * (ordinal.right - ordinal.left)) << "0xAA is not the trade mark sign";
    EXPECT_LT(trade.bottom, h.bottom - (h.bottom - h.top) / 4) << "0xAA does not sit high";
}

// The extended header's source rectangle is the picture's own size and the
// space its opcodes draw in; the frame is that at 72 dpi.
TEST(PictHeader, ExtendedVersion2DrawsAtNativeResolution) {
    Bytes body;
    body.be16(0x0031).be16(10).be16(20).be16(20).be16(40);  // paintRect over the bottom-right quarter
    auto native = img::decodePict(picture(10, 20, body, 144, 20, 40), {});
    ASSERT_TRUE(native) << native.error().message;
    ASSERT_EQ(native->width, 40);
    ASSERT_EQ(native->height, 20);
    EXPECT_EQ(native->at(30, 15), (img::Rgb{0, 0, 0}));
    EXPECT_EQ(native->at(5, 5), (img::Rgb{255, 255, 255}));
    EXPECT_EQ(native->at(30, 5), (img::Rgb{255, 255, 255}));

    // Without the extended header the frame is the space: the same rectangle
    // covers the frame's bottom-right from (20, 10) on, off this 20 x 10 picture.
    Bytes small;
    small.be16(0x0031).be16(5).be16(10).be16(10).be16(20);
    auto plain = img::decodePict(picture(10, 20, small), {});
    ASSERT_TRUE(plain) << plain.error().message;
    ASSERT_EQ(plain->width, 20);
    EXPECT_EQ(plain->at(15, 7), (img::Rgb{0, 0, 0}));
    EXPECT_EQ(plain->at(5, 2), (img::Rgb{255, 255, 255}));
}

// A 360-dpi screen shot whose 72-dpi frame is 349 x 204.
TEST(PictHeaderCorpus, ExtendedVersion2ScreenShot) {
    const std::string dir = codectest::corpusDir();
    ASSERT_FALSE(dir.empty());
    auto shot = img::decodePict(codectest::readFile(std::filesystem::path(dir) / "pict" / "pict_P564B1400.pict"), {});
    ASSERT_TRUE(shot) << shot.error().message;
    EXPECT_EQ(shot->width, 1745);
    EXPECT_EQ(shot->height, 1022);
}

}  // namespace

namespace {

// The demo picture's list of six features, drawn with vertical text steps:
// every line starts at the bullet's column, and the lines are evenly spaced
// (not a staircase running to the right).
TEST(PictTextCorpus, DemoListLinesStartAtOneEdge) {
    const std::string dir = codectest::corpusDir();
    ASSERT_FALSE(dir.empty());
    auto image = img::decodePict(codectest::readFile(std::filesystem::path(dir) / "pict" / "pict_demo.pict"), {});
    ASSERT_TRUE(image) << image.error().message;
    ASSERT_EQ(image->width, 435);
    // Inside the list's box, right of its border: runs of rows with ink.
    auto dark = [&](int x, int y) {
        const img::Rgb c = image->at(x, y);
        return c.r + c.g + c.b < 200;
    };
    std::vector<std::pair<int, int>> lines;  // first row, leftmost ink
    int runStart = -1, runLeft = 0;
    for (int y = 50; y <= 140; ++y) {
        int left = -1;
        for (int x = 25; x < 60 && left < 0; ++x)
            if (dark(x, y)) left = x;
        if (left >= 0) {
            if (runStart < 0) runStart = y, runLeft = left;
            runLeft = std::min(runLeft, left);
        } else if (runStart >= 0) {
            if (y - runStart > 3) lines.emplace_back(runStart, runLeft);  // descenders alone are shorter
            runStart = -1;
        }
    }
    ASSERT_EQ(lines.size(), 6u);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        EXPECT_NEAR(lines[i].second, lines[0].second, 1);
        EXPECT_NEAR(lines[i].first - lines[i - 1].first, lines[1].first - lines[0].first, 1);
    }
}

}  // namespace
