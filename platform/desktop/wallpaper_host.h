// The wallpaper on the desktops: the virtual desktop (a picture of the
// screen, $KORVALEN_HOME/desktop.png) and the host's own desktop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "core/image.h"

namespace kv::wallpaper {

enum class HostKind { None, X11, Gnome, Cinnamon, Mate, Kde, Xfce, Sway };

// KORVALEN_DESKTOP=none|x11|gnome|cinnamon|mate|kde|xfce|sway overrides the
// detection; otherwise SWAYSOCK, XDG_CURRENT_DESKTOP and DISPLAY decide.
HostKind DetectHost();
const char* HostName(HostKind kind);
bool ParseHostName(const std::string& name, HostKind* kind);
// The host desktop of this process: detected on first use.
HostKind CurrentHost();
void SetCurrentHost(HostKind kind);

struct Request {
    const img::Image* image = nullptr;  // null: remove the wallpaper
    bool tile = true;
    std::uint32_t background = 0;  // 0x00RRGGBB
    std::string png;               // the image as a PNG on the host, for helpers
};

// The virtual desktop, width x height, written atomically to path.
bool RenderDesktop(const Request& request, int width, int height, const std::string& path);
// The same picture written in full under a temporary name beside path, for
// the caller to commit or drop; null when it could not be written.
std::optional<atomic::File> RenderDesktopAside(const Request& request, int width, int height, const std::string& path);
// The image as a PNG, written atomically.
bool WritePng(const img::Image& image, const std::string& path);

// Each host's way; false when it was not shown there (a helper missing or
// failing, no display), which is never an error of the call.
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
bool ShowWithGsettings(HostKind kind, const Request& request);
bool ShowOnKde(const Request& request);
bool ShowOnXfce(const Request& request);
bool ShowOnSway(const Request& request);
bool ShowOnHost(HostKind kind, const Request& request);

// Runs a helper program with these arguments, no shell between, standard
// input from /dev/null; its standard output in *output when asked. The exit
// status, or -1 when the program is missing or could not run. A helper that
// does not end within a few seconds is killed.
int RunHelper(const std::vector<std::string>& argv, std::string* output = nullptr);

// file:// URI of a host path, every byte outside the unreserved set escaped.
std::string FileUri(const std::string& path);
// "#rrggbb"
std::string HexColour(std::uint32_t rgb);

}  // namespace kv::wallpaper
