// The program's resources, registered once at start and found by name
// without regard to case. An integer resource id is named "#N".
#include <deque>

#include "user/user_internal.h"

namespace kv::user {
namespace {

// Stores menus, dialogs, accelerator tables and icons in one list per kind and finds them by name.
// Registering a name again overwrites the entry in place. Lookups hand out pointers into the
// lists, and a deque keeps these valid when more entries are added at the end. Icon handles are
// positions in the icon list, so entries must not be removed or reordered.
std::deque<MenuTemplate> menuResources;
std::deque<DialogTemplate> dialogResources;
std::deque<AcceleratorTemplate> acceleratorResources;
std::deque<IconTemplate> iconResources;

template <typename T>
T* ByName(std::deque<T>& list, LPCSTR name) {
    if (!name) return nullptr;
    // The id is turned into its text form first, so the integer 7 and the string "#7" find the
    // same entry.
    const std::string wanted = ResourceName(name);
    for (auto& r : list)
        if (SameName(r.name, wanted)) return &r;
    return nullptr;
}

template <typename T>
void Replace(std::deque<T>& list, const T& resource) {
    for (auto& r : list)
        if (SameName(r.name, resource.name)) {
            // Assigned in place, which keeps the entry's position and with it an icon handle
            // already given out.
            r = resource;
            return;
        }
    list.push_back(resource);
}

}  // namespace

std::string ResourceName(LPCSTR name) {
    if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name));
    return name;
}

const MenuTemplate* FindMenuResource(LPCSTR name) { return ByName(menuResources, name); }
const AcceleratorTemplate* FindAcceleratorResource(LPCSTR name) { return ByName(acceleratorResources, name); }

const IconTemplate* IconOf(HICON icon) {
    const auto index = reinterpret_cast<std::uintptr_t>(icon);
    // Handle 1 is element 0. Null and numbers beyond the list, as stock icon ids normally are,
    // have no picture.
    if (index < 1 || index > iconResources.size()) return nullptr;
    return &iconResources[index - 1];
}

}  // namespace kv::user

using namespace kv::user;

void RegisterMenuResource(const MenuTemplate& menu) { Replace(menuResources, menu); }
void RegisterDialogResource(const DialogTemplate& dialog) { Replace(dialogResources, dialog); }
void RegisterAcceleratorResource(const AcceleratorTemplate& table) { Replace(acceleratorResources, table); }
void RegisterIconResource(const IconTemplate& icon) { Replace(iconResources, icon); }
const DialogTemplate* FindDialogResource(LPCSTR name) { return ByName(dialogResources, name); }

// The program's icons are 1.. in registration order; the system's stock
// icons (IDI_*) exist but have no picture of ours.
HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
    if (!name) return nullptr;
    if (!instance && IS_INTRESOURCE(name)) return reinterpret_cast<HICON>(reinterpret_cast<std::uintptr_t>(name));
    const std::string wanted = ResourceName(name);
    // The position plus one becomes the handle, so the first icon is not mistaken for null.
    for (std::size_t i = 0; i < iconResources.size(); ++i)
        if (SameName(iconResources[i].name, wanted)) return reinterpret_cast<HICON>(i + 1);
    return nullptr;
}
