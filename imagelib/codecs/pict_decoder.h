// PICT reader: QuickDraw pictures, versions 1 and 2, with or without the
// 512-byte file header.
#pragma once

#include "core/image.h"

namespace img {

bool sniffPict(Bytes data);
Result<ImageInfo> probePict(Bytes data, const Limits& limits);
Result<Image> decodePict(Bytes data, const Limits& limits);

}  // namespace img
