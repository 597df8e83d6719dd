// The model's read-only view for the shells and the journal, and the
// observers USER tells of every change.
#include <algorithm>
#include <functional>

#include "gdi/window_link.h"
#include "shells/driver/shell_driver.h"
#include "user/user_internal.h"

namespace kv::user {
namespace {

// Passes changes in the window model on to the registered observers and then to the shell, and
// answers their questions about windows. The answers are mostly copied out of the Window records
// into views, so readers need not touch the model itself. Two kinds of pointer in a view still
// lead back to USER's own data: the surface and the icon. Reading is free of side effects except
// for the painted rectangle, which is cleared when taken.
std::vector<kv::model::Observer*>& Observers() {
    static std::vector<kv::model::Observer*> list;
    return list;
}

}  // namespace

void TellObservers(const std::function<void(kv::model::Observer&)>& tell) {
    // A copy: an observer may go while it is told.
    const std::vector<kv::model::Observer*> list = Observers();
    for (kv::model::Observer* o : list) tell(*o);
    if (kv::HasShell()) tell(kv::Shell());
}

}  // namespace kv::user

using namespace kv::user;

namespace kv::model {

void AddObserver(Observer* observer) {
    // Null and repeated pointers are ignored, so an observer is told once per change however often
    // it was added.
    if (observer && std::find(Observers().begin(), Observers().end(), observer) == Observers().end())
        Observers().push_back(observer);
}

void RemoveObserver(Observer* observer) {
    auto& list = Observers();
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

std::vector<HWND> TopLevelWindows() {
    std::vector<Window*> tops;
    for (Window* w : AllWindows())
        if (!(w->style & WS_CHILD) && !w->destroying) tops.push_back(w);
    // Ascending zorder: the window with the lowest value comes first.
    std::sort(tops.begin(), tops.end(), [](Window* a, Window* b) { return a->zorder < b->zorder; });
    std::vector<HWND> out;
    out.reserve(tops.size());
    for (Window* w : tops) out.push_back(w->hwnd);
    return out;
}

// The base unit is 8 by 16 pixels, so both directions double: 10 units across give 10 * 8 / 4 =
// 20. Multiplying first keeps the integer division exact.
int DialogUnitsToPixelsX(int units) { return units * 8 / 4; }
int DialogUnitsToPixelsY(int units) { return units * 16 / 8; }

bool Describe(HWND hwnd, WindowView* out) {
    Window* w = Find(hwnd);
    if (!w || !out) return false;
    // Filled locally and moved out at the end, so *out is untouched when the window is not found.
    WindowView v;
    v.hwnd = hwnd;
    v.className = w->className;
    v.caption = w->caption;
    v.style = w->style;
    v.outer = w->rect;
    RECT c = ClientArea(*w);
    // ClientArea is relative to the window's corner: a window at left 100 with a client left of 4
    // gives 104.
    v.client = RECT{w->rect.left + c.left, w->rect.top + c.top, w->rect.left + c.right, w->rect.top + c.bottom};
    v.visible = w->visible;
    v.minimized = w->minimized;
    v.enabled = w->enabled;
    v.isDialog = w->isDialog;
    v.dialogEnded = w->dialogEnded;
    v.acceptsFiles = w->acceptFiles;
    // For a child, parent is the containing window and not an owner, so it is not reported here.
    v.owner = (w->style & WS_CHILD) ? nullptr : w->parent;
    if (w->menu && !(w->style & WS_CHILD)) v.menuBar = ViewOf(w->menu);
    v.hbar = ScrollBarView{w->hbar.shown, w->hbar.min, w->hbar.max, w->hbar.pos};
    v.vbar = ScrollBarView{w->vbar.shown, w->vbar.min, w->vbar.max, w->vbar.pos};
    for (HWND ch : w->controls) {
        Window* c2 = Find(ch);
        // A handle in the list may no longer have a window; such a control is left out.
        if (!c2) continue;
        ControlView cv;
        cv.hwnd = ch;
        cv.className = Upper(c2->className);
        cv.kind = c2->kind;
        cv.id = c2->id;
        cv.style = c2->style;
        cv.text = c2->caption;
        cv.check = c2->check;
        cv.items = c2->items;
        cv.selection = c2->selection;
        cv.textLimit = c2->textLimit;
        cv.rect = c2->rect;
        cv.visible = c2->visible;
        cv.enabled = c2->enabled;
        v.controls.push_back(std::move(cv));
    }
    if (w->cls && w->cls->wc.hIcon) v.icon = kv::user::IconOf(w->cls->wc.hIcon);
    // Points into the Window itself, so it must not be kept beyond the window's life.
    if (!w->isDialog && !(w->style & WS_CHILD)) v.surface = &w->surface;
    *out = std::move(v);
    return true;
}

const Surface* ClientSurface(HWND hwnd) { return kv::WindowSurfaceForDC(hwnd); }

RECT TakePaintedRect(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) return RECT{0, 0, 0, 0};
    RECT r = w->painted;
    // Cleared as it is read: the next call reports only what was painted since this one.
    w->painted = RECT{0, 0, 0, 0};
    return r;
}

std::string DialogName(HWND hwnd) {
    Window* w = Find(hwnd);
    return w && w->isDialog ? w->dialogName : std::string();
}

}  // namespace kv::model
