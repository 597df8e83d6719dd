// ImgOpen, ImgClose, ImgGetInfo, ImgReduceTo8Bit.
#include <limits>

#include "automation/journal.h"
#include "core/codec.h"
#include "handle_table.h"
#include "kernel/kernel.h"

using namespace img;

namespace {

// The journal hears why an open failed (the codec's own words); the
// program sees only -1.
IMGHANDLE Opened(LPCSTR path, IMGHANDLE result, const std::string& error) {
    kv::journal::Emit("imgopen", {{"path", path ? path : ""},
                                  {"result", static_cast<int>(result)},
                                  {"error", error.empty() ? kv::journal::Value() : kv::journal::Value(error)}});
    return result;
}

}  // namespace

IMGHANDLE ImgOpen(LPCSTR path, INT16 /*option*/) {
    if (!path || !*path) return Opened(path, IMG_NONE, "no file name");
    const std::string host = kv::DosToHost(path);
    if (host.empty()) return Opened(path, IMG_NONE, "not a path on a drive");
    auto decoded = decodeFile(host, api::CurrentLimits());
    if (!decoded) return Opened(path, IMG_NONE, decoded.error().message);
    // Sizes travel as signed 16-bit values; a larger image cannot be described.
    if (decoded->width <= 0 || decoded->height <= 0 || decoded->width > std::numeric_limits<INT16>::max() ||
        decoded->height > std::numeric_limits<INT16>::max())
        return Opened(path, IMG_NONE, "the image is larger than 32767 pixels on a side");
    return Opened(path, api::Store(std::make_unique<Image>(std::move(decoded.value()))), "");
}

INT16 ImgClose(IMGHANDLE handle) {
    return api::Release(handle) ? 0 : -1;
}

INT16 ImgGetInfo(IMGHANDLE handle, INT16* width, INT16* height, INT16* bitsPerPixel) {
    const Image* image = api::Lookup(handle);
    if (!image) return -1;
    if (width) *width = static_cast<INT16>(image->width);
    if (height) *height = static_cast<INT16>(image->height);
    if (bitsPerPixel) *bitsPerPixel = static_cast<INT16>(image->depth);
    return 0;
}

INT16 ImgReduceTo8Bit(IMGHANDLE handle) {
    Image* image = api::Lookup(handle);
    if (!image) return -1;
    if (image->depth != 24) return 0;
    // Even a failed reduction may have touched the pixels.
    api::DropCache(handle);
    return reduceTo8Bit(*image) ? 0 : -1;
}
