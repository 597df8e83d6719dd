// JPEG writer: baseline YCbCr 4:2:0 (grey when every colour is grey),
// optimised Huffman tables.
#pragma once

#include <cstdint>
#include <vector>

#include "core/image.h"

namespace img {

// quality: 1 to 100; beyond that it is clamped. threads: 0 lets the writer
// choose (one for a small picture, else one a processor, up to 8); 1 writes
// the picture whole, more writes it in bands on that many threads with a
// restart marker after each MCU row. Every choice decodes to the same pixels.
Result<std::vector<std::uint8_t>> encodeJpeg(const Image& image, int quality, unsigned threads = 0);

}  // namespace img
