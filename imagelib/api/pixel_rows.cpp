#include "pixel_rows.h"

#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace img::api {
namespace {

// One 4-byte load a pixel (R G B and the next pixel's R), byte-swapped: the
// byte-by-byte form was the slowest step of painting a large image. The
// last pixel of a row is read byte by byte so no load passes the row's end.
void convertRow24(const std::uint8_t* in, std::uint32_t* out, int width) {
    int x = 0;
    for (; x + 1 < width; ++x, in += 3) {
        std::uint32_t v;
        std::memcpy(&v, in, 4);
        if constexpr (std::endian::native == std::endian::little)
            out[x] = __builtin_bswap32(v) >> 8;
        else
            out[x] = v >> 8;
    }
    for (; x < width; ++x, in += 3)
        out[x] = (static_cast<std::uint32_t>(in[0]) << 16) | (static_cast<std::uint32_t>(in[1]) << 8) | in[2];
}

}  // namespace

void FillXrgb(const Image& image, int width, int height, std::uint32_t* out) {
    std::array<std::uint32_t, 256> lut{};
    for (std::size_t i = 0; i < image.palette.size() && i < lut.size(); ++i)
        lut[i] = (static_cast<std::uint32_t>(image.palette[i].r) << 16) |
                 (static_cast<std::uint32_t>(image.palette[i].g) << 8) | image.palette[i].b;
    const bool sameSize = width == image.width && height == image.height;
    // Source column of each destination column, computed once per call.
    std::vector<int> columns;
    if (!sameSize) {
        columns.resize(static_cast<std::size_t>(width));
        for (int x = 0; x < width; ++x)
            columns[static_cast<std::size_t>(x)] = static_cast<int>(static_cast<std::int64_t>(x) * image.width / width);
    }
    for (int y = 0; y < height; ++y) {
        const int sy = sameSize ? y : static_cast<int>(static_cast<std::int64_t>(y) * image.height / height);
        const std::uint8_t* in = image.row(sy);
        std::uint32_t* row = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        if (image.depth == 24) {
            if (sameSize) {
                convertRow24(in, row, width);
            } else {
                for (int x = 0; x < width; ++x) {
                    const std::uint8_t* p = in + columns[static_cast<std::size_t>(x)] * 3;
                    row[x] = (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
                }
            }
        } else if (sameSize) {
            for (int x = 0; x < width; ++x) row[x] = lut[in[x]];
        } else {
            for (int x = 0; x < width; ++x) row[x] = lut[in[columns[static_cast<std::size_t>(x)]]];
        }
    }
}

}  // namespace img::api
