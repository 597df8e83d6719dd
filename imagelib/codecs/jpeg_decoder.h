// JPEG reader: baseline, progressive and arithmetic-coded JPEG in grey, RGB,
// YCbCr, CMYK and YCCK, through libjpeg-turbo (jpeg_errors.h).
#pragma once

#include "core/image.h"

namespace img {

bool sniffJpeg(Bytes data);
Result<ImageInfo> probeJpeg(Bytes data, const Limits& limits);
Result<Image> decodeJpeg(Bytes data, const Limits& limits);

}  // namespace img
