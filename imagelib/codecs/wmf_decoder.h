// WMF reader: placeable and plain Windows 3 metafiles, played with Cairo
// onto a white raster (96 pixels an inch for placeable files, one pixel a
// logical unit otherwise).
#pragma once

#include "core/image.h"

namespace img {

bool sniffWmf(Bytes data);
Result<ImageInfo> probeWmf(Bytes data, const Limits& limits);
Result<Image> decodeWmf(Bytes data, const Limits& limits);

}  // namespace img
