// GIF reader: GIF87a and GIF89a, the first image of the file on its logical
// screen.
#pragma once

#include "core/image.h"

namespace img {

bool sniffGif(Bytes data);
Result<ImageInfo> probeGif(Bytes data, const Limits& limits);
Result<Image> decodeGif(Bytes data, const Limits& limits);

}  // namespace img
