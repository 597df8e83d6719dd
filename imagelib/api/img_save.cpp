// ImgSave: the format by code, the write made safe by the core's saveFile.
#include "base/journal.h"
#include "core/codec.h"
#include "handle_table.h"
#include "img_reasons.h"
#include "kernel/kernel.h"
#include "desktop/written_bitmap.h"

using namespace img;

INT16 ImgSave(IMGHANDLE handle, LPCSTR path, INT16 formatCode) {
    INT16 result = -1;
    Error error = path && *path ? fail("no image behind the handle") : fail("no file name", ErrorKind::Io);
    const Image* image = api::Lookup(handle);
    if (image && path && *path) {
        const std::string host = kv::DosToHost(path);
        const auto format = saveFormatFor(formatCode, path);
        error = host.empty() ? fail("not a path on a drive", ErrorKind::Io)
                             : fail("no save format for code " + std::to_string(formatCode) + " and this extension",
                                    ErrorKind::Unsupported);
        if (!host.empty() && format) {
            if (*format == SaveFormat::Bmp) kv::NoteBitmapComing(host, image);
            auto saved = saveFile(*image, host, *format, SaveOptions{});
            error = saved ? Error{} : saved.error();
            result = saved ? 0 : -2;
            // The program sees only the negative result; say why to the host.
            if (!saved) api::TellReason("save", path, saved.error());
            // A wallpaper is usually this very file, handed over next.
            if (*format == SaveFormat::Bmp) {
                if (saved) {
                    kv::NoteWrittenBitmap(host, image);
                    // A wallpaper made from another picture can be made again
                    // from it once this bitmap is gone (--restore).
                    kv::NoteBitmapSource(host, api::SourceOf(handle));
                } else
                    kv::DropBitmapComing(image);
            }
        }
    }
    // The journal hears why a save failed (the codec's own words, and
    // whether the image was refused or the write failed); the program sees
    // only the negative result.
    const bool saved = result == 0;
    kv::journal::Emit("imgsave", {{"path", path ? path : ""},
                                  {"format", static_cast<int>(formatCode)},
                                  {"result", static_cast<int>(result)},
                                  {"error", saved ? kv::journal::Value() : kv::journal::Value(error.message)},
                                  {"kind", saved ? kv::journal::Value() : kv::journal::Value(kindName(error.kind))}});
    return result;
}
