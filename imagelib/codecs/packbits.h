// PackBits, the Macintosh run-length coding of PICT rows (bytes, or 16-bit
// words for 16-bit pixels).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/image.h"

namespace img {

// Unpacks src into exactly out.size() bytes; unit is 1 or 2 (a run repeats
// that many bytes). False when src ends first or a run overflows out.
bool unpackBits(Bytes src, std::span<std::uint8_t> out, int unit);

}  // namespace img
