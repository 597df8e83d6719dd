// ImgFileFormat: a file's format by content, for names that say nothing.
#include "core/codec.h"
#include "imaging/imaging_library.h"
#include "kernel/kernel.h"

// A null, empty or unconvertible path gives IMG_CONTENT_NONE, the same answer as content that is
// not recognized, so a caller cannot tell these apart.
INT16 ImgFileFormat(LPCSTR path) {
    if (!path || !*path) return IMG_CONTENT_NONE;
    const std::string host = kv::DosToHost(path);
    if (host.empty()) return IMG_CONTENT_NONE;
    switch (img::sniffFile(host)) {
    case img::Format::Bmp: return IMG_CONTENT_BMP;
    case img::Format::Gif: return IMG_CONTENT_GIF;
    case img::Format::Tiff: return IMG_CONTENT_TIFF;
    case img::Format::Pcx: return IMG_CONTENT_PCX;
    case img::Format::Tga: return IMG_CONTENT_TGA;
    case img::Format::Jpeg: return IMG_CONTENT_JPEG;
    case img::Format::Wmf: return IMG_CONTENT_WMF;
    case img::Format::Wpg: return IMG_CONTENT_WPG;
    case img::Format::Pict: return IMG_CONTENT_PICT;
    case img::Format::Png: return IMG_CONTENT_PNG;
    case img::Format::Webp: return IMG_CONTENT_WEBP;
    case img::Format::Avif: return IMG_CONTENT_AVIF;
    case img::Format::Heif: return IMG_CONTENT_HEIF;
    case img::Format::Jxl: return IMG_CONTENT_JXL;
    // Named instead of a default label, so a compiler that checks enum switches can warn when a
    // new format has no case here.
    case img::Format::Unknown: break;
    }
    return IMG_CONTENT_NONE;
}
