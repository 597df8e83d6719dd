// The system menu. Every window starts with Windows 3.1's standard one; a
// window that asks for its own copy (GetSystemMenu with revert FALSE) may
// edit it, and the journal shows it once the window is first shown.
#include "base/journal.h"
#include "user/user_internal.h"

namespace kv::user {

kv::journal::Value MenuItemsValue(HMENU menu);

HMENU DefaultSystemMenu() {
    static HMENU standard = nullptr;
    if (standard && FindMenu(standard)) return standard;
    standard = NewMenu(true);
    AppendMenu(standard, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenu(standard, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(standard, MF_STRING, SC_SIZE, "&Size");
    AppendMenu(standard, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenu(standard, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(standard, MF_SEPARATOR, 0, nullptr);
    AppendMenu(standard, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    AppendMenu(standard, MF_SEPARATOR, 0, nullptr);
    AppendMenu(standard, MF_STRING, SC_TASKLIST, "S&witch To...\tCtrl+Esc");
    return standard;
}

// A dialog's modal frame has only Move and Close.
HMENU DialogSystemMenu() {
    static HMENU standard = nullptr;
    if (standard && FindMenu(standard)) return standard;
    standard = NewMenu(true);
    AppendMenu(standard, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(standard, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    return standard;
}

HMENU StandardMenuFor(const Window* w) { return w->isDialog ? DialogSystemMenu() : DefaultSystemMenu(); }

void EmitSystemMenu(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w || !w->systemMenu || !kv::journal::IsNamed(hwnd) || !w->everShown) return;
    kv::journal::Emit("sysmenu", {{"window", kv::journal::WindowName(hwnd)}, {"items", MenuItemsValue(w->systemMenu)}});
}

}  // namespace kv::user

using namespace kv::user;

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    Window* w = Find(hwnd);
    if (!w || (w->style & WS_CHILD)) return nullptr;
    if (revert) {
        if (w->systemMenu) {
            HMENU own = w->systemMenu;
            w->systemMenu = nullptr;
            DestroyMenu(own);
            NotifyShell(hwnd, kv::ChangeMenu);
        }
        return nullptr;
    }
    if (!w->systemMenu) {
        w->systemMenu = CopyMenu(StandardMenuFor(w));
        if (Menu* m = FindMenu(w->systemMenu)) {
            m->window = hwnd;
            m->systemMenu = true;
        }
    }
    return w->systemMenu;
}

namespace kv::model {
std::vector<MenuItemView> SystemMenu(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) return {};
    return ViewOf(w->systemMenu ? w->systemMenu : StandardMenuFor(w));
}
}  // namespace kv::model
