// ImgSave: the format by code, the write made safe by the core's saveFile.
#include "automation/journal.h"
#include "core/codec.h"
#include "handle_table.h"
#include "kernel/kernel.h"
#include "user/written_bitmap.h"

using namespace img;

INT16 ImgSave(IMGHANDLE handle, LPCSTR path, INT16 formatCode) {
    INT16 result = -1;
    const Image* image = api::Lookup(handle);
    if (image && path && *path) {
        const std::string host = kv::DosToHost(path);
        const auto format = saveFormatFor(formatCode, path);
        if (!host.empty() && format) {
            auto saved = saveFile(*image, host, *format, SaveOptions{});
            result = saved ? 0 : -2;
            // A wallpaper is usually this very file, handed over next.
            if (saved && *format == SaveFormat::Bmp) kv::NoteWrittenBitmap(host, image);
        }
    }
    kv::journal::Emit("imgsave", {{"path", path ? path : ""}, {"format", static_cast<int>(formatCode)}, {"result", static_cast<int>(result)}});
    return result;
}
