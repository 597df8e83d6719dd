// The wallpaper on the desktops: the virtual desktop (a picture of the
// screen, $KORVALEN_HOME/desktop.png) and the host's own desktop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "core/image.h"

namespace kv::wallpaper {

// Wayland: any other Wayland compositor, through swaybg on its background layer.
enum class HostKind { None, X11, Gnome, Cinnamon, Mate, Kde, Xfce, Sway, Wayland };

// KORVALEN_DESKTOP=none|x11|gnome|cinnamon|mate|kde|xfce|sway|wayland
// overrides the detection; otherwise SWAYSOCK, XDG_CURRENT_DESKTOP,
// WAYLAND_DISPLAY and DISPLAY decide. With WAYLAND_DISPLAY set the X root
// is never the host: XWayland's root is not on screen.
HostKind DetectHost();
const char* HostName(HostKind kind);
bool ParseHostName(const std::string& name, HostKind* kind);
// The host desktop of this process: detected on first use.
HostKind CurrentHost();
void SetCurrentHost(HostKind kind);

// How the picture covers the screen: WIN.INI [Desktop] WallpaperStyle, or
// TileWallpaper's tile or centre when that is 0 or missing.
enum class Style { Tile, Center, Stretch, Fit, Fill, Span };
Style StyleFromProfile(int wallpaperStyle, int tileWallpaper);
const char* StyleName(Style style);
bool ParseStyleName(const std::string& name, Style* style);
// WallpaperStyle's value for a style (0 for tile and centre).
int StyleValue(Style style);

struct Request {
    const img::Image* image = nullptr;  // null: remove the wallpaper
    Style style = Style::Tile;
    std::uint32_t background = 0;  // 0x00RRGGBB
    std::string png;               // the image as a PNG on the host, for helpers
    std::string folder;            // the data folder: a helper left running is recorded there
};

// The virtual desktop, width x height, written atomically to path.
bool RenderDesktop(const Request& request, int width, int height, const std::string& path);
// The same picture written in full under a temporary name beside path, for
// the caller to commit or drop; null when it could not be written.
std::optional<atomic::File> RenderDesktopAside(const Request& request, int width, int height, const std::string& path);
// The image as a PNG, written atomically.
bool WritePng(const img::Image& image, const std::string& path);

// Each host's way; false when it was not shown there (a helper missing or
// failing, no display), *why then saying so for the user.
bool ShowOnX11(const Request& request);
// The X11 way in two steps: Prepare sends the new root pixmap, the slow
// part, and shows nothing; ShowPrepared puts it on the root. Dropping a
// prepared wallpaper unshown frees it. Null when there is no usable display.
struct X11Prepared;
struct X11PreparedDeleter {
    void operator()(X11Prepared* prepared) const;
};
using X11Pending = std::unique_ptr<X11Prepared, X11PreparedDeleter>;
X11Pending PrepareOnX11(const Request& request);
bool ShowPreparedOnX11(X11Pending prepared);
// The number of monitors the prepared wallpaper was laid out for, and the root's size.
void PreparedLayout(const X11Prepared& prepared, int* monitors, int* width, int* height);

// While this process lives, RandR's screen and monitor changes lay the
// wallpaper last shown on the X root out again for the monitors then
// present. A burst of changes (a dock, several monitors at once) is laid out
// once, after it. load gives the picture again (on the follower's thread;
// false when it is gone: the root is then left as it is), laidOut is told
// each new layout. Following again replaces what was followed; Stop ends it,
// waiting for a layout under way: call it before the root is changed.
struct Followed {
    Style style = Style::Tile;
    std::uint32_t background = 0;
    std::function<bool(img::Image*)> load;
    std::function<void(int monitors, int width, int height)> laidOut;
};
void FollowMonitors(Followed followed);
void StopFollowingMonitors();

bool ShowWithGsettings(HostKind kind, const Request& request);
bool ShowOnKde(const Request& request);
bool ShowOnXfce(const Request& request);
bool ShowOnSway(const Request& request);
// sway's and swaybg's name of a style.
const char* BackgroundMode(Style style);
// swaybg for the data folder: the new one started, the old one ended once
// the new one has drawn. A null image ends it and leaves nothing running.
bool ShowWithSwaybg(const Request& request, std::string* why);
bool ShowOnHost(HostKind kind, const Request& request, std::string* why);

// Runs a helper program with these arguments, no shell between, standard
// input from /dev/null; its standard output in *output when asked. The exit
// status, or -1 when the program is missing or could not run. A helper that
// does not end within a few seconds is killed.
int RunHelper(const std::vector<std::string>& argv, std::string* output = nullptr);
// A helper's file: a name with a slash as it is, else the first executable
// of that name in an absolute PATH entry (never the current folder); "".
std::string FindHelper(const std::string& name);

// file:// URI of a host path, every byte outside the unreserved set escaped.
std::string FileUri(const std::string& path);
// "#rrggbb"
std::string HexColour(std::uint32_t rgb);

}  // namespace kv::wallpaper
