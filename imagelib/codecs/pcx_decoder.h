// PCX reader: 1, 2, 4 and 8 bits in one to four planes, run-length coded or
// not, with the header's EGA palette or the trailing VGA one.
#pragma once

#include "core/image.h"

namespace img {

bool sniffPcx(Bytes data);
Result<ImageInfo> probePcx(Bytes data, const Limits& limits);
Result<Image> decodePcx(Bytes data, const Limits& limits);

}  // namespace img
