// WPG reader: WordPerfect Graphics versions 1 and 2.
#pragma once

#include "core/image.h"

namespace img {

bool sniffWpg(Bytes data);
Result<ImageInfo> probeWpg(Bytes data, const Limits& limits);
Result<Image> decodeWpg(Bytes data, const Limits& limits);

}  // namespace img
