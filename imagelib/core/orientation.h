// EXIF orientation: found in an EXIF block, and applied to decoded pixels so
// that a picture taken with the camera turned shows upright.
#pragma once

#include "image.h"

namespace img {

// The Orientation tag (0x0112) of an EXIF block's first directory: the TIFF
// structure that follows "Exif\0\0" in a JPEG's APP1 segment. 1 when there
// is none or its value is not one of 1-8.
int exifOrientation(Bytes tiffStructure);

// The same for a JPEG APP1 payload, which starts with "Exif\0\0"; 1 for any
// other APP1 (XMP, for one).
int exifOrientationOfApp1(Bytes payload);

// Turns or mirrors the pixels so that they show as orientation 1 shows:
// 2 mirror, 3 half turn, 4 flip, 5 transpose, 6 quarter turn clockwise,
// 7 transverse, 8 quarter turn anticlockwise. 5-8 swap width and height.
// Other values leave the image as it is. Fails only when out of memory,
// and then the image is untouched.
Result<bool> applyOrientation(Image& image, int orientation);

// Whether an orientation swaps width and height.
inline bool swapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace img
