// Windows: creation, destruction, showing, geometry, captions and focus.
// The read-only view the shells and the journal read is model_view.cpp.
#include <algorithm>
#include <cstring>

#include "base/journal.h"
#include "shells/driver/shell_driver.h"
#include "gdi/window_link.h"
#include "user/shell_link.h"
#include "user/user_internal.h"

namespace kv::user {
namespace {

// Every window lives here, owned by its map entry and keyed by the numeric value of its handle.
// The Window pointers handed out elsewhere are borrowed and die with the entry.
std::map<std::uintptr_t, std::unique_ptr<Window>> windows;
// Only ever counts up, even across ResetWindowsForTest, so an old handle finds nothing rather than
// a newer window.
std::uintptr_t nextHandle = 0x100;
std::uint64_t creationCounter = 0;
std::uint64_t zCounter = 0;
// This handle, like focusWindow and activeWindow, may outlive its window, so the public getters
// check it with Find before returning it.
HWND mainWindow = nullptr;
bool markNextMain = false;
bool mainEverMarked = false;
HWND focusWindow = nullptr;
HWND activeWindow = nullptr;
int defaultPlacement = 0;

// Set by dialog.cpp just before it creates a dialog window.
struct PendingDialog {
    bool active = false;
    std::string name;
    DLGPROC proc = nullptr;
} pendingDialog;

// Lies below the first handle given out, 0x100, so it can't collide with a real window. The
// desktop has no map entry and Find returns null for it, which is why callers test IsDesktop
// separately.
const HWND desktopHandle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x10));

// Decides which windows get "window" events in the journal: children and dialogs are left out.
bool IsTopLevelNamed(const Window& w) { return !(w.style & WS_CHILD) && !w.isDialog; }

// Sends WM_SIZE only; CreateWindow and MoveWindow send WM_MOVE themselves. A minimized window
// keeps its full rect, so the zero client size has to be forced here. The handler may destroy the
// window, so callers must look it up again afterwards.
void SendSizeAndMove(Window& w) {
    RECT c = ClientArea(w);
    const int cw = w.minimized ? 0 : c.right - c.left;
    const int ch = w.minimized ? 0 : c.bottom - c.top;
    SendMessage(w.hwnd, WM_SIZE, w.minimized ? SIZE_MINIMIZED : (w.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED),
                MAKELPARAM(static_cast<WORD>(cw), static_cast<WORD>(ch)));
}

}  // namespace

// Arms a one-shot record that the next CreateWindow call takes, whether or not that call succeeds.
void PrepareDialogCreation(const std::string& name, DLGPROC proc) {
    pendingDialog.active = true;
    pendingDialog.name = name;
    pendingDialog.proc = proc;
}

// Returns null for a null, unknown or already erased handle. Any SendMessage can run a handler
// that destroys the window, so code here calls Find again after sending instead of keeping the
// pointer.
Window* Find(HWND hwnd) {
    auto it = windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
    return it == windows.end() ? nullptr : it->second.get();
}

bool IsDesktop(HWND hwnd) { return hwnd == desktopHandle; }

// Takes a snapshot in creation order, oldest first. Each pointer is good only until its window is
// erased.
std::vector<Window*> AllWindows() {
    std::vector<Window*> all;
    all.reserve(windows.size());
    for (auto& [h, w] : windows) all.push_back(w.get());
    std::sort(all.begin(), all.end(), [](Window* a, Window* b) { return a->order < b->order; });
    return all;
}

