// The WMF record table: the record functions and raster operations, and
// the reader of one record's parameter words. Private to the WMF reader.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/byte_reader.h"
#include "core/image.h"
#include "core/pixel_formats.h"

namespace img::wmf {

using px::le16;
using px::le32;

// Record functions.
enum : std::uint16_t {
    kEof = 0x0000,
    kSaveDC = 0x001E,
    kRealizePalette = 0x0035,
    kSetPalEntries = 0x0037,
    kCreatePalette = 0x00F7,
    kSetBkMode = 0x0102,
    kSetMapMode = 0x0103,
    kSetRop2 = 0x0104,
    kSetPolyFillMode = 0x0106,
    kInvertRegion = 0x012A,
    kPaintRegion = 0x012B,
    kRestoreDC = 0x0127,
    kSelectClipRegion = 0x012C,
    kSelectObject = 0x012D,
    kSetTextAlign = 0x012E,
    kDibCreatePatternBrush = 0x0142,
    kDeleteObject = 0x01F0,
    kCreatePatternBrush = 0x01F9,
    kSetBkColor = 0x0201,
    kSetTextColor = 0x0209,
    kFillRegion = 0x0228,
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kSetViewportOrg = 0x020D,
    kSetViewportExt = 0x020E,
    kOffsetWindowOrg = 0x020F,
    kOffsetViewportOrg = 0x0211,
    kLineTo = 0x0213,
    kMoveTo = 0x0214,
    kCreatePenIndirect = 0x02FA,
    kCreateFontIndirect = 0x02FB,
    kCreateBrushIndirect = 0x02FC,
    kPolygon = 0x0324,
    kPolyline = 0x0325,
    kScaleWindowExt = 0x0410,
    kScaleViewportExt = 0x0412,
    kExcludeClipRect = 0x0415,
    kIntersectClipRect = 0x0416,
    kEllipse = 0x0418,
    kRectangle = 0x041B,
    kSetPixel = 0x041F,
    kTextOut = 0x0521,
    kPolyPolygon = 0x0538,
    kRoundRect = 0x061C,
    kPatBlt = 0x061D,
    kCreateRegion = 0x06FF,
    kArc = 0x0817,
    kPie = 0x081A,
    kChord = 0x0830,
    kBitBlt = 0x0922,
    kDibBitBlt = 0x0940,
    kExtTextOut = 0x0A32,
    kStretchBlt = 0x0B23,
    kDibStretchBlt = 0x0B41,
    kStretchDib = 0x0F43,
};

// Raster operations we tell apart.
[[maybe_unused]] constexpr std::uint32_t kSrcCopy = 0x00CC0020, kSrcPaint = 0x00EE0086, kSrcAnd = 0x008800C6,
                                         kSrcInvert = 0x00660046, kPatCopy = 0x00F00021, kBlackness = 0x00000042,
                                         kWhiteness = 0x00FF0062, kDstInvert = 0x00550009;

struct Colour {
    double r = 0, g = 0, b = 0;
};

inline Colour colourRef(std::uint32_t ref) {
    return {(ref & 0xFF) / 255.0, ((ref >> 8) & 0xFF) / 255.0, ((ref >> 16) & 0xFF) / 255.0};
}

// A region as its rectangles in logical units: left, top, right, bottom.
using Region = std::vector<std::array<double, 4>>;

// The parameter words of one record; reading past them yields 0 and marks
// the record short, so it is skipped rather than half drawn.
class Params {
public:
    Params(const std::uint8_t* data, std::size_t words) : reader_(Bytes(data, 2 * words)), words_(words) {}
    std::size_t words() const { return words_; }
    int16_t s(std::size_t i) { return static_cast<int16_t>(reader_.u16At(2 * i)); }
    std::uint16_t u(std::size_t i) { return static_cast<std::uint16_t>(s(i)); }
    std::uint32_t u32(std::size_t i) { return u(i) | (std::uint32_t{u(i + 1)} << 16); }
    Bytes bytesFrom(std::size_t word) const {
        if (word >= words_) return {};
        return reader_.data().subspan(2 * word);
    }
    bool isShort() const { return !reader_.ok(); }

private:
    LittleEndianReader reader_;
    std::size_t words_;
};

std::string latin1ToUtf8(Bytes text);
Region readRegion(Params& p);
std::optional<Image> readDdb(Bytes b, const Limits& limits, const Colour& fg, const Colour& bk);

}  // namespace img::wmf
