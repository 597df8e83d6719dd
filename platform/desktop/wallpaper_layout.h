// Where the wallpaper goes on each monitor for each style, and the scaled
// pictures the scaling styles need (the picture itself is never changed).
#pragma once

#include <memory>
#include <vector>

#include "core/image.h"
#include "core/resample.h"
#include "desktop/wallpaper_host.h"

namespace kv::wallpaper {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The picture on one monitor: source, the part of the image shown, lands
// on target, scaled to its size. Centre keeps the image's own size, and its
// target may reach past the monitor (a larger picture is cut on both sides).
struct Placement {
    Rect target;
    img::SourceWindow source;
    bool scaled = false;
};

// For every style but tile. Span is fill on the rectangle round all monitors.
Placement Place(Style style, int imageWidth, int imageHeight, const Rect& monitor);
// The rectangles a style lays the picture out on: each monitor, or for span
// the one rectangle round them all.
std::vector<Rect> LayoutAreas(Style style, const std::vector<Rect>& monitors);

// One placement's picture: the image itself, or its scaled copy, made once
// for each different size and window it is asked for.
class ScaledPictures {
public:
    explicit ScaledPictures(const img::Image& image) : image_(image) {}
    // Null when the copy could not be made (out of memory).
    const img::Image* For(const Placement& placement);

private:
    struct Made {
        img::SourceWindow source;
        int width, height;
        std::unique_ptr<img::Image> picture;
    };
    const img::Image& image_;
    std::vector<Made> made_;
};

}  // namespace kv::wallpaper
