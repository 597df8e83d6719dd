// BMP reader: BI_RGB at 1, 2, 4, 8, 16, 24 and 32 bits, BI_RLE8, BI_RLE4,
// BI_BITFIELDS and BI_ALPHABITFIELDS; embedded JPEG or PNG, OS/2 Huffman and
// RLE24 are refused. Alpha is dropped.
#include "bmp_decoder.h"

#include <algorithm>
#include <cstring>

#include "codecs.h"
#include "core/pixel_formats.h"

namespace img {

namespace {

using px::fits;
using px::le16;
using px::le32;

constexpr std::size_t kFileHeaderSize = 14;  // "BM", file size, two reserved words, pixel offset

enum Compression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kJpeg = 4,
    kPng = 5,
    kAlphaBitFields = 6
};

struct Header {
    bool fileHeader = false;
    std::uint32_t pixelOffset = 0;  // from the file header, 0 when none
    std::size_t base = 0;           // where the info header starts
    std::uint32_t headerSize = 0;
    std::int64_t width = 0, height = 0;
    bool topDown = false;
    int planes = 0, bitsPerPixel = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t coloursUsed = 0;
    bool os2 = false;                       // 1.x or 2.x: changes the palette entry size or the compression codes
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    std::size_t masksEnd = 0;               // end of the header and any masks after it
};

bool knownHeaderSize(std::uint32_t size) {
    return size == 12 || (size >= 16 && size <= 64) || size == 108 || size == 124;
}

bool knownDepth(int bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

Error bad(const std::string& text, ErrorKind kind = ErrorKind::BadData) { return fail("bmp: " + text, kind); }

Result<Header> parseHeader(Bytes data) {
    Header h;
    if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') {
        if (data.size() < kFileHeaderSize + 4) return bad("the file is too short for its header");
        h.fileHeader = true;
        h.pixelOffset = le32(data.data() + 10);
        h.base = kFileHeaderSize;
    }
    if (!fits(data, h.base, 4)) return bad("the file is too short for its header");
    const std::uint8_t* p = data.data() + h.base;
    h.headerSize = le32(p);
    if (!knownHeaderSize(h.headerSize)) return bad("unknown header size " + std::to_string(h.headerSize));
    if (!fits(data, h.base, h.headerSize)) return bad("the file is too short for its header");
    if (h.headerSize == 12) {
        // OS/2 1.x: unsigned 16-bit sizes, always bottom-up.
        h.os2 = true;
        h.width = le16(p + 4);
        h.height = le16(p + 6);
        h.planes = le16(p + 8);
        h.bitsPerPixel = le16(p + 10);
    } else {
        h.os2 = h.headerSize != 40 && h.headerSize != 52 && h.headerSize != 56 && h.headerSize != 108 &&
                h.headerSize != 124;
        h.width = static_cast<std::int32_t>(le32(p + 4));
        const auto height = static_cast<std::int32_t>(le32(p + 8));
        h.topDown = height < 0;
        h.height = h.topDown ? -static_cast<std::int64_t>(height) : height;
        h.planes = le16(p + 12);
        h.bitsPerPixel = le16(p + 14);
        // OS/2 2.x headers may stop after any field; missing ones are zero.
        if (h.headerSize >= 20) h.compression = le32(p + 16);
        if (h.headerSize >= 36) h.coloursUsed = le32(p + 32);
        if (h.headerSize >= 52)
            for (int i = 0; i < 3; ++i) h.masks[i] = le32(p + 40 + 4 * i);
        if (h.headerSize >= 56) h.masks[3] = le32(p + 52);
    }
    h.masksEnd = h.base + h.headerSize;
    if (h.planes != 1) return bad("the header gives " + std::to_string(h.planes) + " planes, not 1");
    if (!h.os2 && h.compression == kJpeg) return bad("embedded JPEG is not supported", ErrorKind::Unsupported);
    if (!h.os2 && h.compression == kPng) return bad("embedded PNG is not supported", ErrorKind::Unsupported);
    if (!knownDepth(h.bitsPerPixel))
        return bad("unsupported bit count " + std::to_string(h.bitsPerPixel), ErrorKind::Unsupported);
    if (h.os2 && (h.compression == 3 || h.compression == 4))
        return bad(h.compression == 3 ? "OS/2 Huffman compression is not supported"
                                      : "OS/2 RLE24 compression is not supported",
                   ErrorKind::Unsupported);
    switch (h.compression) {
    case kRgb: break;
    case kRle8:
        if (h.bitsPerPixel != 8) return bad("RLE8 needs 8 bits a pixel");
        break;
    case kRle4:
        if (h.bitsPerPixel != 4) return bad("RLE4 needs 4 bits a pixel");
        break;
    case kBitFields:
    case kAlphaBitFields:
        if (h.bitsPerPixel != 16 && h.bitsPerPixel != 32) return bad("bit fields need 16 or 32 bits a pixel");
        if (h.headerSize == 40) {
            // The masks follow a version 3 header.
            const std::size_t count = h.compression == kAlphaBitFields ? 4 : 3;
            if (!fits(data, h.masksEnd, 4 * count)) return bad("the bit-field masks run past the end of the file");
            for (std::size_t i = 0; i < count; ++i) h.masks[i] = le32(data.data() + h.masksEnd + 4 * i);
            h.masksEnd += 4 * count;
        }
        break;
    case kJpeg: return bad("embedded JPEG is not supported", ErrorKind::Unsupported);
    case kPng: return bad("embedded PNG is not supported", ErrorKind::Unsupported);
    default: return bad("unknown compression " + std::to_string(h.compression));
    }
    if ((h.compression == kRle8 || h.compression == kRle4) && h.topDown)
        return bad("a run-length bitmap cannot be top-down");
    return h;
}

// True when the file header's pixel offset is to be believed over the
// palette it lands in. An offset at the very start of the palette is a
// writer that forgot the palette; one inside a palette whose length the
// header states is the same mistake. Only a palette whose length is implied
// (no colour count, as OS/2 1.x headers have none) may be cut short there.
bool offsetCutsPalette(const Header& h) { return h.fileHeader && h.pixelOffset > h.masksEnd && h.coloursUsed == 0; }

// The palette: as many entries as declared, or as fit before the pixels
// when the offset cuts it short; entries it does not give stay black.
Result<bool> readPalette(Bytes data, const Header& h, Image& image, std::size_t* paletteEnd) {
    *paletteEnd = h.masksEnd;
    if (h.bitsPerPixel > 8) return true;
    const std::uint32_t capacity = 1u << h.bitsPerPixel;
    if (h.coloursUsed > capacity)
        return bad("the palette has " + std::to_string(h.coloursUsed) + " colours, more than " +
                   std::to_string(h.bitsPerPixel) + " bits can index");
    std::size_t entries = h.coloursUsed ? h.coloursUsed : capacity;
    const std::size_t entrySize = h.headerSize == 12 ? 3 : 4;
    if (offsetCutsPalette(h)) entries = std::min<std::size_t>(entries, (h.pixelOffset - h.masksEnd) / entrySize);
    if (!fits(data, h.masksEnd, entries * entrySize)) return bad("the palette runs past the end of the file");
    const std::uint8_t* p = data.data() + h.masksEnd;
    for (std::size_t i = 0; i < entries; ++i, p += entrySize) image.palette[i] = Rgb{p[2], p[1], p[0]};
    *paletteEnd = h.masksEnd + entries * entrySize;
    return true;
}

std::uint8_t* imageRow(Image& image, const Header& h, std::int64_t fileRow) {
    return image.row(static_cast<int>(h.topDown ? fileRow : h.height - 1 - fileRow));
}

Result<bool> decodeRows(Bytes data, const Header& h, std::size_t offset, Image& image) {
    const auto width = static_cast<std::uint64_t>(h.width);
    const std::uint64_t rowBytes = (width * static_cast<std::uint64_t>(h.bitsPerPixel) + 7) / 8;
    const std::uint64_t stride = (width * static_cast<std::uint64_t>(h.bitsPerPixel) + 31) / 32 * 4;
    // The last row's padding is often left out; its pixels are not.
    if (!fits(data, offset, stride * static_cast<std::uint64_t>(h.height - 1) + rowBytes))
        return bad("the pixel data runs past the end of the file");
    const int w = static_cast<int>(h.width);
    const std::uint8_t* src = data.data() + offset;

    if (h.bitsPerPixel <= 8) {
        for (std::int64_t y = 0; y < h.height; ++y, src += stride)
            px::unpackIndices(src, h.bitsPerPixel, w, imageRow(image, h, y));
        return true;
    }
    if (h.bitsPerPixel == 24) {
        for (std::int64_t y = 0; y < h.height; ++y, src += stride) {
            px::swapRedBlue(src, imageRow(image, h, y), w);
        }
        return true;
    }
    std::uint32_t masks[3] = {h.masks[0], h.masks[1], h.masks[2]};
    if (h.compression == kRgb) {
        if (h.bitsPerPixel == 16) {
            masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        } else {
            masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
        }
    }
    if (h.bitsPerPixel == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF) {
        for (std::int64_t y = 0; y < h.height; ++y, src += stride) {
            std::uint8_t* dst = imageRow(image, h, y);
            for (int x = 0; x < w; ++x, dst += 3) {
                dst[0] = src[4 * x + 2];
                dst[1] = src[4 * x + 1];
                dst[2] = src[4 * x];
            }
        }
        return true;
    }
    px::Channel channels[3];
    for (int i = 0; i < 3; ++i)
        if (!px::makeChannel(masks[i], &channels[i])) return bad("a bit-field mask is not contiguous");
    for (std::int64_t y = 0; y < h.height; ++y, src += stride) {
        std::uint8_t* dst = imageRow(image, h, y);
        for (int x = 0; x < w; ++x, dst += 3) {
            const std::uint32_t v = h.bitsPerPixel == 16 ? le16(src + 2 * x) : le32(src + 4 * x);
            dst[0] = channels[0](v);
            dst[1] = channels[1](v);
            dst[2] = channels[2](v);
        }
    }
    return true;
}

// RLE8 and RLE4: always bottom-up. Pixels a run puts past the right edge
// are dropped; pixels that no run sets keep index 0.
Result<bool> decodeRunLength(Bytes data, const Header& h, std::size_t offset, Image& image) {
    const bool four = h.compression == kRle4;
    const std::int64_t width = h.width, height = h.height;
    std::size_t p = offset;
    const std::size_t end = data.size();
    const std::uint8_t* d = data.data();
    std::int64_t x = 0, y = 0;
    while (y < height) {
        if (p + 2 > end) {
            // Some writers leave out the end-of-bitmap mark after the last row.
            if (y == height - 1) break;
            return bad("the run-length data ends early");
        }
        const unsigned count = d[p], value = d[p + 1];
        p += 2;
        if (count > 0) {
            std::uint8_t* row = image.row(static_cast<int>(height - 1 - y));
            const std::int64_t n = std::min<std::int64_t>(count, width - x);
            if (four) {
                const std::uint8_t pair[2] = {static_cast<std::uint8_t>(value >> 4),
                                              static_cast<std::uint8_t>(value & 0x0F)};
                for (std::int64_t i = 0; i < n; ++i) row[x + i] = pair[i & 1];
            } else if (n > 0) {
                std::memset(row + x, static_cast<int>(value), static_cast<std::size_t>(n));
            }
            x = std::min<std::int64_t>(x + count, width);
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (p + 2 > end) return bad("the run-length data ends early");
            x = std::min<std::int64_t>(x + d[p], width);
            y += d[p + 1];
            p += 2;
        } else {
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            const std::size_t padded = (bytes + 1) & ~std::size_t{1};
            if (p + bytes > end) return bad("the run-length data ends early");
            std::uint8_t* row = image.row(static_cast<int>(height - 1 - y));
            const std::int64_t n = std::min<std::int64_t>(value, width - x);
            for (std::int64_t i = 0; i < n; ++i) {
                const std::uint8_t b = d[p + (four ? i / 2 : i)];
                row[x + i] = four ? ((i & 1) ? b & 0x0F : b >> 4) : b;
            }
            x = std::min<std::int64_t>(x + value, width);
            p = std::min(p + padded, end);
        }
    }
    return true;
}

// Our depth for the file's: 2 bits widen to 4, and all colour to 24.
int depthOf(const Header& h) {
    return h.bitsPerPixel == 1 ? 1 : h.bitsPerPixel <= 4 ? 4 : h.bitsPerPixel == 8 ? 8 : 24;
}

}  // namespace