// The result is relative to the window's own top left corner, not to the screen. With a frame of 4
// and a caption of 20, a 200 by 150 window without menu or scroll bars gives {4, 24, 196, 146}, a
// client area of 192 by 122.
RECT ClientArea(const Window& w) {
    RECT r{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
    if (w.style & WS_CHILD) {
        if (w.style & WS_BORDER) {
            r.left += 1;
            r.top += 1;
            r.right -= 1;
            r.bottom -= 1;
        }
    } else {
        int fx = 0, fy = 0;
        // The order of these tests matters: WS_CAPTION contains the WS_DLGFRAME and WS_BORDER
        // bits, so a captioned window without a thick frame gets the dialog frame, and a plain
        // border is reached only when neither frame applies.
        if (w.style & WS_THICKFRAME) {
            fx = GetSystemMetrics(SM_CXFRAME);
            fy = GetSystemMetrics(SM_CYFRAME);
        } else if ((w.style & WS_DLGFRAME) || (w.style & DS_MODALFRAME)) {
            fx = GetSystemMetrics(SM_CXDLGFRAME);
            fy = GetSystemMetrics(SM_CYDLGFRAME);
        } else if (w.style & WS_BORDER) {
            fx = GetSystemMetrics(SM_CXBORDER);
            fy = GetSystemMetrics(SM_CYBORDER);
        }
        r.left += fx;
        r.right -= fx;
        r.top += fy;
        r.bottom -= fy;
        // Both bits must be set: a comparison with zero would also give a caption to a window that
        // has only a border.
        if ((w.style & WS_CAPTION) == WS_CAPTION) r.top += GetSystemMetrics(SM_CYCAPTION);
        if (w.menu) r.top += GetSystemMetrics(SM_CYMENU);
    }
    if (w.vbar.shown) r.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (w.hbar.shown) r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    // A window smaller than its own frame and bars ends up with an empty client area instead of a
    // negative one.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// Children and dialogs have no surface of their own. An unchanged size returns early, so the
// pixels already drawn survive a pure move.
void ResizeSurface(Window& w) {
    if (w.isDialog || (w.style & WS_CHILD)) return;
    RECT c = ClientArea(w);
    const int cw = c.right - c.left, ch = c.bottom - c.top;
    if (w.surface.width == cw && w.surface.height == ch) return;
    // White, unless the window class has a background brush to take the colour from.
    std::uint32_t fill = 0x00FFFFFF;
    if (w.cls && w.cls->wc.hbrBackground) kv::BrushColor(w.cls->wc.hbrBackground, &fill);
    // The pixels come with the first paint: a window that stays an icon
    // never needs them.
    w.surface.ResizeLater(cw, ch, fill);
}

void NotifyShell(HWND hwnd, unsigned changes) {
    TellObservers([&](kv::model::Observer& o) { o.WindowChanged(hwnd, changes); });
}

// Folds only ASCII a to z, independent of the locale; other bytes must match exactly. 'a' (97)
// less 32 is 'A' (65).
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// Drops all windows without sending them WM_DESTROY. Observers are told after the map is empty, so
// a lookup they make finds nothing.
void ResetWindowsForTest() {
    windows.clear();
    TellObservers([](kv::model::Observer& o) { o.ModelCleared(); });
    creationCounter = 0;
    mainWindow = nullptr;
    markNextMain = false;
    mainEverMarked = false;
    focusWindow = nullptr;
    activeWindow = nullptr;
    defaultPlacement = 0;
}

}  // namespace kv::user

using namespace kv::user;
namespace journal = kv::journal;

namespace kv {

// Turns off the rule that the first unowned top-level window becomes main, without marking any
// window yet.
void ExpectMainWindowMark() { mainEverMarked = true; }

void MarkNextWindowAsMain() {
    markNextMain = true;
    mainEverMarked = true;
}

// The stored handle stays after the main window is destroyed; the lookup turns it into null.
HWND MainWindow() { return Find(mainWindow) ? mainWindow : nullptr; }

// Observers hear of this as ChangeVisibility, although the window is neither shown nor hidden.
void SetAcceptsFiles(HWND hwnd, bool accept) {
    Window* w = Find(hwnd);
    if (!w) return;
    w->acceptFiles = accept;
    NotifyShell(hwnd, kv::ChangeVisibility);
}

namespace {
unsigned mainTitleChanges = 0;
}
unsigned MainTitleChanges() { return mainTitleChanges; }

// The pointer leads into the Window itself, so it must not be kept past the window's destruction.
Surface* WindowSurfaceForDC(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w || w->isDialog || (w->style & WS_CHILD)) return nullptr;
    return &w->surface;
}

}  // namespace kv

HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height, HWND parent,
                  HMENU menu, HINSTANCE instance, void* lpParam) {
    // Taken and cleared before any check can fail, and before WM_CREATE runs. Otherwise a failed
    // creation, or a window made inside the handler, would pass the dialog data on to the wrong
    // window.
    PendingDialog dialog = pendingDialog;
    pendingDialog = PendingDialog{};
    if (!className) return nullptr;
    const ClassEntry* cls = FindClass(className);
    if (!cls) return nullptr;
    // A child needs a live parent in the map, so the desktop won't do. For other windows the
    // desktop is accepted and becomes "no owner" below.
    if ((style & WS_CHILD) && !Find(parent)) return nullptr;
    if (parent && !Find(parent) && !IsDesktop(parent)) return nullptr;
    if (IsDesktop(parent)) parent = nullptr;

    auto owned = std::make_unique<Window>();
    Window& w = *owned;
    w.hwnd = reinterpret_cast<HWND>(nextHandle++);
    w.className = cls->name;
    w.cls = cls;
    w.proc = cls->wc.lpfnWndProc;
    w.caption = windowName ? windowName : "";
    w.style = style;
    // One field with two meanings: the containing window for a child, the owner for everything
    // else. Code that walks it must look at WS_CHILD first.
    w.parent = parent;
    w.order = ++creationCounter;
    w.zorder = ++zCounter;
    w.enabled = !(style & WS_DISABLED);
    if (style & WS_CHILD) {
        // For a child the menu argument carries the control id, not a menu handle.
        w.id = static_cast<int>(reinterpret_cast<std::uintptr_t>(menu));
    } else {
        w.menu = menu;
        // An explicit menu wins over the one named by the class.
        if (!menu && cls->wc.lpszMenuName) w.menu = LoadMenu(instance, cls->wc.lpszMenuName);
    }
    if (dialog.active) {
        w.isDialog = true;
        w.dialogName = kv::user::Upper(dialog.name);
        w.dlgProc = dialog.proc;
    }

    // Default placement, cascading like Windows does for overlapped windows.
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // A default x also replaces y, whatever the caller passed. With a step of 24 the first window
    // goes to 0, the second to 24, the eighth to 168, and the ninth starts again at 0.
    if (!(style & WS_CHILD) && x == CW_USEDEFAULT) {
        const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
        x = y = (defaultPlacement++ % 8) * step;
    }
    // A default width replaces the height too: on a 640 by 480 screen the window becomes 480 by
    // 360.
    if (!(style & WS_CHILD) && width == CW_USEDEFAULT) {
        width = sw * 3 / 4;
        height = sh * 3 / 4;
    }
    // Catches what the rules above leave over: children, and a default given for y or height
    // alone. CW_USEDEFAULT is the lowest int and must not reach the arithmetic below.
    if (x == CW_USEDEFAULT) x = 0;
    if (y == CW_USEDEFAULT) y = 0;
    if (width == CW_USEDEFAULT) width = 0;
    if (height == CW_USEDEFAULT) height = 0;
    w.rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w.restoreRect = w.rect;

    // An explicit mark always wins. The fallback applies only while nothing was ever marked or
    // expected and no main window was chosen; since mainWindow isn't cleared on destruction, the
    // fallback picks at most one window between resets.
    if (!(style & WS_CHILD) && !w.isDialog && (markNextMain || (!mainEverMarked && !mainWindow && !parent))) {
        markNextMain = false;
        mainWindow = w.hwnd;
    }
    HWND hwnd = w.hwnd;
    // The entry must exist before the first message, because window procedures and the functions
    // they call reach the window through its handle. The reference w stays valid: only ownership
    // moves, not the object.
    windows.emplace(reinterpret_cast<std::uintptr_t>(hwnd), std::move(owned));
    if (Window* p = Find(parent); p && (style & WS_CHILD)) {
        // Children come in template order; dialogs keep them for their controls.
        if (p->isDialog) p->controls.push_back(hwnd);
    }
    ResizeSurface(w);

    // The observers first: the journal's event below needs the name they give.
    if (!(style & WS_CHILD)) TellObservers([&](kv::model::Observer& o) { o.WindowCreated(hwnd); });
    if (IsTopLevelNamed(w)) {
        journal::Emit("window", {{"op", "create"},
                                 {"window", journal::WindowName(hwnd)},
                                 {"class", w.className},
                                 {"caption", w.caption},
                                 {"style", static_cast<unsigned long>(style)},
                                 {"x", w.rect.left},
                                 {"y", w.rect.top},
                                 {"w", w.rect.right - w.rect.left},
                                 {"h", w.rect.bottom - w.rect.top}});
    }

    // Height comes before width and y before x in this structure. The handler sees the resolved
    // position and size, not CW_USEDEFAULT.
    CREATESTRUCT cs{lpParam, instance, menu, parent, height, width, y, x, style, windowName, className};
    // A handler vetoes the creation by returning -1. The window is then taken down the normal way,
    // so it still gets WM_DESTROY and the observers still hear that it went.
    if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // The window may have been destroyed in its own WM_CREATE; the same check follows each later
    // message.
    Window* again = Find(hwnd);
    if (!again) return nullptr;
    SendSizeAndMove(*again);
    if (!(again = Find(hwnd))) return nullptr;
    SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(again->rect.left), static_cast<WORD>(again->rect.top)));
    if (!(style & WS_CHILD)) RegisterInstanceWindows();
    // The visible flag is kept apart from the style bit. ShowWindow sets both and sends the
    // messages that go with a first show.
    if ((again = Find(hwnd)) && (style & WS_VISIBLE)) {
        again->style &= ~WS_VISIBLE;
        ShowWindow(hwnd, SW_SHOW);
    }
    return Find(hwnd) ? hwnd : nullptr;
}

