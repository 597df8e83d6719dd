// SystemParametersInfo: only SPI_SETDESKWALLPAPER. The file must be a BMP we
// can decode, else FALSE and nothing changes. The wallpaper is shown tiled
// or centred, as WIN.INI [Desktop] TileWallpaper says at this moment, on
// the virtual desktop ($KORVALEN_HOME/desktop.png, always) and on the host
// desktop (when it has a way to show it; a missing way is not a failure).
// Host desktops that do not reload a file whose name is unchanged are given
// each wallpaper as a new PNG in $KORVALEN_HOME/wallpaper/, the previous one
// removed.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "automation/journal.h"
#include "codecs/codecs.h"
#include "gdi/gdi.h"
#include "gdi/surface.h"
#include "kernel/kernel.h"
#include "user/user.h"
#include "user/wallpaper_host.h"

namespace {

namespace wp = kv::wallpaper;

// The program's box says only that the change failed: *why says the rest.
bool ReadBmp(const std::string& hostPath, img::Image* image, std::string* why) {
    if (hostPath.empty()) {
        *why = "the path names no drive or folder";
        return false;
    }
    struct stat st{};
    if (stat(hostPath.c_str(), &st) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = "not a regular file";
        return false;
    }
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) {
        *why = "cannot be read";
        return false;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        *why = "a read failed";
        return false;
    }
    const img::Bytes data(bytes.data(), bytes.size());
    if (!img::sniffBmp(data)) {
        *why = "not a BMP file";
        return false;
    }
    img::Result<img::Image> decoded = img::decodeBmp(data, img::Limits{});
    if (!decoded) {
        *why = decoded.error().message;
        return false;
    }
    *image = std::move(decoded.value());
    if (image->width <= 0 || image->height <= 0) {
        *why = "the bitmap has no pixels";
        return false;
    }
    return true;
}

std::string WallpaperFolder() { return kv::DataFolder() + "/wallpaper"; }

// Removes the earlier pictures made for the host, all but keep.
void RemoveOldPictures(const std::string& keep) {
    const std::string folder = WallpaperFolder();
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("wp-", 0) != 0) continue;
        const std::string path = std::string(folder).append("/").append(name);
        if (path != keep) unlink(path.c_str());
    }
    closedir(dir);
}

std::string NewPictureName() {
    static std::atomic<unsigned> counter{0};
    char name[96];
    std::snprintf(name, sizeof(name), "/wp-%ld-%d-%u.png", static_cast<long>(time(nullptr)), static_cast<int>(getpid()), ++counter);
    return WallpaperFolder() + name;
}

// WIN.INI must name the wallpaper from anywhere (a later --restore runs in
// another folder): a name relative to the DOS current directory is recorded
// as the full DOS path of the file it named when the call was made.
std::string RecordedPath(const std::string& path, const std::string& hostPath) {
    const bool absolute = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    if (absolute || hostPath.empty()) return path;
    const std::string full = kv::HostToDos(hostPath);
    return full.empty() ? path : full;
}

bool UsesPictureFile(wp::HostKind kind) { return kind != wp::HostKind::None && kind != wp::HostKind::X11; }

}  // namespace

BOOL SystemParametersInfo(UINT action, UINT uiParam, void* param, UINT winIni) {
    if (action != SPI_SETDESKWALLPAPER || !param) return FALSE;
    const std::string path = static_cast<const char*>(param);
    const bool remove = path.empty() || strcasecmp(path.c_str(), "(None)") == 0;
    const int tileValue = static_cast<int>(GetProfileInt("Desktop", "TileWallpaper", 1));

    img::Image image;
    std::string why;
    const std::string hostPath = remove ? std::string() : kv::DosToHost(path);
    if (!remove && !ReadBmp(hostPath, &image, &why)) {
        std::fprintf(stderr, "korvalen: cannot use %s as wallpaper: %s\n", (hostPath.empty() ? path : hostPath).c_str(),
                     why.c_str());
        kv::journal::Emit("wallpaper", {{"path", path}, {"accepted", false}, {"tile", tileValue}, {"host", nullptr}});
        return FALSE;
    }

    wp::Request request;
    request.image = remove ? nullptr : &image;
    request.tile = tileValue == 1;
    request.background = kv::SysColor(COLOR_BACKGROUND);

    const std::string desktop = kv::DataFolder() + "/desktop.png";
    if (!wp::RenderDesktop(request, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), desktop)) {
        std::fprintf(stderr, "korvalen: cannot change the wallpaper: %s could not be written\n", desktop.c_str());
        kv::journal::Emit("wallpaper", {{"path", path}, {"accepted", false}, {"tile", tileValue}, {"host", nullptr}});
        return FALSE;
    }

    const wp::HostKind host = wp::CurrentHost();
    if (UsesPictureFile(host)) {
        if (request.image) {
            mkdir(WallpaperFolder().c_str(), 0700);
            request.png = NewPictureName();
            if (wp::WritePng(image, request.png)) {
                wp::ShowOnHost(host, request);
                RemoveOldPictures(request.png);
            }
        } else {
            wp::ShowOnHost(host, request);
            RemoveOldPictures({});
        }
    } else {
        wp::ShowOnHost(host, request);
    }

    if (winIni & SPIF_UPDATEINIFILE) WriteProfileString("Desktop", "Wallpaper", remove ? "(None)" : RecordedPath(path, hostPath).c_str());
    kv::journal::Emit("wallpaper", {{"path", path}, {"accepted", true}, {"tile", tileValue}, {"host", desktop}});
    return TRUE;
}
