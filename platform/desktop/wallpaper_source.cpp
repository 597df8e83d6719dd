/*
 * Remembers in the data folder which picture a wallpaper bitmap was made from, and later tells
 * whether that picture is still the same file. RecordWallpaperSource writes the record or removes
 * it; RecordedSource reads it back and compares the stored identity with a fresh stat. The
 * picture's content is not read here: device, inode, size and modification time stand for it.
 */
#include "desktop/wallpaper_source.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <sstream>

#include "base/atomic_file.h"
#include "desktop/written_bitmap.h"

namespace kv::desktop {
namespace {

constexpr char FileName[] = "wallpaper-source.ini";

std::string RecordPath(const std::string& dataFolder) { return dataFolder + "/" + FileName; }

// These lines end the record, and RecordedSource rebuilds them from its keys, so names and order
// must agree in both places. The nanoseconds are not padded (5 s and 7 ns give "5.7"), which is
// enough for comparing text but is no decimal number.
std::string Identity(const struct stat& st) {
    std::ostringstream text;
    text << "device=" << st.st_dev << "\ninode=" << st.st_ino << "\nsize=" << st.st_size
         << "\nmodified=" << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << "\n";
    return text.str();
}

// The record's key=value lines; empty when there is none we can read.
std::map<std::string, std::string> ReadRecord(const std::string& path) {
    std::map<std::string, std::string> keys;
    // O_NONBLOCK keeps the open from hanging if a FIFO has this name; fstat then lets only a
    // regular file be read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return keys;
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 65536) {
        char buffer[4096];
        ssize_t n = 0;
        // The size is tested again here because the file may grow after the fstat.
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() <= 65536)
            text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        // Split at the first '=', so a path may hold others. The "[source]" line has none and is
        // skipped.
        if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

}  // namespace

// An empty recordedPath, or a bitmap with no known source, removes the record, so an older one is
// not taken for the present wallpaper's.
void RecordWallpaperSource(const std::string& dataFolder, const std::string& recordedPath, const std::string& bmpHost) {
    if (dataFolder.empty()) return;
    struct stat bmp {
    }, source{};
    std::string sourceHost;
    if (!recordedPath.empty() && ::stat(bmpHost.c_str(), &bmp) == 0) sourceHost = BitmapSource(bmpHost, bmp);
    if (sourceHost.empty() || ::stat(sourceHost.c_str(), &source) != 0 || !S_ISREG(source.st_mode)) {
        ::unlink(RecordPath(dataFolder).c_str());
        return;
    }
    // The host path is written as it is: a name holding a newline is no
    // picture a wallpaper is made from here.
    if (sourceHost.find('\n') != std::string::npos || recordedPath.find('\n') != std::string::npos) return;
    const std::string text =
        "[source]\nwallpaper=" + recordedPath + "\npicture=" + sourceHost + "\n" + Identity(source);
    kv::atomic::Options options;
    // The record names a path on the host, so only its owner may read it.
    options.mode = 0600;
    kv::atomic::WriteFile(RecordPath(dataFolder), text.data(), text.size(), options);
}

// On success only *sourceHost is set, on failure only *why.
bool RecordedSource(const std::string& dataFolder, const std::string& recordedPath, std::string* sourceHost,
                    std::string* why) {
    const auto keys = ReadRecord(RecordPath(dataFolder));
    const auto wallpaper = keys.find("wallpaper"), picture = keys.find("picture");
    // The wallpaper's path is matched without regard to letter case, while the picture's path is
    // used exactly as stored.
    if (wallpaper == keys.end() || picture == keys.end() ||
        strcasecmp(wallpaper->second.c_str(), recordedPath.c_str()) != 0) {
        *why = "no picture is recorded that it was made from";
        return false;
    }
    struct stat st {};
    if (::stat(picture->second.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = "the picture it was made from, " + picture->second + ", is gone";
        return false;
    }
    const std::string now = Identity(st);
    std::string then;
    // A missing key becomes an empty value, such as "inode=", which a fresh Identity never holds;
    // an incomplete record therefore counts as changed.
    for (const char* key : {"device", "inode", "size", "modified"}) {
        const auto it = keys.find(key);
        then += std::string(key) + "=" + (it == keys.end() ? "" : it->second) + "\n";
    }
    if (now != then) {
        *why = "the picture it was made from, " + picture->second + ", has changed since";
        return false;
    }
    *sourceHost = picture->second;
    return true;
}

}  // namespace kv::desktop
