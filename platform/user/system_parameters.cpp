// SystemParametersInfo: only SPI_SETDESKWALLPAPER. The file must be a BMP we
// can decode, else FALSE and nothing changes. The wallpaper is shown as WIN.INI
// [Desktop] WallpaperStyle says at this moment (0 or missing: tiled or
// centred as TileWallpaper says); the desktops themselves are
// desktop/desktop.h's, and a host that did not show it makes the call FALSE.
#include <strings.h>

#include <cstdio>
#include <string>

#include "base/journal.h"
#include "desktop/desktop.h"
#include "gdi/gdi.h"
#include "gdi/surface.h"
#include "kernel/kernel.h"
#include "user/user.h"

namespace {

// WIN.INI must name the wallpaper from anywhere (a later --restore runs in
// another folder): a name relative to the DOS current directory is recorded
// as the full DOS path of the file it named when the call was made.
std::string RecordedPath(const std::string& path, const std::string& hostPath) {
    const bool absolute = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    if (absolute || hostPath.empty()) return path;
    const std::string full = kv::HostToDos(hostPath);
    return full.empty() ? path : full;
}

// The screen a wallpaper is drawn on, as it is now.
kv::desktop::Screen CurrentScreen() {
    kv::desktop::Screen screen;
    screen.tile = GetProfileInt("Desktop", "TileWallpaper", 1) == 1;
    screen.wallpaperStyle = static_cast<int>(GetProfileInt("Desktop", "WallpaperStyle", 0));
    screen.background = kv::SysColor(COLOR_BACKGROUND);
    screen.width = GetSystemMetrics(SM_CXSCREEN);
    screen.height = GetSystemMetrics(SM_CYSCREEN);
    screen.dataFolder = kv::DataFolder();
    return screen;
}

// Installed before main, for the first bitmap written.
[[maybe_unused]] const bool screenSourceSet = [] {
    kv::desktop::SetScreenSource(&CurrentScreen);
    return true;
}();

}  // namespace

// Named by kv_user's link options, so that whatever links USER installs
// the screen source above.
extern "C" const int kv_screen_source_linked = 1;

BOOL SystemParametersInfo(UINT action, UINT uiParam, void* param, UINT winIni) {
    if (action != SPI_SETDESKWALLPAPER || !param) return FALSE;
    const std::string path = static_cast<const char*>(param);
    const bool remove = path.empty() || strcasecmp(path.c_str(), "(None)") == 0;
    const int tileValue = static_cast<int>(GetProfileInt("Desktop", "TileWallpaper", 1));
    kv::desktop::Screen screen = CurrentScreen();
    screen.tile = tileValue == 1;
    const char* style = kv::desktop::StyleName(screen);

    img::Image decoded;
    std::string why;
    const std::string hostPath = remove ? std::string() : kv::DosToHost(path);
    const img::Image* image = remove ? nullptr : kv::desktop::ReadWallpaperBmp(hostPath, &decoded, &why);
    if (!remove && !image) {
        std::fprintf(stderr, "korvalen: cannot use %s as wallpaper: %s\n", (hostPath.empty() ? path : hostPath).c_str(),
                     why.c_str());
        kv::journal::Emit(
            "wallpaper",
            {{"path", path}, {"accepted", false}, {"tile", tileValue}, {"style", style}, {"host", nullptr}});
        return FALSE;
    }

    std::string desktop;
    if (!kv::desktop::SetWallpaper(image, hostPath, screen, image && image != &decoded, &desktop)) {
        kv::journal::Emit(
            "wallpaper",
            {{"path", path}, {"accepted", false}, {"tile", tileValue}, {"style", style}, {"host", nullptr}});
        return FALSE;
    }

    if (winIni & SPIF_UPDATEINIFILE)
        WriteProfileString("Desktop", "Wallpaper", remove ? "(None)" : RecordedPath(path, hostPath).c_str());
    kv::journal::Emit("wallpaper",
                      {{"path", path}, {"accepted", true}, {"tile", tileValue}, {"style", style}, {"host", desktop}});
    return TRUE;
}
