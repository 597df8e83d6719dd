// ImgSave: the format by code, the write made safe by the core's saveFile.
#include <cstdio>

#include "automation/journal.h"
#include "core/codec.h"
#include "handle_table.h"
#include "kernel/kernel.h"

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
            // The program sees only the negative result; say why here.
            if (!saved) std::fprintf(stderr, "korvalen: cannot save %s: %s\n", path, saved.error().message.c_str());
        }
    }
    kv::journal::Emit("imgsave", {{"path", path ? path : ""}, {"format", static_cast<int>(formatCode)}, {"result", static_cast<int>(result)}});
    return result;
}
