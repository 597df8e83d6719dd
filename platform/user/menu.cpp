// Menus: menu bars and popups, built from templates or by calls.
#include <cstring>
#include <functional>

#include "base/journal.h"
#include "user/menu_journal.h"
#include "user/user_internal.h"
#include "user/window_model.h"

namespace kv::user {
namespace {

// Keeps every menu in one table keyed by handle and implements the Windows menu calls on top of
// it. Bars and popups share one record type; a popup item stores its submenu's handle, so a tree
// is walked by looking handles up again. Locate resolves an item by command id or by position for
// the calls that change or query it. An edit that takes effect ends in MenuChanged, which works
// out which windows hold the menu and notifies the shell. ViewOf copies a tree into views, and
// JournalMenuItems flattens those for the journal.
std::map<std::uintptr_t, Menu> menus;
// Handles are small counted numbers, which lets a popup's handle pass through the UINT id
// parameter of AppendMenu and be cast back there. A destroyed menu's number is not handed out
// again, so a stale handle fails its lookup.
std::uintptr_t nextMenu = 0x2000;

// AppendMenu accepts any existing menu as a popup, even one that leads back to its parent; the
// depth limit ends the recursion in that case.
bool Contains(HMENU root, HMENU target, int depth = 0) {
    if (root == target) return true;
    Menu* m = FindMenu(root);
    if (!m || depth > 16) return false;
    for (auto& item : m->items)
        if (item.popup && Contains(item.popup, target, depth + 1)) return true;
    return false;
}

// The item with this command id, searching popups too.
MenuItem* ByCommand(HMENU menu, UINT id, HMENU* holder, int depth = 0) {
    // The search is depth first in item order, so the first of several equal ids wins. Popup items
    // and separators never match by id. The returned pointer points into the holder's item vector
    // and is good only until that vector changes.
    Menu* m = FindMenu(menu);
    if (!m || depth > 16) return nullptr;
    for (auto& item : m->items) {
        if (!(item.flags & MF_POPUP) && !(item.flags & MF_SEPARATOR) && item.id == id) {
            if (holder) *holder = menu;
            return &item;
        }
        if (item.popup)
            if (MenuItem* found = ByCommand(item.popup, id, holder, depth + 1)) return found;
    }
    return nullptr;
}

// Without MF_BYPOSITION the number is a command id looked up through all popups; with it, the
// number indexes this menu alone and can also reach popups and separators. holder is written only
// on success.
MenuItem* Locate(HMENU menu, UINT position, UINT flags, HMENU* holder) {
    if (flags & MF_BYPOSITION) {
        Menu* m = FindMenu(menu);
        if (!m || position >= m->items.size()) return nullptr;
        if (holder) *holder = menu;
        return &m->items[position];
    }
    return ByCommand(menu, position, holder);
}

void Build(HMENU menu, const std::vector<MenuItemTemplate>& items) {
    for (const auto& t : items) {
        if (t.flags & MF_POPUP) {
            HMENU popup = NewMenu(true);
            // The popup must exist before it is attached, because AppendMenu refuses a handle that
            // is not in the table.
            Build(popup, t.popup);
            AppendMenu(menu, t.flags, static_cast<UINT>(reinterpret_cast<std::uintptr_t>(popup)), t.text.c_str());
        } else {
            AppendMenu(menu, t.flags, t.id, t.text.c_str());
        }
    }
}

}  // namespace

Menu* FindMenu(HMENU menu) {
    auto it = menus.find(reinterpret_cast<std::uintptr_t>(menu));
    return it == menus.end() ? nullptr : &it->second;
}

HMENU NewMenu(bool popup) {
    HMENU h = reinterpret_cast<HMENU>(nextMenu++);
    menus[reinterpret_cast<std::uintptr_t>(h)].popup = popup;
    return h;
}

// A deep copy: each popup gets a new handle, so editing or destroying the copy leaves the source's
// popups alone. Items are pushed directly, with their flags, and no window is notified.
HMENU CopyMenu(HMENU source) {
    Menu* m = FindMenu(source);
    if (!m) return nullptr;
    HMENU copy = NewMenu(m->popup);
    const std::vector<MenuItem> items = m->items;
    for (const auto& item : items) {
        MenuItem c = item;
        if (item.popup) c.popup = CopyMenu(item.popup);
        FindMenu(copy)->items.push_back(c);
    }
    return copy;
}

std::vector<model::MenuItemView> ViewOf(HMENU menu) {
    std::vector<model::MenuItemView> out;
    Menu* m = FindMenu(menu);
    if (!m) return out;
    for (const auto& item : m->items) {
        model::MenuItemView v;
        v.separator = (item.flags & MF_SEPARATOR) != 0;
        v.id = (v.separator || item.popup) ? 0 : item.id;
        v.text = v.separator ? "" : item.text;
        // Grayed and disabled are separate flags, but the view merges them into one state.
        v.grayed = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        v.checked = (item.flags & MF_CHECKED) != 0;
        v.isPopup = item.popup != nullptr;
        if (item.popup) v.popup = ViewOf(item.popup);
        out.push_back(std::move(v));
    }
    return out;
}

// The search goes from each window down to the changed menu, so a change inside a nested popup
// still reaches the window whose bar or system menu contains it.
void MenuChanged(HMENU menu) {
    for (Window* w : AllWindows()) {
        if (w->menu && Contains(w->menu, menu)) NotifyShell(w->hwnd, kv::ChangeMenu);
        if (w->systemMenu && Contains(w->systemMenu, menu)) {
            NotifyShell(w->hwnd, kv::ChangeMenu);
            if (w->everShown) EmitSystemMenu(w->hwnd);
        }
    }
}

// The journal's form of a menu: flattened, popups' items in place.
kv::journal::Value MenuItemsValue(HMENU menu) { return kv::model::JournalMenuItems(ViewOf(menu)); }

}  // namespace kv::user

