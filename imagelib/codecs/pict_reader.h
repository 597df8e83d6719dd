// The PICT reader's own parts: the picture's coordinates and colours, the
// bounds-checked big-endian reader, and the opcodes by name.
#pragma once

#include "core/byte_reader.h"
#include "core/image.h"

namespace img::pict {

struct Rect {
    int top = 0, left = 0, bottom = 0, right = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

struct Colour {
    double r = 0, g = 0, b = 0;
};

// The shared big-endian reader, with the rectangle PICT stores everywhere.
class Reader : public BigEndianReader {
public:
    using BigEndianReader::BigEndianReader;
    Rect rect() {
        Rect r;
        r.top = s16();
        r.left = s16();
        r.bottom = s16();
        r.right = s16();
        return r;
    }
};

// QuickDraw picture opcodes (one byte in version 1 pictures, a word in
// version 2), by what they do.
enum Opcode : int {
    kNop = 0x0000,
    kClipRegion = 0x0001,
    kBackPattern = 0x0002,
    kTextFont = 0x0003,
    kTextFace = 0x0004,
    kTextMode = 0x0005,
    kSpaceExtra = 0x0006,
    kPenSize = 0x0007,
    kPenMode = 0x0008,
    kPenPattern = 0x0009,
    kFillPattern = 0x000A,
    kOvalSize = 0x000B,
    kOrigin = 0x000C,
    kTextSize = 0x000D,
    kForeColour = 0x000E,
    kBackColour = 0x000F,
    kTextRatio = 0x0010,
    kVersion = 0x0011,
    kBackPixelPattern = 0x0012,
    kPenPixelPattern = 0x0013,
    kFillPixelPattern = 0x0014,
    kPenFraction = 0x0015,
    kCharExtra = 0x0016,
    kRgbForeColour = 0x001A,
    kRgbBackColour = 0x001B,
    kHiliteMode = 0x001C,
    kHiliteColour = 0x001D,
    kDefHilite = 0x001E,
    kOpColour = 0x001F,
    kLine = 0x0020,
    kLineFrom = 0x0021,
    kShortLine = 0x0022,
    kShortLineFrom = 0x0023,
    kLongText = 0x0028,
    kDHText = 0x0029,
    kDVText = 0x002A,
    kDHDVText = 0x002B,
    kFontName = 0x002C,
    // Shapes in groups of eight opcodes, one a verb (see Verb); the "same"
    // groups draw the last shape of their kind again.
    kRectGroup = 0x0030,
    kSameRectGroup = 0x0038,
    kRoundRectGroup = 0x0040,
    kSameRoundRectGroup = 0x0048,
    kOvalGroup = 0x0050,
    kSameOvalGroup = 0x0058,
    kArcGroup = 0x0060,
    kSameArcGroup = 0x0068,
    kPolygonGroup = 0x0070,
    kSamePolygonGroup = 0x0078,
    kRegionGroup = 0x0080,
    kSameRegionGroup = 0x0088,
    kBitsRect = 0x0090,
    kBitsRegion = 0x0091,
    kPackBitsRect = 0x0098,
    kPackBitsRegion = 0x0099,
    kDirectBitsRect = 0x009A,
    kDirectBitsRegion = 0x009B,
    kShortComment = 0x00A0,
    kLongComment = 0x00A1,
    kEndOfPicture = 0x00FF,
    kHeader = 0x0C00,
    kCompressedQuickTime = 0x8200,
};

// The verb of a shape opcode, its place in its group; 5 to 7 are reserved.
enum Verb : int { kFrame = 0, kPaint = 1, kErase = 2, kInvert = 3, kFill = 4 };
// The shapes drawShape and shapePath know.
enum Shape : int { kRectShape = 0, kRoundRectShape = 1, kOvalShape = 2, kArcShape = 3 };

}  // namespace img::pict
