// The standard scroll bars of a window. Showing or hiding one changes the
// client area, which Windows reports with WM_SIZE.
#include <algorithm>

#include "base/journal.h"
#include "user/user_internal.h"

namespace kv::user {
namespace {

// Shared by all windows: how many WM_SIZE messages sent by BarsChanged are still being handled.
int sizeDepth = 0;

// Null for a missing window, and for SB_BOTH or another value that names no single bar.
ScrollBar* BarOf(Window* w, int bar) {
    if (!w) return nullptr;
    if (bar == SB_HORZ) return &w->hbar;
    if (bar == SB_VERT) return &w->vbar;
    return nullptr;
}

// After a change of a bar: the scroll event, and WM_SIZE when the client
// area changed. The nesting guard stops a WM_SIZE handler that toggles the
// bars from recursing without end.
void BarsChanged(HWND hwnd, bool shownChanged) {
    Window* w = Find(hwnd);
    if (!w) return;
    EmitScroll(*w);
    NotifyShell(hwnd, kv::ChangeScrollBars);
    if (!shownChanged) return;
    // The surface takes its new size before the message goes out, so the handler already finds it
    // in place.
    ResizeSurface(*w);
    // Up to five sends may nest; a sixth is dropped, though its surface has been resized.
    if (w->minimized || sizeDepth > 4) return;
    RECT c;
    GetClientRect(hwnd, &c);
    ++sizeDepth;
    SendMessage(hwnd, WM_SIZE, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                MAKELPARAM(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom)));
    --sizeDepth;
}

}  // namespace

void EmitScroll(const Window& w) {
    if (!kv::journal::IsNamed(w.hwnd)) return;
    kv::journal::Emit("scroll", {{"window", kv::journal::WindowName(w.hwnd)},
                                 {"hrange", w.hbar.max - w.hbar.min},
                                 {"vrange", w.vbar.max - w.vbar.min},
                                 {"hbar", w.hbar.shown},
                                 {"vbar", w.vbar.shown}});
}

}  // namespace kv::user

using namespace kv::user;

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    bool changed = false;
    // Both bars are updated before the one BarsChanged call, so SB_BOTH sends a single WM_SIZE,
    // not one for each bar.
    for (int b : {SB_HORZ, SB_VERT}) {
        if (bar != b && bar != SB_BOTH) continue;
        ScrollBar* s = BarOf(w, b);
        if (s->shown != (show != FALSE)) {
            s->shown = show != FALSE;
            changed = true;
        }
    }
    if (changed) BarsChanged(hwnd, true);
    return TRUE;
}

void SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
    Window* w = Find(hwnd);
    ScrollBar* s = BarOf(w, bar);
    if (!s) return;
    // The range decides visibility: 0 to 100 shows the bar, 0 to 0 hides it.
    const bool show = maxPos - minPos > 0;
    const bool shownChanged = s->shown != show;
    const bool changed = shownChanged || s->min != minPos || s->max != maxPos;
    s->min = minPos;
    s->max = maxPos;
    s->shown = show;
    // The position is kept inside the new range: 80 becomes 50 when the range shrinks to 0 to 50.
    s->pos = show ? std::clamp(s->pos, minPos, maxPos) : minPos;
    // Comes last because a WM_SIZE handler may set the range again and must find this one fully
    // stored.
    if (changed) BarsChanged(hwnd, shownChanged);
}

// Either pointer may be null; a missing window or bar reads as 0 to 0.
void GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
    ScrollBar* s = BarOf(Find(hwnd), bar);
    if (minPos) *minPos = s ? s->min : 0;
    if (maxPos) *maxPos = s ? s->max : 0;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    ScrollBar* s = BarOf(Find(hwnd), bar);
    if (!s) return 0;
    const int old = s->pos;
    // std::clamp needs its low bound not above its high one, so an empty or inverted range falls
    // back to the minimum.
    s->pos = s->max > s->min ? std::clamp(pos, s->min, s->max) : s->min;
    // Only a real move reaches the shell; unlike a range change, it writes no scroll event.
    if (s->pos != old) NotifyShell(hwnd, kv::ChangeScrollBars);
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    ScrollBar* s = BarOf(Find(hwnd), bar);
    return s ? s->pos : 0;
}
