// Where each style puts the picture on a monitor, on the awkward shapes:
// a picture far wider or taller than the monitor, one of its exact size, a
// monitor away from the root's corner, monitors round which span reaches.
#include <gtest/gtest.h>

#include "desktop/wallpaper_layout.h"

namespace {

namespace wp = kv::wallpaper;

TEST(WallpaperLayout, StyleComesFromWallpaperStyleThenTileWallpaper) {
    const struct {
        int wallpaperStyle, tileWallpaper;
        wp::Style expected;
    } rows[] = {
        {0, 1, wp::Style::Tile},    {0, 0, wp::Style::Center}, {0, 2, wp::Style::Center}, {2, 1, wp::Style::Stretch},
        {6, 1, wp::Style::Fit},     {10, 0, wp::Style::Fill},  {22, 1, wp::Style::Span},  {3, 1, wp::Style::Tile},
        {-1, 0, wp::Style::Center}, {1, 0, wp::Style::Center},
    };
    for (const auto& r : rows)
        EXPECT_EQ(wp::StyleFromProfile(r.wallpaperStyle, r.tileWallpaper), r.expected)
            << r.wallpaperStyle << " " << r.tileWallpaper;
}

TEST(WallpaperLayout, EachStyleOnAwkwardShapes) {
    const wp::Rect screen{0, 0, 1920, 1080};
    const wp::Rect offset{1920, 0, 1280, 1024};
    const struct {
        const char* what;
        wp::Style style;
        int iw, ih;
        wp::Rect monitor;
        wp::Rect target;
        img::SourceWindow source;
        bool scaled;
    } rows[] = {
        // A line of a picture keeps one row, centred, not none.
        {"fit, a thin line", wp::Style::Fit, 10000, 1, screen, {0, 539, 1920, 1}, {0, 0, 10000, 1}, true},
        {"fit, a tall picture", wp::Style::Fit, 100, 1000, screen, {906, 0, 108, 1080}, {0, 0, 100, 1000}, true},
        // Fill cuts the sides that do not fit, to the sub-pixel, evenly.
        {"fill, a tall picture", wp::Style::Fill, 100, 1000, screen, screen, {0, 471.875, 100, 56.25}, true},
        {"fill, a wide picture", wp::Style::Fill, 4000, 1000, screen, screen, {1111.111, 0, 1777.778, 1000}, true},
        {"fill, the monitor's own size", wp::Style::Fill, 1920, 1080, screen, screen, {0, 0, 1920, 1080}, false},
        {"stretch, the monitor's own size", wp::Style::Stretch, 1920, 1080, screen, screen, {0, 0, 1920, 1080}, false},
        {"stretch, any shape", wp::Style::Stretch, 3, 7, screen, screen, {0, 0, 3, 7}, true},
        // Centred on a monitor away from the corner; a larger picture reaches past it.
        {"center, a monitor to the right",
         wp::Style::Center,
         100,
         50,
         offset,
         {2510, 487, 100, 50},
         {0, 0, 100, 50},
         false},
        {"center, larger than the monitor",
         wp::Style::Center,
         2000,
         1100,
         screen,
         {-40, -10, 2000, 1100},
         {0, 0, 2000, 1100},
         false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const wp::Placement p = wp::Place(r.style, r.iw, r.ih, r.monitor);
        EXPECT_EQ(p.target.x, r.target.x);
        EXPECT_EQ(p.target.y, r.target.y);
        EXPECT_EQ(p.target.width, r.target.width);
        EXPECT_EQ(p.target.height, r.target.height);
        EXPECT_NEAR(p.source.x, r.source.x, 1e-3);
        EXPECT_NEAR(p.source.y, r.source.y, 1e-3);
        EXPECT_NEAR(p.source.width, r.source.width, 1e-3);
        EXPECT_NEAR(p.source.height, r.source.height, 1e-3);
        EXPECT_EQ(p.scaled, r.scaled);
    }
}

TEST(WallpaperLayout, SpanCoversTheRectangleRoundAllMonitors) {
    // A landscape monitor and a portrait one set higher beside it.
    const std::vector<wp::Rect> monitors = {{0, 0, 1920, 1080}, {1920, -200, 1080, 1920}};
    const std::vector<wp::Rect> spanned = wp::LayoutAreas(wp::Style::Span, monitors);
    ASSERT_EQ(spanned.size(), 1u);
    EXPECT_EQ(spanned[0].x, 0);
    EXPECT_EQ(spanned[0].y, -200);
    EXPECT_EQ(spanned[0].width, 3000);
    EXPECT_EQ(spanned[0].height, 1920);
    // Every other style keeps each monitor.
    EXPECT_EQ(wp::LayoutAreas(wp::Style::Fill, monitors).size(), 2u);
}

}  // namespace
