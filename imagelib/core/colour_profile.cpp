// Embedded profiles to sRGB with lcms2.
#include "colour_profile.h"

#include <algorithm>
#include <cmath>

#include <lcms2.h>

namespace img::colour {

namespace {

struct Profile {
    cmsHPROFILE handle = nullptr;
    explicit Profile(cmsHPROFILE h) : handle(h) {}
    ~Profile() {
        if (handle) cmsCloseProfile(handle);
    }
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
};

struct Transform {
    cmsHTRANSFORM handle = nullptr;
    explicit Transform(cmsHTRANSFORM h) : handle(h) {}
    ~Transform() {
        if (handle) cmsDeleteTransform(handle);
    }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;
};

// lcms2 reads a profile it cannot parse as null, and says why only through
// its log handler, which stays the default (silent).
cmsHPROFILE open(Bytes bytes) {
    if (bytes.size() < 132 || bytes.size() > (std::size_t{1} << 30)) return nullptr;
    return cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
}

bool near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

// A curve as sRGB's to within a code value in eight bits.
bool srgbCurve(const cmsToneCurve* curve) {
    if (!curve) return false;
    for (int i = 0; i <= 32; ++i) {
        const float v = static_cast<float>(i) / 32.0f;
        const double expected = v <= 0.04045f ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        if (!near(cmsEvalToneCurveFloat(curve, v), expected, 0.5 / 255.0)) return false;
    }
    return true;
}

// A matrix-shaper profile whose primaries (adapted to D50, as profiles hold
// them) and curves are sRGB's: the many sRGB profiles in the wild differ
// from each other by rounding only, and converting would change nothing
// but that rounding.
bool isSrgb(cmsHPROFILE profile) {
    if (cmsGetColorSpace(profile) != cmsSigRgbData || !cmsIsMatrixShaper(profile)) return false;
    static constexpr double kPrimaries[3][3] = {
        {0.4360, 0.2225, 0.0139}, {0.3851, 0.7169, 0.0971}, {0.1431, 0.0606, 0.7141}};
    static constexpr cmsTagSignature kColorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                                      cmsSigBlueColorantTag};
    static constexpr cmsTagSignature kCurves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int c = 0; c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, kColorants[c]));
        if (!xyz || !near(xyz->X, kPrimaries[c][0], 0.003) || !near(xyz->Y, kPrimaries[c][1], 0.003) ||
            !near(xyz->Z, kPrimaries[c][2], 0.003))
            return false;
        if (!srgbCurve(static_cast<const cmsToneCurve*>(cmsReadTag(profile, kCurves[c])))) return false;
    }
    return true;
}

bool isSrgbGrey(cmsHPROFILE profile) {
    return srgbCurve(static_cast<const cmsToneCurve*>(cmsReadTag(profile, cmsSigGrayTRCTag)));
}

bool greyPalette(const Image& image) {
    return std::all_of(image.palette.begin(), image.palette.end(),
                       [](const Rgb& c) { return c.r == c.g && c.g == c.b; });
}

cmsHTRANSFORM toSrgb(cmsHPROFILE from, cmsUInt32Number format) {
    Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb.handle) return nullptr;
    return cmsCreateTransform(from, format, srgb.handle, TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_HIGHRESPRECALC);
}

}  // namespace

std::string convertToSrgb(Image& image) {
    const std::vector<std::uint8_t> bytes = std::move(image.iccProfile);
    image.iccProfile.clear();
    if (bytes.empty()) return {};
    Profile profile(open(bytes));
    if (!profile.handle) return "the colour profile cannot be read; shown without it";
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile.handle);
    const bool palette = image.depth != 24;
    if (space == cmsSigRgbData) {
        if (isSrgb(profile.handle)) return {};
    } else if (space == cmsSigGrayData) {
        // Grey profiles describe grey pixels, which our readers keep as a
        // palette of greys.
        if (!palette || !greyPalette(image) || isSrgbGrey(profile.handle)) return {};
    } else if (space == cmsSigCmykData) {
        // The CMYK readers convert through it before the RGB picture
        // exists; one left here could not be used there.
        return "the CMYK colour profile cannot be used; shown without it";
    } else {
        return {};
    }
    Transform transform(toSrgb(profile.handle, space == cmsSigGrayData ? TYPE_GRAY_8 : TYPE_RGB_8));
    if (!transform.handle) return "no conversion can be made from the colour profile; shown without it";
    if (palette) {
        // The palette alone: its entries are the picture's only colours.
        std::vector<std::uint8_t> in, out(image.palette.size() * 3);
        for (const Rgb& c : image.palette) {
            if (space == cmsSigGrayData) {
                in.push_back(c.r);
            } else {
                in.insert(in.end(), {c.r, c.g, c.b});
            }
        }
        cmsDoTransform(transform.handle, in.data(), out.data(), static_cast<cmsUInt32Number>(image.palette.size()));
        for (std::size_t i = 0; i < image.palette.size(); ++i)
            image.palette[i] = Rgb{out[i * 3], out[i * 3 + 1], out[i * 3 + 2]};
        return {};
    }
    // In place, a row at a time (lcms2 allows the same buffer for both).
    for (int y = 0; y < image.height; ++y)
        cmsDoTransform(transform.handle, image.row(y), image.row(y), static_cast<cmsUInt32Number>(image.width));
    return {};
}

bool isCmykProfile(Bytes bytes) {
    Profile profile(open(bytes));
    return profile.handle && cmsGetColorSpace(profile.handle) == cmsSigCmykData;
}

std::unique_ptr<CmykToSrgb> CmykToSrgb::create(Bytes bytes, bool inverted, std::string* why) {
    Profile profile(open(bytes));
    if (!profile.handle || cmsGetColorSpace(profile.handle) != cmsSigCmykData) {
        if (why) *why = "not a CMYK colour profile";
        return nullptr;
    }
    cmsHTRANSFORM transform = toSrgb(profile.handle, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8);
    if (!transform) {
        if (why) *why = "no conversion can be made from its colour profile";
        return nullptr;
    }
    return std::unique_ptr<CmykToSrgb>(new CmykToSrgb(transform));
}

CmykToSrgb::~CmykToSrgb() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_)); }

void CmykToSrgb::convert(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t pixels) const {
    while (pixels > 0) {
        const auto n = static_cast<cmsUInt32Number>(std::min<std::size_t>(pixels, 1u << 20));
        cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), cmyk, rgb, n);
        cmyk += std::size_t{n} * 4;
        rgb += std::size_t{n} * 3;
        pixels -= n;
    }
}

}  // namespace img::colour
