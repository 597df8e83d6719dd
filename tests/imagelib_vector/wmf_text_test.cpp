// ExtTextOut's placing of characters as GDI places them: ETO_PDY spacing
// pairs move each character across and up; TA_UPDATECP draws from the
// current position and moves it past the text (to its left end for
// TA_RIGHT, not at all for TA_CENTER). Metafiles built from the format's
// layout; the characters are found by their ink.
#include <gtest/gtest.h>

#include <string>

#include "builders.h"
#include "codecs/codecs.h"

namespace {

using vectortest::Bytes;
using vectortest::placeableWmf;
using vectortest::wmfRecord;

constexpr unsigned kExtTextOut = 0x0A32, kSetTextAlign = 0x012E, kMoveTo = 0x0214, kCreateFont = 0x02FB,
                   kSelectObject = 0x012D, kSetWindowExt = 0x020C, kSetWindowOrg = 0x020B;
constexpr unsigned kUpdateCp = 1, kRight = 2, kCenter = 6, kBaseline = 24;
constexpr unsigned kPdy = 0x2000;

// A sans-serif font 40 pixels high.
std::vector<std::uint8_t> font() {
    Bytes r;
    const std::string face = "DejaVu Sans";
    const unsigned words = 9 + static_cast<unsigned>(face.size() + 2) / 2;
    r.le32(3 + words).le16(kCreateFont);
    for (int w : {-40, 0, 0, 0, 400, 0, 0, 0, 0}) r.le16(static_cast<unsigned>(w) & 0xFFFF);
    for (char c : face) r.u8(static_cast<unsigned char>(c));
    r.zeros(words * 2 - 18 - face.size());
    return r.b;
}

// ExtTextOut at (x, y) of text, with its spacing words (dx, or dx and dy
// pairs with ETO_PDY).
std::vector<std::uint8_t> extTextOut(int x, int y, unsigned options, const std::string& text,
                                     const std::vector<int>& spacing) {
    Bytes r;
    const unsigned words = 4 + static_cast<unsigned>(text.size() + 1) / 2 + static_cast<unsigned>(spacing.size());
    r.le32(3 + words).le16(kExtTextOut).le16(static_cast<unsigned>(y)).le16(static_cast<unsigned>(x));
    r.le16(static_cast<unsigned>(text.size())).le16(options);
    for (char c : text) r.u8(static_cast<unsigned char>(c));
    if (text.size() & 1) r.u8(0);
    for (int s : spacing) r.le16(static_cast<unsigned>(s) & 0xFFFF);
    return r.b;
}

// 400 x 200 logical units, one a pixel, with the font selected.
img::Image play(std::vector<std::vector<std::uint8_t>> records) {
    std::vector<std::vector<std::uint8_t>> all{wmfRecord(kSetWindowOrg, {0, 0}), wmfRecord(kSetWindowExt, {200, 400}),
                                               font(), wmfRecord(kSelectObject, {0})};
    all.insert(all.end(), records.begin(), records.end());
    auto image = img::decodeWmf(placeableWmf(400, 200, 96, all), img::Limits{});
    EXPECT_TRUE(image.ok()) << image.error().message;
    return image.ok() ? std::move(image.value()) : img::Image{};
}

struct Ink {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    bool any() const { return right >= 0; }
};

// The ink between two columns.
Ink inkIn(const img::Image& image, int from, int to) {
    Ink ink;
    for (int y = 0; y < image.height; ++y)
        for (int x = std::max(from, 0); x < std::min(to, image.width); ++x) {
            const img::Rgb c = image.at(x, y);
            if (c.r + c.g + c.b > 3 * 128) continue;
            ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

}  // namespace

// "II" with pairs (100, 0) and (0, 0), then (100, 30): the second I is 100
// pixels right of the first and 30 pixels higher.
TEST(WmfText, PdyPairsMoveEachCharacterAcrossAndUp) {
    const auto flat = play(
        {wmfRecord(kSetTextAlign, {static_cast<int>(kBaseline)}), extTextOut(50, 150, kPdy, "II", {100, 0, 0, 0})});
    const auto raised = play(
        {wmfRecord(kSetTextAlign, {static_cast<int>(kBaseline)}), extTextOut(50, 150, kPdy, "II", {100, 30, 0, 0})});
    const Ink a = inkIn(flat, 0, 120), b = inkIn(flat, 120, 400);
    const Ink c = inkIn(raised, 0, 120), d = inkIn(raised, 120, 400);
    ASSERT_TRUE(a.any() && b.any() && c.any() && d.any());
    EXPECT_NEAR(b.left - a.left, 100, 1);
    EXPECT_NEAR(b.top, a.top, 1) << "no dy: one baseline";
    EXPECT_NEAR(d.left - c.left, 100, 1);
    EXPECT_NEAR(c.top, a.top, 1) << "the first character stays where it was";
    EXPECT_NEAR(c.top - d.top, 30, 1) << "dy moves the next character up";
}

// Three ExtTextOuts whose own x and y are far off: with TA_UPDATECP they
// start at the current position and each moves it by its text's width.
TEST(WmfText, UpdateCpDrawsFromTheCurrentPositionAndMovesIt) {
    struct Row {
        const char* what;
        unsigned align;
        int start;
        int firstLeft, secondLeft;  // the I's ink, left edges, from the start
    };
    // Each I is given a 60-unit cell; its ink starts a few pixels in.
    const Row rows[] = {
        {"left: on to the right", kUpdateCp | kBaseline, 40, 0, 60},
        {"right: ending at it, then on to the left", kUpdateCp | kRight | kBaseline, 340, -60, -120},
        {"centre: it stays", kUpdateCp | kCenter | kBaseline, 200, -30, -30},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto image =
            play({wmfRecord(kMoveTo, {150, row.start}), wmfRecord(kSetTextAlign, {static_cast<int>(row.align)}),
                  extTextOut(0, 0, 0, "I", {60}), extTextOut(0, 0, 0, "I", {60})});
        const Ink far = inkIn(image, 0, 10);
        EXPECT_FALSE(far.any()) << "drawn at the record's own (0, 0)";
        const int first = row.start + row.firstLeft, second = row.start + row.secondLeft;
        const Ink one = inkIn(image, first, first + 30), two = inkIn(image, second, second + 30);
        ASSERT_TRUE(one.any() && two.any());
        EXPECT_LT(one.left - first, 20);
        EXPECT_LT(two.left - second, 20);
        EXPECT_GE(one.top, 100);
        EXPECT_LE(one.bottom, 151);
    }
}
