// TGA reader: colour-mapped, true-colour and grey images, raw or
// run-length coded, from any origin.
#pragma once

#include "core/image.h"

namespace img {

bool sniffTga(Bytes data);
Result<ImageInfo> probeTga(Bytes data, const Limits& limits);
Result<Image> decodeTga(Bytes data, const Limits& limits);

}  // namespace img
