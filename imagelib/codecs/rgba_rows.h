// What today's readers share: alpha shown over a background colour as the
// GIF reader shows its transparent pixels, deep samples reduced to 8 bits
// with rounding, and the EXIF Orientation of a TIFF-structured block.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/image.h"

namespace img::rgba {

// Blends width RGBA pixels over the background into RGB (dst may be src).
void overBackground(const std::uint8_t* src, std::uint8_t* dst, int width, Rgb background);

// A sample of `bits` (9-16) to 8 bits, rounded to the nearest.
inline std::uint8_t reduce(std::uint32_t value, int bits) {
    const std::uint32_t max = (1u << bits) - 1;
    return static_cast<std::uint8_t>((std::min(value, max) * 255 + max / 2) / max);
}

// The Orientation (1-8) of an EXIF block (a TIFF header and its first
// directory, with or without the "Exif\0\0" prefix); 1 when it has none or
// it is damaged.
int exifOrientation(Bytes exif);

}  // namespace img::rgba
