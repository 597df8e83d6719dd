// PNG reader through libpng: every bit depth and colour type, palette and
// tRNS, interlaced or not; the still picture of an APNG. Alpha is shown over
// the file's background colour (bKGD), else black; 16-bit samples are
// rounded to 8 bits. The embedded ICC profile and EXIF Orientation are kept
// on the image, not applied here.
#pragma once

#include <vector>

#include "core/image.h"

namespace img {

bool sniffPng(Bytes data);
Result<ImageInfo> probePng(Bytes data, const Limits& limits);
Result<Image> decodePng(Bytes data, const Limits& limits);
// An 8-bit palette or 24-bit RGB PNG of the image.
Result<std::vector<std::uint8_t>> encodePng(const Image& image);

}  // namespace img
