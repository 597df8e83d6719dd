// The open images behind the 16-bit handles the program holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/image.h"
#include "imaging/imaging_library.h"

namespace img::api {

// The image of a live handle, or null for -1, a closed or an unknown handle.
Image* Lookup(IMGHANDLE handle);
// Stores the image under a new handle; -1 when every handle is in use.
// Numbers are not reused until the others have been handed out, so a
// stale handle kept by a caller does not name a later image.
IMGHANDLE Store(std::unique_ptr<Image> image);
bool Release(IMGHANDLE handle);
// The host file a handle's image was opened from ("" for a paste).
void SetSource(IMGHANDLE handle, const std::string& hostPath);
std::string SourceOf(IMGHANDLE handle);
// How many handles are live, and the pixel and palette bytes they hold: what
// a caller that forgets to close leaves behind.
int OpenCount();
std::size_t HeldBytes();

// The image's last conversion to 0x00RRGGBB at the last draw size, which
// every paint's bitmap shares: a paint of the same image at the same size
// then converts nothing. Bitmaps made from it hold their own reference.
struct XrgbCache {
    int width = 0, height = 0;
    std::shared_ptr<const std::uint8_t[]> pixels;
};
// The cache of a live handle (empty until first used), null otherwise.
XrgbCache* CacheOf(IMGHANDLE handle);
// Forgets the conversion; whoever changes an image's pixels calls this.
void DropCache(IMGHANDLE handle);

// The pixel limit and whether pictures are turned upright and converted to
// sRGB, from the settings [imaging] MaxMegapixels, AutoOrient and
// ColorManage of KORVALEN.INI.
Limits CurrentLimits();

}  // namespace img::api
