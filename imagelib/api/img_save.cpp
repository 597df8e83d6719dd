// ImgSave: the format by code, the write made safe by the core's saveFile.
#include <cstdio>

#include "base/journal.h"
#include "core/codec.h"
#include "handle_table.h"
#include "kernel/kernel.h"
#include "desktop/written_bitmap.h"

using namespace img;

INT16 ImgSave(IMGHANDLE handle, LPCSTR path, INT16 formatCode) {
    INT16 result = -1;
    std::string error = path && *path ? "no image behind the handle" : "no file name";
    const Image* image = api::Lookup(handle);
    if (image && path && *path) {
        const std::string host = kv::DosToHost(path);
        const auto format = saveFormatFor(formatCode, path);
        error = host.empty() ? "not a path on a drive"
                             : "no save format for code " + std::to_string(formatCode) + " and this extension";
        if (!host.empty() && format) {
            if (*format == SaveFormat::Bmp) kv::NoteBitmapComing(host, image);
            auto saved = saveFile(*image, host, *format, SaveOptions{});
            error = saved ? std::string() : saved.error().message;
            result = saved ? 0 : -2;
            // The program sees only the negative result; say why here.
            if (!saved) std::fprintf(stderr, "korvalen: cannot save %s: %s\n", path, saved.error().message.c_str());
            // A wallpaper is usually this very file, handed over next.
            if (*format == SaveFormat::Bmp) {
                if (saved)
                    kv::NoteWrittenBitmap(host, image);
                else
                    kv::DropBitmapComing(image);
            }
        }
    }
    // The journal hears why a save failed (the codec's own words); the
    // program sees only the negative result.
    kv::journal::Emit("imgsave", {{"path", path ? path : ""},
                                  {"format", static_cast<int>(formatCode)},
                                  {"result", static_cast<int>(result)},
                                  {"error", error.empty() ? kv::journal::Value() : kv::journal::Value(error)}});
    return result;
}
