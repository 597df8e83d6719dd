// The open images behind the 16-bit handles the program holds.
#pragma once

#include <memory>

#include "core/image.h"
#include "imaging/imaging_library.h"

namespace img::api {

// The image of a live handle, or null for -1, a closed or an unknown handle.
Image* Lookup(IMGHANDLE handle);
// Stores the image under a new handle; -1 when every handle is in use.
// Numbers are not reused until the others have been handed out, so a
// stale handle kept by a caller does not name a later image.
IMGHANDLE Store(std::unique_ptr<Image> image);
bool Release(IMGHANDLE handle);

// The pixel limit, from the setting [imaging] MaxMegapixels of KORVALEN.INI.
Limits CurrentLimits();

}  // namespace img::api
