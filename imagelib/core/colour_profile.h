// Embedded ICC profiles to sRGB, with lcms2 (bound on first use, so a
// picture without a profile never maps it).
#pragma once

#include <memory>
#include <string>

#include "image.h"

namespace img::colour {

// Converts a decoded picture from its embedded profile (image.iccProfile) to
// sRGB: 24-bit pixels through an RGB profile, a palette through an RGB or,
// for grey entries, a grey profile. A profile that is sRGB already, or that
// does not describe such pixels, leaves the picture untouched. The profile
// is cleared afterwards. Returns why a profile was ignored (it cannot be
// read, or no conversion can be made from it), empty otherwise.
std::string convertToSrgb(Image& image);

// Whether the bytes are a CMYK profile lcms2 can read.
bool isCmykProfile(Bytes profile);

// CMYK samples to sRGB through a CMYK profile, for the readers that hold
// CMYK pixels before the RGB picture exists. `inverted` is Adobe's way of
// storing ink (0 full, 255 none).
class CmykToSrgb {
public:
    // Null, with why, when the profile cannot be read or is not CMYK.
    static std::unique_ptr<CmykToSrgb> create(Bytes profile, bool inverted, std::string* why);
    ~CmykToSrgb();
    CmykToSrgb(const CmykToSrgb&) = delete;
    CmykToSrgb& operator=(const CmykToSrgb&) = delete;
    // pixels CMYK samples (4 bytes each) to RGB (3 bytes each).
    void convert(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t pixels) const;

private:
    explicit CmykToSrgb(void* transform) : transform_(transform) {}
    void* transform_;
};

}  // namespace img::colour
