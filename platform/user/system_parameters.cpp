// SystemParametersInfo: only SPI_SETDESKWALLPAPER. The file must be a BMP we
// can decode, else FALSE and nothing changes. The wallpaper is shown as WIN.INI
// [Desktop] WallpaperStyle says at this moment (0 or missing: tiled or
// centred as TileWallpaper says), on the virtual desktop
// ($KORVALEN_HOME/desktop.png, always) and on the host desktop. Without a
// display there is no host and the virtual desktop is all; with one, a host
// that has no way to show it, or whose way fails, makes the call FALSE.
// Host desktops that do not reload a file whose name is unchanged are given
// each wallpaper as a new PNG in $KORVALEN_HOME/wallpaper/, the previous one
// removed.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "automation/journal.h"
#include "codecs/codecs.h"
#include "gdi/gdi.h"
#include "gdi/surface.h"
#include "kernel/kernel.h"
#include "user/user.h"
#include "user/wallpaper_ahead.h"
#include "user/wallpaper_host.h"
#include "user/wallpaper_png.h"
#include "user/written_bitmap.h"

namespace {

namespace wp = kv::wallpaper;

// The same limit as a read, so the answer does not depend on the route.
bool WithinLimits(const img::Image& image) {
    return static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height) <=
           img::Limits{}.maxPixels;
}

// The file's bytes in one buffer of its size, read with a few large reads.
bool ReadWholeFile(int fd, std::size_t size, std::unique_ptr<std::uint8_t[]>* bytes, std::size_t* got) {
    bytes->reset(new (std::nothrow) std::uint8_t[size ? size : 1]);
    if (!*bytes) return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes->get() + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;  // shorter than it was a moment ago: decode what is there
        done += static_cast<std::size_t>(n);
    }
    *got = done;
    return true;
}

// The BMP at hostPath, or null when it is not one we can decode; *why then
// says why (the program's box says only that the change failed). The file
// this process has just written is not read again: its image is still open.
const img::Image* ReadBmp(const std::string& hostPath, img::Image* decodedHere, std::string* why,
                          bool takeWritten = true) {
    if (hostPath.empty()) {
        *why = "the path names no drive or folder";
        return nullptr;
    }
    struct stat st {};
    if (::stat(hostPath.c_str(), &st) != 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = "not a regular file";
        return nullptr;
    }
    if (const img::Image* written = takeWritten ? kv::WrittenBitmap(hostPath, st) : nullptr;
        written && WithinLimits(*written))
        return written;
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::string("cannot be read: ") + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      ReadWholeFile(fd, static_cast<std::size_t>(st.st_size), &bytes, &size);
    ::close(fd);
    if (!read) {
        *why = "a read failed";
        return nullptr;
    }
    const img::Bytes data(bytes.get(), size);
    if (!img::sniffBmp(data)) {
        *why = "not a BMP file";
        return nullptr;
    }
    img::Result<img::Image> decoded = img::decodeBmp(data, img::Limits{});
    if (!decoded) {
        *why = decoded.error().message;
        return nullptr;
    }
    *decodedHere = std::move(decoded.value());
    if (decodedHere->width <= 0 || decodedHere->height <= 0) {
        *why = "the bitmap has no pixels";
        return nullptr;
    }
    return decodedHere;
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
    std::snprintf(name, sizeof(name), "/wp-%ld-%d-%u.png", static_cast<long>(time(nullptr)), static_cast<int>(getpid()),
                  ++counter);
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

wp::Style CurrentStyle() {
    return wp::StyleFromProfile(static_cast<int>(GetProfileInt("Desktop", "WallpaperStyle", 0)),
                                static_cast<int>(GetProfileInt("Desktop", "TileWallpaper", 1)));
}

bool UsesPictureFile(wp::HostKind kind) { return kind != wp::HostKind::None && kind != wp::HostKind::X11; }

// What a wallpaper from this image would be made of, were it set now.
wp::AheadKey KeyFor(const img::Image* image) {
    wp::AheadKey key;
    key.image = image;
    key.style = CurrentStyle();
    key.background = kv::SysColor(COLOR_BACKGROUND);
    key.width = GetSystemMetrics(SM_CXSCREEN);
    key.height = GetSystemMetrics(SM_CYSCREEN);
    key.host = wp::CurrentHost();
    key.desktop = kv::DataFolder() + "/desktop.png";
    return key;
}

// While the program runs, the root's wallpaper follows the monitors: the
// bitmap is read again from its file when they change.
void FollowMonitors(const std::string& hostPath, const wp::Request& request) {
    wp::Followed followed;
    followed.style = request.style;
    followed.background = request.background;
    followed.load = [hostPath](img::Image* image) {
        std::string why;
        return ReadBmp(hostPath, image, &why, false) == image;
    };
    followed.laidOut = [](int monitors, int width, int height) {
        kv::journal::Emit("wallpaper-layout", {{"monitors", monitors}, {"width", width}, {"height", height}});
    };
    wp::FollowMonitors(std::move(followed));
}

}  // namespace

namespace kv {

void NoteBitmapComing(const std::string& hostPath, const img::Image* image) {
    if (!image || image->width <= 0 || image->height <= 0 || !WithinLimits(*image) || hostPath.empty()) return;
    wp::StartAhead(KeyFor(image));
}

}  // namespace kv

