// A plain X11 session: the root window's background pixmap, announced in
// _XROOTPMAP_ID and ESETROOT_PMAP_ID for compositors and terminals. As
// Esetroot does, the pixmap outlives our connection (RetainPermanent), and
// the previous setter's resources are freed with KillClient when the two
// properties still name its pixmap.
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/lazy_library.h"
#include "core/xrgb_rows.h"
#include "desktop/wallpaper_host.h"
#include "desktop/wallpaper_layout.h"

namespace kv::wallpaper {

namespace {

xcb_intern_atom_cookie_t AskAtom(xcb_connection_t* c, const char* name) {
    return xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
}

xcb_atom_t AtomReply(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

xcb_get_property_cookie_t AskPixmapProperty(xcb_connection_t* c, xcb_window_t root, xcb_atom_t property) {
    return xcb_get_property(c, 0, root, property, XCB_ATOM_PIXMAP, 0, 1);
}

xcb_pixmap_t PixmapPropertyReply(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    xcb_pixmap_t pixmap = XCB_NONE;
    if (reply && reply->type == XCB_ATOM_PIXMAP && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        std::memcpy(&pixmap, xcb_get_property_value(reply), 4);
    std::free(reply);
    return pixmap;
}

// The visual of the root, when it is TrueColor: its masks.
bool RootMasks(const xcb_screen_t* screen, std::uint32_t* red, std::uint32_t* green, std::uint32_t* blue) {
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id != screen->root_visual) continue;
            if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR && v.data->_class != XCB_VISUAL_CLASS_DIRECT_COLOR)
                return false;
            *red = v.data->red_mask;
            *green = v.data->green_mask;
            *blue = v.data->blue_mask;
            return true;
        }
    }
    return false;
}

// Each channel's 256 values placed in the visual's masks, worked out once
// per wallpaper rather than per pixel.
struct VisualMap {
    std::uint32_t red[256], green[256], blue[256];
};

std::uint32_t ToVisual(std::uint32_t rgb, std::uint32_t rm, std::uint32_t gm, std::uint32_t bm);

VisualMap MakeVisualMap(std::uint32_t rm, std::uint32_t gm, std::uint32_t bm) {
    VisualMap map{};
    for (std::uint32_t v = 0; v < 256; ++v) {
        map.red[v] = ToVisual(v << 16, rm, gm, bm);
        map.green[v] = ToVisual(v << 8, rm, gm, bm);
        map.blue[v] = ToVisual(v, rm, gm, bm);
    }
    return map;
}

std::uint32_t ToVisual(std::uint32_t rgb, std::uint32_t rm, std::uint32_t gm, std::uint32_t bm) {
    auto place = [](std::uint32_t value8, std::uint32_t mask) -> std::uint32_t {
        if (!mask) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        int bits = 0;
        while (shift + bits < 32 && ((mask >> (shift + bits)) & 1)) ++bits;
        const std::uint32_t v = bits >= 8 ? value8 << (bits - 8) : value8 >> (8 - bits);
        return (v << shift) & mask;
    };
    return place((rgb >> 16) & 0xFF, rm) | place((rgb >> 8) & 0xFF, gm) | place(rgb & 0xFF, bm);
}

// Waits until the server has handled everything sent, so that whoever looks
// at the root next sees the new wallpaper.
void Sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

// The previous wallpaper's resources, as Esetroot frees them. Both
// properties are asked for at once: each round trip is a wait on the server.
void FreePrevious(xcb_connection_t* c, xcb_window_t root, xcb_atom_t rootPmap, xcb_atom_t esetroot) {
    const xcb_get_property_cookie_t shownCookie = AskPixmapProperty(c, root, rootPmap);
    const xcb_get_property_cookie_t setCookie = AskPixmapProperty(c, root, esetroot);
    const xcb_pixmap_t shown = PixmapPropertyReply(c, shownCookie);
    const xcb_pixmap_t set = PixmapPropertyReply(c, setCookie);
    // A client already gone is an error nobody waits for: it arrives as an
    // event, and this connection reads none.
    if (shown != XCB_NONE && shown == set) xcb_kill_client(c, shown);
}

