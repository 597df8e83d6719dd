// A plain X11 session: the root window's background pixmap, announced in
// _XROOTPMAP_ID and ESETROOT_PMAP_ID for compositors and terminals. As
// Esetroot does, the pixmap outlives our connection (RetainPermanent), and
// the previous setter's resources are freed with KillClient when the two
// properties still name its pixmap.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "user/wallpaper_host.h"

namespace kv::wallpaper {

namespace {

// Interns the name, creating the atom if the server lacks it, and waits a round trip for the
// answer. XCB_ATOM_NONE means no reply came.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// Reads one 32-bit unit of the property without deleting it. An absent property, or one of another
// type or format, gives XCB_NONE, which FreePrevious takes as nothing to free.
xcb_pixmap_t PixmapProperty(xcb_connection_t* c, xcb_window_t root, xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, root, property, XCB_ATOM_PIXMAP, 0, 1), nullptr);
    xcb_pixmap_t pixmap = XCB_NONE;
    if (reply && reply->type == XCB_ATOM_PIXMAP && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        std::memcpy(&pixmap, xcb_get_property_value(reply), 4);
    std::free(reply);
    return pixmap;
}

// The visual of the root, when it is TrueColor: its masks.
bool RootMasks(const xcb_screen_t* screen, std::uint32_t* red, std::uint32_t* green, std::uint32_t* blue) {
    // Visuals are listed by depth, so the root's is found by its id across all depths. The masks
    // are written only when true is returned.
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id != screen->root_visual) continue;
            if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR && v.data->_class != XCB_VISUAL_CLASS_DIRECT_COLOR) return false;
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

// rgb is 0xRRGGBB. Each channel is scaled to its mask's width and shifted to the mask's lowest
// bit: with mask 0xFF0000 the shift is 16 and the value is unchanged, while a 10-bit mask turns
// 255 into 255 << 2 = 1020.
std::uint32_t ToVisual(std::uint32_t rgb, std::uint32_t rm, std::uint32_t gm, std::uint32_t bm) {
    auto place = [](std::uint32_t value8, std::uint32_t mask) -> std::uint32_t {
        // An empty mask has no set bit, and the search for the shift below would never end.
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

// The previous wallpaper's resources, as Esetroot frees them.
void FreePrevious(xcb_connection_t* c, xcb_window_t root, xcb_atom_t rootPmap, xcb_atom_t esetroot) {
    const xcb_pixmap_t shown = PixmapProperty(c, root, rootPmap);
    const xcb_pixmap_t set = PixmapProperty(c, root, esetroot);
    if (shown != XCB_NONE && shown == set) {
        // The checked form brings an error, such as a pixmap id that no longer exists, back here
        // to be dropped.
        xcb_void_cookie_t cookie = xcb_kill_client_checked(c, shown);
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) std::free(error);
    }
}

}  // namespace

// Draws the wallpaper on the root window of the default display. False comes back before anything
// is changed when there is no connection or the root's pixels cannot be built from 32-bit masks.
bool ShowOnX11(const Request& request) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        // xcb hands back a connection object even when connecting failed, and it still has to be
        // released.
        if (c) xcb_disconnect(c);
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    xcb_screen_t* screen = it.data;
    std::uint32_t rm = 0, gm = 0, bm = 0;
    if (!screen || (screen->root_depth != 24 && screen->root_depth != 32) || !RootMasks(screen, &rm, &gm, &bm)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = screen->root;
    const xcb_atom_t rootPmap = Atom(c, "_XROOTPMAP_ID");
    const xcb_atom_t esetroot = Atom(c, "ESETROOT_PMAP_ID");
    const std::uint32_t background = ToVisual(request.background, rm, gm, bm);

    // Until the ungrab no other client is served, so none can read the properties while they name
    // a freed pixmap, or set a wallpaper between the check and the kill.
    xcb_grab_server(c);
    FreePrevious(c, root, rootPmap, esetroot);
    if (!request.image) {
        const std::uint32_t values[] = {background};
        xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXEL, values);
        // The properties would otherwise go on naming the pixmap just freed.
        xcb_delete_property(c, root, rootPmap);
        xcb_delete_property(c, root, esetroot);
        // Zero width and height clear to the window's far edges, which repaints the root with its
        // new background.
        xcb_clear_area(c, 0, root, 0, 0, 0, 0);
        xcb_ungrab_server(c);
        Sync(c);
        xcb_disconnect(c);
        return true;
    }

    const int width = screen->width_in_pixels, height = screen->height_in_pixels;
    const img::Image& image = *request.image;
    // The whole root at once: tiled from the corner or centred on the colour.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(image.width));
    // A 2000-pixel picture on a 1920-pixel screen gives ox = -40, so its columns 40 to 1959 are
    // shown.
    const int ox = request.tile ? 0 : (width - image.width) / 2, oy = request.tile ? 0 : (height - image.height) / 2;
    const VisualMap map = MakeVisualMap(rm, gm, bm);
    for (int y = 0; y < height; ++y) {
        int sy = y - oy;
        if (request.tile) sy %= image.height;
        // Rows above or below a centred picture keep the background colour already in pixels.
        if (sy < 0 || sy >= image.height) continue;
        // The picture row is converted once, then repeated or placed across the screen row below.
        for (int x = 0; x < image.width; ++x) {
            const img::Rgb p = image.at(x, sy);
            row[static_cast<std::size_t>(x)] = map.red[p.r] | map.green[p.g] | map.blue[p.b];
        }
        std::uint32_t* out = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            int sx = x - ox;
            if (request.tile) sx %= image.width;
            if (sx >= 0 && sx < image.width) out[x] = row[static_cast<std::size_t>(sx)];
        }
    }
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    // A background pixmap must have the root's depth.
    xcb_create_pixmap(c, screen->root_depth, pixmap, root, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // PutImage in bands that fit the server's request size.
    const std::uint32_t maxBytes = xcb_get_maximum_request_length(c) * 4u - 64u;
    // With a limit of 65535 units, maxBytes is 262076, and a 1920-pixel row takes 7680 bytes, so a
    // band has 34 rows. At least one row keeps the loop moving.
    const int bandRows = std::max(1, static_cast<int>(maxBytes / (static_cast<std::uint32_t>(width) * 4u)));
    for (int y = 0; y < height; y += bandRows) {
        const int rows = std::min(bandRows, height - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows), 0,
                      static_cast<std::int16_t>(y), 0, screen->root_depth,
                      static_cast<std::uint32_t>(rows) * static_cast<std::uint32_t>(width) * 4u,
                      reinterpret_cast<const std::uint8_t*>(pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width)));
    }
    xcb_free_gc(c, gc);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, rootPmap, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    // Both properties get the same pixmap, the match FreePrevious looks for when the next
    // wallpaper is set.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, esetroot, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    const std::uint32_t values[] = {pixmap};
    xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXMAP, values);
    xcb_clear_area(c, 0, root, 0, 0, 0, 0);
    // Without this the server would destroy the pixmap when the connection closes.
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    xcb_ungrab_server(c);
    Sync(c);
    // Asked after Sync, so a connection lost while the picture was being sent gives false.
    const bool ok = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}

}  // namespace kv::wallpaper
