/*
 * Checks the arithmetic that sizes an image's window on a 640 x 480 screen, from two tables of
 * inputs and expected sizes. One table is for newly placed windows, the other for reopened ones;
 * they share a row type and one set of screen metrics. Each loop counts rows from 1, so a failure
 * names its table row.
 */
#include <gtest/gtest.h>

#include "view/view_geometry.h"

namespace {

// 640 x 480, SM_CXFRAME 4, SM_CYCAPTION 20, SM_CYFRAME 4, SM_CYMENU 18,
// SM_CYICONSPACING 75.
const ViewMetrics kVga{640, 480, 4, 4, 24, 18, 75};

struct PlaceCase {
    const char* what;
    // In kPlaceCases n leaves out the window being placed, so the first has 0; in kReopenCases a
    // window on its own has 1.
    INT16 n, width, height;
    INT16 w, h;
};

// A fitting image gains frames, caption and menu bar: 300 + 4 + 4 = 308 and 200 + 24 + 4 + 18 =
// 246.
const PlaceCase kPlaceCases[] = {
    {"300x200, first window", 0, 300, 200, 308, 246},
    {"2000x1500 held to the screen", 0, 2000, 1500, 636, 357},
    {"1x1", 0, 1, 1, 9, 47},
    {"30000x20000 held to the screen", 0, 30000, 20000, 636, 357},
    {"630 wide fits as the first window", 0, 630, 100, 638, 146},
    {"630 wide does not fit beside one other", 1, 630, 100, 636, 146},
    {"height just fitting: 200+24+24+18 < 405", 0, 10, 338, 18, 384},
    {"height one more: 339+66 is not < 405", 0, 10, 339, 18, 357},
    // Sums that would wrap in 16 bits must not make a huge image "fit".
    {"32765 wide, first window", 0, 32765, 10, 636, 56},
    {"32767 high", 0, 10, 32767, 18, 357},
    {"32000 wide with 200 windows", 200, 32000, 10, 636, 56},
};

TEST(PlaceViewWindow, PlacesAtTheFrameAndSizesToTheImage) {
    int row = 0;
    for (const PlaceCase& c : kPlaceCases) {
        ++row;
        const ViewRect r = PlaceViewWindow(kVga, c.n, c.width, c.height);
        EXPECT_EQ(r.x, 4) << "row " << row << ": " << c.what;
        EXPECT_EQ(r.y, 24) << "row " << row << ": " << c.what;
        EXPECT_EQ(r.width, c.w) << "row " << row << ": " << c.what;
        EXPECT_EQ(r.height, c.h) << "row " << row << ": " << c.what;
    }
}

// Here 300 + 4 = 304 and 200 + 24 = 224; three windows limit the height to 480 - 75 - 3 * 24 =
// 333.
const PlaceCase kReopenCases[] = {
    {"300x200 in the only window", 1, 300, 200, 304, 224},
    {"2000x1500 held to the screen", 1, 2000, 1500, 636, 381},
    {"fits wide only while 640 > 4N + w", 2, 632, 10, 632, 34},
    {"one less fits", 2, 631, 10, 635, 34},
    {"three windows: height less 3 captions and the icon row", 3, 10, 400, 14, 333},
    {"32765 wide does not wrap into fitting", 1, 32765, 10, 636, 34},
    {"32767 high does not wrap into fitting", 1, 10, 32767, 14, 381},
};

TEST(ReopenedViewSize, OneFrameWidthAndNoMenuBar) {
    int row = 0;
    for (const PlaceCase& c : kReopenCases) {
        ++row;
        INT16 w = 0, h = 0;
        ReopenedViewSize(kVga, c.n, c.width, c.height, &w, &h);
        EXPECT_EQ(w, c.w) << "row " << row << ": " << c.what;
        EXPECT_EQ(h, c.h) << "row " << row << ": " << c.what;
    }
}

}  // namespace