namespace kv::model {

journal::Value JournalMenuItems(const std::vector<MenuItemView>& items) {
    std::vector<journal::Value> out;
    // Held in a std::function so that the lambda can call itself. A popup "File" holding item 101,
    // followed by item 200, yields ids 0, 101, 200 in that order.
    std::function<void(const std::vector<MenuItemView>&)> add = [&](const std::vector<MenuItemView>& list) {
        for (const auto& v : list) {
            const char* state = v.grayed ? "grayed" : "enabled";
            if (v.isPopup) {
                out.push_back(journal::Value::Object({{"id", 0}, {"text", v.text}, {"state", state}}));
                add(v.popup);
                continue;
            }
            out.push_back(journal::Value::Object({{"id", v.id}, {"text", v.text}, {"state", state}}));
        }
    };
    add(items);
    return journal::Value::Array(std::move(out));
}

}  // namespace kv::model

using namespace kv::user;

HMENU LoadMenu(HINSTANCE instance, LPCSTR name) {
    const MenuTemplate* t = FindMenuResource(name);
    if (!t) return nullptr;
    HMENU menu = NewMenu(false);
    Build(menu, t->items);
    return menu;
}

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
    Menu* m = FindMenu(menu);
    if (!m) return FALSE;
    // The popup handles are gathered first because erasing the menu frees its items. Erasing
    // before the recursion also means a popup that leads back here finds nothing and stops.
    std::vector<HMENU> popups;
    for (auto& item : m->items)
        if (item.popup) popups.push_back(item.popup);
    menus.erase(reinterpret_cast<std::uintptr_t>(menu));
    for (HMENU p : popups) DestroyMenu(p);
    // Windows must not keep a handle that no longer resolves, so both menu slots are cleared.
    for (Window* w : AllWindows()) {
        if (w->menu == menu) w->menu = nullptr;
        if (w->systemMenu == menu) w->systemMenu = nullptr;
    }
    return TRUE;
}

