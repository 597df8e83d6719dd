/*
 * Turns a style, a picture's size and the monitors' rectangles into what is drawn where.
 * LayoutAreas gives the rectangles to fill, Place computes the target and source window for one of
 * them, and ScaledPictures supplies the pixels, resampling only for placements marked as scaled.
 * The conversions between styles, names and profile values share one table.
 */
#include "desktop/wallpaper_layout.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

namespace kv::wallpaper {

namespace {
// A new style needs a row here, or StyleName calls it "tile" and StyleValue gives 0. Tile and
// centre share 0, so a value lookup has to skip it.
constexpr struct {
    Style style;
    const char* name;
    int value;
} kStyles[] = {
    {Style::Tile, "tile", 0}, {Style::Center, "center", 0}, {Style::Stretch, "stretch", 2},
    {Style::Fit, "fit", 6},   {Style::Fill, "fill", 10},    {Style::Span, "span", 22},
};
}  // namespace

// (10, 1) gives fill, the tile flag being ignored; (0, 1) gives tile; (7, 0) gives centre.
Style StyleFromProfile(int wallpaperStyle, int tileWallpaper) {
    for (const auto& s : kStyles)
        if (s.value != 0 && s.value == wallpaperStyle) return s.style;
    // 0, missing, or a value of no style: tile or centre as before.
    return tileWallpaper == 1 ? Style::Tile : Style::Center;
}

const char* StyleName(Style style) {
    for (const auto& s : kStyles)
        if (s.style == style) return s.name;
    return "tile";
}

// Letter case is ignored, and *style is left alone when no name matches.
bool ParseStyleName(const std::string& name, Style* style) {
    for (const auto& s : kStyles)
        if (strcasecmp(name.c_str(), s.name) == 0) {
            *style = s.style;
            return true;
        }
    return false;
}

int StyleValue(Style style) {
    for (const auto& s : kStyles)
        if (s.style == style) return s.value;
    return 0;
}

// The image's width and height must be above zero: fit and fill divide by them.
Placement Place(Style style, int iw, int ih, const Rect& m) {
    Placement p;
    const img::SourceWindow whole{0, 0, static_cast<double>(iw), static_cast<double>(ih)};
    p.source = whole;
    switch (style) {
    case Style::Tile:
    case Style::Center:
        // Centred with integer arithmetic, as Windows centres.
        p.target = {m.x + (m.width - iw) / 2, m.y + (m.height - ih) / 2, iw, ih};
        // Returns before scaled is worked out, so it stays false. A picture 2000 wide on a monitor
        // 1920 wide starts at -40 and loses 40 columns on each side.
        return p;
    case Style::Stretch: p.target = m; break;
    case Style::Fit: {
        // The whole picture, as large as the monitor allows; bars on two sides.
        const double s = std::min(static_cast<double>(m.width) / iw, static_cast<double>(m.height) / ih);
        // A 1600x1200 picture on 1920x1080 has s = 0.9 and becomes 1440x1080, 240 in from the
        // left. The clamp keeps a very thin picture at least one pixel wide.
        const int w = std::clamp(static_cast<int>(std::lround(iw * s)), 1, m.width);
        const int h = std::clamp(static_cast<int>(std::lround(ih * s)), 1, m.height);
        p.target = {m.x + (m.width - w) / 2, m.y + (m.height - h) / 2, w, h};
        break;
    }
    case Style::Fill:
    case Style::Span: {
        // The monitor covered; what does not fit is cut evenly from both sides.
        const double s = std::max(static_cast<double>(m.width) / iw, static_cast<double>(m.height) / ih);
        // The same picture has s = 1.2 here: the full 1600 columns and 900 of the 1200 rows,
        // starting at row 150. The min keeps rounding from reaching past the image.
        const double sw = std::min<double>(iw, m.width / s), sh = std::min<double>(ih, m.height / s);
        p.target = m;
        p.source = {(iw - sw) / 2, (ih - sh) / 2, sw, sh};
        break;
    }
    }
    // A picture already of the target's size and shown whole is not scaled.
    p.scaled = !(p.target.width == iw && p.target.height == ih && p.source.width == iw && p.source.height == ih);
    return p;
}

std::vector<Rect> LayoutAreas(Style style, const std::vector<Rect>& monitors) {
    // An empty list leaves here too, so monitors[0] below exists.
    if (style != Style::Span || monitors.size() < 2) return monitors;
    int x0 = monitors[0].x, y0 = monitors[0].y, x1 = x0 + monitors[0].width, y1 = y0 + monitors[0].height;
    for (const Rect& m : monitors) {
        x0 = std::min(x0, m.x);
        y0 = std::min(y0, m.y);
        x1 = std::max(x1, m.x + m.width);
        y1 = std::max(y1, m.y + m.height);
    }
    // 1920x1080 at 0,0 beside 1280x1024 at 1920,0 gives 0,0 and 3200x1080.
    return {{x0, y0, x1 - x0, y1 - y0}};
}

const img::Image* ScaledPictures::For(const Placement& placement) {
    if (!placement.scaled) return &image_;
    // Position is left out, so monitors of equal size share a copy. Comparing doubles exactly
    // works because Place computes the same values from the same input.
    const auto same = [&](const Made& m) {
        return m.width == placement.target.width && m.height == placement.target.height &&
               m.source.x == placement.source.x && m.source.y == placement.source.y &&
               m.source.width == placement.source.width && m.source.height == placement.source.height;
    };
    for (const Made& m : made_)
        if (same(m)) return m.picture.get();
    img::Result<img::Image> scaled =
        img::resample(image_, placement.source, placement.target.width, placement.target.height);
    // A failure is not remembered: the next call tries again.
    if (!scaled) return nullptr;
    made_.push_back({placement.source, placement.target.width, placement.target.height,
                     std::make_unique<img::Image>(std::move(scaled.value()))});
    // The copy is held by its own pointer, so it stays where it is when made_ grows, for as long
    // as this object lives.
    return made_.back().picture.get();
}

}  // namespace kv::wallpaper
