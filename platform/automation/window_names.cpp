// The journal's and the scripts' names for windows. An observer of the
// model, told of each window as the shell is: USER knows nothing of names,
// and the journal asks through the namer installed here.
#include <cstdint>
#include <map>
#include <string>

#include "automation/window_names.h"
#include "base/journal.h"
#include "user/user.h"
#include "user/window_model.h"

namespace kv::journal {
namespace {

class WindowNames final : public model::Observer {
public:
    WindowNames() { model::AddObserver(this); }

    void WindowCreated(HWND hwnd) override {
        model::WindowView v;
        if (!model::Describe(hwnd, &v)) return;
        std::string name;
        if (v.isDialog)
            name = model::DialogName(hwnd);
        else if (hwnd == kv::MainWindow())
            name = "main";
        else
            name = "view" + std::to_string(++views_);
        if (!name.empty()) names_[Key(hwnd)] = name;
    }
    void WindowDestroyed(HWND hwnd) override { names_.erase(Key(hwnd)); }
    void ModelCleared() override {
        names_.clear();
        views_ = 0;
    }

    const std::string* NameOf(HWND hwnd) const {
        auto it = names_.find(Key(hwnd));
        return it == names_.end() ? nullptr : &it->second;
    }
    // Handles grow with every window made, so the map runs oldest first.
    HWND Named(const std::string& name) const {
        for (const auto& [h, n] : names_)
            if (n == name && IsWindow(Handle(h))) return Handle(h);
        return nullptr;
    }
    HWND NewestView() const {
        HWND newest = nullptr;
        for (const auto& [h, n] : names_)
            if (n.rfind("view", 0) == 0 && IsWindow(Handle(h))) newest = Handle(h);
        return newest;
    }

private:
    static std::uintptr_t Key(HWND hwnd) { return reinterpret_cast<std::uintptr_t>(hwnd); }
    static HWND Handle(std::uintptr_t key) { return reinterpret_cast<HWND>(key); }

    std::map<std::uintptr_t, std::string> names_;
    int views_ = 0;
};

WindowNames& Names() {
    static WindowNames names;
    return names;
}

Value NameOf(HWND hwnd) {
    if (!hwnd) return nullptr;
    if (hwnd == GetDesktopWindow()) return "desktop";
    // A control is named by its dialog.
    while ((GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) && GetParent(hwnd)) hwnd = GetParent(hwnd);
    if (const std::string* name = Names().NameOf(hwnd)) return *name;
    return nullptr;
}

bool HasName(HWND hwnd) { return Names().NameOf(hwnd) != nullptr; }

// Registered before main, so the first window is named too.
[[maybe_unused]] const bool registered = [] {
    Names();
    SetWindowNamer({&NameOf, &HasName});
    return true;
}();

}  // namespace

HWND WindowNamed(const std::string& name) { return Names().Named(name); }
HWND NewestView() { return Names().NewestView(); }

}  // namespace kv::journal

// Named by kv_automation's link options, so that whatever links the
// automation takes this file and its namer with it.
extern "C" const int kv_window_names_linked = 1;
