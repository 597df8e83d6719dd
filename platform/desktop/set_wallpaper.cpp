// A wallpaper set: the BMP read (or the one just written taken as it is),
// the virtual desktop drawn on a thread of its own while the host's picture
// is made, and the host shown it only once both are done, so a desktop that
// cannot be written still changes nothing. Host desktops that do not reload
// a file whose name is unchanged are given each wallpaper as a new PNG in
// <data folder>/wallpaper/, the previous one removed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "codecs/codecs.h"
#include "desktop/desktop.h"
#include "base/journal.h"
#include "desktop/wallpaper_ahead.h"
#include "desktop/wallpaper_host.h"
#include "desktop/wallpaper_layout.h"
#include "desktop/written_bitmap.h"

namespace {

namespace wp = kv::wallpaper;

std::atomic<kv::desktop::Screen (*)()> screenSource{nullptr};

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

std::string WallpaperFolder(const std::string& dataFolder) { return dataFolder + "/wallpaper"; }

// Removes the earlier pictures made for the host, all but keep.
void RemoveOldPictures(const std::string& folder, const std::string& keep) {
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

std::string NewPictureName(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    char name[96];
    std::snprintf(name, sizeof(name), "/wp-%ld-%d-%u.png", static_cast<long>(time(nullptr)), static_cast<int>(getpid()),
                  ++counter);
    return folder + name;
}

wp::Style StyleOf(const kv::desktop::Screen& screen) {
    return wp::StyleFromProfile(screen.wallpaperStyle, screen.tile ? 1 : 0);
}

const img::Image* ReadBmp(const std::string& hostPath, img::Image* decodedHere, std::string* why, bool takeWritten);

bool UsesPictureFile(wp::HostKind kind) { return kind != wp::HostKind::None && kind != wp::HostKind::X11; }

// What a wallpaper from this image would be made of, were it set now.
wp::AheadKey KeyFor(const img::Image* image, const kv::desktop::Screen& screen) {
    wp::AheadKey key;
    key.image = image;
    key.style = StyleOf(screen);
    key.background = screen.background;
    key.width = screen.width;
    key.height = screen.height;
    key.host = wp::CurrentHost();
    key.desktop = screen.dataFolder + "/desktop.png";
    return key;
}

}  // namespace

namespace kv {

void NoteBitmapComing(const std::string& hostPath, const img::Image* image) {
    if (!image || image->width <= 0 || image->height <= 0 || !WithinLimits(*image) || hostPath.empty()) return;
    auto source = screenSource.load();
    if (!source) return;
    wp::StartAhead(KeyFor(image, source()));
}

}  // namespace kv

namespace kv::desktop {

void SetScreenSource(Screen (*source)()) { screenSource = source; }

const img::Image* ReadWallpaperBmp(const std::string& hostPath, img::Image* decodedHere, std::string* why) {
    return ReadBmp(hostPath, decodedHere, why, true);
}

const char* StyleName(const Screen& screen) { return wp::StyleName(StyleOf(screen)); }

}  // namespace kv::desktop

namespace {

// The BMP at hostPath; takeWritten: the bitmap this process has just
// written may be taken as it is (not from another thread: the monitor follower reads the file).
const img::Image* ReadBmp(const std::string& hostPath, img::Image* decodedHere, std::string* why, bool takeWritten) {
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

namespace kv::desktop {

bool SetWallpaper(const img::Image* image, const std::string& hostPath, const Screen& screen, bool justWritten,
                  std::string* desktopPath) {
    wp::Request request;
    request.image = image;
    request.style = StyleOf(screen);
    request.background = screen.background;
    request.folder = screen.dataFolder;

    // A bitmap just written may have found both made while it was written.
    const std::string desktop = screen.dataFolder + "/desktop.png";
    *desktopPath = desktop;
    const int desktopWidth = screen.width, desktopHeight = screen.height;
    const wp::HostKind host = wp::CurrentHost();
    wp::AheadParts ahead;
    const bool madeAhead =
        wp::TakeAhead({image, request.style, request.background, desktopWidth, desktopHeight, host, desktop}, &ahead);
    if (!madeAhead && justWritten) wp::NoteAheadMissed();
    bool desktopWritten = false;
    auto renderDesktop = [&] { desktopWritten = wp::RenderDesktop(request, desktopWidth, desktopHeight, desktop); };
    std::thread renderer;
    if (madeAhead) {
        desktopWritten = ahead.desktop && ahead.desktop->Commit();
    } else {
        try {
            renderer = std::thread(renderDesktop);
        } catch (const std::system_error&) {
            renderDesktop();  // no thread to be had: one after the other
        }
    }

    wp::X11Pending x11;
    bool pictureWritten = false;
    const std::string pictures = WallpaperFolder(screen.dataFolder);
    if (host == wp::HostKind::X11) {
        x11 = madeAhead ? std::move(ahead.x11) : wp::PrepareOnX11(request);
    } else if (UsesPictureFile(host) && request.image) {
        mkdir(pictures.c_str(), 0700);
        request.png = NewPictureName(pictures);
        pictureWritten = wp::WritePng(*image, request.png);
    }
    if (renderer.joinable()) renderer.join();
    if (!desktopWritten) {
        std::fprintf(stderr, "korvalen: cannot change the wallpaper: %s could not be written\n", desktop.c_str());
        if (pictureWritten) unlink(request.png.c_str());
        return false;
    }

    bool shown = true;
    std::string why;
    if (host == wp::HostKind::X11) {
        wp::StopFollowingMonitors();  // a layout of the previous wallpaper must not land after this one
        shown = wp::ShowPreparedOnX11(std::move(x11));
        if (!shown) why = "the X display cannot be reached or has no true-colour root";
        if (shown && image) FollowMonitors(hostPath, request);
    } else if (UsesPictureFile(host)) {
        if (!request.image) {
            shown = wp::ShowOnHost(host, request, &why);
            RemoveOldPictures(pictures, {});
        } else if (pictureWritten) {
            shown = wp::ShowOnHost(host, request, &why);
            // A picture the host did not take is not kept for it.
            RemoveOldPictures(pictures, shown ? request.png : std::string());
        } else {
            shown = false;
            why = "the picture for the desktop could not be written in " + pictures;
        }
    } else {
        shown = wp::ShowOnHost(host, request, &why);
    }
    if (!shown) {
        if (why.empty()) why = std::string("the ") + wp::HostName(host) + " desktop did not take it";
        std::fprintf(stderr, "korvalen: cannot change the wallpaper: %s\n", why.c_str());
    }
    return shown;
}

}  // namespace kv::desktop
