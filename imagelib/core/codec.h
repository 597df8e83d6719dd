// The codec registry: every decoder answers sniff (by magic) and decode;
// strong magic is tried first, weak magic (TGA) only when the extension hints.
#pragma once

#include <optional>
#include <string>

#include "image.h"

namespace img {

enum class Format { Bmp, Gif, Tiff, Pcx, Tga, Jpeg, Wmf, Wpg, Pict, Png, Webp, Avif, Heif, Jxl, Unknown };

// The nine formats the program has always read, against those of today
// (PNG, WebP, AVIF, HEIC/HEIF, JPEG XL).
constexpr bool isTodaysFormat(Format format) {
    return format == Format::Png || format == Format::Webp || format == Format::Avif || format == Format::Heif ||
           format == Format::Jxl;
}

struct DecoderEntry {
    Format format;
    const char* name;        // "bmp", "gif", ...
    const char* extensions;  // ".bmp" or ".tif;.tiff"
    bool strongMagic;
    bool (*sniff)(Bytes data);
    Result<ImageInfo> (*probe)(Bytes data, const Limits& limits);
    Result<Image> (*decode)(Bytes data, const Limits& limits);
};

// The table, in the order tried.
std::span<const DecoderEntry> decoders();

// Decodes by content; the file name's extension only breaks ties. A weak
// magic (TGA without its footer, PICT) counts only with its extension, and
// content nothing recognises goes to the extension's reader for its reason.
// As the limits ask, the picture is then turned upright by its EXIF
// orientation and converted to sRGB from its embedded colour profile; a
// profile that cannot be used is ignored, and note (when given) says why.
Result<Image> decodeAny(Bytes data, const std::string& fileNameHint, const Limits& limits, std::string* note = nullptr);
// The format the first bytes of a file show by a strong magic (any
// reader's; TGA and PICT only by an unmistakable sign), whatever its name;
// Unknown when none. A few kilobytes of the head are enough.
Format sniffFormat(Bytes head);
// The same for a host file, reading only its head; Unknown for a file that
// cannot be read or is not a regular file.
Format sniffFile(const std::string& hostPath);
// Reads a whole host file (regular files only, size capped by the limits).
Result<Image> decodeFile(const std::string& hostPath, const Limits& limits, std::string* note = nullptr);
// The size and depth decodeAny and decodeFile would give, from the header
// alone: the reader is chosen as they choose it, the pixels are not decoded.
// Width and height are those of the upright picture.
Result<ImageInfo> probeAny(Bytes data, const std::string& fileNameHint, const Limits& limits);
Result<ImageInfo> probeFile(const std::string& hostPath, const Limits& limits);

// A packed DIB: an info header (or an OS/2 core header), any bit-field
// masks, the colour table and the pixels, without the file header; how the
// clipboard and metafiles hold a bitmap.
struct PackedDibLayout {
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // negative: top-down
    unsigned bitCount = 0;
    std::uint32_t compression = 0;  // always 0 (BI_RGB) for a core header
    std::uint64_t bitsOffset = 0;   // from the start of the DIB; may lie past its end
};
// Reads the header only; messages start with codec.
Result<PackedDibLayout> packedDibLayout(Bytes dib, const char* codec);
// Decodes it with the BMP reader.
Result<Image> decodePackedDib(Bytes dib, const Limits& limits, const char* codec);

enum class SaveFormat { Bmp, Gif, Jpeg, Tiff, CompressedTiff, Png };
struct SaveOptions {
    int jpegQuality = 90;
};
// Encodes into memory.
Result<std::vector<std::uint8_t>> encode(const Image& image, SaveFormat format, const SaveOptions& options);
// Encodes and writes to a temporary file beside the target, flushed (fsync)
// and renamed over the target only when complete; on failure no file is
// left and an earlier file of that name is untouched. A symbolic link at
// the target is replaced by the new file; the file it names is never touched.
Result<bool> saveFile(const Image& image, const std::string& hostPath, SaveFormat format, const SaveOptions& options);
// The format behind a save format code: 9 is compressed TIFF; -1 takes the
// path's extension (.BMP .GIF .JPG .TIF in any case, also .JPEG and .TIFF);
// none for any other code or extension.
std::optional<SaveFormat> saveFormatFor(int code, const std::string& path);
// True when an image's fields agree (size, depth, palette, pixel buffer), so
// an encoder can read it without checking each access; else says why.
bool isWellFormed(const Image& image, std::string* why);

// 24 to 8 bits with libimagequant, dithered; other depths unchanged.
Result<bool> reduceTo8Bit(Image& image);
// Nearest-neighbour scaling to a new size (the view's draw size).
Result<Image> scale(const Image& image, int width, int height);

}  // namespace img
