// TIFF reader: the first page of anything libtiff's RGBA interface reads
// (tiff_stream.h).
#pragma once

#include "core/image.h"

namespace img {

bool sniffTiff(Bytes data);
Result<ImageInfo> probeTiff(Bytes data, const Limits& limits);
Result<Image> decodeTiff(Bytes data, const Limits& limits);

}  // namespace img
