// JPEG XL reader through libjxl: bare codestreams and the boxed container,
// every depth (up to 16 bits, float) rounded to 8 bits by the library;
// the picture turned upright as its orientation says; alpha shown over
// black; the first frame of an animation. A colour encoding other than
// sRGB is kept on the image as an ICC profile, not applied.
#pragma once

#include "core/image.h"

namespace img {

bool sniffJxl(Bytes data);
Result<ImageInfo> probeJxl(Bytes data, const Limits& limits);
Result<Image> decodeJxl(Bytes data, const Limits& limits);

}  // namespace img
