// Update regions and painting. A window's update region is kept as one
// rectangle (the union of what was invalidated); WM_PAINT comes when the
// queue is empty, and the shell is told which part was painted.
#include <algorithm>

#include "base/journal.h"
#include "shells/driver/shell_driver.h"
#include "gdi/gdi.h"
#include "user/user_internal.h"

namespace kv::user {
namespace {

// Right and bottom lie one past the last pixel, so equal edges hold nothing; inverted edges count
// as empty too.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The empty cases come first because a cleared region is {0, 0, 0, 0}: taking min and max with it
// would stretch {10, 10, 20, 20} to {0, 0, 20, 20}. Two parts that lie apart give their bounding
// box, so the pixels between them are included.
RECT Union(const RECT& a, const RECT& b) {
    if (Empty(a)) return b;
    if (Empty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // Rectangles that miss each other give inverted edges: {0, 0, 5, 5} and {10, 0, 20, 5} give
    // left 10 and right 5. They become the one cleared form.
    if (Empty(r)) return RECT{0, 0, 0, 0};
    return r;
}

RECT ClientBounds(const Window& w) { return RECT{0, 0, w.surface.width, w.surface.height}; }

}  // namespace

void FillBackground(Window& w, const RECT& rect) {
    if (!w.cls || !w.cls->wc.hbrBackground) return;
    std::uint32_t colour = 0x00FFFFFF;
    if (!kv::BrushColor(w.cls->wc.hbrBackground, &colour)) return;
    // The clip keeps the row writes below inside the surface, whatever rectangle the caller
    // passes.
    const RECT r = Intersect(rect, ClientBounds(w));
    if (Empty(r)) return;
    w.surface.Realize();
    for (int y = r.top; y < r.bottom; ++y) std::fill(w.surface.Row(y) + r.left, w.surface.Row(y) + r.right, colour);
}

// Only looks: updatePending stays set, so the same window is offered again until BeginPaint or a
// covering ValidateRect clears it.
bool NextPaint(MSG* msg, HWND filter) {
    for (Window* w : AllWindows()) {
        if (!w->updatePending || w->destroying) continue;
        if (filter && w->hwnd != filter) continue;
        // A hidden or minimized window is passed over but keeps its region, so it can still be
        // painted once it is shown again.
        if (!w->visible || w->minimized || w->isDialog || (w->style & WS_CHILD)) continue;
        *msg = MSG{w->hwnd, WM_PAINT, 0, 0, 0, {0, 0}};
        return true;
    }
    return false;
}

}  // namespace kv::user

using namespace kv::user;
namespace journal = kv::journal;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (IsDesktop(hwnd)) {
        journal::Emit("invalidate", {{"window", "desktop"}, {"erase", erase != FALSE}});
        NotifyShell(hwnd, kv::ChangeSurface);
        return TRUE;
    }
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    if (!(w->style & WS_CHILD) && !w->isDialog)
        journal::Emit("invalidate", {{"window", journal::WindowName(hwnd)}, {"erase", erase != FALSE}});
    // Dialogs and child windows accept the call but gather no update region, so WM_PAINT never
    // comes to them from here.
    if (w->isDialog || (w->style & WS_CHILD)) return TRUE;
    const RECT bounds = ClientBounds(*w);
    const RECT part = rect ? Intersect(*rect, bounds) : bounds;
    // A part wholly outside the client area leaves the window as it was, the erase flag included.
    if (Empty(part)) return TRUE;
    w->update = Union(w->update, part);
    w->updatePending = true;
    // The flag only accumulates: a later call with erase FALSE does not undo an earlier request to
    // erase.
    if (erase) w->erasePending = true;
    return TRUE;
}

