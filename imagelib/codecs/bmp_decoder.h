// BMP reader: Windows 3.x to 5 and OS/2 1.x and 2.x headers, and headerless
// DIBs as the clipboard gives them; 1, 2, 4, 8, 16, 24 and 32 bits, RLE4,
// RLE8 and bit fields.
#pragma once

#include "core/image.h"

namespace img {

bool sniffBmp(Bytes data);
Result<ImageInfo> probeBmp(Bytes data, const Limits& limits);
Result<Image> decodeBmp(Bytes data, const Limits& limits);

}  // namespace img
