// BMP writer: BITMAPINFOHEADER, BI_RGB, 1, 4, 8 or 24 bits as the image
// holds them, bottom-up, full palette for the depth.
#include "bmp_encoder.h"

#include <cstring>
#include <new>

#include "codecs.h"
#include "core/codec.h"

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

}  // namespace

Result<std::vector<std::uint8_t>> encodeBmp(const Image& image) {
    std::string why;
    if (!isWellFormed(image, &why)) return fail("bmp: cannot write: " + why);
    const int bits = image.depth;
    const std::uint64_t width = static_cast<std::uint64_t>(image.width);
    const std::uint64_t stride = (width * static_cast<std::uint64_t>(bits) + 31) / 32 * 4;
    const std::uint64_t entries = bits == 24 ? 0 : std::uint64_t{1} << bits;
    const std::uint64_t offset = 14 + 40 + entries * 4;
    const std::uint64_t total = offset + stride * static_cast<std::uint64_t>(image.height);
    if (total > 0xFFFFFFFFu) return fail("bmp: the image is too large for a BMP file");

    std::vector<std::uint8_t> out;
    try {
        out.assign(static_cast<std::size_t>(total), 0);
    } catch (const std::bad_alloc&) {
        return fail("bmp: out of memory");
    }
    std::uint8_t* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 2, static_cast<std::uint32_t>(total));
    put32(p + 10, static_cast<std::uint32_t>(offset));
    put32(p + 14, 40);
    put32(p + 18, static_cast<std::uint32_t>(image.width));
    put32(p + 22, static_cast<std::uint32_t>(image.height));
    put16(p + 26, 1);
    put16(p + 28, static_cast<std::uint32_t>(bits));
    put32(p + 30, 0);  // BI_RGB
    put32(p + 34, static_cast<std::uint32_t>(stride * static_cast<std::uint64_t>(image.height)));
    put32(p + 38, 2835);  // 72 dpi, as most writers say
    put32(p + 42, 2835);
    put32(p + 46, static_cast<std::uint32_t>(entries));
    put32(p + 50, 0);
    std::uint8_t* pal = p + 54;
    for (std::size_t i = 0; i < entries && i < image.palette.size(); ++i, pal += 4) {
        pal[0] = image.palette[i].b;
        pal[1] = image.palette[i].g;
        pal[2] = image.palette[i].r;
    }

    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* src = image.row(y);
        std::uint8_t* dst = p + offset + stride * static_cast<std::uint64_t>(image.height - 1 - y);
        switch (bits) {
        case 24:
            for (int x = 0; x < image.width; ++x, src += 3, dst += 3) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
            break;
        case 8: std::memcpy(dst, src, static_cast<std::size_t>(image.width)); break;
        case 4:
            for (int x = 0; x < image.width; ++x) dst[x >> 1] |= static_cast<std::uint8_t>((src[x] & 0x0F) << ((x & 1) ? 0 : 4));
            break;
        case 1:
            for (int x = 0; x < image.width; ++x)
                if (src[x] & 1) dst[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            break;
        }
    }
    return out;
}

}  // namespace img