// The monitors RandR reports on the root, or the whole root as one when the
// server has no RandR 1.5 or reports none.
using Monitor = Rect;

// The monitors RandR reports; none when the server has no monitor list.
std::vector<Monitor> RandrMonitors(xcb_connection_t* c, xcb_window_t root) {
    std::vector<Monitor> monitors;
    // Sent together, the version first as the protocol asks: a server
    // without monitors answers the second with an error, and a null reply.
    const xcb_randr_query_version_cookie_t versionCookie = xcb_randr_query_version(c, 1, 5);
    const xcb_randr_get_monitors_cookie_t monitorsCookie = xcb_randr_get_monitors(c, root, 1);
    xcb_randr_query_version_reply_t* version = xcb_randr_query_version_reply(c, versionCookie, nullptr);
    const bool hasMonitors = version && (version->major_version > 1 || version->minor_version >= 5);
    std::free(version);
    if (xcb_randr_get_monitors_reply_t* reply = xcb_randr_get_monitors_reply(c, monitorsCookie, nullptr)) {
        for (xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(reply);
             hasMonitors && it.rem; xcb_randr_monitor_info_next(&it)) {
            if (it.data->width > 0 && it.data->height > 0)
                monitors.push_back({it.data->x, it.data->y, it.data->width, it.data->height});
        }
        std::free(reply);
    }
    return monitors;
}

std::vector<Monitor> Monitors(xcb_connection_t* c, xcb_window_t root, int width, int height,
                              xcb_query_extension_cookie_t randrCookie) {
    std::vector<Monitor> monitors;
    xcb_query_extension_reply_t* randr =
        randrCookie.sequence ? xcb_query_extension_reply(c, randrCookie, nullptr) : nullptr;
    const bool hasRandr = randr && randr->present;
    std::free(randr);
    try {
        if (hasRandr) monitors = RandrMonitors(c, root);
    } catch (const kv::LibraryUnavailable& e) {
        // Without libxcb-randr the root is one monitor, as on a server without RandR.
        std::fprintf(stderr, "korvalen: the root is taken as one monitor: %s\n", e.what());
        monitors.clear();
    }
    if (monitors.empty()) monitors.push_back({0, 0, width, height});
    return monitors;
}

// Sends rectangles of the image to a drawable, converted for the visual a
// band at a time into one buffer reused for each band. (A shared memory
// segment was tried: faulting in a fresh segment cost more than the socket.)
class Uploader {
public:
    Uploader(xcb_connection_t* c, std::uint8_t depth, xcb_gcontext_t gc, const img::Image& image, std::uint32_t rm,
             std::uint32_t gm, std::uint32_t bm)
        : c_(c),
          depth_(depth),
          gc_(gc),
          rows_(image),
          // The common 8-8-8 visual takes 0x00RRGGBB as it is.
          direct_(rm == 0xFF0000 && gm == 0xFF00 && bm == 0xFF) {
        if (!direct_) map_ = MakeVisualMap(rm, gm, bm);
        const std::uint32_t maxBytes = xcb_get_maximum_request_length(c) * 4u - 64u;
        // Bands small enough to stay in the cache while the server takes them, and
        // to pass through the socket without the server growing its buffer.
        maxBandBytes_ = std::min<std::uint32_t>(maxBytes, kBandBytes);
    }

    // w x h pixels of the image from (sx, sy) to (dx, dy) of the drawable.
    void Put(xcb_drawable_t drawable, int sx, int sy, int w, int h, int dx, int dy) {
        if (w <= 0 || h <= 0) return;
        const int bandRows = BandRows(w);
        band_.resize(static_cast<std::size_t>(std::min(bandRows, h)) * static_cast<std::size_t>(w));
        for (int y = 0; y < h; y += bandRows) {
            const int rows = std::min(bandRows, h - y);
            Convert(sx, sy + y, w, rows, band_.data());
            xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc_, static_cast<std::uint16_t>(w),
                          static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(dx),
                          static_cast<std::int16_t>(dy + y), 0, depth_,
                          static_cast<std::uint32_t>(rows) * static_cast<std::uint32_t>(w) * 4u,
                          reinterpret_cast<const std::uint8_t*>(band_.data()));
        }
    }

