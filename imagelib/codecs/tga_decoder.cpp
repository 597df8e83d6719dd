// TGA reader: types 1, 2, 3, 9, 10 and 11; 8-bit indices into a 15, 16, 24
// or 32-bit colour map; 15, 16, 24 and 32-bit true colour; 8-bit grey and
// 16-bit grey with alpha. Alpha is dropped; the version 2 footer only
// confirms the format.
#include "tga_decoder.h"

#include <algorithm>
#include <cstring>

#include "codecs.h"
#include "core/pixel_formats.h"

namespace img {

namespace {

using px::fits;
using px::le16;

// Offsets are added to this size, so every read of a header field relies on the length check that
// sniffTga and readHeader make first.
constexpr std::size_t kHeaderSize = 18;
// Header offsets; the origin position (8, 10) only matters to screens.
enum : std::size_t {
    kIdLength = 0,
    kColourMapType = 1,
    kImageType = 2,
    kMapFirst = 3,
    kMapLength = 5,
    kMapEntryBits = 7,
    kWidth = 12,
    kHeight = 14,
    kPixelBits = 16,
    kDescriptor = 17,
};
// Bits of the descriptor byte. With neither set, the first stored pixel is the bottom left one,
// which is why decodeTga flips rows when kTopToBottom is absent but mirrors them when kRightToLeft
// is present.
constexpr std::uint8_t kRightToLeft = 0x10, kTopToBottom = 0x20;

Error bad(const std::string& text, ErrorKind kind = ErrorKind::BadData) { return fail("tga: " + text, kind); }

bool validMapEntry(int bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// Call validType first: the mask folds 9, 10 and 11 onto 1, 2 and 3, but it would also fold 17
// onto 1.
bool validPixelBits(int type, int bits) {
    switch (type & 7) {
    case 1: return bits == 8;
    case 2: return bits == 15 || bits == 16 || bits == 24 || bits == 32;
    case 3: return bits == 8 || bits == 16;
    default: return false;
    }
}

bool validType(int type) { return type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11; }

// One stored colour to RGB: 15 and 16 bits are A1R5G5B5 little-endian.
inline void colour(const std::uint8_t* p, int bytes, std::uint8_t* out) {
    // Two bytes cover both 15 and 16 bits, and the top bit is ignored. For example, 0x7C00 gives
    // 31 for red and 0 for green and blue before widening to 8 bits.
    if (bytes == 2) {
        const unsigned v = le16(p);
        out[0] = px::widen((v >> 10) & 31, 5);
        out[1] = px::widen((v >> 5) & 31, 5);
        out[2] = px::widen(v & 31, 5);
    } else {
        // Stored order is blue, green, red. With 4 bytes the last one, alpha, is never read.
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
    }
}

// Stored pixel to our pixel: an index, a grey level (alpha dropped) or RGB.
struct IndexPixel {
    // Serves 16-bit grey too: the level is the first byte, and readPixels steps over the alpha
    // byte because it advances by inBytes.
    void operator()(const std::uint8_t* p, std::uint8_t* out) const { *out = *p; }
};
struct TrueColourPixel {
    int bytes;
    void operator()(const std::uint8_t* p, std::uint8_t* out) const { colour(p, bytes, out); }
};

// Writes pixels in file order, leaving the origin to decodeTga. The converter must match the
// image's depth: one that writes three bytes for depth 24, one byte otherwise.
template <typename Convert>
Result<bool> readPixels(Bytes data, std::size_t offset, bool rle, int inBytes, Convert convert, Image& image) {
    const int outBytes = image.depth == 24 ? 3 : 1;
    const std::size_t total = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    std::uint8_t* out = image.pixels.data();
    const std::uint8_t* p = data.data() + offset;
    const std::uint8_t* end = data.data() + data.size();
    const auto in = static_cast<std::size_t>(inBytes);
    if (!rle) {
        // Dividing what is left, rather than multiplying the pixel count, keeps the comparison
        // from overflowing.
        if (static_cast<std::size_t>(end - p) / in < total) return bad("the image data ends early");
        for (std::size_t i = 0; i < total; ++i, p += in, out += outBytes) convert(p, out);
        return true;
    }
    // Packets may run on from one row into the next; one that runs past the
    // last pixel is cut there.
    std::size_t done = 0;
    while (done < total) {
        if (p == end) return bad("the image data ends early");
        const std::uint8_t head = *p++;
        // The low seven bits hold the count less one, so 0x85 is a run of 6 pixels; with only 4
        // left to fill, count becomes 4 and the output stays within the image.
        const std::size_t count = std::min<std::size_t>((head & 0x7F) + 1u, total - done);
        if (head & 0x80) {
            if (static_cast<std::size_t>(end - p) < in) return bad("the image data ends early");
            std::uint8_t value[3];
            // A run stores its pixel once, so it is converted once and the result copied; p moves
            // on by a single pixel whatever the count.
            convert(p, value);
            p += in;
            if (outBytes == 1) {
                std::memset(out, value[0], count);
                out += count;
            } else {
                for (std::size_t i = 0; i < count; ++i, out += 3) std::memcpy(out, value, 3);
            }
        } else {
            // Checked against the cut count, so a final packet needs only the bytes of the pixels
            // still wanted.
            if (static_cast<std::size_t>(end - p) / in < count) return bad("the image data ends early");
            for (std::size_t i = 0; i < count; ++i, p += in, out += outBytes) convert(p, out);
        }
        done += count;
    }
    return true;
}

}  // namespace

// The format has no signature at its start, so several header fields must be plausible together.
// This is stricter than readHeader, which accepts the two top descriptor bits being set.
bool sniffTga(Bytes data) {
    if (data.size() < kHeaderSize) return false;
    const std::uint8_t* d = data.data();
    const int type = d[kImageType];
    if (d[kColourMapType] > 1 || !validType(type) || !validPixelBits(type, d[kPixelBits])) return false;
    if (le16(d + kWidth) == 0 || le16(d + kHeight) == 0 || (d[kDescriptor] & 0xC0) != 0) return false;
    if ((type & 7) == 1 && d[kColourMapType] != 1) return false;
    return d[kColourMapType] == 0 || validMapEntry(d[kMapEntryBits]);
}

namespace {

// The header's checks, and the size and depth it gives.
Result<ImageInfo> readHeader(Bytes data, const Limits& limits) {
    if (data.size() < kHeaderSize) return bad("the file is too short for its header");
    const std::uint8_t* d = data.data();
    const int type = d[kImageType];
    if (type == 0) return bad("the file holds no image");
    if (!validType(type)) return bad("unsupported image type " + std::to_string(type), ErrorKind::Unsupported);
    if (d[kColourMapType] > 1) return bad("unknown colour map type " + std::to_string(d[kColourMapType]));
    const int pixelBits = d[kPixelBits];
    if (!validPixelBits(type, pixelBits))
        return bad(std::to_string(pixelBits) + " bits a pixel is not supported for image type " + std::to_string(type),
                   ErrorKind::Unsupported);
    const bool mapped = (type & 7) == 1;
    const bool hasMap = d[kColourMapType] == 1;
    if (mapped && !hasMap) return bad("a colour-mapped image without a colour map");
    const std::size_t mapFirst = le16(d + kMapFirst), mapLength = le16(d + kMapLength);
    const int mapBits = d[kMapEntryBits];
    // Checked even for true-colour and grey images, since a map they carry must be measured to
    // find the pixels behind it.
    if (hasMap && !validMapEntry(mapBits))
        return bad("unsupported colour map entry size " + std::to_string(mapBits), ErrorKind::Unsupported);
    // First index and length count together: 16 plus 240 just fits, 16 plus 241 is refused.
    // decodeTga relies on this when it fills the palette from mapFirst.
    if (mapped && mapFirst + mapLength > 256)
        return bad("the colour map has " + std::to_string(mapFirst + mapLength) +
                   " entries, more than 8-bit indices reach");

    const std::int64_t width = le16(d + kWidth), height = le16(d + kHeight);
    Error why;
    if (!withinLimits(limits, width, height, &why, "tga")) return why;
    return ImageInfo{static_cast<int>(width), static_cast<int>(height), (type & 7) == 2 ? 24 : 8};
}

}  // namespace

Result<ImageInfo> probeTga(Bytes data, const Limits& limits) { return readHeader(data, limits); }

// Shares readHeader with probeTga, so both report the same size and depth. Then it locates the map
// and pixels, checks the data length, allocates, fills the palette, decodes and finally turns the
// image to its origin.
Result<Image> decodeTga(Bytes data, const Limits& limits) {
    auto info = readHeader(data, limits);
    if (!info) return info.error();
    const std::uint8_t* d = data.data();
    const int type = d[kImageType];
    const int pixelBits = d[kPixelBits];
    const bool mapped = (type & 7) == 1;
    const bool hasMap = d[kColourMapType] == 1;
    const std::size_t mapFirst = le16(d + kMapFirst), mapLength = le16(d + kMapLength);
    const int mapBits = d[kMapEntryBits];
    const std::int64_t width = info->width, height = info->height;

    const std::size_t mapOffset = kHeaderSize + d[kIdLength];
    const int mapEntryBytes = hasMap ? (mapBits + 7) / 8 : 0;
    const std::size_t mapBytes = hasMap ? mapLength * static_cast<std::size_t>(mapEntryBytes) : 0;
    // Must precede the subtraction that gives present, which would wrap if pixelOffset lay beyond
    // the data. Without a map it still covers the header and ID field.
    if (!fits(data, mapOffset, mapBytes)) return bad("the colour map runs past the end of the file");
    const std::size_t pixelOffset = mapOffset + mapBytes;

    const bool rle = type >= 9;
    const int inBytes = (pixelBits + 7) / 8;
    const std::uint64_t pixelCount = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    const std::uint64_t present = data.size() - pixelOffset;
    // A packet covers at most 128 pixels, so even a run-length image needs
    // this much data; refuse a short file before allocating for it.
    const std::uint64_t wanted = rle ? (pixelCount + 127) / 128 * (1 + static_cast<std::uint64_t>(inBytes))
                                     : pixelCount * static_cast<std::uint64_t>(inBytes);
    if (present < wanted) return bad("the image data ends early");

    const int depth = info->depth;
    auto made = allocate(static_cast<int>(width), static_cast<int>(height), depth, "tga");
    if (!made) return made.error();
    Image image = std::move(made.value());
    if (mapped) {
        const std::uint8_t* p = d + mapOffset;
        for (std::size_t i = 0; i < mapLength; ++i, p += mapEntryBytes) {
            std::uint8_t rgb[3];
            colour(p, mapEntryBytes == 2 ? 2 : mapEntryBytes, rgb);
            // Pixel indices count from zero, not from the map's start: with mapFirst 16, the first
            // stored entry belongs at palette index 16.
            image.palette[mapFirst + i] = Rgb{rgb[0], rgb[1], rgb[2]};
        }
    } else if (depth == 8) {
        px::greyPalette(image);
    }

    auto decoded = depth == 24 ? readPixels(data, pixelOffset, rle, inBytes, TrueColourPixel{inBytes}, image)
                               : readPixels(data, pixelOffset, rle, inBytes, IndexPixel{}, image);
    if (!decoded) return decoded.error();
    // The two turns are independent: descriptor 0x00 flips only, 0x20 does neither, 0x30 mirrors
    // only and 0x10 does both.
    if (!(d[kDescriptor] & kTopToBottom)) px::flipRows(image);
    if (d[kDescriptor] & kRightToLeft) px::mirrorRows(image);
    return image;
}

}  // namespace img
