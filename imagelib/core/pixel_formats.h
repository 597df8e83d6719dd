// Helpers the small-format readers share: bounds-checked little-endian reads,
// unpacking of 1/2/4-bit rows and bit-field channels widened to 8 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image.h"

namespace img::px {

inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// True when [offset, offset + length) lies inside data, without overflow.
inline bool fits(Bytes data, std::uint64_t offset, std::uint64_t length) {
    return offset <= data.size() && length <= data.size() - offset;
}

// Expands a packed row of 1, 2 or 4-bit indices (most significant bits
// first) into one byte a pixel; 8 bits is a copy.
void unpackIndices(const std::uint8_t* src, int bitsPerPixel, int width, std::uint8_t* dst);

// Widens an n-bit value to 8 bits by repeating its bits (31 -> 255, 16 ->
// 132), as other readers do; wider values keep their top 8 bits.
inline std::uint8_t widen(std::uint32_t v, int bits) {
    if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
    std::uint32_t r = 0;
    int filled = 0;
    for (; filled < 8; filled += bits) r = (r << bits) | v;
    return static_cast<std::uint8_t>(r >> (filled - 8));
}

// One colour channel described by a mask: where it sits and how wide it is.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;  // 0 for an absent channel

    std::uint8_t operator()(std::uint32_t v) const { return bits ? widen((v & mask) >> shift, bits) : 0; }
};
// False for a mask whose bits are not contiguous.
bool makeChannel(std::uint32_t mask, Channel* out);

// A 256-entry grey ramp, the palette of 8-bit greyscale images.
void greyPalette(Image& image);

// Copies width three-byte pixels reversing each one's byte order (BGR to
// RGB and back); src and dst must not overlap. Four pixels go as three
// words, which is several times faster than byte by byte.
void swapRedBlue(const std::uint8_t* src, std::uint8_t* dst, int width);

// Turns rows of a bottom-up or right-to-left source into our top-down order.
void flipRows(Image& image);
void mirrorRows(Image& image);

}  // namespace img::px
