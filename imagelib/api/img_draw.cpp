// ImgPrepareDC, ImgMakeBitmap, ImgDrawBitmap: the image as a GDI bitmap.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/codec.h"
#include "gdi/gdi.h"
#include "gdi/shared_dib.h"
#include "handle_table.h"
#include "pixel_rows.h"

using namespace img;

namespace {
constexpr std::size_t kMaxSharedBytes = std::size_t{2} << 30;
}

INT16 ImgPrepareDC(IMGHANDLE handle, HDC hdc) {
    const Image* image = api::Lookup(handle);
    if (!image || !hdc) return -1;
    // Only a palette device needs the image's colours realized.
    if (!(GetDeviceCaps(hdc, RASTERCAPS) & RC_PALETTE) || image->palette.empty()) return 0;
    std::vector<std::uint8_t> storage(sizeof(LOGPALETTE) + image->palette.size() * sizeof(PALETTEENTRY));
    auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(image->palette.size());
    for (std::size_t i = 0; i < image->palette.size(); ++i)
        palette->palPalEntry[i] = PALETTEENTRY{image->palette[i].r, image->palette[i].g, image->palette[i].b, 0};
    HPALETTE created = CreatePalette(palette);
    if (!created) return -1;
    SelectPalette(hdc, created, FALSE);
    RealizePalette(hdc);
    // The palette lives until the next paint replaces it; the one before
    // is no longer selected into a live DC by then.
    static HPALETTE previous = nullptr;
    if (previous) DeleteObject(reinterpret_cast<HGDIOBJ>(previous));
    previous = created;
    return 0;
}

HBITMAP ImgMakeBitmap(IMGHANDLE handle, INT16 width, INT16 height) {
    const Image* image = api::Lookup(handle);
    api::XrgbCache* cache = api::CacheOf(handle);
    if (!image || !cache || width <= 0 || height <= 0) return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (bytes > kMaxSharedBytes) return nullptr;  // GDI would refuse it after the conversion
    if (!cache->pixels || cache->width != width || cache->height != height) {
        // Let the old size go first: two 100 MB conversions need not coexist.
        *cache = api::XrgbCache{};
        std::shared_ptr<std::uint8_t[]> pixels;
        try {
            pixels = std::make_shared_for_overwrite<std::uint8_t[]>(bytes);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        api::FillXrgb(*image, width, height, reinterpret_cast<std::uint32_t*>(pixels.get()));
        *cache = api::XrgbCache{width, height, std::move(pixels)};
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down, as the image rows lie
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return kv::CreateSharedDIB(&info, cache->pixels, bytes);
}

INT16 ImgDrawBitmap(HBITMAP bitmap, HDC hdc, INT16 x, INT16 y) {
    if (!bitmap || !hdc) return -1;
    BITMAP described{};
    if (!GetObject(ToObject(bitmap), sizeof(described), &described)) return -1;
    HDC memory = CreateCompatibleDC(hdc);
    if (!memory) return -1;
    HGDIOBJ previous = SelectObject(memory, ToObject(bitmap));
    const BOOL drawn = BitBlt(hdc, x, y, described.bmWidth, described.bmHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
    return drawn ? 0 : -1;
}
