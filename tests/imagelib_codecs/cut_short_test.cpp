// Files whose image data stops a few rows early (a download or a copy cut
// short): the rows that are there are shown, as truncated JPEGs are, and
// the rest stay blank (black, or the palette's first colour); a file
// without one whole row is still refused.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/codecs.h"
#include "tool_support.h"

using namespace codectest;

namespace {

using Decode = img::Result<img::Image> (*)(img::Bytes, const img::Limits&);

// How many leading rows of a match b exactly; the rows after them must be
// blank in a.
int rowsShown(const img::Image& a, const img::Image& b) {
    int y = 0;
    for (; y < a.height; ++y) {
        bool same = true;
        for (int x = 0; x < a.width && same; ++x) same = a.at(x, y) == b.at(x, y);
        if (!same) break;
    }
    return y;
}

bool blankFrom(const img::Image& a, int first) {
    const img::Rgb blank = a.depth == 24 ? img::Rgb{} : a.palette[0];
    for (int y = first + 1; y < a.height; ++y)  // the row at first may be partly there
        for (int x = 0; x < a.width; ++x)
            if (!(a.at(x, y) == blank)) return false;
    return true;
}

void checkCut(const std::vector<std::uint8_t>& whole, std::size_t keep, Decode decode, int minRows) {
    auto full = decode(whole, img::Limits{});
    ASSERT_TRUE(full.ok()) << full.error().message;
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
    auto shown = decode(cut, img::Limits{});
    ASSERT_TRUE(shown.ok()) << shown.error().message;
    ASSERT_EQ(shown->width, full->width);
    ASSERT_EQ(shown->height, full->height);
    const int rows = rowsShown(*shown, *full);
    EXPECT_GE(rows, minRows);
    EXPECT_LT(rows, full->height);
    EXPECT_TRUE(blankFrom(*shown, rows));
}

}  // namespace

TEST(CutShort, PcxShowsTheRowsThatAreThere) {
    TempDir dir;
    writePpm(dir / "src.ppm", testPicture(120, 90));
    // 24-bit run-length (ImageMagick) and four 1-bit planes (netpbm).
    ASSERT_TRUE(
        mustRun({"convert", (dir / "src.ppm").string(), "-type", "truecolor", "PCX:" + (dir / "a.pcx").string()}));
    ASSERT_TRUE(mustRun({"sh", "-c", "pnmquant 16 \"$1\" 2>/dev/null | ppmtopcx -planes 4 > \"$2\"", "sh",
                         (dir / "src.ppm").string(), (dir / "b.pcx").string()}));
    for (const char* name : {"a.pcx", "b.pcx"}) {
        SCOPED_TRACE(name);
        const auto whole = readFile(dir / name);
        ASSERT_GT(whole.size(), 1000u);
        checkCut(whole, whole.size() * 9 / 10, img::decodePcx, 60);
        checkCut(whole, 128 + (whole.size() - 128) / 3, img::decodePcx, 20);
        // The header and not one whole row: refused.
        std::vector<std::uint8_t> header(whole.begin(), whole.begin() + 130);
        auto refused = img::decodePcx(header, img::Limits{});
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.error().message.find("ends early"), std::string::npos) << refused.error().message;
    }
}