// Tears down in a fixed order: owned windows, hiding, WM_DESTROY, children, WM_NCDESTROY, journal
// and observers, menus, and last the map entry. Handlers run in between, so the window is looked
// up again after each stage.
BOOL DestroyWindow(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w || w->destroying) return FALSE;
    // Stops recursion: a handler that calls DestroyWindow on the same window again gets FALSE.
    w->destroying = true;
    // Owned windows go first, then the window itself, then its children.
    for (Window* other : AllWindows())
        if (other->parent == hwnd && !(other->style & WS_CHILD) && !other->destroying) DestroyWindow(other->hwnd);
    if ((w = Find(hwnd)) == nullptr) return TRUE;
    if (w->visible) {
        w->visible = false;
        w->style &= ~WS_VISIBLE;
        NotifyShell(hwnd, kv::ChangeVisibility);
    }
    // Focus is dropped silently here; no WM_KILLFOCUS is sent.
    if (focusWindow == hwnd) focusWindow = nullptr;
    if (activeWindow == hwnd) activeWindow = nullptr;
    // Sent while the children still exist, so the handler can read its controls one last time.
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    for (Window* other : AllWindows())
        if (other->parent == hwnd && (other->style & WS_CHILD)) DestroyWindow(other->hwnd);
    if ((w = Find(hwnd)) == nullptr) return TRUE;
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);
    if ((w = Find(hwnd)) == nullptr) return TRUE;
    // The journal asks for the window's name before the observers learn of the destruction, since
    // they are the ones who give the names.
    if (IsTopLevelNamed(*w)) journal::Emit("window", {{"op", "destroy"}, {"window", journal::WindowName(hwnd)}});
    if (!(w->style & WS_CHILD)) TellObservers([&](kv::model::Observer& o) { o.WindowDestroyed(hwnd); });
    if (w->menu && !(w->style & WS_CHILD)) DestroyMenu(w->menu);
    if (w->systemMenu) DestroyMenu(w->systemMenu);
    // Checked a second time because a handler may have given the focus back to the dying window.
    if (focusWindow == hwnd) focusWindow = nullptr;
    // Read now, because erasing the entry frees the Window that w points to.
    const bool topLevel = !(w->style & WS_CHILD);
    windows.erase(reinterpret_cast<std::uintptr_t>(hwnd));
    if (topLevel) RegisterInstanceWindows();
    return TRUE;
}

// A window being destroyed already counts as gone here, while Find still returns it so that its
// last messages arrive.
BOOL IsWindow(HWND hwnd) {
    Window* w = Find(hwnd);
    return (w && !w->destroying) || IsDesktop(hwnd);
}

