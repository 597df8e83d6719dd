// BMP writer: a Windows 3.x bitmap at the image's own depth, bottom-up,
// uncompressed.
#pragma once

#include <cstdint>
#include <vector>

#include "core/image.h"

namespace img {

class ByteSink;

Result<std::vector<std::uint8_t>> encodeBmp(const Image& image);
// The size of the BMP file an image makes, or why it cannot be written;
// writeBmp streams that file row by row, so a save need not hold it whole.
Result<std::uint64_t> bmpFileSize(const Image& image);
Result<bool> writeBmp(const Image& image, ByteSink& sink);

}  // namespace img
