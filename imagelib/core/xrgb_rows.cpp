#include "xrgb_rows.h"

#include <bit>
#include <cstring>

namespace img {

namespace {

// One 4-byte load a pixel (R G B and the next pixel's R), byte-swapped: the
// byte-by-byte form was the slowest step of painting a large image. The
// last pixel is read byte by byte so no load passes the span's end.
void convertRow24(const std::uint8_t* in, std::uint32_t* out, int count) {
    int x = 0;
    for (; x + 1 < count; ++x, in += 3) {
        std::uint32_t v;
        std::memcpy(&v, in, 4);
        if constexpr (std::endian::native == std::endian::little)
            out[x] = __builtin_bswap32(v) >> 8;
        else
            out[x] = v >> 8;
    }
    for (; x < count; ++x, in += 3)
        out[x] = (static_cast<std::uint32_t>(in[0]) << 16) | (static_cast<std::uint32_t>(in[1]) << 8) | in[2];
}

}  // namespace

XrgbRows::XrgbRows(const Image& image) : image_(image) {
    for (std::size_t i = 0; i < image.palette.size() && i < lut_.size(); ++i) {
        const Rgb c = image.palette[i];
        rgbLut_[i] = c;
        lut_[i] = (static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8) | c.b;
    }
}

// A short pixel buffer (an image not well formed) has rows that are not all
// there; those go through Image::at, which reads the missing part as black.
bool XrgbRows::rowPresent(int y) const {
    return static_cast<std::size_t>(y + 1) * image_.stride() <= image_.pixels.size();
}

void XrgbRows::convert(int y, int x0, int count, std::uint32_t* out) const {
    if (count <= 0) return;
    if (!rowPresent(y)) {
        for (int x = 0; x < count; ++x) {
            const Rgb c = image_.at(x0 + x, y);
            out[x] = (static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8) | c.b;
        }
        return;
    }
    const std::uint8_t* in = image_.row(y);
    if (image_.depth == 24) {
        convertRow24(in + static_cast<std::size_t>(x0) * 3, out, count);
        return;
    }
    in += x0;
    for (int x = 0; x < count; ++x) out[x] = lut_[in[x]];
}

const std::uint8_t* XrgbRows::rgb(int y, int x0, int count, std::uint8_t* scratch) const {
    if (count <= 0) return scratch;
    if (!rowPresent(y)) {
        for (int x = 0; x < count; ++x) {
            const Rgb c = image_.at(x0 + x, y);
            scratch[3 * x] = c.r;
            scratch[3 * x + 1] = c.g;
            scratch[3 * x + 2] = c.b;
        }
        return scratch;
    }
    const std::uint8_t* in = image_.row(y);
    if (image_.depth == 24) return in + static_cast<std::size_t>(x0) * 3;
    in += x0;
    std::uint8_t* o = scratch;
    for (int x = 0; x < count; ++x, o += 3) {
        const Rgb c = rgbLut_[in[x]];
        o[0] = c.r;
        o[1] = c.g;
        o[2] = c.b;
    }
    return scratch;
}

}  // namespace img
