// TIFF writer: one page, strips, uncompressed or LZW.
#pragma once

#include <cstdint>
#include <vector>

#include "core/image.h"

namespace img {

// compressed: LZW, with the horizontal predictor for 24 bits.
Result<std::vector<std::uint8_t>> encodeTiff(const Image& image, bool compressed);

}  // namespace img
