// Device-independent bitmaps as metafiles embed them (an info header, a
// colour table, bottom-up rows, no file header), read by the BMP reader.
#pragma once

#include "core/image.h"

namespace img {

Result<Image> decodePackedDib(Bytes dib, const Limits& limits, const char* codec);

}  // namespace img
