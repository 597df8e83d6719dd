// Resampling for the wallpaper's scaled styles.
#include "core/resample.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/codec.h"
#include "test_support.h"

namespace {

img::Image Solid(int width, int height, img::Rgb colour) {
    img::Image image = img::allocate(width, height, 24, "test").value();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.row(y) + 3 * x;
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
        }
    return image;
}

// One-pixel black and white squares: the pattern that turns into moiré
// under a filter that picks pixels instead of averaging them.
img::Image Checkerboard(int width, int height) {
    img::Image image = img::allocate(width, height, 8, "test").value();
    image.palette[0] = {0, 0, 0};
    image.palette[1] = {255, 255, 255};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.row(y)[x] = static_cast<std::uint8_t>((x + y) & 1);
    return image;
}

TEST(Resample, SameSizeIsTheImageItself) {
    const img::Image src = kvtest::gradient(13, 7);
    auto out = img::resample(src, 13, 7);
    ASSERT_TRUE(out.ok()) << out.error().message;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) ASSERT_EQ(out->at(x, y), src.at(x, y)) << x << "," << y;
}

TEST(Resample, ShrinkingAveragesEverySourcePixelItCovers) {
    // Halving: each output pixel is the mean of its 2x2 block.
    const img::Image src = kvtest::gradient(8, 6);
    auto half = img::resample(src, 4, 3);
    ASSERT_TRUE(half.ok()) << half.error().message;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            int sum[3] = {0, 0, 0};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const img::Rgb c = src.at(2 * x + dx, 2 * y + dy);
                    sum[0] += c.r;
                    sum[1] += c.g;
                    sum[2] += c.b;
                }
            const img::Rgb got = half->at(x, y);
            EXPECT_LE(std::abs(got.r - sum[0] / 4.0), 1) << x << "," << y;
            EXPECT_LE(std::abs(got.g - sum[1] / 4.0), 1) << x << "," << y;
            EXPECT_LE(std::abs(got.b - sum[2] / 4.0), 1) << x << "," << y;
        }
}

TEST(Resample, FineDetailShrinksToItsMeanWithoutMoire) {
    const img::Image board = Checkerboard(997, 613);
    const struct { int width, height; } sizes[] = {{500, 300}, {271, 166}, {100, 61}, {37, 29}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        auto out = img::resample(board, s.width, s.height);
        ASSERT_TRUE(out.ok()) << out.error().message;
        int worst = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) worst = std::max(worst, std::abs(out->at(x, y).g - 128));
        // An odd count of source pixels under one output pixel leaves it a little off the mean.
        EXPECT_LE(worst, 24);
    }
}

TEST(Resample, GrowingKeepsFlatAreasFlatAndRampsStraight) {
    const img::Image flat = Solid(5, 4, {10, 200, 90});
    auto grown = img::resample(flat, 23, 17);
    ASSERT_TRUE(grown.ok()) << grown.error().message;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x) ASSERT_EQ(grown->at(x, y), (img::Rgb{10, 200, 90})) << x << "," << y;

    // A horizontal ramp 0, 20, 40, ... grown four times stays a ramp between
    // the source pixels' centres, with no ringing and no steps.
    img::Image ramp = img::allocate(12, 2, 24, "test").value();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 12; ++x) {
            std::uint8_t* p = ramp.row(y) + 3 * x;
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(20 * x);
        }
    auto wide = img::resample(ramp, 48, 8);
    ASSERT_TRUE(wide.ok()) << wide.error().message;
    // Away from the edges, where the filter's outer taps fall on the border pixel.
    for (int x = 6; x < 42; ++x) {
        const double sourceX = (x + 0.5) / 4 - 0.5;
        EXPECT_LE(std::abs(wide->at(x, 3).r - 20 * sourceX), 1.0) << x;
    }
}

TEST(Resample, AWindowShowsOnlyItsPartOfTheImage) {
    // Left half red, right half blue: a window on the right half is blue to
    // its edges (two pixels in, so that growing's filter, which reaches one
    // pixel past the window, still finds blue there).
    img::Image src = Solid(40, 10, {255, 0, 0});
    for (int y = 0; y < 10; ++y)
        for (int x = 20; x < 40; ++x) {
            std::uint8_t* p = src.row(y) + 3 * x;
            p[0] = 0;
            p[2] = 255;
        }
    const img::SourceWindow windows[] = {{22, 0, 18, 10}, {22.5, 2.25, 10.5, 5.5}, {20, 0, 20, 10}};
    for (const img::SourceWindow& w : windows) {
        SCOPED_TRACE(w.x);
        for (const int size : {7, 64}) {
            if (w.x == 20 && size == 64) continue;  // growing reads the red pixel beside it
            auto out = img::resample(src, w, size, size);
            ASSERT_TRUE(out.ok()) << out.error().message;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) ASSERT_EQ(out->at(x, y), (img::Rgb{0, 0, 255})) << x << "," << y;
        }
    }
}

TEST(Resample, LargePicturesDoneInBandsMatchAtTheBandEdges) {
    // Large enough to be done in bands on several threads: each row must
    // come from its own source rows, at the band edges as well.
    const img::Image src = kvtest::gradient(300, 900);
    auto out = img::resample(src, 640, 1200);
    ASSERT_TRUE(out.ok()) << out.error().message;
    for (int y = 2; y < 1198; ++y) {
        const double sourceY = (y + 0.5) * 900 / 1200 - 0.5;
        ASSERT_LE(std::abs(out->at(320, y).g - sourceY * 255 / 899), 1.5) << y;
    }
}

TEST(Resample, RefusesEmptyTargetsWindowsOutsideAndBrokenImages) {
    img::Image src = kvtest::gradient(4, 4);
    EXPECT_FALSE(img::resample(src, 0, 4).ok());
    EXPECT_FALSE(img::resample(src, 4, -1).ok());
    EXPECT_FALSE(img::resample(src, img::SourceWindow{2, 0, 3, 4}, 4, 4).ok());
    EXPECT_FALSE(img::resample(src, img::SourceWindow{0, 0, 0, 4}, 4, 4).ok());
    src.pixels.resize(5);
    EXPECT_FALSE(img::resample(src, 2, 2).ok());
}

}  // namespace
