/*
 * Keeps two separate records of BMP files, one tying a file to an image in memory, the other to
 * the path of its source picture. Each successful note replaces its record with the file's current
 * stat, and the lookups compare that with the stat their caller passes. Forgetting an image leaves
 * the source record alone.
 */
#include "desktop/written_bitmap.h"

#include "desktop/wallpaper_ahead.h"

namespace kv {

namespace {

struct Written {
    std::string path;
    const img::Image* image = nullptr;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
};

Written& last() {
    static Written written;
    return written;
}

bool SameFile(const Written& w, const struct stat& st) {
    // Nanoseconds count too, so a same-size rewrite within one second can still be told apart.
    return st.st_dev == w.device && st.st_ino == w.inode && st.st_size == w.size &&
           st.st_mtim.tv_sec == w.modified.tv_sec && st.st_mtim.tv_nsec == w.modified.tv_nsec;
}

Written& lastSourced(std::string** source) {
    static Written written;
    static std::string sourcePath;
    *source = &sourcePath;
    return written;
}

}  // namespace

void NoteBitmapSource(const std::string& hostPath, const std::string& sourceHost) {
    std::string* source = nullptr;
    Written& w = lastSourced(&source);
    struct stat st {};
    // Failure empties the record instead of keeping the older one; BitmapSource then answers with
    // an empty string.
    if (sourceHost.empty() || ::stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        w = Written{};
        source->clear();
        return;
    }
    w = Written{hostPath, nullptr, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    *source = sourceHost;
}

std::string BitmapSource(const std::string& hostPath, const struct stat& st) {
    std::string* source = nullptr;
    const Written& w = lastSourced(&source);
    if (w.path.empty() || w.path != hostPath || !SameFile(w, st)) return {};
    return *source;
}

void NoteWrittenBitmap(const std::string& hostPath, const img::Image* image) {
    struct stat st {};
    if (!image || ::stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        last() = Written{};
        return;
    }
    last() = Written{hostPath, image, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

void DropBitmapComing(const img::Image* image) {
    if (image) wallpaper::DropAhead(image);
}

void ForgetWrittenBitmap(const img::Image* image) {
    if (!image) return;
    wallpaper::DropAhead(image);
    // Forgetting some other image keeps the record; the noted one's pointer must go before the
    // image does, since WrittenBitmap would still return it.
    if (last().image == image) last() = Written{};
}

const img::Image* WrittenBitmap(const std::string& hostPath, const struct stat& st) {
    const Written& w = last();
    if (!w.image || w.path != hostPath || !SameFile(w, st)) return nullptr;
    return w.image;
}

}  // namespace kv
