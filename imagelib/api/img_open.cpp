// ImgOpen, ImgClose, ImgGetInfo, ImgReduceTo8Bit.
#include <limits>
#include <mutex>
#include <set>

#include "base/journal.h"
#include "core/codec.h"
#include "handle_table.h"
#include "img_reasons.h"
#include "kernel/kernel.h"

using namespace img;

namespace {

// The program sees only -1; the reason goes to whoever hosts the library
// (a user who gets a bare box can still learn why), and into the journal.
IMGHANDLE Refuse(LPCSTR path, Error reason, Error* error) {
    api::TellReason("open", path, reason);
    *error = std::move(reason);
    return IMG_NONE;
}

// What a picture shown anyway has to say (a colour profile it ignored),
// told once for each file: a view paints and Load Next passes open it again.
void NoteOnce(const std::string& host, LPCSTR path, const std::string& note) {
    static std::mutex lock;
    static std::set<std::string> noted;
    {
        std::lock_guard<std::mutex> held(lock);
        if (!noted.insert(host).second) return;
    }
    api::TellReason("note", path, fail(note, ErrorKind::BadData));
}

IMGHANDLE Open(LPCSTR path, Error* error) {
    if (!path || !*path) {
        *error = fail("no file name", ErrorKind::Io);
        return IMG_NONE;
    }
    const std::string host = kv::DosToHost(path);
    if (host.empty()) return Refuse(path, fail("no such file", ErrorKind::Io), error);
    std::string note;
    auto decoded = decodeFile(host, api::CurrentLimits(), &note);
    if (!decoded) return Refuse(path, decoded.error(), error);
    if (!note.empty()) NoteOnce(host, path, note);
    // Sizes travel as signed 16-bit values; a larger image cannot be described.
    if (decoded->width <= 0 || decoded->height <= 0 || decoded->width > std::numeric_limits<INT16>::max() ||
        decoded->height > std::numeric_limits<INT16>::max())
        return Refuse(path, fail("width or height beyond 32767 pixels", ErrorKind::TooLarge), error);
    const IMGHANDLE handle = api::Store(std::make_unique<Image>(std::move(decoded.value())));
    if (handle == IMG_NONE) return Refuse(path, fail("too many open images", ErrorKind::OutOfMemory), error);
    api::SetSource(handle, host);
    *error = Error{};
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
    Error error;
    const IMGHANDLE handle = Open(path, &error);
    const bool opened = handle != IMG_NONE;
    if (kv::journal::IsOpen())
        kv::journal::Emit(
            "imgopen", Holdings({{"path", path ? path : ""},
                                 {"handle", static_cast<int>(handle)},
                                 {"error", opened ? kv::journal::Value() : kv::journal::Value(error.message)},
                                 {"kind", opened ? kv::journal::Value() : kv::journal::Value(kindName(error.kind))}}));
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
    auto reduced = reduceTo8Bit(*image);
    // The program sees only -1; the host hears why.
    if (!reduced) api::TellReason("reduce", "the image to 8 bits", reduced.error());
    return reduced ? 0 : -1;
}
