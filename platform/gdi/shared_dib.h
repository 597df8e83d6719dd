// Bitmaps over pixels their creator keeps: the imaging library lends the
// converted image to every paint's bitmap instead of copying it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gdi/gdi.h"

namespace kv {

// A DIB section (same formats as CreateDIBSection) that reads its pixels
// from bits, of size bytes, without copying them. The bitmap holds a
// reference, so the pixels live until it is deleted even if the creator
// lets go. They are never written: drawing into the bitmap first gives it
// its own copy. GetObject's bmBits points at them and must not be written.
// Null when the format is refused or bytes is too small for it.
HBITMAP CreateSharedDIB(const BITMAPINFO* info, std::shared_ptr<const std::uint8_t[]> bits, std::size_t bytes);

}  // namespace kv
