// A cairo RGB24 image surface filled row by row: the one copy of pixels into
// cairo that the metafile canvas and the PDF printer share.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>

namespace img {

// A width x height surface whose rows fill(y, row) writes as 0x00RRGGBB,
// marked dirty for cairo; null when cairo cannot make it. The caller
// destroys it.
template <typename Fill>
cairo_surface_t* filledRgbSurface(int width, int height, Fill&& fill) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    for (int y = 0; y < height; ++y)
        fill(y, reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride));
    cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace img
