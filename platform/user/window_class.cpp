// Window classes: the program's own and the built-in control classes.
#include "user/user_internal.h"

namespace kv::user {
namespace {

// Keeps the registered window classes in one list, searched by name without regard to ASCII case.
// The first lookup registers the built-in controls, and RegisterClass looks a name up before
// adding it, so duplicates are refused. Entries are held by pointer, so the ClassEntry a window
// refers to stays put as the list grows.
std::vector<std::unique_ptr<ClassEntry>>& Classes() {
    static std::vector<std::unique_ptr<ClassEntry>> classes;
    return classes;
}

bool builtinsRegistered = false;

}  // namespace

const ClassEntry* FindClass(const std::string& name) {
    if (!builtinsRegistered) {
        // Set before the call, so that a lookup made during the registration does not start it
        // again.
        builtinsRegistered = true;
        RegisterControlClasses();
    }
    for (auto& c : Classes())
        if (SameName(c->name, name)) return c.get();
    return nullptr;
}

}  // namespace kv::user

using namespace kv::user;

BOOL RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || IS_INTRESOURCE(wc->lpszClassName)) return FALSE;
    // Make sure the built-ins exist first so a program cannot shadow them.
    if (FindClass(wc->lpszClassName)) return FALSE;
    auto entry = std::make_unique<ClassEntry>();
    entry->wc = *wc;
    entry->name = wc->lpszClassName;
    entry->wc.lpszClassName = nullptr;
    if (wc->lpszMenuName) {
        if (IS_INTRESOURCE(wc->lpszMenuName)) {
            entry->menuIsInt = true;
        } else {
            entry->menuName = wc->lpszMenuName;
        }
    }
    Classes().push_back(std::move(entry));
    ClassEntry* stored = Classes().back().get();
    // The stored class points at its own copies of the names, so it does not depend on the
    // caller's strings afterwards.
    stored->wc.lpszClassName = stored->name.c_str();
    if (!stored->menuIsInt && wc->lpszMenuName) stored->wc.lpszMenuName = stored->menuName.c_str();
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, WNDCLASS* wc) {
    if (!className || IS_INTRESOURCE(className)) return FALSE;
    const ClassEntry* c = FindClass(className);
    if (!c) return FALSE;
    if (wc) *wc = c->wc;
    return TRUE;
}
