// Cairo raster for the metafile readers: white ARGB32 surface in, 24-bit
// image out.
#include "cairo_canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "core/cairo_rows.h"
#include "core/xrgb_rows.h"

namespace img {

// Owns a Cairo surface and the context that draws on it, from a white start to a finished image. A
// canvas comes from create, is drawn on through its context or by drawImage, and is copied out by
// toImage. Image pixels reach it by way of a temporary surface from imageSurface, destroyed once
// painted. A default or moved-from canvas holds null handles, which the destructor skips.
CairoCanvas::~CairoCanvas() {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
}

CairoCanvas::CairoCanvas(CairoCanvas&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)),
      cr_(std::exchange(other.cr_, nullptr)),
      width_(other.width_),
      height_(other.height_) {}

// Releases this canvas's own handles before taking the other's; the self-check keeps a self-move
// from destroying what it is about to keep.
CairoCanvas& CairoCanvas::operator=(CairoCanvas&& other) noexcept {
    if (this != &other) {
        if (cr_) cairo_destroy(cr_);
        if (surface_) cairo_surface_destroy(surface_);
        surface_ = std::exchange(other.surface_, nullptr);
        cr_ = std::exchange(other.cr_, nullptr);
        width_ = other.width_;
        height_ = other.height_;
    }
    return *this;
}

void roundedRectanglePath(cairo_t* cr, double x0, double y0, double x1, double y1, double rx, double ry) {
    if (rx < 0.5 || ry < 0.5) {
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        return;
    }
    // Each corner is a quarter of a unit circle stretched to rx by ry. The path is not part of the
    // saved state, so the restore undoes the scaling but keeps the arc, and a later stroke has an
    // even width.
    auto corner = [&](double cx, double cy, double from) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, from + std::numbers::pi / 2);
        cairo_restore(cr);
    };
    // Without a new sub-path, the first arc would be joined by a line to whatever point the path
    // had reached. Between corners that same joining draws the straight sides.
    cairo_new_sub_path(cr);
    corner(x1 - rx, y0 + ry, -std::numbers::pi / 2);
    corner(x1 - rx, y1 - ry, 0);
    corner(x0 + rx, y1 - ry, std::numbers::pi / 2);
    corner(x0 + rx, y0 + ry, std::numbers::pi);
    cairo_close_path(cr);
}

Result<CairoCanvas> CairoCanvas::create(int width, int height, const Limits& limits, const char* codec) {
    Error why;
    if (!withinLimits(limits, width, height, &why, codec)) return why;
    if (width > kMaxMetafileSide || height > kMaxMetafileSide)
        return fail(std::string(codec) + ": the picture is too large to render", ErrorKind::TooLarge);
    CairoCanvas canvas;
    canvas.surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // Cairo reports failure through an object in an error state, not a null pointer. The canvas
    // already holds it, so the early return releases it.
    if (cairo_surface_status(canvas.surface_) != CAIRO_STATUS_SUCCESS)
        return fail(std::string(codec) + ": out of memory for the picture", ErrorKind::OutOfMemory);
    canvas.cr_ = cairo_create(canvas.surface_);
    if (cairo_status(canvas.cr_) != CAIRO_STATUS_SUCCESS)
        return fail(std::string(codec) + ": out of memory for the picture", ErrorKind::OutOfMemory);
    canvas.width_ = width;
    canvas.height_ = height;
    cairo_set_source_rgb(canvas.cr_, 1, 1, 1);
    cairo_paint(canvas.cr_);
    return canvas;
}

cairo_surface_t* imageSurface(const Image& src, int x0, int y0, int w, int h) {
    const XrgbRows rows(src);
    return filledRgbSurface(w, h, [&](int y, std::uint32_t* out) { rows.convert(y0 + y, x0, w, out); });
}

void CairoCanvas::drawImage(const Image& src, int sx, int sy, int sw, int sh, double dx, double dy, double dw,
                            double dh) {
    // Clip the source rectangle to the image; a rectangle wholly outside
    // draws nothing.
    if (sw <= 0 || sh <= 0 || dw == 0 || dh == 0 || src.width <= 0 || src.height <= 0) return;
    const int x0 = std::max(sx, 0), y0 = std::max(sy, 0);
    const int x1 = std::min(sx + sw, src.width), y1 = std::min(sy + sh, src.height);
    if (x0 >= x1 || y0 >= y1) return;
    const int w = x1 - x0, h = y1 - y0;
    cairo_surface_t* tile = imageSurface(src, x0, y0, w, h);
    if (!tile) return;
    // The scale comes from the requested rectangle, not the clipped one, so cutting does not
    // stretch the picture. With sx = -2, sw = 10 and dw = 20 the scale is 2, and the tile starts
    // at 0 - (-2) = 2 source units, 4 device units past dx.
    const double scaleX = dw / sw, scaleY = dh / sh;
    cairo_save(cr_);
    cairo_translate(cr_, dx, dy);
    cairo_scale(cr_, scaleX, scaleY);
    cairo_rectangle(cr_, x0 - sx, y0 - sy, w, h);
    // Narrows the caller's clip to the tile, so an operator that also acts where the source is
    // empty leaves the surroundings alone.
    cairo_clip(cr_);
    cairo_set_source_surface(cr_, tile, x0 - sx, y0 - sy);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(tile);
}

Result<Image> CairoCanvas::toImage(const char* codec) const {
    auto made = allocate(width_, height_, 24, codec);
    if (!made) return made;
    Image& image = made.value();
    // Cairo must finish pending drawing before the pixels are read directly.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    for (int y = 0; y < height_; ++y) {
        // The stride is in bytes and may include padding, so the row is found before the cast to
        // 32-bit pixels.
        const auto* in = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        std::uint8_t* out = image.row(y);
        for (int x = 0; x < width_; ++x) {
            out[3 * x] = static_cast<std::uint8_t>(in[x] >> 16);
            out[3 * x + 1] = static_cast<std::uint8_t>(in[x] >> 8);
            out[3 * x + 2] = static_cast<std::uint8_t>(in[x]);
        }
    }
    return made;
}

// The negated comparisons also reject NaN, and the outputs stay untouched on false. A size of
// 16384 by 4096 shrinks by 0.5 to 8192 by 2048. Sizes round up, less a tiny margin so that
// 100.0000001 gives 100 and not 101.
bool fitMetafileSize(double width, double height, int* outWidth, int* outHeight) {
    width = std::fabs(width);
    height = std::fabs(height);
    if (!(width >= 0.5) || !(height >= 0.5) || !std::isfinite(width) || !std::isfinite(height)) return false;
    const double longest = std::max(width, height);
    if (longest > kMaxMetafileSide) {
        const double shrink = kMaxMetafileSide / longest;
        width *= shrink;
        height *= shrink;
    }
    *outWidth = std::max(1, static_cast<int>(std::ceil(width - 1e-6)));
    *outHeight = std::max(1, static_cast<int>(std::ceil(height - 1e-6)));
    return true;
}

}  // namespace img