// With {0, 0, 100, 100} pending, validating {0, 0, 100, 50} changes nothing, and the whole square
// is still painted.
BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    // One rectangle cannot hold a hole: validating a part that covers the
    // update rectangle clears it, otherwise it stays to be painted.
    if (!rect || (rect->left <= w->update.left && rect->top <= w->update.top && rect->right >= w->update.right &&
                  rect->bottom >= w->update.bottom)) {
        w->updatePending = false;
        w->erasePending = false;
        w->update = RECT{0, 0, 0, 0};
    }
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    // Sent, not queued: the window procedure has painted before this returns, ahead of messages
    // still waiting in the queue.
    if (w->updatePending && w->visible && !w->minimized) SendMessage(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    Window* w = Find(hwnd);
    if (!w || !ps) return nullptr;
    // Clipped again because the surface may have shrunk since the part was invalidated. With
    // nothing pending the rectangle is empty, and EndPaint then reports no painting.
    RECT paint = w->updatePending ? Intersect(w->update, ClientBounds(*w)) : RECT{0, 0, 0, 0};
    const bool erase = w->erasePending;
    w->update = paint;  // WM_ERASEBKGND's default fills this part
    w->updatePending = false;
    w->erasePending = false;
    ps->rcPaint = paint;
    ps->hdc = kv::CreateSurfaceDC(&w->surface, &paint);
    ps->fErase = FALSE;
    if (erase && ps->hdc) {
        // A zero result means the handler did not erase; fErase passes that job on to the caller.
        if (!SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0)) ps->fErase = TRUE;
    }
    // Looked up afresh, since the WM_ERASEBKGND handler may have destroyed the window and left the
    // old pointer dangling.
    if ((w = Find(hwnd))) w->update = RECT{0, 0, 0, 0};
    return ps->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps) return FALSE;
    // The DC came from BeginPaint and is released here even when the window is gone by now.
    if (ps->hdc) DeleteDC(ps->hdc);
    Window* w = Find(hwnd);
    if (!w) return TRUE;
    if (!Empty(ps->rcPaint)) {
        w->painted = Union(w->painted, ps->rcPaint);
        NotifyShell(hwnd, kv::ChangeSurface);
        // After the pixels are in place, so a reader can time the first frame.
        if (!(w->style & WS_CHILD) && !w->isDialog) {
            const RECT& r = ps->rcPaint;
            journal::Emit("paint", {{"window", journal::WindowName(hwnd)},
                                    {"x", static_cast<int>(r.left)},
                                    {"y", static_cast<int>(r.top)},
                                    {"w", static_cast<int>(r.right - r.left)},
                                    {"h", static_cast<int>(r.bottom - r.top)}});
        }
    }
    return TRUE;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
    Window* w = Find(hwnd);
    if (!w || w->surface.width == 0 || w->surface.height == 0) return FALSE;
    const RECT bounds = ClientBounds(*w);
    // Both rectangles are optional; without them the whole client area scrolls. Pixels outside
    // their overlap neither move nor get overwritten.
    const RECT area = Intersect(scroll ? *scroll : bounds, clip ? Intersect(*clip, bounds) : bounds);
    if (Empty(area)) return TRUE;
    const int width = area.right - area.left, height = area.bottom - area.top;
    // A shift by the full width or height leaves no old pixel in view, so the area is simply
    // repainted.
    if (std::abs(dx) >= width || std::abs(dy) >= height) {
        InvalidateRect(hwnd, &area, TRUE);
        return TRUE;
    }
    // Move the pixels that stay visible, then repaint what was uncovered.
    kv::Surface& s = w->surface;
    s.Realize();
    // Source and target overlap; moving in place would read pixels already overwritten, so the
    // area is copied first.
    std::vector<std::uint32_t> copy(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        std::copy_n(s.Row(area.top + y) + area.left, width, copy.begin() + static_cast<std::ptrdiff_t>(y) * width);
    for (int y = 0; y < height; ++y) {
        // Each target row fetches its source: with dy -10 and height 100, row 0 takes row 10,
        // while row 90 would need row 100 and is skipped.
        const int sy = y - dy;
        if (sy < 0 || sy >= height) continue;
        for (int x = 0; x < width; ++x) {
            const int sx = x - dx;
            if (sx < 0 || sx >= width) continue;
            s.Row(area.top + y)[area.left + x] = copy[static_cast<std::size_t>(sy) * width + sx];
        }
    }
    // The moved pixels are reported here because no WM_PAINT covers them; only the uncovered
    // strips are invalidated.
    w->painted = Union(w->painted, area);
    NotifyShell(hwnd, kv::ChangeSurface);
    // Content moved right uncovers a strip dx wide at the left edge, moved left one at the right
    // edge. A diagonal scroll invalidates two strips, which the update region joins into one
    // rectangle.
    if (dx > 0) {
        RECT r{area.left, area.top, area.left + dx, area.bottom};
        InvalidateRect(hwnd, &r, TRUE);
    }
    if (dx < 0) {
        RECT r{area.right + dx, area.top, area.right, area.bottom};
        InvalidateRect(hwnd, &r, TRUE);
    }
    if (dy > 0) {
        RECT r{area.left, area.top, area.right, area.top + dy};
        InvalidateRect(hwnd, &r, TRUE);
    }
    if (dy < 0) {
        RECT r{area.left, area.bottom + dy, area.right, area.bottom};
        InvalidateRect(hwnd, &r, TRUE);
    }
    // An update region that was pending moves with the pixels.
    return TRUE;
}
