// Colour conversions the TIFF reader does itself rather than through
// libtiff's RGBA interface, which gets them wrong: CIELab (white point
// adapted to sRGB's), YCbCr with the file's coefficients and reference
// black and white, and CMYK at any sample size.
#pragma once

#include <array>
#include <cstdint>

namespace img::tiff {

// CIELab relative to D50 (L 0..100, a and b about -128..127) to sRGB, the
// white adapted to D65 with the Bradford transform.
class LabToRgb {
public:
    LabToRgb();
    void convert(double l, double a, double b, std::uint8_t* rgb) const;

private:
    std::array<std::uint8_t, 4097> encode_{};  // linear light in 4096 steps to sRGB
};

// YCbCr as TIFF stores it: codes scaled by the reference black and white,
// then the luma coefficients.
class YCbCrToRgb {
public:
    YCbCrToRgb(const float coefficients[3], const float referenceBlackWhite[6]);
    void convert(std::uint8_t y, std::uint8_t cb, std::uint8_t cr, std::uint8_t* rgb) const;

private:
    double lumaRed_, lumaGreen_, lumaBlue_;
    double black_[3], range_[3];
};

// Ink amounts scaled to 0..255 to RGB, as libtiff's RGBA interface does it
// for 8-bit CMYK: each colour is its ink's complement times the key's.
inline void cmykToRgb(unsigned c, unsigned m, unsigned y, unsigned k, std::uint8_t* rgb) {
    const unsigned keyless = 255 - k;
    rgb[0] = static_cast<std::uint8_t>(keyless * (255 - c) / 255);
    rgb[1] = static_cast<std::uint8_t>(keyless * (255 - m) / 255);
    rgb[2] = static_cast<std::uint8_t>(keyless * (255 - y) / 255);
}

}  // namespace img::tiff