bool sniffBmp(Bytes data) {
    // "BM" alone is enough: a damaged header then gets the reader's own
    // message rather than "unknown format".
    if (data.size() >= kFileHeaderSize + 4 && data[0] == 'B' && data[1] == 'M') return true;
    // A DIB without its file header, as the clipboard hands it over.
    if (data.size() < 40) return false;
    const std::uint32_t size = le32(data.data());
    return (size == 40 || size == 52 || size == 56 || size == 108 || size == 124) && le16(data.data() + 12) == 1 &&
           knownDepth(le16(data.data() + 14));
}

Result<ImageInfo> probeBmp(Bytes data, const Limits& limits) {
    auto parsed = parseHeader(data);
    if (!parsed) return parsed.error();
    const Header& h = parsed.value();
    Error why;
    if (!withinLimits(limits, h.width, h.height, &why, "bmp")) return why;
    return ImageInfo{static_cast<int>(h.width), static_cast<int>(h.height), depthOf(h)};
}

Result<Image> decodeBmp(Bytes data, const Limits& limits) {
    auto parsed = parseHeader(data);
    if (!parsed) return parsed.error();
    const Header& h = parsed.value();
    Error why;
    if (!withinLimits(limits, h.width, h.height, &why, "bmp")) return why;
    const int depth = depthOf(h);
    // An uncompressed bitmap must hold all its rows; check before allocating.
    if (h.compression != kRle8 && h.compression != kRle4) {
        const std::uint64_t stride =
            (static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.bitsPerPixel) + 31) / 32 * 4;
        if (stride * static_cast<std::uint64_t>(h.height - 1) > data.size())
            return bad("the pixel data runs past the end of the file");
    }
    auto made = allocate(static_cast<int>(h.width), static_cast<int>(h.height), depth, "bmp");
    if (!made) return made.error();
    Image image = std::move(made.value());
    std::size_t paletteEnd = 0;
    if (auto ok = readPalette(data, h, image, &paletteEnd); !ok) return ok.error();
    // A pixel offset of 0, one inside the headers or one inside a palette
    // of stated length is a writer's mistake: the pixels then follow the
    // palette, as every reader that shows such files has them.
    std::size_t offset = paletteEnd;
    if (h.fileHeader && h.pixelOffset >= paletteEnd) offset = h.pixelOffset;
    if (offset >= data.size()) return bad("the pixel data runs past the end of the file");
    auto decoded = (h.compression == kRle8 || h.compression == kRle4) ? decodeRunLength(data, h, offset, image)
                                                                      : decodeRows(data, h, offset, image);
    if (!decoded) return decoded.error();
    return image;
}

}  // namespace img
