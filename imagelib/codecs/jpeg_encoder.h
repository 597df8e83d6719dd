// JPEG writer: baseline YCbCr 4:2:0 (grey when every colour is grey),
// optimised Huffman tables.
#pragma once

#include <cstdint>
#include <vector>

#include "core/image.h"

namespace img {

// quality: 1 to 100; beyond that it is clamped.
Result<std::vector<std::uint8_t>> encodeJpeg(const Image& image, int quality);

}  // namespace img