private:
    static constexpr std::uint32_t kBandBytes = 128u << 10;

    int BandRows(int w) const {
        return std::max(1, static_cast<int>(maxBandBytes_ / (static_cast<std::uint32_t>(w) * 4u)));
    }

    void Convert(int sx, int sy, int w, int rows, std::uint32_t* out) const {
        for (int r = 0; r < rows; ++r, out += w) {
            rows_.convert(sy + r, sx, w, out);
            if (!direct_)
                for (int x = 0; x < w; ++x)
                    out[x] =
                        map_.red[(out[x] >> 16) & 0xFF] | map_.green[(out[x] >> 8) & 0xFF] | map_.blue[out[x] & 0xFF];
        }
    }

    xcb_connection_t* c_;
    std::uint8_t depth_;
    xcb_gcontext_t gc_;
    img::XrgbRows rows_;
    bool direct_;
    VisualMap map_{};
    std::uint32_t maxBandBytes_ = 0;
    std::vector<std::uint32_t> band_;
};

}  // namespace

// A connection with the new root pixmap made and filled, not yet shown.
struct X11Prepared {
    xcb_connection_t* c = nullptr;
    xcb_intern_atom_cookie_t rootPmap{}, esetroot{};  // asked for at once, read when shown
    xcb_window_t root = XCB_NONE;
    std::uint32_t background = 0;
    xcb_pixmap_t pixmap = XCB_NONE;  // none: the wallpaper is removed
    int monitors = 0, width = 0, height = 0;
};

void PreparedLayout(const X11Prepared& prepared, int* monitors, int* width, int* height) {
    *monitors = prepared.monitors;
    *width = prepared.width;
    *height = prepared.height;
}

void X11PreparedDeleter::operator()(X11Prepared* prepared) const {
    if (!prepared) return;
    if (prepared->c) {
        if (prepared->pixmap != XCB_NONE) xcb_free_pixmap(prepared->c, prepared->pixmap);
        xcb_disconnect(prepared->c);
    }
    delete prepared;
}

namespace {
X11Pending PrepareOnX11Unguarded(const Request& request) {
    X11Pending prepared(new X11Prepared);
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return nullptr;
    }
    prepared->c = c;
    // Asked for now, their answers travel while the pixels do.
    prepared->rootPmap = AskAtom(c, "_XROOTPMAP_ID");
    prepared->esetroot = AskAtom(c, "ESETROOT_PMAP_ID");
    xcb_prefetch_maximum_request_length(c);
    // Asked by name: the library's extension record would bind the program
    // to libxcb-randr at start.
    xcb_query_extension_cookie_t randrCookie{};
    const bool tiled = request.style == Style::Tile;
    if (request.image && !tiled) randrCookie = xcb_query_extension(c, 5, "RANDR");
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    xcb_screen_t* screen = it.data;
    std::uint32_t rm = 0, gm = 0, bm = 0;
    if (!screen || (screen->root_depth != 24 && screen->root_depth != 32) || !RootMasks(screen, &rm, &gm, &bm))
        return nullptr;
    const xcb_window_t root = screen->root;
    prepared->root = root;
    const std::uint32_t background = ToVisual(request.background, rm, gm, bm);
    prepared->background = background;
    if (!request.image) return prepared;

