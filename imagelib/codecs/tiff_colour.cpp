// CIELab and YCbCr to sRGB for the TIFF reader.
#include "tiff_colour.h"

#include <algorithm>
#include <cmath>

namespace img::tiff {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

constexpr Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
    return m;
}

// XYZ relative to D50 to XYZ relative to D65 (Bradford), and D65 XYZ to
// linear sRGB.
constexpr Matrix kBradfordD50ToD65{{
    {0.9555766, -0.0230393, 0.0631636},
    {-0.0282895, 1.0099416, 0.0210077},
    {0.0122982, -0.0204830, 1.3299098},
}};
constexpr Matrix kXyzToLinearSrgb{{
    {3.2404542, -1.5371385, -0.4985314},
    {-0.9692660, 1.8760108, 0.0415560},
    {0.0556434, -0.2040259, 1.0572252},
}};
// The right-hand matrix acts first on a column vector, so this adapts the white and then goes to
// linear sRGB; swapping the factors gives other colours.
constexpr Matrix kD50ToLinearSrgb = multiply(kXyzToLinearSrgb, kBradfordD50ToD65);
constexpr double kD50[3] = {0.9642, 1.0, 0.8249};

// Undoes CIELab's cube-root curve. Both branches give 216/24389 at delta, so there is no step, and
// L = 0 arrives as t = 4/29, which yields exactly 0.
double labInverse(double t) {
    constexpr double delta = 6.0 / 29.0;
    return t > delta ? t * t * t : 3 * delta * delta * (t - 4.0 / 29.0);
}

std::uint8_t toByte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

// Tabulates the sRGB curve so that convert needs no pow per pixel. The 4097th entry holds linear
// 1.0, which becomes 255.
LabToRgb::LabToRgb() {
    for (std::size_t i = 0; i < encode_.size(); ++i) {
        const double linear = static_cast<double>(i) / 4096.0;
        const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
        encode_[i] = toByte(v * 255);
    }
}

void LabToRgb::convert(double l, double a, double b, std::uint8_t* rgb) const {
    const double fy = (l + 16) / 116;
    const double xyz[3] = {kD50[0] * labInverse(fy + a / 500), kD50[1] * labInverse(fy),
                           kD50[2] * labInverse(fy - b / 200)};
    for (int c = 0; c < 3; ++c) {
        const double linear =
            kD50ToLinearSrgb[c][0] * xyz[0] + kD50ToLinearSrgb[c][1] * xyz[1] + kD50ToLinearSrgb[c][2] * xyz[2];
        // Colours outside sRGB give linear values below 0 or above 1, so the index is clamped to
        // the table. Linear 0.5 reads entry 2048, which is 188.
        rgb[c] = encode_[static_cast<std::size_t>(std::clamp(std::lround(linear * 4096), 0L, 4096L))];
    }
}

YCbCrToRgb::YCbCrToRgb(const float coefficients[3], const float referenceBlackWhite[6])
    : lumaRed_(coefficients[0]), lumaGreen_(coefficients[1]), lumaBlue_(coefficients[2]) {
    // Luma spans 255 between its black and white, chroma 127 either side.
    for (int c = 0; c < 3; ++c) {
        black_[c] = referenceBlackWhite[2 * c];
        const double span = referenceBlackWhite[2 * c + 1] - referenceBlackWhite[2 * c];
        // Equal black and white codes would divide by zero, so their span counts as 1. Codes 16 to
        // 235 for luma give 255/219, about 1.164.
        range_[c] = (c == 0 ? 255.0 : 127.0) / (span != 0 ? span : 1);
    }
    if (lumaGreen_ == 0) lumaGreen_ = 1;
}

// The codes arrive by value, so rgb may point at the pixel they came from, as the planar pass in
// decodeSamples does.
void YCbCrToRgb::convert(std::uint8_t y, std::uint8_t cb, std::uint8_t cr, std::uint8_t* rgb) const {
    const double luma = (y - black_[0]) * range_[0];
    const double blueDiff = (cb - black_[1]) * range_[1];
    const double redDiff = (cr - black_[2]) * range_[2];
    const double r = luma + redDiff * (2 - 2 * lumaRed_);
    const double b = luma + blueDiff * (2 - 2 * lumaBlue_);
    // Solves the luma sum for green, using red and blue before rounding and clamping. With Rec.
    // 601 weights, luma 100, redDiff 50 and blueDiff 0 give r = 170.1, b = 100 and g = 64.3.
    const double g = (luma - lumaBlue_ * b - lumaRed_ * r) / lumaGreen_;
    rgb[0] = toByte(r);
    rgb[1] = toByte(g);
    rgb[2] = toByte(b);
}

}  // namespace img::tiff
