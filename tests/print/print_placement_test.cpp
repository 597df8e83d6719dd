/*
 * Checks where a print of a given image lands on the page, using a table of page sizes, size codes
 * and image sizes with the expected rectangles. A code picks the share of the page: 1 is all of
 * it, 2 three quarters, 3 half, 4 a quarter. The image is enlarged by the whole number of times
 * its longer side fits that share, then centred on the full page.
 */
#include <gtest/gtest.h>

#include "print/image_printer.h"

namespace {

struct Case {
    const char* what;
    // For 300 x 200 on the full page: 2400 / 300 = 8, giving 2400 x 1600, and (3150 - 1600) / 2 =
    // 775 from the top. A taller image can overhang sideways, which gives a negative left edge.
    INT16 pageWidth, pageHeight, code, width, height;
    INT16 x, y, w, h;
};

// The built-in PDF printer's page is 2400 x 3150 device pixels.
const Case kCases[] = {
    {"300x200 full page", 2400, 3150, 1, 300, 200, 0, 775, 2400, 1600},
    {"300x200 three quarters", 2400, 3150, 2, 300, 200, 300, 975, 1800, 1200},
    {"300x200 half page", 2400, 3150, 3, 300, 200, 600, 1175, 1200, 800},
    {"300x200 quarter page", 2400, 3150, 4, 300, 200, 900, 1375, 600, 400},
    {"200x300 fitted by height", 2400, 3150, 1, 200, 300, 200, 75, 2000, 3000},
    {"300x301 wider than the page", 2400, 3150, 1, 300, 301, -300, 70, 3000, 3010},
    {"500x500 equal sides fit the width", 2400, 3150, 1, 500, 500, 200, 575, 2000, 2000},
    {"code 0 counts as full page", 2400, 3150, 0, 300, 200, 0, 775, 2400, 1600},
    {"larger than its share: factor 0, empty page", 2400, 3150, 4, 700, 100, 1200, 1575, 0, 0},
    {"zero width: no division, empty page", 2400, 3150, 1, 0, 0, 1200, 1575, 0, 0},
    {"zero height, width fitted", 2400, 3150, 1, 300, 0, 0, 1575, 2400, 0},
    {"zero width, height fitted", 2400, 3150, 1, 0, 300, 1200, 75, 0, 3000},
    {"1x1 enlarged to the page width", 2400, 3150, 1, 1, 1, 0, 375, 2400, 2400},
    // A 1200 dpi page: three quarters of 13200 must not wrap to a negative share.
    {"three quarters of a 13200 page", 10200, 13200, 2, 100, 200, 2650, 1700, 4900, 9800},
};

TEST(PlacePrint, CentresTheImageScaledByAWholeFactor) {
    int row = 0;
    for (const Case& c : kCases) {
        ++row;
        const PrintPlacement p = PlacePrint(c.pageWidth, c.pageHeight, c.code, c.width, c.height);
        EXPECT_EQ(p.x, c.x) << "row " << row << ": " << c.what;
        EXPECT_EQ(p.y, c.y) << "row " << row << ": " << c.what;
        EXPECT_EQ(p.width, c.w) << "row " << row << ": " << c.what;
        EXPECT_EQ(p.height, c.h) << "row " << row << ": " << c.what;
    }
}

}  // namespace
