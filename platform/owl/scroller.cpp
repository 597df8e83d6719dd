// The scroller: scroll positions in units, the window's scroll bars, and the
// origin shift that lets Paint draw as if the view were not scrolled.
#include <algorithm>

#include "owl/owl.h"

TScroller::TScroller(TWindow* window, int xUnit, int yUnit, long xRange, long yRange)
    : Window(window), XRange(std::max(0L, xRange)), YRange(std::max(0L, yRange)), XUnit(xUnit), YUnit(yUnit) {
    if (window != nullptr) {
        HasHSBar = (window->Attr.Style & WS_HSCROLL) != 0;
        HasVSBar = (window->Attr.Style & WS_VSCROLL) != 0;
    }
}

TScroller::~TScroller() {
    if (Window != nullptr && Window->Scroller == this) Window->Scroller = nullptr;
}

void TScroller::SetUnits(int xUnit, int yUnit) {
    XUnit = xUnit;
    YUnit = yUnit;
    SetPageSize();
}

void TScroller::SetRange(long xRange, long yRange) {
    XRange = std::max(0L, xRange);
    YRange = std::max(0L, yRange);
    SetSBarRange();
    // The positions stay inside the new ranges.
    ScrollTo(XPos, YPos);
}

void TScroller::SetPageSize() {
    if (Window == nullptr || Window->HWindow == nullptr) return;
    RECT client{};
    GetClientRect(Window->HWindow, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width > 0 && XUnit > 0) XPage = std::max(1, width / XUnit);
    if (height > 0 && YUnit > 0) YPage = std::max(1, height / YUnit);
}

void TScroller::SetSBarRange() {
    if (Window == nullptr || Window->HWindow == nullptr) return;
    HWND hwnd = Window->HWindow;
    // A range of 0..0 is how USER hides a bar; a positive range shows it.
    if (HasHSBar) {
        SetScrollRange(hwnd, SB_HORZ, 0, static_cast<int>(std::min<long>(XRange, 32767)), FALSE);
        if (XRange > 0) SetScrollPos(hwnd, SB_HORZ, static_cast<int>(XPos), TRUE);
    }
    if (HasVSBar) {
        SetScrollRange(hwnd, SB_VERT, 0, static_cast<int>(std::min<long>(YRange, 32767)), FALSE);
        if (YRange > 0) SetScrollPos(hwnd, SB_VERT, static_cast<int>(YPos), TRUE);
    }
}

void TScroller::BeginView(HDC paintDC, PAINTSTRUCT&) {
    if (AutoOrg && paintDC != nullptr)
        SetViewportOrg(paintDC, static_cast<int>(-XPos * XUnit), static_cast<int>(-YPos * YUnit));
}

void TScroller::EndView() {}

namespace {
// The position a scroll bar action asks for, or the current one for an
// action that does not move (SB_ENDSCROLL, thumb tracking when it is off).
long Target(WORD event, int thumbPos, long pos, long range, int line, int page, BOOL track) {
    switch (event) {
    case SB_LINEUP: return pos - line;
    case SB_LINEDOWN: return pos + line;
    case SB_PAGEUP: return pos - page;
    case SB_PAGEDOWN: return pos + page;
    case SB_TOP: return 0;
    case SB_BOTTOM: return range;
    case SB_THUMBPOSITION: return thumbPos;
    case SB_THUMBTRACK: return track ? thumbPos : pos;
    default: return pos;
    }
}
}  // namespace

void TScroller::VScroll(WORD scrollEvent, int thumbPos) {
    ScrollTo(XPos, Target(scrollEvent, thumbPos, YPos, YRange, YLine, YPage, TrackMode));
}

void TScroller::HScroll(WORD scrollEvent, int thumbPos) {
    ScrollTo(Target(scrollEvent, thumbPos, XPos, XRange, XLine, XPage, TrackMode), YPos);
}

void TScroller::ScrollTo(long x, long y) {
    const long newX = std::clamp(x, 0L, XRange);
    const long newY = std::clamp(y, 0L, YRange);
    if (newX == XPos && newY == YPos) return;
    const long dx = XPos - newX;
    const long dy = YPos - newY;
    XPos = newX;
    YPos = newY;
    if (Window == nullptr || Window->HWindow == nullptr) return;
    HWND hwnd = Window->HWindow;
    // The picture moves with the positions: USER shifts what is shown and
    // has the uncovered strip painted.
    if (AutoOrg)
        ScrollWindow(hwnd, static_cast<int>(dx * XUnit), static_cast<int>(dy * YUnit), nullptr, nullptr);
    else
        InvalidateRect(hwnd, nullptr, TRUE);
    if (HasHSBar && dx != 0) SetScrollPos(hwnd, SB_HORZ, static_cast<int>(XPos), TRUE);
    if (HasVSBar && dy != 0) SetScrollPos(hwnd, SB_VERT, static_cast<int>(YPos), TRUE);
}

void TScroller::ScrollBy(long dx, long dy) { ScrollTo(XPos + dx, YPos + dy); }

BOOL TScroller::IsVisibleRect(long x, long y, int w, int h) {
    return x + w >= XPos && y + h >= YPos && x < XPos + XPage && y < YPos + YPage;
}

void TScroller::AutoScroll(int x, int y) {
    if (!AutoMode || Window == nullptr || Window->HWindow == nullptr) return;
    RECT client{};
    GetClientRect(Window->HWindow, &client);
    // Farther outside scrolls faster, from one unit up to a page a step.
    auto step = [](int outside, int unit, int page) {
        return static_cast<long>(std::min(page, std::max(1, outside / std::max(1, unit))));
    };
    long dx = 0, dy = 0;
    if (x < client.left)
        dx = -step(client.left - x, XUnit, XPage);
    else if (x >= client.right)
        dx = step(x - client.right + 1, XUnit, XPage);
    if (y < client.top)
        dy = -step(client.top - y, YUnit, YPage);
    else if (y >= client.bottom)
        dy = step(y - client.bottom + 1, YUnit, YPage);
    if (dx != 0 || dy != 0) ScrollBy(dx, dy);
}
