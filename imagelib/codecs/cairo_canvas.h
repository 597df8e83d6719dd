// A white Cairo raster that the metafile readers draw on and that turns
// into a 24-bit img::Image. Private to the WMF, WPG and PICT readers.
#pragma once

#include <cairo.h>

#include "core/image.h"

namespace img {

// Metafiles say their size in their own units; whatever they ask, the
// raster is never larger than this on a side (scaled down to fit).
constexpr int kMaxMetafileSide = 8192;

// Adds a rectangle with elliptical corners of radii rx, ry to the path; a
// plain rectangle when a radius is under half a pixel.
void roundedRectanglePath(cairo_t* cr, double x0, double y0, double x1, double y1, double rx, double ry);

// An RGB24 surface holding src's rectangle (x0, y0, w, h), which lies
// inside the image; the caller destroys it. Null when Cairo cannot make it.
cairo_surface_t* imageSurface(const Image& src, int x0, int y0, int w, int h);

class CairoCanvas {
public:
    CairoCanvas() = default;
    ~CairoCanvas();
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;
    CairoCanvas(CairoCanvas&& other) noexcept;
    CairoCanvas& operator=(CairoCanvas&& other) noexcept;

    // A white raster of that size, after the limits allow it.
    static Result<CairoCanvas> create(int width, int height, const Limits& limits, const char* codec);

    cairo_t* cr() const { return cr_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Draws src's rectangle (sx, sy, sw, sh) into the device rectangle
    // (dx, dy, dw, dh), nearest-neighbour; negative dw or dh mirror. The
    // current clip and operator apply.
    void drawImage(const Image& src, int sx, int sy, int sw, int sh, double dx, double dy, double dw, double dh);

    // The raster as 24-bit RGB, top-down.
    Result<Image> toImage(const char* codec) const;

private:
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// Fits a metafile's size in pixels under kMaxMetafileSide, keeping its
// shape; false when it has no size at all.
bool fitMetafileSize(double width, double height, int* outWidth, int* outHeight);

}  // namespace img
