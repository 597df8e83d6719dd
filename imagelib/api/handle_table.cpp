#include "handle_table.h"

#include <deque>

#include "kernel/kernel.h"
#include "desktop/written_bitmap.h"

namespace img::api {
namespace {

constexpr int kHandles = 32768;  // 0 .. 32767: what a signed 16-bit handle holds
struct Entry {
    std::unique_ptr<Image> image;
    XrgbCache cache;
    std::string source;  // the host file it was opened from, if any
};
// Grown to the highest handle issued: a table of every handle would cost
// its pages at the first image and again at exit. A deque, so an entry
// stays where it is while the table grows.
std::deque<Entry>& table() {
    static std::deque<Entry> images;
    return images;
}
int lastIssued = -1;

Entry* Slot(IMGHANDLE handle) {
    auto& images = table();
    if (handle < 0 || static_cast<std::size_t>(handle) >= images.size()) return nullptr;
    return &images[static_cast<std::size_t>(handle)];
}

}  // namespace

Image* Lookup(IMGHANDLE handle) {
    Entry* entry = Slot(handle);
    return entry ? entry->image.get() : nullptr;
}

XrgbCache* CacheOf(IMGHANDLE handle) {
    Entry* entry = Slot(handle);
    return entry && entry->image ? &entry->cache : nullptr;
}

void DropCache(IMGHANDLE handle) {
    if (XrgbCache* cache = CacheOf(handle)) *cache = XrgbCache{};
    // The pixels are about to change: they no longer match a file written from them.
    kv::ForgetWrittenBitmap(Lookup(handle));
}

void SetSource(IMGHANDLE handle, const std::string& hostPath) {
    if (Entry* entry = Slot(handle); entry && entry->image) entry->source = hostPath;
}

std::string SourceOf(IMGHANDLE handle) {
    Entry* entry = Slot(handle);
    return entry && entry->image ? entry->source : std::string();
}

IMGHANDLE Store(std::unique_ptr<Image> image) {
    auto& images = table();
    for (int step = 1; step <= kHandles; ++step) {
        const auto candidate = static_cast<std::size_t>((lastIssued + step) % kHandles);
        if (candidate >= images.size()) images.resize(candidate + 1);
        if (!images[candidate].image) {
            images[candidate] = Entry{std::move(image), {}, {}};
            lastIssued = static_cast<int>(candidate);
            return static_cast<IMGHANDLE>(candidate);
        }
    }
    return IMG_NONE;
}

bool Release(IMGHANDLE handle) {
    Entry* entry = Slot(handle);
    if (!entry || !entry->image) return false;
    kv::ForgetWrittenBitmap(entry->image.get());
    // Bitmaps still out keep the conversion they share; the table lets go.
    *entry = Entry{};
    return true;
}

int OpenCount() {
    int count = 0;
    for (const Entry& entry : table())
        if (entry.image) ++count;
    return count;
}

std::size_t HeldBytes() {
    // Counted when asked: a reduction changes an image's size in place.
    std::size_t bytes = 0;
    for (const Entry& entry : table())
        if (entry.image) bytes += entry.image->pixels.size() + entry.image->palette.size() * sizeof(Rgb);
    return bytes;
}

Limits CurrentLimits() {
    Limits limits;
    const UINT megapixels = GetPrivateProfileInt("imaging", "MaxMegapixels", 256, "KORVALEN.INI");
    if (megapixels > 0) limits.maxPixels = static_cast<std::uint64_t>(megapixels) * 1000 * 1000;
    limits.autoOrient = GetPrivateProfileInt("imaging", "AutoOrient", 1, "KORVALEN.INI") != 0;
    limits.colourManage = GetPrivateProfileInt("imaging", "ColorManage", 1, "KORVALEN.INI") != 0;
    return limits;
}

}  // namespace img::api