// Child windows cannot have a menu bar. A null menu removes the bar; the one it replaces stays in
// the table and still has to be destroyed by someone.
BOOL SetMenu(HWND hwnd, HMENU menu) {
    Window* w = Find(hwnd);
    if (!w || (w->style & WS_CHILD)) return FALSE;
    if (menu && !FindMenu(menu)) return FALSE;
    w->menu = menu;
    ResizeSurface(*w);
    NotifyShell(hwnd, kv::ChangeMenu | kv::ChangeGeometry);
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    Window* w = Find(hwnd);
    return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT idNewItem, LPCSTR newItem) {
    Menu* m = FindMenu(menu);
    if (!m) return FALSE;
    MenuItem item;
    // MF_BYPOSITION says how to find an item and is not part of its state, so it is not stored.
    item.flags = flags & ~MF_BYPOSITION;
    if (flags & MF_SEPARATOR) {
        item.id = 0;
    } else if (flags & MF_POPUP) {
        item.popup = reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(idNewItem));
        // Returning before the push leaves the menu unchanged when the popup handle is unknown.
        if (!FindMenu(item.popup)) return FALSE;
        item.text = newItem ? newItem : "";
    } else {
        item.id = idNewItem;
        item.text = newItem ? newItem : "";
    }
    m->items.push_back(std::move(item));
    MenuChanged(menu);
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    HMENU holder = nullptr;
    MenuItem* item = Locate(menu, position, flags, &holder);
    if (!item) return FALSE;
    Menu* m = FindMenu(holder);
    // The popup handle is read before the erase, which invalidates item. The pointer difference on
    // the next line gives the item's index in the menu that really holds it, which may be a popup
    // below the one passed in.
    HMENU popup = item->popup;
    m->items.erase(m->items.begin() + (item - m->items.data()));
    if (popup) DestroyMenu(popup);
    MenuChanged(menu);
    return TRUE;
}

BOOL EnableMenuItem(HMENU menu, UINT idItem, UINT enable) {
    HMENU holder = nullptr;
    // enable carries both the lookup mode and the new state: MF_BYPOSITION | MF_GRAYED grays the
    // item at that index.
    MenuItem* item = Locate(menu, idItem, enable, &holder);
    if (!item) return -1;
    const UINT previous = item->flags & (MF_GRAYED | MF_DISABLED);
    item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    // Setting the state an item already has does not notify the shell.
    if (previous != (item->flags & (MF_GRAYED | MF_DISABLED))) MenuChanged(menu);
    return static_cast<BOOL>(previous);
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
    MenuItem* item = Locate(menu, id, flags, nullptr);
    if (!item) return static_cast<UINT>(-1);
    UINT state = item->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
    if (item->popup) {
        Menu* p = FindMenu(item->popup);
        // A popup's item count goes in bits 8 to 15: 5 items add 0x500. Only the low byte of the
        // count fits, so 300 items report 44.
        state |= static_cast<UINT>((p ? p->items.size() : 0) & 0xFF) << 8;
    }
    return state;
}

int GetMenuItemCount(HMENU menu) {
    Menu* m = FindMenu(menu);
    // An existing but empty menu gives 0, an unknown handle -1.
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    Menu* m = FindMenu(menu);
    if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
    const MenuItem& item = m->items[static_cast<std::size_t>(position)];
    return item.popup ? static_cast<UINT>(-1) : item.id;
}

int GetMenuString(HMENU menu, UINT id, LPSTR buffer, int size, UINT flags) {
    MenuItem* item = Locate(menu, id, flags, nullptr);
    if (!item) return 0;
    // Without a usable buffer the full text length is returned, so a caller can measure first.
    if (!buffer || size <= 0) return static_cast<int>(item->text.size());
    // One byte is kept for the terminator: with size 5, "Options" is cut to "Opti" and 4 is
    // returned.
    const std::size_t n = std::min(static_cast<std::size_t>(size - 1), item->text.size());
    item->text.copy(buffer, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

HMENU GetSubMenu(HMENU menu, int position) {
    Menu* m = FindMenu(menu);
    if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return nullptr;
    // Null also results for an item that has no popup, so it does not tell a plain item from a bad
    // position.
    return m->items[static_cast<std::size_t>(position)].popup;
}

BOOL DrawMenuBar(HWND hwnd) {
    if (!Find(hwnd)) return FALSE;
    // Nothing is painted here; the shell is told that the menu changed.
    NotifyShell(hwnd, kv::ChangeMenu);
    return TRUE;
}
