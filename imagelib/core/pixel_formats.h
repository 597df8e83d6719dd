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

// One colour channel described by a mask: where it sits and how to widen
// it to 8 bits by rounding value * 255 / max.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;  // mask >> shift, 0 for an absent channel

    std::uint8_t operator()(std::uint32_t v) const {
        if (max == 0) return 0;
        const std::uint64_t c = (v & mask) >> shift;
        return static_cast<std::uint8_t>((c * 255 + max / 2) / max);
    }
};
// False for a mask whose bits are not contiguous.
bool makeChannel(std::uint32_t mask, Channel* out);

// Widens n bits to 8 with the same rounding as Channel.
inline std::uint8_t widen(std::uint32_t v, int bits) {
    const std::uint32_t max = (1u << bits) - 1;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
}

// A 256-entry grey ramp, the palette of 8-bit greyscale images.
void greyPalette(Image& image);

// Turns rows of a bottom-up or right-to-left source into our top-down order.
void flipRows(Image& image);
void mirrorRows(Image& image);

}  // namespace img::px
