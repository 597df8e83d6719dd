// Resampling for pictures shown at another size (the wallpaper's stretch,
// fit and fill): area averaging when shrinking, so that fine detail turns
// into its mean colour rather than moiré, and Catmull-Rom interpolation
// when growing. Each source row is read once.
#pragma once

#include "image.h"

namespace img {

// A part of the source, in source pixels; fractions are kept so that a
// fill's crop stays centred to the sub-pixel.
struct SourceWindow {
    double x = 0, y = 0, width = 0, height = 0;
};

// The window of the image drawn as a 24-bit width x height image.
Result<Image> resample(const Image& image, const SourceWindow& window, int width, int height);
// The whole image.
Result<Image> resample(const Image& image, int width, int height);

}  // namespace img
