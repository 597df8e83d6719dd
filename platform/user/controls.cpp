// The built-in controls: buttons (push, check, radio, group boxes),
// statics, edits with a text limit, list boxes and combo boxes. Their state
// lives in the window model; the shells draw them from there.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "user/user_internal.h"

namespace kv::user {

LRESULT ListBoxDir(HWND hwnd, UINT attributes, LPCSTR pattern);
LRESULT AddStrings(HWND hwnd, std::vector<std::string> texts);

namespace {

constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD CBN_SELCHANGE = 1;

// A control that is gone or has no parent stays silent. The message uses the Win16 layout: the id
// in wParam, the low 16 bits of the handle in the low word of lParam and the notification code in
// its high word.
void NotifyParent(HWND control, WORD code) {
    Window* w = Find(control);
    if (!w || !w->parent) return;
    SendMessage(w->parent, WM_COMMAND, static_cast<WPARAM>(w->id),
                MAKELPARAM(static_cast<WORD>(reinterpret_cast<std::uintptr_t>(control)), code));
}

// The order of this list matters, because CheckInGroup takes a group to be a run of neighbours in
// it. A dialog keeps its own list of controls; for other parents, all windows are searched for
// children of the same parent.
std::vector<HWND> Siblings(const Window& w) {
    if (Window* p = Find(w.parent); p && p->isDialog) return p->controls;
    std::vector<HWND> out;
    for (Window* other : AllWindows())
        if (other->parent == w.parent && (other->style & WS_CHILD)) out.push_back(other->hwnd);
    return out;
}

// An automatic radio button checks itself and clears the others of its
// group: the run of controls from the last WS_GROUP at or before it up to
// the next WS_GROUP.
void CheckInGroup(Window& w) {
    const std::vector<HWND> all = Siblings(w);
    auto self = std::find(all.begin(), all.end(), w.hwnd);
    if (self == all.end()) return;
    auto first = self;
    // With controls A (WS_GROUP), B, C and D (WS_GROUP), a click on C steps back to A, and the
    // loop below covers A, B and C and stops at D. Without a WS_GROUP before it, the group starts
    // at the first sibling.
    while (first != all.begin()) {
        Window* f = Find(*first);
        if (f && (f->style & WS_GROUP)) break;
        --first;
    }
    for (auto it = first; it != all.end(); ++it) {
        Window* o = Find(*it);
        if (!o) continue;
        // The first control may carry WS_GROUP itself, so only a later one ends the group.
        if (it != first && (o->style & WS_GROUP)) break;
        if (o->kind != model::ControlKind::Button) continue;
        const DWORD type = o->style & BS_TYPEMASK;
        if (type != BS_AUTORADIOBUTTON && type != BS_RADIOBUTTON) continue;
        const int want = (o == &w) ? 1 : 0;
        // Other buttons are cleared only when they are automatic; a plain radio button keeps its
        // mark until the program changes it. The shell hears only of real changes.
        if (o->check != want && (type == BS_AUTORADIOBUTTON || o == &w)) {
            o->check = want;
            NotifyShell(o->hwnd, kv::ChangeControl);
        }
    }
}

// The buffer must have room for the text and its zero, as no size comes with the message. The
// length returned leaves the zero out.
int CopyText(const std::string& text, LPARAM buffer) {
    auto* out = reinterpret_cast<char*>(buffer);
    if (!out) return static_cast<int>(LB_ERR);
    std::memcpy(out, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

// Returns -1, 0 or 1 in the manner of strcmp, not a truth value. Only a to z are folded; other
// characters compare as unsigned bytes. "abc" against "ABD" finds C below D and gives -1, and when
// one text begins the other, the shorter comes first.
int LessNoCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Equal bytes first, the common case of names alike in their start.
        i = static_cast<std::size_t>(std::mismatch(a.begin() + static_cast<std::ptrdiff_t>(i),
                                                   a.begin() + static_cast<std::ptrdiff_t>(n),
                                                   b.begin() + static_cast<std::ptrdiff_t>(i))
                                         .first -
                                     a.begin());
        if (i == n) break;
        int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    switch (message) {
    case WM_CREATE: w->kind = model::ControlKind::Button; return 0;
    case BM_GETCHECK: return w->check;
    case BM_SETCHECK:
        if (w->check != static_cast<int>(wParam)) {
            w->check = static_cast<int>(wParam);
            NotifyShell(hwnd, kv::ChangeControl);
        }
        return 0;
    // Only the check mark is kept; the pressed look has no state here, so setting it does nothing.
    case BM_GETSTATE: return w->check;
    case BM_SETSTATE: return 0;
    case BM_SETSTYLE:
        w->style = (w->style & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
        NotifyShell(hwnd, kv::ChangeControl);
        return 0;
    // The mark changes before the parent is told, so a BN_CLICKED handler that asks BM_GETCHECK
    // gets the new state. Disabled buttons and group boxes send nothing; push buttons and the
    // non-automatic kinds send the notice alone.
    case BM_CLICK: {
        if (!w->enabled) return 0;
        switch (w->style & BS_TYPEMASK) {
        case BS_AUTOCHECKBOX:
            w->check = w->check ? 0 : 1;
            NotifyShell(hwnd, kv::ChangeControl);
            break;
        case BS_AUTO3STATE:
            w->check = (w->check + 1) % 3;
            NotifyShell(hwnd, kv::ChangeControl);
            break;
        case BS_AUTORADIOBUTTON: CheckInGroup(*w); break;
        case BS_GROUPBOX: return 0;
        default: break;
        }
        NotifyParent(hwnd, BN_CLICKED);
        return 0;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        if (Window* w = Find(hwnd)) w->kind = model::ControlKind::Static;
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    switch (message) {
    case WM_CREATE: w->kind = model::ControlKind::Edit; return 0;
    case EM_LIMITTEXT:
        // The limit is only recorded here; TypeText applies it, and zero there means no limit.
        w->textLimit = static_cast<int>(wParam);
        NotifyShell(hwnd, kv::ChangeControl);
        return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// The list part shared by list boxes and combo boxes.
bool Sorted(const Window& w) {
    return (w.kind == model::ControlKind::ListBox && (w.style & LBS_SORT)) ||
           (w.kind == model::ControlKind::ComboBox && (w.style & 0x0100 /* CBS_SORT */));
}

LRESULT AddString(Window& w, const std::string& text) {
    std::size_t at = w.items.size();
    if (Sorted(w)) {
        // After every entry that sorts equal, as inserting one by one does.
        at = static_cast<std::size_t>(
            std::upper_bound(w.items.begin(), w.items.end(), text,
                             [](const std::string& a, const std::string& b) { return LessNoCase(a, b) < 0; }) -
            w.items.begin());
    }
    w.items.insert(w.items.begin() + static_cast<std::ptrdiff_t>(at), text);
    // Keeps the selection on the same entry: with entry 2 selected, an insertion at 1 makes it 3
    // and one at 3 leaves it. No selection is -1, below every index, and stays so.
    if (w.selection >= static_cast<int>(at)) ++w.selection;
    NotifyShell(w.hwnd, kv::ChangeControl);
    return static_cast<LRESULT>(at);
}

}  // namespace

// Many entries at once (a directory listing): the same order and result as
// adding them one by one, in one merge instead of an insertion each.
LRESULT AddStrings(HWND hwnd, std::vector<std::string> texts) {
    Window* w = Find(hwnd);
    // The result is the index of the last text given, as the last of single additions would return
    // it, so an empty list has none to give.
    if (!w || texts.empty()) return LB_ERR;
    if (!Sorted(*w)) {
        w->items.insert(w->items.end(), std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
        NotifyShell(hwnd, kv::ChangeControl);
        return static_cast<LRESULT>(w->items.size() - 1);
    }
    const auto less = [](const std::string& a, const std::string& b) { return LessNoCase(a, b) < 0; };
    // A folder's names mostly come in order already, and a pattern's often
    // all after what the box holds: then they only go at its end.
    const bool inOrder = std::is_sorted(texts.begin(), texts.end(), less);
    if (inOrder && (w->items.empty() || !less(texts.front(), w->items.back()))) {
        // Worked out before the texts are moved from, as moving them may leave the vector empty.
        // The selection needs no change, since nothing is put before an existing entry.
        const std::size_t lastAt = w->items.size() + texts.size() - 1;
        // An empty box takes the names' own storage; another grows once.
        if (w->items.empty()) {
            w->items = std::move(texts);
        } else {
            w->items.reserve(w->items.size() + texts.size());
            w->items.insert(w->items.end(), std::make_move_iterator(texts.begin()),
                            std::make_move_iterator(texts.end()));
        }
        NotifyShell(hwnd, kv::ChangeControl);
        return static_cast<LRESULT>(lastAt);
    }
    // Positions are sorted in place of the strings, so the text given last can still be told apart
    // after sorting. Adding b and A to a box with a and c gives order 1, 0 and the merge a, A, b,
    // c; A was last, so the result is 1.
    std::vector<std::size_t> order(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (!inOrder)
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return less(texts[a], texts[b]); });
    std::vector<std::string> merged;
    merged.reserve(w->items.size() + texts.size());
    std::size_t lastAt = 0, i = 0, j = 0;
    int selection = -1;
    while (i < w->items.size() || j < order.size()) {
        // An entry already there comes before a new one that sorts equal.
        if (j == order.size() || (i < w->items.size() && !less(texts[order[j]], w->items[i]))) {
            // The selected entry's new place; in the example above a selected c moves from 1 to 3.
            // With nothing selected no i matches and the result stays -1.
            if (static_cast<int>(i) == w->selection) selection = static_cast<int>(merged.size());
            merged.push_back(std::move(w->items[i++]));
        } else {
            if (order[j] == texts.size() - 1) lastAt = merged.size();
            merged.push_back(std::move(texts[order[j++]]));
        }
    }
    w->selection = selection;
    w->items = std::move(merged);
    NotifyShell(hwnd, kv::ChangeControl);
    return static_cast<LRESULT>(lastAt);
}

namespace {

LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    // Through intptr_t, so that a -1 passed in wParam is read as -1 and not as a large number.
    const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    const bool inRange = index >= 0 && index < static_cast<int>(w->items.size());
    switch (message) {
    case WM_CREATE: w->kind = model::ControlKind::ListBox; return 0;
    case LB_ADDSTRING: return AddString(*w, lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
    case LB_INSERTSTRING: {
        // A negative index appends, as does one equal to the count, and one beyond the count is
        // refused. The sort style is not consulted.
        const std::size_t at = (index < 0 || index > static_cast<int>(w->items.size()))
                                   ? w->items.size()
                                   : static_cast<std::size_t>(index);
        if (index > static_cast<int>(w->items.size())) return LB_ERR;
        w->items.insert(w->items.begin() + static_cast<std::ptrdiff_t>(at),
                        lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
        NotifyShell(hwnd, kv::ChangeControl);
        return static_cast<LRESULT>(at);
    }
    case LB_DELETESTRING:
        if (!inRange) return LB_ERR;
        w->items.erase(w->items.begin() + index);
        // With entry 2 selected, deleting 2 clears the selection and deleting 0 moves it to 1,
        // still the same entry.
        if (w->selection == index)
            w->selection = -1;
        else if (w->selection > index)
            --w->selection;
        NotifyShell(hwnd, kv::ChangeControl);
        return static_cast<LRESULT>(w->items.size());
    case LB_RESETCONTENT:
        w->items.clear();
        w->selection = -1;
        NotifyShell(hwnd, kv::ChangeControl);
        return 0;
    case LB_SETCURSEL:
        // Clearing the selection returns LB_ERR although it succeeds. Any other index out of range
        // returns the same value but leaves the selection alone.
        if (index == -1) {
            w->selection = -1;
            NotifyShell(hwnd, kv::ChangeControl);
            return LB_ERR;
        }
        if (!inRange) return LB_ERR;
        w->selection = index;
        NotifyShell(hwnd, kv::ChangeControl);
        return index;
    case LB_GETCURSEL: return w->selection < 0 ? LB_ERR : w->selection;
    case LB_GETTEXT: return inRange ? CopyText(w->items[static_cast<std::size_t>(index)], lParam) : LB_ERR;
    case LB_GETTEXTLEN:
        return inRange ? static_cast<LRESULT>(w->items[static_cast<std::size_t>(index)].size()) : LB_ERR;
    case LB_GETCOUNT: return static_cast<LRESULT>(w->items.size());
    case LB_DIR: return ListBoxDir(hwnd, static_cast<UINT>(wParam), reinterpret_cast<LPCSTR>(lParam));
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    const bool inRange = index >= 0 && index < static_cast<int>(w->items.size());
    switch (message) {
    case WM_CREATE: w->kind = model::ControlKind::ComboBox; return 0;
    case CB_ADDSTRING: return AddString(*w, lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
    case CB_GETCOUNT: return static_cast<LRESULT>(w->items.size());
    case CB_GETCURSEL: return w->selection < 0 ? CB_ERR : w->selection;
    case CB_SETCURSEL:
        // Unlike a list box, a combo box drops its selection for any index out of range. The
        // caption is the chosen entry's text and is set or cleared here along with the selection.
        if (!inRange) {
            w->selection = -1;
            w->caption.clear();
            NotifyShell(hwnd, kv::ChangeControl);
            return CB_ERR;
        }
        w->selection = index;
        w->caption = w->items[static_cast<std::size_t>(index)];
        NotifyShell(hwnd, kv::ChangeControl);
        return index;
    case CB_GETLBTEXT: return inRange ? CopyText(w->items[static_cast<std::size_t>(index)], lParam) : CB_ERR;
    case CB_RESETCONTENT:
        w->items.clear();
        w->selection = -1;
        w->caption.clear();
        NotifyShell(hwnd, kv::ChangeControl);
        return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void RegisterBuiltin(const char* name, WNDPROC proc) {
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClass(&wc);
}

}  // namespace

// Has to run before the first control or dialog is created, since windows find their procedure by
// class name. #32770 is the name Windows gives its dialog class.
void RegisterControlClasses() {
    RegisterBuiltin("BUTTON", ButtonProc);
    RegisterBuiltin("STATIC", StaticProc);
    RegisterBuiltin("EDIT", EditProc);
    RegisterBuiltin("LISTBOX", ListBoxProc);
    RegisterBuiltin("COMBOBOX", ComboBoxProc);
    RegisterBuiltin("#32770", DialogWindowProc);
}

// The user picks an entry: the selection moves and, for combo boxes and
// notifying list boxes, the parent hears of it.
bool SelectListItem(HWND control, int index) {
    // The program's own LB_SETCURSEL or CB_SETCURSEL sends no notice; a pick made here does. The
    // selection is set first, so the parent's handler can read it back.
    Window* w = Find(control);
    if (!w || index < 0 || index >= static_cast<int>(w->items.size())) return false;
    if (w->kind == model::ControlKind::ComboBox) {
        SendMessage(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        NotifyParent(control, CBN_SELCHANGE);
    } else if (w->kind == model::ControlKind::ListBox) {
        SendMessage(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        if (w->style & LBS_NOTIFY) NotifyParent(control, LBN_SELCHANGE);
    } else {
        return false;
    }
    return true;
}

// Typing replaces the text up to the edit's limit, then EN_CHANGE.
void TypeText(HWND control, const std::string& text) {
    Window* w = Find(control);
    if (!w) return;
    std::string typed = text;
    // With a limit of 10, a text of 12 characters keeps its first 10.
    if (w->kind == model::ControlKind::Edit && w->textLimit > 0 &&
        typed.size() > static_cast<std::size_t>(w->textLimit))
        typed.resize(static_cast<std::size_t>(w->textLimit));
    // The text is in place before EN_CHANGE goes out, so a handler sees the new text. Controls
    // that are not edits take the text whole and send no notice.
    SendMessage(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
    if (w->kind == model::ControlKind::Edit) NotifyParent(control, EN_CHANGE);
}

}  // namespace kv::user
