// The virtual desktop: a picture of the whole screen with the wallpaper
// tiled from the top-left corner or centred, on the background colour.
#include <cairo.h>

#include "user/wallpaper_host.h"

namespace kv::wallpaper {

bool WriteSurfacePng(cairo_surface_t* surface, const std::string& path);
cairo_surface_t* ImageSurface(const img::Image& image);

bool RenderDesktop(const Request& request, int width, int height, const std::string& path) {
    if (width <= 0 || height <= 0) return false;
    cairo_surface_t* desktop = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(desktop) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(desktop);
        return false;
    }
    cairo_t* cr = cairo_create(desktop);
    const std::uint32_t bg = request.background;
    cairo_set_source_rgb(cr, ((bg >> 16) & 0xFF) / 255.0, ((bg >> 8) & 0xFF) / 255.0, (bg & 0xFF) / 255.0);
    cairo_paint(cr);
    bool ok = true;
    if (request.image) {
        cairo_surface_t* picture = ImageSurface(*request.image);
        if (!picture) {
            ok = false;
        } else {
            if (request.tile) {
                cairo_set_source_surface(cr, picture, 0, 0);
                cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
                cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
                cairo_paint(cr);
            } else {
                // Windows centred with integer arithmetic; a larger picture is cut on both sides.
                const int x = (width - request.image->width) / 2, y = (height - request.image->height) / 2;
                cairo_set_source_surface(cr, picture, x, y);
                cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
                cairo_paint(cr);
            }
            cairo_surface_destroy(picture);
        }
    }
    ok = ok && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(desktop);
    ok = ok && WriteSurfacePng(desktop, path);
    cairo_surface_destroy(desktop);
    return ok;
}

}  // namespace kv::wallpaper
