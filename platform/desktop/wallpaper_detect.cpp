// Which host desktop shows the wallpaper.
#include <strings.h>

#include <cstdlib>
#include <optional>

#include "desktop/wallpaper_host.h"

namespace kv::wallpaper {

namespace {
constexpr struct {
    HostKind kind;
    const char* name;
} kNames[] = {
    {HostKind::None, "none"},         {HostKind::X11, "x11"},   {HostKind::Gnome, "gnome"},
    {HostKind::Cinnamon, "cinnamon"}, {HostKind::Mate, "mate"}, {HostKind::Kde, "kde"},
    {HostKind::Xfce, "xfce"},         {HostKind::Sway, "sway"}, {HostKind::Wayland, "wayland"},
};
// Empty until CurrentHost first needs it, then kept: later changes to the environment go unseen,
// and only SetCurrentHost replaces it.
std::optional<HostKind> current;

// Only the haystack is lowered, and only A to Z, so needle must be given in lower case: "cinnamon"
// is found in "X-Cinnamon".
bool Contains(const std::string& haystack, const char* needle) {
    std::string lower;
    for (char c : haystack) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower.find(needle) != std::string::npos;
}
}  // namespace

const char* HostName(HostKind kind) {
    for (const auto& n : kNames)
        if (n.kind == kind) return n.name;
    return "none";
}

// Case is ignored, so "GNOME" gives Gnome. On an unknown name *kind is left as it was.
bool ParseHostName(const std::string& name, HostKind* kind) {
    for (const auto& n : kNames)
        if (strcasecmp(name.c_str(), n.name) == 0) {
            *kind = n.kind;
            return true;
        }
    return false;
}

HostKind DetectHost() {
    // Comes before the display check, so a host can be named even without a display, and "none"
    // turns the host off where there is one. An empty or unknown name is passed over and detection
    // goes on.
    if (const char* forced = std::getenv("KORVALEN_DESKTOP"); forced && *forced) {
        HostKind kind;
        if (ParseHostName(forced, &kind)) return kind;
    }
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasDisplay = (display && *display) || (wayland && *wayland);
    if (!hasDisplay) return HostKind::None;
    if (const char* sway = std::getenv("SWAYSOCK"); sway && *sway) return HostKind::Sway;
    const char* desktopEnv = std::getenv("XDG_CURRENT_DESKTOP");
    const std::string desktop = desktopEnv ? desktopEnv : "";
    // The variable may list several names, and the order of these tests decides, not the order in
    // the list: "Budgie:GNOME" gives Gnome, while "GNOME:X-Cinnamon" would give Cinnamon.
    if (Contains(desktop, "cinnamon")) return HostKind::Cinnamon;
    if (Contains(desktop, "mate")) return HostKind::Mate;
    if (Contains(desktop, "gnome") || Contains(desktop, "unity") || Contains(desktop, "budgie")) return HostKind::Gnome;
    if (Contains(desktop, "kde")) return HostKind::Kde;
    if (Contains(desktop, "xfce")) return HostKind::Xfce;
    if (Contains(desktop, "sway")) return HostKind::Sway;
    // Any other Wayland compositor: its background layer. XWayland's root
    // window, were DISPLAY set too, is not on screen.
    if (wayland && *wayland) return HostKind::Wayland;
    // Any other X11 session (a plain window manager): the root window.
    return HostKind::X11;
}

HostKind CurrentHost() {
    if (!current) current = DetectHost();
    return *current;
}

void SetCurrentHost(HostKind kind) { current = kind; }

}  // namespace kv::wallpaper