    const int width = screen->width_in_pixels, height = screen->height_in_pixels;
    prepared->width = width;
    prepared->height = height;
    prepared->monitors = 1;
    const img::Image& image = *request.image;
    if (image.width <= 0 || image.height <= 0) return nullptr;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, root, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height));
    prepared->pixmap = pixmap;
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t gcValues[] = {background, 0};
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, gcValues);
    Uploader upload(c, screen->root_depth, gc, image, rm, gm, bm);
    if (tiled) {
        // Tiled from the root's corner, as Windows tiles, across every monitor.
        // Only the part of the image that shows is sent; where it repeats,
        // the server repeats it.
        const int tw = std::min(width, image.width), th = std::min(height, image.height);
        if (tw == width && th == height) {
            upload.Put(pixmap, 0, 0, tw, th, 0, 0);
        } else {
            const xcb_pixmap_t tile = xcb_generate_id(c);
            xcb_create_pixmap(c, screen->root_depth, tile, root, static_cast<std::uint16_t>(tw),
                              static_cast<std::uint16_t>(th));
            upload.Put(tile, 0, 0, tw, th, 0, 0);
            const xcb_gcontext_t tiler = xcb_generate_id(c);
            const std::uint32_t tileValues[] = {XCB_FILL_STYLE_TILED, tile, 0, 0};
            xcb_create_gc(c, tiler, pixmap,
                          XCB_GC_FILL_STYLE | XCB_GC_TILE | XCB_GC_TILE_STIPPLE_ORIGIN_X | XCB_GC_TILE_STIPPLE_ORIGIN_Y,
                          tileValues);
            const xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
            xcb_poly_fill_rectangle(c, pixmap, tiler, 1, &all);
            xcb_free_gc(c, tiler);
            xcb_free_pixmap(c, tile);
        }
    } else {
        // Centred or scaled on each monitor (span: across all of them), the
        // rest of it in the background colour, as people with several
        // monitors expect.
        const xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);
        ScaledPictures scaled(image);
        const std::vector<Monitor> monitors = Monitors(c, root, width, height, randrCookie);
        prepared->monitors = static_cast<int>(monitors.size());
        for (const Rect& m : LayoutAreas(request.style, monitors)) {
            const Placement p = Place(request.style, image.width, image.height, m);
            const img::Image* picture = scaled.For(p);
            if (!picture) return nullptr;
            const Rect& t = p.target;
            const int x0 = std::max({t.x, m.x, 0}), y0 = std::max({t.y, m.y, 0});
            const int x1 = std::min({t.x + t.width, m.x + m.width, width}),
                      y1 = std::min({t.y + t.height, m.y + m.height, height});
            if (x0 >= x1 || y0 >= y1) continue;
            if (picture == &image) {
                upload.Put(pixmap, x0 - t.x, y0 - t.y, x1 - x0, y1 - y0, x0, y0);
            } else {
                Uploader scaledUpload(c, screen->root_depth, gc, *picture, rm, gm, bm);
                scaledUpload.Put(pixmap, x0 - t.x, y0 - t.y, x1 - x0, y1 - y0, x0, y0);
            }
        }
    }
    xcb_free_gc(c, gc);
    return prepared;
}
}  // namespace

// Without libxcb (or libxcb-randr) there is no X root to set: it fails as a
// server that cannot be reached does.
X11Pending PrepareOnX11(const Request& request) {
    try {
        return PrepareOnX11Unguarded(request);
    } catch (const kv::LibraryUnavailable& e) {
        std::fprintf(stderr, "korvalen: cannot set the X root's wallpaper: %s\n", e.what());
        return nullptr;
    }
}

bool ShowPreparedOnX11(X11Pending prepared) {
    if (!prepared) return false;
    xcb_connection_t* c = prepared->c;
    const xcb_window_t root = prepared->root;
    const xcb_atom_t rootPmap = AtomReply(c, prepared->rootPmap);
    const xcb_atom_t esetroot = AtomReply(c, prepared->esetroot);
    xcb_grab_server(c);
    FreePrevious(c, root, rootPmap, esetroot);
    if (prepared->pixmap == XCB_NONE) {
        const std::uint32_t values[] = {prepared->background};
        xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXEL, values);
        xcb_delete_property(c, root, rootPmap);
        xcb_delete_property(c, root, esetroot);
        xcb_clear_area(c, 0, root, 0, 0, 0, 0);
        xcb_ungrab_server(c);
        Sync(c);
        return true;
    }
    const xcb_pixmap_t pixmap = prepared->pixmap;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, rootPmap, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, esetroot, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    const std::uint32_t values[] = {pixmap};
    xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXMAP, values);
    xcb_clear_area(c, 0, root, 0, 0, 0, 0);
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    xcb_ungrab_server(c);
    Sync(c);
    // The pixmap now belongs to the root and outlives us.
    prepared->pixmap = XCB_NONE;
    return !xcb_connection_has_error(c);
}

bool ShowOnX11(const Request& request) { return ShowPreparedOnX11(PrepareOnX11(request)); }

}  // namespace kv::wallpaper
