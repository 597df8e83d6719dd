// WMF reader: placeable and plain Windows 3 metafiles. Plays pens, brushes
// (solid, hatched, DIB pattern), lines, polylines, polygons, rectangles,
// round rectangles, ellipses, arcs, pies, chords, text, DIB blits, old-style
// bitmap blits, filled, painted and inverted regions and the window and
// viewport mapping; palettes are read past.
#include "wmf_decoder.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "cairo_canvas.h"
#include "codecs.h"
#include "core/pixel_formats.h"
#include "wmf_player.h"

namespace img {

namespace {

using namespace wmf;

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22;  // key, handle, bbox, inch, reserved, checksum
constexpr std::size_t kHeaderSize = 18;     // type, header words, version, size, objects, max record, params
// A real metafile has a few thousand records; far more is hostile.
constexpr std::size_t kMaxRecords = 2'000'000;
constexpr double kScreenDpi = 96.0;

struct Frame {
    bool placeable = false;
    std::size_t start = 0;  // the standard header
    int left = 0, top = 0, right = 0, bottom = 0, inch = 0;
};

bool readFrame(Bytes data, Frame& frame) {
    if (data.size() >= 4 && le32(data.data()) == kPlaceableKey) {
        if (data.size() < kPlaceableSize + kHeaderSize) return false;
        frame.placeable = true;
        frame.left = static_cast<int16_t>(le16(data.data() + 6));
        frame.top = static_cast<int16_t>(le16(data.data() + 8));
        frame.right = static_cast<int16_t>(le16(data.data() + 10));
        frame.bottom = static_cast<int16_t>(le16(data.data() + 12));
        frame.inch = le16(data.data() + 14);
        frame.start = kPlaceableSize;
    }
    if (data.size() < frame.start + kHeaderSize) return false;
    const std::uint8_t* h = data.data() + frame.start;
    const std::uint16_t type = le16(h), words = le16(h + 2), version = le16(h + 4);
    return (type == 1 || type == 2) && words == 9 && (version == 0x0100 || version == 0x0300);
}

// How a walk over the records ended.
enum class Walk { Ended, AtFileEnd, Stopped, CutInRecord, ShortRecord, PastFileEnd, TooMany };

// The one loop over the records, for every pass: visit gets each record's
// function and parameters and returns false to stop there.
template <typename Visit>
Walk walkRecords(Bytes data, std::size_t first, Visit&& visit) {
    std::size_t pos = first;
    for (std::size_t n = 0; n < kMaxRecords; ++n) {
        if (pos == data.size()) return Walk::AtFileEnd;  // some writers leave out the end record
        if (data.size() - pos < 6) return Walk::CutInRecord;
        const std::uint64_t words = le32(data.data() + pos);
        const std::uint16_t function = le16(data.data() + pos + 4);
        if (words < 3) return function == kEof ? Walk::Ended : Walk::ShortRecord;
        if (words * 2 > data.size() - pos) return Walk::PastFileEnd;
        if (function == kEof) return Walk::Ended;
        Params params(data.data() + pos + 6, static_cast<std::size_t>(words - 3));
        if (!visit(function, params)) return Walk::Stopped;
        pos += words * 2;
    }
    return pos == data.size() ? Walk::AtFileEnd : Walk::TooMany;
}

// A plain metafile's frame: the first window origin, and the first window
// extent that is not empty.
bool windowOfRecords(Bytes data, std::size_t first, double& orgX, double& orgY, double& extX, double& extY) {
    bool haveOrg = false, haveExt = false;
    walkRecords(data, first, [&](std::uint16_t function, Params& p) {
        if (function == kSetWindowOrg && p.words() >= 2 && !haveOrg) {
            orgY = p.s(0);
            orgX = p.s(1);
            haveOrg = true;
        }
        if (function == kSetWindowExt && p.words() >= 2) {
            extY = p.s(0);
            extX = p.s(1);
            haveExt = extX != 0 && extY != 0;
        }
        return !haveExt;
    });
    return haveExt;
}

// No window: the picture is what its shapes and text cover, one pixel a
// logical unit. False when they cover nothing.
bool extentOfShapes(Bytes data, std::size_t first, double& extX, double& extY) {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    auto cover = [&](double x, double y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    };
    walkRecords(data, first, [&](std::uint16_t function, Params& p) {
        switch (function) {
        case kMoveTo:
        case kLineTo: cover(p.s(1), p.s(0)); break;
        case kRectangle:
        case kEllipse:
        case kRoundRect:
        case kArc:
        case kPie:
        case kChord: {
            const std::size_t at = function == kRoundRect ? 2 : function == kRectangle || function == kEllipse ? 0 : 4;
            cover(p.s(at + 3), p.s(at + 2));
            cover(p.s(at + 1), p.s(at));
            break;
        }
        case kPolygon:
        case kPolyline: {
            const std::size_t count = std::min<std::size_t>(p.u(0), (p.words() - 1) / 2);
            for (std::size_t i = 0; i < count; ++i) cover(p.s(1 + 2 * i), p.s(2 + 2 * i));
            break;
        }
        case kTextOut: {
            const std::size_t at = 1 + (p.u(0) + 1) / 2;
            cover(p.s(at + 1), p.s(at));
            cover(p.s(at + 1) + 8.0 * p.u(0), p.s(at) + 16);
            break;
        }
        case kExtTextOut:
            cover(p.s(1), p.s(0));
            cover(p.s(1) + 8.0 * p.u(2), p.s(0) + 16);
            break;
        case kBitBlt:
        case kDibBitBlt:  // destination: y, x after height and width
            if (p.words() > 9) {
                cover(p.s(7), p.s(6));
                cover(p.s(7) + p.s(5), p.s(6) + p.s(4));
            }
            break;
        case kStretchBlt:
        case kDibStretchBlt:
        case kStretchDib: {
            const std::size_t at = function == kStretchDib ? 7 : 6;
            if (p.words() > at + 5) {
                cover(p.s(at + 3), p.s(at + 2));
                cover(p.s(at + 3) + p.s(at + 1), p.s(at + 2) + p.s(at));
            }
            break;
        }
        default: break;
        }
        return true;
    });
    if (x1 <= x0 || y1 <= y0) return false;
    extX = x1;
    extY = y1;
    return true;
}

}  // namespace

bool sniffWmf(Bytes data) {
    Frame frame;
    return readFrame(data, frame);
}

namespace {

// The picture's place: its size in pixels and the logical window that
// covers it, from the placeable header or else from the records' window
// (or what their shapes cover), read without playing them.
struct Layout {
    Frame frame;
    std::size_t objectCount = 0, first = 0;
    double logicalX = 0, logicalY = 0, extX = 0, extY = 0;
    int width = 0, height = 0;
};

Result<Layout> readLayout(Bytes data) {
    Layout layout;
    Frame& frame = layout.frame;
    if (data.size() >= 4 && le32(data.data()) == kPlaceableKey && data.size() < kPlaceableSize + kHeaderSize)
        return fail("wmf: the file ends inside its header");
    if (!readFrame(data, frame)) return fail("wmf: not a Windows metafile");
    layout.objectCount = le16(data.data() + frame.start + 10);
    layout.first = frame.start + kHeaderSize;

    // The logical frame: the placeable bounding box, or else the first
    // window origin and extent the records set.
    if (frame.placeable) {
        if (frame.inch == 0) return fail("wmf: the header gives no units an inch");
        layout.logicalX = std::min(frame.left, frame.right);
        layout.logicalY = std::min(frame.top, frame.bottom);
        layout.extX = std::abs(frame.right - frame.left);
        layout.extY = std::abs(frame.bottom - frame.top);
        if (!fitMetafileSize(layout.extX * kScreenDpi / frame.inch, layout.extY * kScreenDpi / frame.inch,
                             &layout.width, &layout.height))
            return fail("wmf: the picture has no size");
    } else {
        if (!windowOfRecords(data, layout.first, layout.logicalX, layout.logicalY, layout.extX, layout.extY)) {
            // From the logical origin to the far corner, whatever window
            // origin a record set without an extent.
            layout.logicalX = 0;
            layout.logicalY = 0;
            if (!extentOfShapes(data, layout.first, layout.extX, layout.extY))
                return fail("wmf: a plain metafile without a window extent draws nothing");
        }
        if (!fitMetafileSize(layout.extX, layout.extY, &layout.width, &layout.height))
            return fail("wmf: the picture has no size");
    }
    return layout;
}

}  // namespace

Result<ImageInfo> probeWmf(Bytes data, const Limits& limits) {
    auto layout = readLayout(data);
    if (!layout) return layout.error();
    Error why;
    if (!withinLimits(limits, layout->width, layout->height, &why, "wmf")) return why;
    return ImageInfo{layout->width, layout->height, 24};
}

Result<Image> decodeWmf(Bytes data, const Limits& limits) {
    auto laid = readLayout(data);
    if (!laid) return laid.error();
    const Layout& layout = laid.value();
    const Frame& frame = layout.frame;
    const std::size_t first = layout.first;
    const double logicalX = layout.logicalX, logicalY = layout.logicalY, extX = layout.extX, extY = layout.extY;
    const int width = layout.width, height = layout.height;
    auto made = CairoCanvas::create(width, height, limits, "wmf");
    if (!made) return made.error();
    CairoCanvas& canvas = made.value();

    Player player(canvas, limits, width / std::fabs(extX), height / std::fabs(extY), layout.objectCount);
    player.setFrame(std::fabs(extX), std::fabs(extY));
    DCState& dc = player.dc();
    dc.winOrgX = logicalX;
    dc.winOrgY = logicalY;
    dc.winExtX = extX;
    dc.winExtY = extY;
    if (frame.placeable) {
        dc.winExtX = std::fabs(extX);
        dc.winExtY = std::fabs(extY);
    }

    switch (walkRecords(data, first, [&](std::uint16_t function, Params& p) {
        player.play(function, p);
        return true;
    })) {
    case Walk::CutInRecord: return fail("wmf: the file ends inside a record");
    case Walk::ShortRecord: return fail("wmf: a record is shorter than its header");
    case Walk::PastFileEnd: return fail("wmf: a record runs past the end of the file");
    case Walk::TooMany: return fail("wmf: too many records");
    case Walk::Ended:
    case Walk::AtFileEnd:
    case Walk::Stopped: break;
    }
    return canvas.toImage("wmf");
}

}  // namespace img