// Updates flags, style bits and rectangle first and sends messages afterwards, so handlers see the
// new state. Returns whether the window was visible before, not whether the call worked.
BOOL ShowWindow(HWND hwnd, int cmd) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    const BOOL wasVisible = w->visible ? TRUE : FALSE;
    const bool wasMin = w->minimized, wasMax = w->maximized;
    bool show = true;
    switch (cmd) {
    case SW_HIDE: show = false; break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        w->minimized = true;
        w->maximized = false;
        break;
    case SW_SHOWMAXIMIZED:
        w->minimized = false;
        w->maximized = true;
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        w->minimized = false;
        w->maximized = false;
        break;
    // SW_SHOW, SW_SHOWNA and SW_SHOWNOACTIVATE leave an icon an icon and a maximized window
    // maximized.
    default: break;
    }
    const bool visibilityChanged = (show != w->visible);
    w->visible = show;
    if (show)
        w->style |= WS_VISIBLE;
    else
        w->style &= ~WS_VISIBLE;
    if (w->minimized)
        w->style |= WS_MINIMIZE;
    else
        w->style &= ~WS_MINIMIZE;
    if (w->maximized) {
        w->style |= WS_MAXIMIZE;
    } else {
        w->style &= ~WS_MAXIMIZE;
    }
    // Only the change into or out of the maximized state touches the rectangle. A window at {10,
    // 10, 210, 160} saves that, fills the screen, and gets it back later, also when it goes
    // straight from maximized to minimized.
    if (w->maximized && !wasMax) {
        w->restoreRect = w->rect;
        w->rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    } else if (!w->maximized && wasMax) {
        w->rect = w->restoreRect;
    }
    if (visibilityChanged) SendMessage(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!(w = Find(hwnd))) return wasVisible;
    // The surface is resized before WM_SIZE, so the handler can already draw at the new size.
    if (w->minimized != wasMin || w->maximized != wasMax) {
        ResizeSurface(*w);
        SendSizeAndMove(*w);
        if (!(w = Find(hwnd))) return wasVisible;
    }
    // everShown is never cleared, so hiding and showing again doesn't count as a first show.
    const bool firstShow = show && !w->everShown;
    if (show) w->everShown = true;
    if (visibilityChanged || w->minimized != wasMin || w->maximized != wasMax) {
        if (IsTopLevelNamed(*w))
            journal::Emit("window", {{"op", "show"},
                                     {"window", journal::WindowName(hwnd)},
                                     {"cmd", cmd},
                                     {"visible", w->visible},
                                     {"minimized", w->minimized}});
        NotifyShell(hwnd, kv::ChangeVisibility | kv::ChangeGeometry);
    }
    if (firstShow && !(w->style & WS_CHILD)) {
        EmitSystemMenu(hwnd);
        if (!w->isDialog) {
            // The "no activate" commands show the window but leave the active window as it was.
            if (cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWNA && cmd != SW_SHOWMINNOACTIVE) activeWindow = hwnd;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
    } else if (show && (visibilityChanged || w->minimized != wasMin) && !w->minimized && !(w->style & WS_CHILD)) {
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    return wasVisible;
}

BOOL IsIconic(HWND hwnd) {
    Window* w = Find(hwnd);
    return w && w->minimized;
}

BOOL IsWindowVisible(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    // A child is visible only if its whole chain of parents is. The walk stops at the first
    // non-child window, so an owner's visibility plays no part.
    for (Window* p = w; p; p = (p->style & WS_CHILD) ? Find(p->parent) : nullptr)
        if (!p->visible) return FALSE;
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    width = std::max(width, 0);
    height = std::max(height, 0);
    const RECT old = w->rect;
    w->rect = RECT{x, y, x + width, y + height};
    // While the window is minimized or maximized, the rectangle to restore is left alone.
    if (!w->minimized && !w->maximized) w->restoreRect = w->rect;
    const bool sized = (old.right - old.left != width) || (old.bottom - old.top != height);
    const bool moved = old.left != x || old.top != y;
    // Nothing changed, so there are no messages, journal events or repaint, but the call still
    // succeeds.
    if (!sized && !moved) return TRUE;
    ResizeSurface(*w);
    if (IsTopLevelNamed(*w))
        journal::Emit(
            "window",
            {{"op", "move"}, {"window", journal::WindowName(hwnd)}, {"x", x}, {"y", y}, {"w", width}, {"h", height}});
    NotifyShell(hwnd, kv::ChangeGeometry);
    if (moved) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    if (sized && (w = Find(hwnd))) SendSizeAndMove(*w);
    // A move alone needs no repaint because the surface keeps its pixels.
    if (repaint && sized && (w = Find(hwnd))) InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

void GetWindowRect(HWND hwnd, RECT* rect) {
    if (!rect) return;
    if (IsDesktop(hwnd)) {
        *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return;
    }
    Window* w = Find(hwnd);
    *rect = w ? w->rect : RECT{0, 0, 0, 0};
}

// Always starts at 0, 0: the offset of the client area inside the frame is removed. Minimized and
// unknown windows give an empty rectangle.
void GetClientRect(HWND hwnd, RECT* rect) {
    if (!rect) return;
    if (IsDesktop(hwnd)) {
        *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return;
    }
    Window* w = Find(hwnd);
    if (!w || w->minimized) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    RECT c = ClientArea(*w);
    *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
}

// Goes through a message so that the window's procedure can act on it; DefSetText holds the
// default handling.
void SetWindowText(HWND hwnd, LPCSTR text) {
    SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) { return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

// The default handling of WM_SETTEXT: the caption changes and, for a
// top-level window, the journal's title event says so.
void kv::user::DefSetText(HWND hwnd, LPCSTR text) {
    Window* w = Find(hwnd);
    if (!w) return;
    w->caption = text ? text : "";
    if (w->style & WS_CHILD) {
        NotifyShell(hwnd, kv::ChangeControl);
        return;
    }
    journal::Emit("title", {{"window", journal::WindowName(hwnd)}, {"text", w->caption}});
    // Counts every caption set on the main window, even when the text is the same as before.
    if (hwnd == kv::MainWindow()) ++kv::mainTitleChanges;
    RegisterInstanceWindows();
    NotifyShell(hwnd, kv::ChangeCaption);
}

// Returns whether the window was disabled before the call: disabling an enabled window gives
// FALSE. Asking for the state it already has sends nothing.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    const BOOL wasDisabled = w->enabled ? FALSE : TRUE;
    const bool now = enable != FALSE;
    if (w->enabled == now) return wasDisabled;
    w->enabled = now;
    if (now)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    // A disabled window can't keep the focus; it loses it without WM_KILLFOCUS.
    if (!now && focusWindow == hwnd) focusWindow = nullptr;
    SendMessage(hwnd, WM_ENABLE, now ? TRUE : FALSE, 0);
    if ((w = Find(hwnd)) && IsTopLevelNamed(*w))
        journal::Emit("window", {{"op", now ? "enable" : "disable"}, {"window", journal::WindowName(hwnd)}});
    NotifyShell(hwnd, (w && (w->style & WS_CHILD)) ? kv::ChangeControl : kv::ChangeEnabled);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Window* w = Find(hwnd);
    return w && w->enabled;
}

HWND GetParent(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? w->parent : nullptr;
}

HWND SetFocus(HWND hwnd) {
    HWND old = focusWindow;
    // An unknown handle leaves the focus where it was, whereas null is allowed and takes the focus
    // away from all windows.
    if (hwnd && !Find(hwnd)) return nullptr;
    if (old == hwnd) return old;
    // Stored before the messages go out, so GetFocus inside WM_KILLFOCUS already names the new
    // window.
    focusWindow = hwnd;
    if (old && Find(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // Looked up again because the WM_KILLFOCUS handler may have destroyed the window about to get
    // the focus.
    if (hwnd && Find(hwnd)) {
        Window* w = Find(hwnd);
        HWND top = hwnd;
        // Climbs from a control to the first window that isn't a child: focus on a button in a
        // dialog makes the dialog the active window.
        while (w && (w->style & WS_CHILD) && w->parent) {
            top = w->parent;
            w = Find(top);
        }
        activeWindow = top;
        SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

HWND GetFocus() { return Find(focusWindow) ? focusWindow : nullptr; }
HWND GetActiveWindow() { return Find(activeWindow) ? activeWindow : nullptr; }
HWND GetDesktopWindow() { return desktopHandle; }

DWORD GetWindowLong(HWND hwnd, int index) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    if (index == GWL_STYLE) return w->style;
    if (index == GWL_ID) return static_cast<DWORD>(w->id);
    return 0;
}

// The pointer is only stored and handed back here; the caller keeps ownership of what it points
// to.
void SetWindowUserData(HWND hwnd, void* data) {
    if (Window* w = Find(hwnd)) w->userData = data;
}

void* GetWindowUserData(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? w->userData : nullptr;
}

BOOL BringWindowToTop(HWND hwnd) {
    // Remote windows are passed on first; they get no local Z order number and no journal event
    // here.
    if (kv::user::IsRemoteWindow(hwnd)) return kv::user::RaiseRemoteWindow(hwnd);
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    // The counter only rises, so the new number is above that of every other window.
    w->zorder = ++zCounter;
    journal::Emit("raise", {{"window", journal::WindowName(hwnd)}});
    NotifyShell(hwnd, kv::ChangeZOrder);
    return TRUE;
}
