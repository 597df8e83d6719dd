// ImgOpen, ImgClose, ImgGetInfo, ImgReduceTo8Bit.
#include <cstdio>
#include <limits>

#include "base/journal.h"
#include "core/codec.h"
#include "handle_table.h"
#include "kernel/kernel.h"

using namespace img;

namespace {

// The program sees only -1; the reason goes to standard error so that a
// user who gets a bare box can still learn why, and into the journal.
IMGHANDLE Refuse(LPCSTR path, const std::string& reason, std::string* error) {
    std::fprintf(stderr, "korvalen: cannot open %s: %s\n", path, reason.c_str());
    *error = reason;
    return IMG_NONE;
}

IMGHANDLE Open(LPCSTR path, std::string* error) {
    if (!path || !*path) {
        *error = "no file name";
        return IMG_NONE;
    }
    const std::string host = kv::DosToHost(path);
    if (host.empty()) return Refuse(path, "no such file", error);
    auto decoded = decodeFile(host, api::CurrentLimits());
    if (!decoded) return Refuse(path, decoded.error().message, error);
    // Sizes travel as signed 16-bit values; a larger image cannot be described.
    if (decoded->width <= 0 || decoded->height <= 0 || decoded->width > std::numeric_limits<INT16>::max() ||
        decoded->height > std::numeric_limits<INT16>::max())
        return Refuse(path, "width or height beyond 32767 pixels", error);
    const IMGHANDLE handle = api::Store(std::make_unique<Image>(std::move(decoded.value())));
    if (handle == IMG_NONE) return Refuse(path, "too many open images", error);
    return handle;
}

// What the library holds after an open or a close, for anyone watching
// for images that are never closed.
kv::journal::Fields Holdings(kv::journal::Fields fields) {
    fields.emplace_back("open", api::OpenCount());
    fields.emplace_back("bytes", static_cast<unsigned long>(api::HeldBytes()));
    return fields;
}

}  // namespace

IMGHANDLE ImgOpen(LPCSTR path, INT16 /*option*/) {
    std::string error;
    const IMGHANDLE handle = Open(path, &error);
    if (kv::journal::IsOpen())
        kv::journal::Emit("imgopen",
                          Holdings({{"path", path ? path : ""},
                                    {"handle", static_cast<int>(handle)},
                                    {"error", error.empty() ? kv::journal::Value() : kv::journal::Value(error)}}));
    return handle;
}

INT16 ImgClose(IMGHANDLE handle) {
    const INT16 result = api::Release(handle) ? 0 : -1;
    if (kv::journal::IsOpen())
        kv::journal::Emit("imgclose",
                          Holdings({{"handle", static_cast<int>(handle)}, {"result", static_cast<int>(result)}}));
    return result;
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
