// Turning an image's rows into device pixels, the hot path of every paint.
#pragma once

#include <cstdint>

#include "core/image.h"

namespace img::api {

// Fills width x height 0x00RRGGBB pixels (top row first), scaling by nearest
// neighbour when the size differs from the image's.
void FillXrgb(const Image& image, int width, int height, std::uint32_t* out);

}  // namespace img::api
