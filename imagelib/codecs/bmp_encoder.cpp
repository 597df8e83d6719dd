// BMP writer: BITMAPINFOHEADER, BI_RGB, 1, 4, 8 or 24 bits as the image
// holds them, bottom-up, full palette for the depth.
#include "bmp_encoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codecs.h"
#include "core/codec.h"
#include "core/pixel_formats.h"

namespace img {

namespace {

void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

struct Layout {
    std::uint64_t stride = 0;   // bytes a row, padded to four
    std::uint64_t entries = 0;  // colour table entries
    std::uint64_t offset = 0;   // where the rows start
    std::uint64_t total = 0;    // the file's size
};

Result<Layout> layoutFor(const Image& image) {
    std::string why;
    if (!isWellFormed(image, &why)) return fail("bmp: cannot write: " + why);
    Layout l;
    const std::uint64_t width = static_cast<std::uint64_t>(image.width);
    l.stride = (width * static_cast<std::uint64_t>(image.depth) + 31) / 32 * 4;
    l.entries = image.depth == 24 ? 0 : std::uint64_t{1} << image.depth;
    l.offset = 14 + 40 + l.entries * 4;
    l.total = l.offset + l.stride * static_cast<std::uint64_t>(image.height);
    if (l.total > 0xFFFFFFFFu) return fail("bmp: the image is too large for a BMP file", ErrorKind::TooLarge);
    return l;
}

// The file and info headers and the colour table, l.offset bytes.
void putHeaders(const Image& image, const Layout& l, std::uint8_t* p) {
    std::memset(p, 0, static_cast<std::size_t>(l.offset));
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 2, static_cast<std::uint32_t>(l.total));
    put32(p + 10, static_cast<std::uint32_t>(l.offset));
    put32(p + 14, 40);
    put32(p + 18, static_cast<std::uint32_t>(image.width));
    put32(p + 22, static_cast<std::uint32_t>(image.height));
    put16(p + 26, 1);
    put16(p + 28, static_cast<std::uint32_t>(image.depth));
    put32(p + 30, 0);  // BI_RGB
    put32(p + 34, static_cast<std::uint32_t>(l.stride * static_cast<std::uint64_t>(image.height)));
    put32(p + 38, 2835);  // 72 dpi, as most writers say
    put32(p + 42, 2835);
    put32(p + 46, static_cast<std::uint32_t>(l.entries));
    put32(p + 50, 0);
    std::uint8_t* pal = p + 54;
    for (std::size_t i = 0; i < l.entries && i < image.palette.size(); ++i, pal += 4) {
        pal[0] = image.palette[i].b;
        pal[1] = image.palette[i].g;
        pal[2] = image.palette[i].r;
    }
}

// One image row as the file stores it, into a zeroed row of l.stride bytes.
void putRow(const Image& image, int y, std::uint8_t* dst) {
    const std::uint8_t* src = image.row(y);
    switch (image.depth) {
    case 24: px::swapRedBlue(src, dst, image.width); break;
    case 8: std::memcpy(dst, src, static_cast<std::size_t>(image.width)); break;
    case 4:
        for (int x = 0; x < image.width; ++x)
            dst[x >> 1] |= static_cast<std::uint8_t>((src[x] & 0x0F) << ((x & 1) ? 0 : 4));
        break;
    case 1:
        for (int x = 0; x < image.width; ++x)
            if (src[x] & 1) dst[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        break;
    }
}

}  // namespace

Result<std::uint64_t> bmpFileSize(const Image& image) {
    auto layout = layoutFor(image);
    if (!layout) return layout.error();
    return layout->total;
}

Result<std::vector<std::uint8_t>> encodeBmp(const Image& image) {
    auto layout = layoutFor(image);
    if (!layout) return layout.error();
    const Layout& l = layout.value();
    std::vector<std::uint8_t> out;
    try {
        out.assign(static_cast<std::size_t>(l.total), 0);
    } catch (const std::bad_alloc&) {
        return fail("bmp: out of memory", ErrorKind::OutOfMemory);
    }
    std::uint8_t* p = out.data();
    putHeaders(image, l, p);
    for (int y = 0; y < image.height; ++y)
        putRow(image, y, p + l.offset + l.stride * static_cast<std::uint64_t>(image.height - 1 - y));
    return out;
}

Result<bool> writeBmp(const Image& image, ByteSink& sink) {
    auto layout = layoutFor(image);
    if (!layout) return layout.error();
    const Layout& l = layout.value();
    std::vector<std::uint8_t> buffer;
    try {
        buffer.resize(static_cast<std::size_t>(std::max(l.offset, l.stride)));
    } catch (const std::bad_alloc&) {
        return fail("bmp: out of memory", ErrorKind::OutOfMemory);
    }
    putHeaders(image, l, buffer.data());
    if (!sink.write(buffer.data(), static_cast<std::size_t>(l.offset))) return fail("bmp: cannot write", ErrorKind::Io);
    // Bottom-up: the last image row is the first in the file. Only the
    // pad bytes and the packed depths need the row cleared first.
    const std::size_t stride = static_cast<std::size_t>(l.stride);
    const bool clear = image.depth != 24 && image.depth != 8;
    std::memset(buffer.data(), 0, stride);
    for (int y = image.height - 1; y >= 0; --y) {
        if (clear) std::memset(buffer.data(), 0, stride);
        putRow(image, y, buffer.data());
        if (!sink.write(buffer.data(), stride)) return fail("bmp: cannot write", ErrorKind::Io);
    }
    return true;
}

}  // namespace img
