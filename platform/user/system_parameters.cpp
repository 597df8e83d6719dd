// SystemParametersInfo: only SPI_SETDESKWALLPAPER. The file must be a BMP we
// can decode, else FALSE and nothing changes. The wallpaper is shown as WIN.INI
// [Desktop] WallpaperStyle says at this moment (0 or missing: tiled or
// centred as TileWallpaper says); the desktops themselves are
// desktop/desktop.h's, and a host that did not show it makes the call FALSE.
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "base/journal.h"
#include "core/codec.h"
#include "desktop/desktop.h"
#include "desktop/wallpaper_source.h"
#include "gdi/gdi.h"
#include "gdi/surface.h"
#include "kernel/kernel.h"
#include "user/user.h"
#include "user/wallpaper_restore.h"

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

kv::WallpaperFailure lastFailure = kv::WallpaperFailure::None;

// When the virtual desktop's picture was last replaced: a failed change that
// replaced it failed only on the host's desktop.
struct timespec DesktopDrawnAt(const kv::desktop::Screen& screen) {
    struct stat st {};
    if (::stat((screen.dataFolder + "/desktop.png").c_str(), &st) != 0) return {};
    return st.st_mtim;
}

bool DrawnSince(const std::string& desktop, const struct timespec& before) {
    struct stat st {};
    if (::stat(desktop.c_str(), &st) != 0) return false;
    return st.st_mtim.tv_sec != before.tv_sec || st.st_mtim.tv_nsec != before.tv_nsec;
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
    lastFailure = kv::WallpaperFailure::None;
    if (!remove && !image) {
        lastFailure = kv::WallpaperFailure::NotABitmap;
        std::fprintf(stderr, "korvalen: cannot use %s as wallpaper: %s\n", (hostPath.empty() ? path : hostPath).c_str(),
                     why.c_str());
        kv::journal::Emit(
            "wallpaper",
            {{"path", path}, {"accepted", false}, {"tile", tileValue}, {"style", style}, {"host", nullptr}});
        return FALSE;
    }

    std::string desktop;
    const struct timespec drawnBefore = DesktopDrawnAt(screen);
    if (!kv::desktop::SetWallpaper(image, hostPath, screen, image && image != &decoded, &desktop)) {
        lastFailure = DrawnSince(desktop, drawnBefore) ? kv::WallpaperFailure::HostNotShown
                                                       : kv::WallpaperFailure::DesktopNotWritten;
        kv::journal::Emit(
            "wallpaper",
            {{"path", path}, {"accepted", false}, {"tile", tileValue}, {"style", style}, {"host", nullptr}});
        return FALSE;
    }

    if (winIni & SPIF_UPDATEINIFILE) {
        const std::string recorded = remove ? std::string() : RecordedPath(path, hostPath);
        WriteProfileString("Desktop", "Wallpaper", remove ? "(None)" : recorded.c_str());
        kv::desktop::RecordWallpaperSource(kv::DataFolder(), recorded, hostPath);
    }
    kv::journal::Emit("wallpaper",
                      {{"path", path}, {"accepted", true}, {"tile", tileValue}, {"style", style}, {"host", desktop}});
    return TRUE;
}

namespace kv {

WallpaperFailure LastWallpaperFailure() { return lastFailure; }

bool ShowWallpaperFromSource(const std::string& recordedPath, std::string* why) {
    std::string source;
    if (!kv::desktop::RecordedSource(kv::DataFolder(), recordedPath, &source, why)) return false;
    // The program's own pixel limit, as its opens have it.
    img::Limits limits;
    const UINT megapixels = GetPrivateProfileInt("imaging", "MaxMegapixels", 256, "KORVALEN.INI");
    if (megapixels > 0) limits.maxPixels = static_cast<std::uint64_t>(megapixels) * 1000 * 1000;
    auto decoded = img::decodeFile(source, limits);
    if (!decoded) {
        *why = "the picture it was made from, " + source + ", cannot be read: " + decoded.error().message;
        return false;
    }
    const int tileValue = static_cast<int>(GetProfileInt("Desktop", "TileWallpaper", 1));
    kv::desktop::Screen screen = CurrentScreen();
    screen.tile = tileValue == 1;
    const char* style = kv::desktop::StyleName(screen);
    std::string desktop;
    const struct timespec drawnBefore = DesktopDrawnAt(screen);
    // No BMP to read again: the process ends once it is shown.
    if (!kv::desktop::SetWallpaper(&decoded.value(), std::string(), screen, false, &desktop)) {
        const bool drawn = DrawnSince(desktop, drawnBefore);
        lastFailure = drawn ? WallpaperFailure::HostNotShown : WallpaperFailure::DesktopNotWritten;
        *why = drawn ? "the host's desktop did not show it"
                     : "the picture of the desktop, " + desktop + ", could not be written";
        kv::journal::Emit(
            "wallpaper",
            {{"path", recordedPath}, {"accepted", false}, {"tile", tileValue}, {"style", style}, {"host", nullptr}});
        return false;
    }
    kv::journal::Emit(
        "wallpaper",
        {{"path", recordedPath}, {"accepted", true}, {"tile", tileValue}, {"style", style}, {"host", desktop}});
    return true;
}

}  // namespace kv
