// Nearest-neighbour scaling for the view.
#include <gtest/gtest.h>

#include "core/codec.h"
#include "test_support.h"

namespace {

TEST(Scale, PicksTheNearestSourcePixelAndKeepsThePalette) {
    img::Image src = img::allocate(3, 2, 8, "test").value();
    src.pixels = {1, 2, 3, 4, 5, 6};
    src.palette[6] = img::Rgb{9, 8, 7};
    struct Case {
        int width, height;
        std::vector<std::uint8_t> expected;
    };
    // The source index is the target index times source size over target size, rounded down. For 4
    // x 3, columns 0 to 3 map to 0, 0, 1, 2 and rows 0 to 2 map to 0, 0, 1, so the first source
    // column and row are the ones repeated.
    const Case cases[] = {
        {3, 2, {1, 2, 3, 4, 5, 6}},
        {6, 2, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}},
        {3, 4, {1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6}},
        {1, 1, {1}},
        {2, 1, {1, 2}},
        {4, 3, {1, 1, 2, 3, 1, 1, 2, 3, 4, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        auto out = img::scale(src, c.width, c.height);
        ASSERT_TRUE(out.ok()) << out.error().message;
        EXPECT_EQ(out->depth, 8);
        EXPECT_EQ(out->pixels, c.expected);
        EXPECT_EQ(out->palette, src.palette);
    }
}

TEST(Scale, RgbChannelsMoveTogether) {
    img::Image src = kvtest::gradient(7, 5);
    auto out = img::scale(src, 14, 10);
    ASSERT_TRUE(out.ok());
    // Both sides double exactly, so target (x, y) comes from source (x / 2, y / 2). Comparing
    // whole colours catches scaling that treats bytes, not pixels, as the unit.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 14; ++x) ASSERT_EQ(out->at(x, y), src.at(x / 2, y / 2)) << x << "," << y;
}

TEST(Scale, RefusesEmptyTargetsAndBrokenImages) {
    img::Image src = kvtest::gradient(4, 4);
    EXPECT_FALSE(img::scale(src, 0, 4).ok());
    EXPECT_FALSE(img::scale(src, 4, -1).ok());
    // The target size is valid this time, so the refusal must come from the source's short buffer.
    src.pixels.resize(5);
    EXPECT_FALSE(img::scale(src, 2, 2).ok());
}

}  // namespace
