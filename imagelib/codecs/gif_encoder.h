// GIF writer: GIF87a from 1, 4 and 8 bit images; 24-bit images are reduced
// to 256 colours first.
#pragma once

#include <cstdint>
#include <vector>

#include "core/image.h"

namespace img {

// 1, 4 and 8 bits as they are; 24 bits through the quantizer.
Result<std::vector<std::uint8_t>> encodeGif(const Image& image);

}  // namespace img
