// WebP reader through libwebp: lossy and lossless, with or without alpha;
// an animation shows its first frame on the canvas, as a GIF does. Alpha
// is shown over the animation's background colour, else black. The ICC
// profile (ICCP) and EXIF Orientation are kept on the image, not applied.
#pragma once

#include "core/image.h"

namespace img {

bool sniffWebp(Bytes data);
Result<ImageInfo> probeWebp(Bytes data, const Limits& limits);
Result<Image> decodeWebp(Bytes data, const Limits& limits);

}  // namespace img