BOOL SystemParametersInfo(UINT action, UINT uiParam, void* param, UINT winIni) {
    if (action != SPI_SETDESKWALLPAPER || !param) return FALSE;
    const std::string path = static_cast<const char*>(param);
    const bool remove = path.empty() || strcasecmp(path.c_str(), "(None)") == 0;
    const int tileValue = static_cast<int>(GetProfileInt("Desktop", "TileWallpaper", 1));
    const wp::Style style = CurrentStyle();
    const char* styleName = wp::StyleName(style);

    img::Image decoded;
    std::string why;
    const std::string hostPath = remove ? std::string() : kv::DosToHost(path);
    const img::Image* image = remove ? nullptr : ReadBmp(hostPath, &decoded, &why);
    if (!remove && !image) {
        std::fprintf(stderr, "korvalen: cannot use %s as wallpaper: %s\n", (hostPath.empty() ? path : hostPath).c_str(),
                     why.c_str());
        kv::journal::Emit("wallpaper", {{"path", path}, {"accepted", false}, {"tile", tileValue}, {"style", styleName}, {"host", nullptr}});
        return FALSE;
    }

    wp::Request request;
    request.image = image;
    request.style = style;
    request.background = kv::SysColor(COLOR_BACKGROUND);
    request.folder = kv::DataFolder();

    // The virtual desktop is drawn on a thread of its own while the host's
    // picture is made; the host shows it only once both are done, so a
    // desktop that cannot be written still changes nothing. A bitmap just
    // written may have found both made while it was written.
    const std::string desktop = kv::DataFolder() + "/desktop.png";
    const int desktopWidth = GetSystemMetrics(SM_CXSCREEN), desktopHeight = GetSystemMetrics(SM_CYSCREEN);
    const wp::HostKind host = wp::CurrentHost();
    wp::AheadParts ahead;
    const bool madeAhead =
        wp::TakeAhead({image, request.style, request.background, desktopWidth, desktopHeight, host, desktop}, &ahead);
    if (!madeAhead && image && image != &decoded) wp::NoteAheadMissed();
    bool desktopWritten = false;
    auto renderDesktop = [&] { desktopWritten = wp::RenderDesktop(request, desktopWidth, desktopHeight, desktop); };
    std::thread renderer;
    if (madeAhead) {
        desktopWritten = ahead.desktopWritten && wp::PutInPlace(ahead.desktopTemp, desktop);
    } else {
        try {
            renderer = std::thread(renderDesktop);
        } catch (const std::system_error&) {
            renderDesktop();  // no thread to be had: one after the other
        }
    }

    wp::X11Pending x11;
    bool pictureWritten = false;
    if (host == wp::HostKind::X11) {
        x11 = madeAhead ? std::move(ahead.x11) : wp::PrepareOnX11(request);
    } else if (UsesPictureFile(host) && request.image) {
        mkdir(WallpaperFolder().c_str(), 0700);
        request.png = NewPictureName();
        pictureWritten = wp::WritePng(*image, request.png);
    }
    if (renderer.joinable()) renderer.join();
    if (!desktopWritten) {
        std::fprintf(stderr, "korvalen: cannot change the wallpaper: %s could not be written\n", desktop.c_str());
        if (pictureWritten) unlink(request.png.c_str());
        kv::journal::Emit("wallpaper", {{"path", path}, {"accepted", false}, {"tile", tileValue}, {"style", styleName}, {"host", nullptr}});
        return FALSE;
    }

    bool shown = true;
    std::string hostWhy;
    if (host == wp::HostKind::X11) {
        wp::StopFollowingMonitors();  // a layout of the previous wallpaper must not land after this one
        shown = wp::ShowPreparedOnX11(std::move(x11));
        if (shown && image) FollowMonitors(hostPath, request);
        if (!shown) hostWhy = "the X display cannot be reached or has no true-colour root";
    } else if (UsesPictureFile(host)) {
        if (!request.image) {
            shown = wp::ShowOnHost(host, request, &hostWhy);
            RemoveOldPictures({});
        } else if (pictureWritten) {
            shown = wp::ShowOnHost(host, request, &hostWhy);
            // A picture the host did not take is not kept for it.
            RemoveOldPictures(shown ? request.png : std::string());
        } else {
            shown = false;
            hostWhy = "the picture for the desktop could not be written in " + WallpaperFolder();
        }
    } else {
        shown = wp::ShowOnHost(host, request, &hostWhy);
    }
    if (!shown) {
        if (hostWhy.empty()) hostWhy = std::string("the ") + wp::HostName(host) + " desktop did not take it";
        std::fprintf(stderr, "korvalen: cannot change the wallpaper: %s\n", hostWhy.c_str());
        kv::journal::Emit("wallpaper", {{"path", path},
                                        {"accepted", false},
                                        {"tile", tileValue},
                                        {"style", styleName},
                                        {"host", desktop}});
        return FALSE;
    }

    if (winIni & SPIF_UPDATEINIFILE)
        WriteProfileString("Desktop", "Wallpaper", remove ? "(None)" : RecordedPath(path, hostPath).c_str());
    kv::journal::Emit("wallpaper",
                      {{"path", path}, {"accepted", true}, {"tile", tileValue}, {"style", styleName}, {"host", desktop}});
    return TRUE;
}
