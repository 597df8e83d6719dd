#include "handle_table.h"

#include <array>

#include "kernel/kernel.h"
#include "user/written_bitmap.h"

namespace img::api {
namespace {

constexpr int kHandles = 32768;  // 0 .. 32767: what a signed 16-bit handle holds
struct Entry {
    std::unique_ptr<Image> image;
    XrgbCache cache;
};
std::array<Entry, kHandles>& table() {
    static std::array<Entry, kHandles> images;
    return images;
}
int lastIssued = -1;

}  // namespace

Image* Lookup(IMGHANDLE handle) {
    if (handle < 0) return nullptr;
    return table()[static_cast<std::size_t>(handle)].image.get();
}

XrgbCache* CacheOf(IMGHANDLE handle) {
    if (handle < 0) return nullptr;
    Entry& entry = table()[static_cast<std::size_t>(handle)];
    return entry.image ? &entry.cache : nullptr;
}

void DropCache(IMGHANDLE handle) {
    if (XrgbCache* cache = CacheOf(handle)) *cache = XrgbCache{};
    // The pixels are about to change: they no longer match a file written from them.
    kv::ForgetWrittenBitmap(Lookup(handle));
}

IMGHANDLE Store(std::unique_ptr<Image> image) {
    auto& images = table();
    for (int step = 1; step <= kHandles; ++step) {
        const int candidate = (lastIssued + step) % kHandles;
        if (!images[static_cast<std::size_t>(candidate)].image) {
            images[static_cast<std::size_t>(candidate)] = Entry{std::move(image), {}};
            lastIssued = candidate;
            return static_cast<IMGHANDLE>(candidate);
        }
    }
    return IMG_NONE;
}

bool Release(IMGHANDLE handle) {
    if (handle < 0 || !table()[static_cast<std::size_t>(handle)].image) return false;
    kv::ForgetWrittenBitmap(table()[static_cast<std::size_t>(handle)].image.get());
    // Bitmaps still out keep the conversion they share; the table lets go.
    table()[static_cast<std::size_t>(handle)] = Entry{};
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
    return limits;
}

}  // namespace img::api
