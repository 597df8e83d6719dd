// WMF reader: placeable and plain Windows 3 metafiles. Plays pens, brushes
// (solid, hatched, DIB pattern), lines, polylines, polygons, rectangles,
// round rectangles, ellipses, arcs, pies, chords, text, DIB blits, old-style
// bitmap blits, filled, painted and inverted regions and the window and
// viewport mapping; palettes are read past.
#include "wmf_decoder.h"

#include <algorithm>
#include <array>
#include <memory>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "cairo_canvas.h"
#include "codecs.h"
#include "core/pixel_formats.h"
#include "dib.h"

namespace img {

namespace {

using px::le16;
using px::le32;

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22;  // key, handle, bbox, inch, reserved, checksum
constexpr std::size_t kHeaderSize = 18;     // type, header words, version, size, objects, max record, params
// A real metafile has a few thousand records; far more is hostile.
constexpr std::size_t kMaxRecords = 2'000'000;
constexpr int kMaxSavedDCs = 1024;
constexpr double kScreenDpi = 96.0;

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
[[maybe_unused]] constexpr std::uint32_t kSrcCopy = 0x00CC0020, kSrcPaint = 0x00EE0086, kSrcAnd = 0x008800C6, kSrcInvert = 0x00660046,
                        kPatCopy = 0x00F00021, kBlackness = 0x00000042, kWhiteness = 0x00FF0062, kDstInvert = 0x00550009;

struct Colour {
    double r = 0, g = 0, b = 0;
};

Colour colourRef(std::uint32_t ref) {
    return {(ref & 0xFF) / 255.0, ((ref >> 8) & 0xFF) / 255.0, ((ref >> 16) & 0xFF) / 255.0};
}

// Pen styles: the low four bits of a pen's style word.
enum PenStyle : int {
    kPenSolid = 0, kPenDash = 1, kPenDot = 2, kPenDashDot = 3, kPenDashDotDot = 4, kPenNull = 5, kPenInsideFrame = 6,
};
// Brush styles, and the hatches of a hatched brush.
enum BrushStyle : int { kBrushSolid = 0, kBrushNull = 1, kBrushHatched = 2, kBrushPattern = 3, kBrushDibPattern = 5 };
enum HatchStyle : int {
    kHatchHorizontal = 0, kHatchVertical = 1, kHatchDownDiagonal = 2, kHatchUpDiagonal = 3, kHatchCross = 4,
    kHatchDiagonalCross = 5,
};

struct Pen {
    int style = kPenSolid;
    int width = 0;  // logical units; 0 is one pixel
    Colour colour;
};

struct Brush {
    int style = kBrushSolid;
    int hatch = 0;
    Colour colour{1, 1, 1};
    std::shared_ptr<Image> pattern;
};

struct Font {
    int height = 12;
    int escapement = 0;  // tenths of a degree, anticlockwise
    int weight = 400;
    bool italic = false;
    bool underline = false;
    std::string face = "sans-serif";
};

// A region as its rectangles in logical units: left, top, right, bottom.
using Region = std::vector<std::array<double, 4>>;

enum class Kind { Free, Pen, Brush, Font, Region, Other };
struct Object {
    Kind kind = Kind::Free;
    Pen pen;
    Brush brush;
    Font font;
    Region region;
};

struct Point {
    double x = 0, y = 0;
};

struct DCState {
    Pen pen;
    Brush brush;
    Font font;
    Colour textColour;
    Colour bkColour{1, 1, 1};
    bool opaqueBk = true;
    bool winding = false;
    int textAlign = 0;
    double winOrgX = 0, winOrgY = 0, winExtX = 1, winExtY = 1;
    double vpOrgX = 0, vpOrgY = 0, vpExtX = 1, vpExtY = 1;
    bool vpExtSet = false;
    Point current;
};

// The parameter words of one record; reading past them yields 0 and marks
// the record short, so it is skipped rather than half drawn.
class Params {
public:
    Params(const std::uint8_t* data, std::size_t words) : data_(data), words_(words) {}
    std::size_t words() const { return words_; }
    int16_t s(std::size_t i) {
        if (i >= words_) {
            short_ = true;
            return 0;
        }
        return static_cast<int16_t>(le16(data_ + 2 * i));
    }
    std::uint16_t u(std::size_t i) { return static_cast<std::uint16_t>(s(i)); }
    std::uint32_t u32(std::size_t i) { return u(i) | (std::uint32_t{u(i + 1)} << 16); }
    Bytes bytesFrom(std::size_t word) const {
        if (word >= words_) return {};
        return Bytes(data_ + 2 * word, 2 * (words_ - word));
    }
    bool isShort() const { return short_; }

private:
    const std::uint8_t* data_;
    std::size_t words_;
    bool short_ = false;
};

std::string latin1ToUtf8(Bytes text) {
    std::string out;
    for (std::uint8_t c : text) {
        if (c == 0) break;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

class Player {
public:
    Player(CairoCanvas& canvas, const Limits& limits, double scaleX, double scaleY, std::size_t objectCount)
        : canvas_(canvas), cr_(canvas.cr()), limits_(limits), baseX_(scaleX), baseY_(scaleY), objects_(objectCount) {}

    DCState& dc() { return dc_; }

    void play(std::uint16_t function, Params& p);

private:
    Point map(double x, double y) const {
        const double sx = dc_.vpExtSet ? dc_.vpExtX / dc_.winExtX : frameX_ / dc_.winExtX;
        const double sy = dc_.vpExtSet ? dc_.vpExtY / dc_.winExtY : frameY_ / dc_.winExtY;
        return {baseX_ * ((x - dc_.winOrgX) * sx + dc_.vpOrgX), baseY_ * ((y - dc_.winOrgY) * sy + dc_.vpOrgY)};
    }
    double scaleX() const { return std::fabs(map(1, 0).x - map(0, 0).x); }
    double scaleY() const { return std::fabs(map(0, 1).y - map(0, 0).y); }

public:
    void setFrame(double x, double y) {
        frameX_ = x;
        frameY_ = y;
    }

private:
    void addObject(const Object& object) {
        for (auto& slot : objects_) {
            if (slot.kind == Kind::Free) {
                slot = object;
                return;
            }
        }
        // A file that creates more objects than it declared still plays;
        // the extra ones are not selectable, as under Windows.
    }
    void setColour(const Colour& c) { cairo_set_source_rgb(cr_, c.r, c.g, c.b); }
    bool fillBrush(const Brush& brush);
    void fillPath();
    void strokePath();
    void fillAndStroke() {
        fillPath();
        strokePath();
        cairo_new_path(cr_);
    }
    void pathPolygon(Params& p, std::size_t first, std::size_t count, bool close);
    void pathEllipse(double l, double t, double r, double b);
    void arc(Params& p, int kind);
    void text(double x, double y, Bytes chars, const Params* dx, std::size_t dxFirst, std::uint16_t options,
              const std::optional<std::array<double, 4>>& box);
    void blit(std::uint32_t rop, Bytes dib, int sx, int sy, int sw, int sh, bool bottomUpSource, double x, double y,
              double w, double h);
    void blitImage(std::uint32_t rop, const Image& image, int sx, int sy, int sw, int sh, double x, double y, double w,
                   double h);
    void fillRegion(const Region& region, const Brush* brush, bool invert);
    void patBlt(std::uint32_t rop, double x, double y, double w, double h);
    // A pattern blit whose height, width, y and x are the words from `first` on.
    void patBltFrom(Params& p, std::uint32_t rop, std::size_t first);

    CairoCanvas& canvas_;
    cairo_t* cr_;
    const Limits& limits_;
    double baseX_, baseY_;
    double frameX_ = 1, frameY_ = 1;
    std::vector<Object> objects_;
    DCState dc_;
    std::vector<DCState> saved_;
};

bool Player::fillBrush(const Brush& brush) {
    switch (brush.style) {
        case kBrushNull:
            return false;
        case kBrushHatched: {
            // An 8 x 8 hatch tile in device pixels, as a screen shows it.
            cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
            cairo_t* t = cairo_create(tile);
            if (dc_.opaqueBk) {
                cairo_set_source_rgb(t, dc_.bkColour.r, dc_.bkColour.g, dc_.bkColour.b);
                cairo_paint(t);
            }
            cairo_set_source_rgb(t, brush.colour.r, brush.colour.g, brush.colour.b);
            cairo_set_line_width(t, 1);
            cairo_set_antialias(t, CAIRO_ANTIALIAS_NONE);
            const int h = brush.hatch;
            if (h == kHatchHorizontal || h == kHatchCross) { cairo_move_to(t, 0, 3.5); cairo_line_to(t, 8, 3.5); }
            if (h == kHatchVertical || h == kHatchCross) { cairo_move_to(t, 3.5, 0); cairo_line_to(t, 3.5, 8); }
            if (h == kHatchDownDiagonal || h == kHatchDiagonalCross) { cairo_move_to(t, 0, 0); cairo_line_to(t, 8, 8); }
            if (h == kHatchUpDiagonal || h == kHatchDiagonalCross) { cairo_move_to(t, 0, 8); cairo_line_to(t, 8, 0); }
            cairo_stroke(t);
            cairo_destroy(t);
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            cairo_set_source(cr_, pattern);
            cairo_pattern_destroy(pattern);
            cairo_surface_destroy(tile);
            return true;
        }
        case kBrushPattern:
        case kBrushDibPattern:
            if (brush.pattern && brush.pattern->width > 0) {
                const Image& img = *brush.pattern;
                cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_RGB24, img.width, img.height);
                if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) {
                    cairo_surface_destroy(tile);
                    setColour(brush.colour);
                    return true;
                }
                cairo_surface_flush(tile);
                unsigned char* data = cairo_image_surface_get_data(tile);
                const int stride = cairo_image_surface_get_stride(tile);
                for (int y = 0; y < img.height; ++y)
                    for (int x = 0; x < img.width; ++x) {
                        const Rgb c = img.at(x, y);
                        reinterpret_cast<std::uint32_t*>(data + y * stride)[x] =
                            (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
                    }
                cairo_surface_mark_dirty(tile);
                cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
                cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
                cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
                cairo_set_source(cr_, pattern);
                cairo_pattern_destroy(pattern);
                cairo_surface_destroy(tile);
                return true;
            }
            setColour(brush.colour);
            return true;
        default:
            setColour(brush.colour);
            return true;
    }
}

void Player::fillPath() {
    if (!fillBrush(dc_.brush)) return;
    cairo_set_fill_rule(cr_, dc_.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill_preserve(cr_);
}

void Player::strokePath() {
    const Pen& pen = dc_.pen;
    if (pen.style == kPenNull) return;
    setColour(pen.colour);
    const double width = std::max(1.0, pen.width * scaleX());
    cairo_set_line_width(cr_, std::min(width, 4.0 * kMaxMetafileSide));
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    // Styled pens are one pixel wide under Windows 3; their dashes are in
    // device pixels.
    static const double kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6}, kDashDotDot[] = {9, 3, 3, 3, 3, 3};
    switch (pen.style) {
        case kPenDash: cairo_set_dash(cr_, kDash, 2, 0); break;
        case kPenDot: cairo_set_dash(cr_, kDot, 2, 0); break;
        case kPenDashDot: cairo_set_dash(cr_, kDashDot, 4, 0); break;
        case kPenDashDotDot: cairo_set_dash(cr_, kDashDotDot, 6, 0); break;
        default: cairo_set_dash(cr_, nullptr, 0, 0); break;
    }
    cairo_stroke_preserve(cr_);
    cairo_set_dash(cr_, nullptr, 0, 0);
}

void Player::pathPolygon(Params& p, std::size_t first, std::size_t count, bool close) {
    for (std::size_t i = 0; i < count; ++i) {
        const Point pt = map(p.s(first + 2 * i), p.s(first + 2 * i + 1));
        if (i == 0)
            cairo_move_to(cr_, pt.x, pt.y);
        else
            cairo_line_to(cr_, pt.x, pt.y);
    }
    if (close && count) cairo_close_path(cr_);
}

void Player::pathEllipse(double l, double t, double r, double b) {
    const Point a = map(l, t), c = map(r, b);
    const double w = std::fabs(c.x - a.x), h = std::fabs(c.y - a.y);
    if (w < 1e-6 || h < 1e-6) return;
    cairo_save(cr_);
    cairo_translate(cr_, (a.x + c.x) / 2, (a.y + c.y) / 2);
    cairo_scale(cr_, w / 2, h / 2);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(cr_);
    cairo_restore(cr_);
}

// kind: 0 arc, 1 pie, 2 chord. Windows draws them anticlockwise on the
// screen from the start radial to the end radial.
void Player::arc(Params& p, int kind) {
    const double yEnd = p.s(0), xEnd = p.s(1), yStart = p.s(2), xStart = p.s(3);
    const double b = p.s(4), r = p.s(5), t = p.s(6), l = p.s(7);
    if (p.isShort()) return;
    const Point a = map(l, t), c = map(r, b), s = map(xStart, yStart), e = map(xEnd, yEnd);
    const double cx = (a.x + c.x) / 2, cy = (a.y + c.y) / 2;
    const double rx = std::fabs(c.x - a.x) / 2, ry = std::fabs(c.y - a.y) / 2;
    if (rx < 1e-6 || ry < 1e-6) return;
    const double a0 = std::atan2((s.y - cy) / ry, (s.x - cx) / rx);
    double a1 = std::atan2((e.y - cy) / ry, (e.x - cx) / rx);
    if (a1 >= a0) a1 -= 2 * std::numbers::pi;
    cairo_new_path(cr_);
    if (kind == 1) cairo_move_to(cr_, cx, cy);
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, rx, ry);
    cairo_arc_negative(cr_, 0, 0, 1, a0, a1);
    cairo_restore(cr_);
    if (kind == 0) {
        strokePath();
        cairo_new_path(cr_);
        return;
    }
    cairo_close_path(cr_);
    fillAndStroke();
}

void Player::text(double x, double y, Bytes chars, const Params* dx, std::size_t dxFirst, std::uint16_t options,
                  const std::optional<std::array<double, 4>>& box) {
    const Font& font = dc_.font;
    const std::string utf8 = latin1ToUtf8(chars);
    cairo_save(cr_);
    if (box) {
        const Point a = map((*box)[0], (*box)[1]), c = map((*box)[2], (*box)[3]);
        cairo_rectangle(cr_, std::min(a.x, c.x), std::min(a.y, c.y), std::fabs(c.x - a.x), std::fabs(c.y - a.y));
        if (options & 0x0002) {  // ETO_OPAQUE
            setColour(dc_.bkColour);
            cairo_fill_preserve(cr_);
        }
        if (options & 0x0004) cairo_clip(cr_);  // ETO_CLIPPED
        cairo_new_path(cr_);
    }
    if (utf8.empty()) {
        cairo_restore(cr_);
        return;
    }
    // A negative height is the character height, a positive one the cell
    // height; the em is about 0.8 of the cell.
    double size = std::fabs(font.height) * scaleY();
    if (font.height > 0) size *= 0.8;
    if (font.height == 0) size = 12 * scaleY();
    size = std::clamp(size, 1.0, 2.0 * kMaxMetafileSide);
    std::string face = font.face.empty() ? "sans-serif" : font.face;
    cairo_select_font_face(cr_, face.c_str(), font.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           font.weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, size);
    cairo_font_extents_t fe;
    cairo_font_extents(cr_, &fe);
    cairo_text_extents_t te;
    cairo_text_extents(cr_, utf8.c_str(), &te);
    double advance = te.x_advance;
    const bool spaced = dx && dx->words() > dxFirst;
    if (spaced) {
        advance = 0;
        for (std::size_t i = 0; i < chars.size() && dxFirst + i < dx->words(); ++i)
            advance += const_cast<Params*>(dx)->s(dxFirst + i) * scaleX();
    }
    const Point origin = (dc_.textAlign & 1) ? map(dc_.current.x, dc_.current.y) : map(x, y);
    cairo_translate(cr_, origin.x, origin.y);
    if (font.escapement) cairo_rotate(cr_, -font.escapement * std::numbers::pi / 1800.0);
    double ox = 0, oy = 0;
    if ((dc_.textAlign & 6) == 6)
        ox = -advance / 2;
    else if (dc_.textAlign & 2)
        ox = -advance;
    if ((dc_.textAlign & 24) == 24)
        oy = 0;  // baseline
    else if (dc_.textAlign & 8)
        oy = -fe.descent;
    else
        oy = fe.ascent;
    if (dc_.opaqueBk && !box) {
        setColour(dc_.bkColour);
        cairo_rectangle(cr_, ox, oy - fe.ascent, advance, fe.ascent + fe.descent);
        cairo_fill(cr_);
    }
    setColour(dc_.textColour);
    if (spaced) {
        // Place each character where the file's spacing puts it.
        double pen = ox;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            const std::string one = latin1ToUtf8(chars.subspan(i, 1));
            if (one.empty()) break;
            cairo_move_to(cr_, pen, oy);
            cairo_show_text(cr_, one.c_str());
            if (dxFirst + i < dx->words()) pen += const_cast<Params*>(dx)->s(dxFirst + i) * scaleX();
        }
    } else {
        cairo_move_to(cr_, ox, oy);
        cairo_show_text(cr_, utf8.c_str());
    }
    if (font.underline) {
        cairo_rectangle(cr_, ox, oy + fe.descent / 3, advance, std::max(1.0, size / 16));
        cairo_fill(cr_);
    }
    cairo_restore(cr_);
    if (dc_.textAlign & 1) dc_.current.x += advance / std::max(scaleX(), 1e-9);
}

void Player::patBltFrom(Params& p, std::uint32_t rop, std::size_t first) {
    const double h = p.s(first), w = p.s(first + 1), y = p.s(first + 2), x = p.s(first + 3);
    if (!p.isShort()) patBlt(rop, x, y, w, h);
}

void Player::patBlt(std::uint32_t rop, double x, double y, double w, double h) {
    const Point a = map(x, y), c = map(x + w, y + h);
    cairo_rectangle(cr_, std::min(a.x, c.x), std::min(a.y, c.y), std::fabs(c.x - a.x), std::fabs(c.y - a.y));
    if (rop == kBlackness) {
        cairo_set_source_rgb(cr_, 0, 0, 0);
    } else if (rop == kWhiteness) {
        cairo_set_source_rgb(cr_, 1, 1, 1);
    } else if (rop == kDstInvert) {
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
    } else if (!fillBrush(dc_.brush)) {
        cairo_new_path(cr_);
        return;
    }
    cairo_fill(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

void Player::blit(std::uint32_t rop, Bytes dib, int sx, int sy, int sw, int sh, bool bottomUpSource, double x,
                  double y, double w, double h) {
    auto decoded = decodePackedDib(dib, limits_, "wmf");
    if (!decoded) return;  // a broken embedded bitmap is left out, the rest plays
    const Image& image = decoded.value();
    if (bottomUpSource) sy = image.height - sy - sh;
    blitImage(rop, image, sx, sy, sw, sh, x, y, w, h);
}

void Player::blitImage(std::uint32_t rop, const Image& image, int sx, int sy, int sw, int sh, double x, double y,
                       double w, double h) {
    const Point a = map(x, y), c = map(x + w, y + h);
    switch (rop) {
        case kSrcAnd: cairo_set_operator(cr_, CAIRO_OPERATOR_MULTIPLY); break;
        case kSrcPaint: cairo_set_operator(cr_, CAIRO_OPERATOR_LIGHTEN); break;
        case kSrcInvert: cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE); break;
        default: break;
    }
    canvas_.drawImage(image, sx, sy, sw, sh, a.x, a.y, c.x - a.x, c.y - a.y);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

void Player::fillRegion(const Region& region, const Brush* brush, bool invert) {
    cairo_new_path(cr_);
    for (const auto& r : region) {
        const Point a = map(r[0], r[1]), c = map(r[2], r[3]);
        cairo_rectangle(cr_, std::min(a.x, c.x), std::min(a.y, c.y), std::fabs(c.x - a.x), std::fabs(c.y - a.y));
    }
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    if (invert) {
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
        cairo_fill(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    } else if (brush && fillBrush(*brush)) {
        cairo_fill(cr_);
    }
    cairo_new_path(cr_);
}

// A region record: its header, bounding box and scans. Scans that do not
// fit the record leave just the bounding box.
Region readRegion(Params& p) {
    const int scanCount = p.u(5);
    const double left = p.s(7), top = p.s(8), right = p.s(9), bottom = p.s(10);
    if (p.isShort() || right <= left || bottom <= top) return {};
    Region scans;
    std::size_t at = 11;
    bool fits = true;
    for (int i = 0; i < scanCount && fits; ++i) {
        const std::size_t count = p.u(at);
        const double scanTop = p.s(at + 1), scanBottom = p.s(at + 2);
        if (count % 2 != 0 || at + 3 + count >= p.words() || p.isShort()) {
            fits = false;
            break;
        }
        for (std::size_t k = 0; k < count; k += 2) {
            const double l = p.s(at + 3 + k), r = p.s(at + 4 + k);
            if (r > l && scanBottom > scanTop) scans.push_back({l, scanTop, r, scanBottom});
        }
        at += 3 + count;
        if (p.u(at) != count) fits = false;  // the count is repeated after the scan
        ++at;
    }
    if (fits && !scans.empty()) return scans;
    return {{left, top, right, bottom}};
}

// The device-dependent bitmap of an old-style blit: type, width, height,
// bytes a row, planes, bits a pixel, then top-down rows. One plane of 1,
// 4 or 24 bits is understood; a monochrome bitmap takes the text colour for
// 0 and the background colour for 1, as a colour screen shows it.
std::optional<Image> readDdb(Bytes b, const Limits& limits, const Colour& fg, const Colour& bk) {
    if (b.size() < 10) return std::nullopt;
    const int width = static_cast<int16_t>(le16(b.data() + 2)), height = static_cast<int16_t>(le16(b.data() + 4));
    const std::size_t rowBytes = le16(b.data() + 6);
    const int planes = b[8], bits = b[9];
    if (planes != 1 || (bits != 1 && bits != 4 && bits != 24) || width <= 0 || height <= 0) return std::nullopt;
    std::string why;
    if (!withinLimits(limits, width, height, &why, "wmf")) return std::nullopt;
    if (rowBytes < (static_cast<std::size_t>(width) * bits + 7) / 8 ||
        (b.size() - 10) / rowBytes < static_cast<std::size_t>(height))
        return std::nullopt;
    auto made = allocate(width, height, bits, "wmf");
    if (!made) return std::nullopt;
    Image& image = made.value();
    if (bits == 1) {
        auto c8 = [](double v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
        image.palette[0] = {c8(fg.r), c8(fg.g), c8(fg.b)};
        image.palette[1] = {c8(bk.r), c8(bk.g), c8(bk.b)};
    } else if (bits == 4) {
        static const Rgb vga[16] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                    {0, 0, 128},   {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                    {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
                                    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        for (int i = 0; i < 16; ++i) image.palette[static_cast<std::size_t>(i)] = vga[i];
    }
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = b.data() + 10 + static_cast<std::size_t>(y) * rowBytes;
        std::uint8_t* out = image.row(y);
        if (bits == 24) {
            for (int x = 0; x < width; ++x) {  // stored blue, green, red
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        } else if (bits == 4) {
            for (int x = 0; x < width; ++x) out[x] = (in[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
        } else {
            for (int x = 0; x < width; ++x) out[x] = (in[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    return std::move(image);
}

void Player::play(std::uint16_t function, Params& p) {
    switch (function) {
        case kSetBkColor: dc_.bkColour = colourRef(p.u32(0)); break;
        case kSetTextColor: dc_.textColour = colourRef(p.u32(0)); break;
        case kSetBkMode: dc_.opaqueBk = p.u(0) == 2; break;
        case kSetPolyFillMode: dc_.winding = p.u(0) == 2; break;
        case kSetTextAlign: dc_.textAlign = p.u(0); break;
        case kSetWindowOrg:
            dc_.winOrgY = p.s(0);
            dc_.winOrgX = p.s(1);
            break;
        case kSetWindowExt:
            if (p.s(0) != 0 && p.s(1) != 0) {
                dc_.winExtY = p.s(0);
                dc_.winExtX = p.s(1);
            }
            break;
        case kSetViewportOrg:
            dc_.vpOrgY = p.s(0);
            dc_.vpOrgX = p.s(1);
            break;
        case kSetViewportExt:
            if (p.s(0) != 0 && p.s(1) != 0) {
                dc_.vpExtY = p.s(0);
                dc_.vpExtX = p.s(1);
                dc_.vpExtSet = true;
            }
            break;
        case kOffsetWindowOrg:
            dc_.winOrgY += p.s(0);
            dc_.winOrgX += p.s(1);
            break;
        case kOffsetViewportOrg:
            dc_.vpOrgY += p.s(0);
            dc_.vpOrgX += p.s(1);
            break;
        case kScaleWindowExt: {
            const double yDen = p.s(0), yNum = p.s(1), xDen = p.s(2), xNum = p.s(3);
            if (xDen && yDen && xNum && yNum) {
                dc_.winExtX = dc_.winExtX * xNum / xDen;
                dc_.winExtY = dc_.winExtY * yNum / yDen;
            }
            break;
        }
        case kScaleViewportExt: {
            const double yDen = p.s(0), yNum = p.s(1), xDen = p.s(2), xNum = p.s(3);
            if (xDen && yDen && xNum && yNum) {
                if (!dc_.vpExtSet) {
                    dc_.vpExtX = frameX_;
                    dc_.vpExtY = frameY_;
                    dc_.vpExtSet = true;
                }
                dc_.vpExtX = dc_.vpExtX * xNum / xDen;
                dc_.vpExtY = dc_.vpExtY * yNum / yDen;
            }
            break;
        }
        case kMoveTo:
            dc_.current = {static_cast<double>(p.s(1)), static_cast<double>(p.s(0))};
            break;
        case kLineTo: {
            const Point a = map(dc_.current.x, dc_.current.y);
            dc_.current = {static_cast<double>(p.s(1)), static_cast<double>(p.s(0))};
            const Point b = map(dc_.current.x, dc_.current.y);
            cairo_move_to(cr_, a.x, a.y);
            cairo_line_to(cr_, b.x, b.y);
            strokePath();
            cairo_new_path(cr_);
            break;
        }
        case kPolyline:
        case kPolygon: {
            const std::size_t count = std::min<std::size_t>(p.u(0), (p.words() - 1) / 2);
            pathPolygon(p, 1, count, function == kPolygon);
            if (function == kPolygon) {
                fillAndStroke();
            } else {
                strokePath();
                cairo_new_path(cr_);
            }
            break;
        }
        case kPolyPolygon: {
            const std::size_t polys = p.u(0);
            if (polys == 0 || polys >= p.words()) break;
            std::size_t point = 1 + polys;
            for (std::size_t i = 0; i < polys; ++i) {
                const std::size_t count = p.u(1 + i);
                if (point + 2 * count > p.words()) break;
                pathPolygon(p, point, count, true);
                point += 2 * count;
            }
            fillAndStroke();
            break;
        }
        case kRectangle: {
            const double b = p.s(0), r = p.s(1), t = p.s(2), l = p.s(3);
            if (p.isShort()) break;
            const Point a = map(l, t), c = map(r, b);
            cairo_rectangle(cr_, std::min(a.x, c.x), std::min(a.y, c.y), std::fabs(c.x - a.x), std::fabs(c.y - a.y));
            fillAndStroke();
            break;
        }
        case kRoundRect: {
            const double eh = p.s(0), ew = p.s(1), b = p.s(2), r = p.s(3), t = p.s(4), l = p.s(5);
            if (p.isShort()) break;
            const Point a = map(l, t), c = map(r, b);
            const double x0 = std::min(a.x, c.x), y0 = std::min(a.y, c.y), x1 = std::max(a.x, c.x), y1 = std::max(a.y, c.y);
            const double rx = std::min(std::fabs(ew * scaleX()) / 2, (x1 - x0) / 2);
            const double ry = std::min(std::fabs(eh * scaleY()) / 2, (y1 - y0) / 2);
            roundedRectanglePath(cr_, x0, y0, x1, y1, rx, ry);
            fillAndStroke();
            break;
        }
        case kEllipse: {
            const double b = p.s(0), r = p.s(1), t = p.s(2), l = p.s(3);
            if (p.isShort()) break;
            pathEllipse(l, t, r, b);
            fillAndStroke();
            break;
        }
        case kArc: arc(p, 0); break;
        case kPie: arc(p, 1); break;
        case kChord: arc(p, 2); break;
        case kSetPixel: {
            const Colour c = colourRef(p.u32(0));
            const Point pt = map(p.s(3), p.s(2));
            if (p.isShort()) break;
            cairo_set_source_rgb(cr_, c.r, c.g, c.b);
            cairo_rectangle(cr_, std::floor(pt.x), std::floor(pt.y), 1, 1);
            cairo_fill(cr_);
            break;
        }
        case kTextOut: {
            const std::size_t count = p.u(0);
            const std::size_t textWords = (count + 1) / 2;
            if (1 + textWords + 2 > p.words()) break;
            const Bytes chars = p.bytesFrom(1).subspan(0, count);
            text(p.s(1 + textWords + 1), p.s(1 + textWords), chars, nullptr, 0, 0, std::nullopt);
            break;
        }
        case kExtTextOut: {
            const double y = p.s(0), x = p.s(1);
            const std::size_t count = p.u(2);
            const std::uint16_t options = p.u(3);
            if (p.isShort()) break;
            std::size_t at = 4;
            std::optional<std::array<double, 4>> box;
            if (options & 0x0006) {
                box = std::array<double, 4>{static_cast<double>(p.s(4)), static_cast<double>(p.s(5)),
                                            static_cast<double>(p.s(6)), static_cast<double>(p.s(7))};
                at = 8;
            }
            if (at + (count + 1) / 2 > p.words()) break;
            const Bytes chars = p.bytesFrom(at).subspan(0, count);
            text(x, y, chars, &p, at + (count + 1) / 2, options, box);
            break;
        }
        case kPatBlt: {
            patBltFrom(p, p.u32(0), 2);
            break;
        }
        case kDibBitBlt: {
            // Without a bitmap the record is a pattern blit with one more word.
            const std::uint32_t rop = p.u32(0);
            if (p.words() <= 9) {
                patBltFrom(p, rop, 5);
                break;
            }
            const int sy = p.s(2), sx = p.s(3), h = p.s(4), w = p.s(5), dy = p.s(6), dx = p.s(7);
            blit(rop, p.bytesFrom(8), sx, sy, w, h, false, dx, dy, w, h);
            break;
        }
        case kDibStretchBlt: {
            const std::uint32_t rop = p.u32(0);
            if (p.words() <= 11) {
                patBltFrom(p, rop, 7);
                break;
            }
            const int sh = p.s(2), sw = p.s(3), sy = p.s(4), sx = p.s(5);
            const int dh = p.s(6), dw = p.s(7), dy = p.s(8), dx = p.s(9);
            blit(rop, p.bytesFrom(10), sx, sy, sw, sh, false, dx, dy, dw, dh);
            break;
        }
        case kBitBlt: {
            const std::uint32_t rop = p.u32(0);
            if (p.words() <= 9) {
                patBltFrom(p, rop, 5);
                break;
            }
            const int sy = p.s(2), sx = p.s(3), h = p.s(4), w = p.s(5), dy = p.s(6), dx = p.s(7);
            if (p.isShort()) break;
            auto image = readDdb(p.bytesFrom(8), limits_, dc_.textColour, dc_.bkColour);
            if (image) blitImage(rop, *image, sx, sy, w, h, dx, dy, w, h);
            break;
        }
        case kStretchBlt: {
            const std::uint32_t rop = p.u32(0);
            if (p.words() <= 11) {
                patBltFrom(p, rop, 7);
                break;
            }
            const int sh = p.s(2), sw = p.s(3), sy = p.s(4), sx = p.s(5);
            const int dh = p.s(6), dw = p.s(7), dy = p.s(8), dx = p.s(9);
            if (p.isShort()) break;
            auto image = readDdb(p.bytesFrom(10), limits_, dc_.textColour, dc_.bkColour);
            if (image) blitImage(rop, *image, sx, sy, sw, sh, dx, dy, dw, dh);
            break;
        }
        case kStretchDib: {
            const std::uint32_t rop = p.u32(0);
            const int sh = p.s(3), sw = p.s(4), sy = p.s(5), sx = p.s(6);
            const int dh = p.s(7), dw = p.s(8), dy = p.s(9), dx = p.s(10);
            if (p.isShort()) break;
            blit(rop, p.bytesFrom(11), sx, sy, sw, sh, true, dx, dy, dw, dh);
            break;
        }
        case kCreatePenIndirect: {
            Object o;
            o.kind = Kind::Pen;
            o.pen.style = p.u(0) & 0x0F;
            o.pen.width = std::abs(p.s(1));
            o.pen.colour = colourRef(p.u32(3));
            addObject(o);
            break;
        }
        case kCreateBrushIndirect: {
            Object o;
            o.kind = Kind::Brush;
            o.brush.style = p.u(0);
            o.brush.colour = colourRef(p.u32(1));
            o.brush.hatch = p.u(3);
            addObject(o);
            break;
        }
        case kDibCreatePatternBrush: {
            Object o;
            o.kind = Kind::Brush;
            o.brush.style = kBrushDibPattern;
            o.brush.colour = {0.5, 0.5, 0.5};
            if (p.u(0) == 5) {
                auto decoded = decodePackedDib(p.bytesFrom(2), limits_, "wmf");
                if (decoded && static_cast<std::int64_t>(decoded->width) * decoded->height <= 1 << 20)
                    o.brush.pattern = std::make_shared<Image>(std::move(decoded.value()));
            }
            addObject(o);
            break;
        }
        case kCreateFontIndirect: {
            Object o;
            o.kind = Kind::Font;
            o.font.height = p.s(0);
            o.font.escapement = p.s(2);
            o.font.weight = p.s(4);
            const std::uint16_t italicUnderline = p.u(5);
            o.font.italic = (italicUnderline & 0xFF) != 0;
            o.font.underline = (italicUnderline >> 8) != 0;
            const Bytes face = p.bytesFrom(9).subspan(0, std::min<std::size_t>(32, p.bytesFrom(9).size()));
            o.font.face = latin1ToUtf8(face);
            addObject(o);
            break;
        }
        case kCreateRegion: {
            Object o;
            o.kind = Kind::Region;
            o.region = readRegion(p);
            addObject(o);
            break;
        }
        case kFillRegion:
        case kPaintRegion:
        case kInvertRegion: {
            const std::size_t index = p.u(0);
            if (index >= objects_.size() || objects_[index].kind != Kind::Region) break;
            const Brush* brush = &dc_.brush;
            if (function == kFillRegion) {
                const std::size_t b = p.u(1);
                if (p.isShort() || b >= objects_.size() || objects_[b].kind != Kind::Brush) break;
                brush = &objects_[b].brush;
            }
            fillRegion(objects_[index].region, brush, function == kInvertRegion);
            break;
        }
        case kCreatePalette:
        case kCreatePatternBrush: {
            Object o;
            o.kind = Kind::Other;
            addObject(o);
            break;
        }
        case kSelectObject: {
            const std::size_t index = p.u(0);
            if (index >= objects_.size()) break;
            const Object& o = objects_[index];
            if (o.kind == Kind::Pen) dc_.pen = o.pen;
            if (o.kind == Kind::Brush) dc_.brush = o.brush;
            if (o.kind == Kind::Font) dc_.font = o.font;
            break;
        }
        case kDeleteObject: {
            const std::size_t index = p.u(0);
            if (index < objects_.size()) objects_[index] = Object{};
            break;
        }
        case kSaveDC:
            if (saved_.size() < kMaxSavedDCs) {
                saved_.push_back(dc_);
                cairo_save(cr_);
            }
            break;
        case kRestoreDC: {
            // Negative counts back from the latest save; positive names one.
            const int n = p.s(0);
            std::size_t keep = saved_.size();
            if (n < 0)
                keep = static_cast<std::size_t>(-n) > saved_.size() ? saved_.size() : saved_.size() + n;
            else if (n > 0 && static_cast<std::size_t>(n) <= saved_.size())
                keep = static_cast<std::size_t>(n) - 1;
            if (n < 0 && static_cast<std::size_t>(-n) > saved_.size()) break;
            while (saved_.size() > keep) {
                dc_ = saved_.back();
                saved_.pop_back();
                cairo_restore(cr_);
            }
            break;
        }
        case kIntersectClipRect: {
            const double b = p.s(0), r = p.s(1), t = p.s(2), l = p.s(3);
            if (p.isShort()) break;
            const Point a = map(l, t), c = map(r, b);
            cairo_new_path(cr_);
            cairo_rectangle(cr_, std::min(a.x, c.x), std::min(a.y, c.y), std::fabs(c.x - a.x), std::fabs(c.y - a.y));
            cairo_clip(cr_);
            break;
        }
        case kExcludeClipRect: {
            const double b = p.s(0), r = p.s(1), t = p.s(2), l = p.s(3);
            if (p.isShort()) break;
            const Point a = map(l, t), c = map(r, b);
            cairo_new_path(cr_);
            cairo_rectangle(cr_, -1, -1, canvas_.width() + 2, canvas_.height() + 2);
            cairo_rectangle(cr_, std::min(a.x, c.x), std::min(a.y, c.y), std::fabs(c.x - a.x), std::fabs(c.y - a.y));
            cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_clip(cr_);
            break;
        }
        case kSelectClipRegion:
            // Only the null region is understood: it lifts the clip.
            if (p.u(0) == 0) cairo_reset_clip(cr_);
            break;
        default:
            break;  // read past: mapping mode, palettes, regions, escapes, ...
    }
}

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
    const std::size_t first = layout.first;
    double& logicalX = layout.logicalX;
    double& logicalY = layout.logicalY;
    double& extX = layout.extX;
    double& extY = layout.extY;
    int& width = layout.width;
    int& height = layout.height;

    // The logical frame: the placeable bounding box, or else the first
    // window origin and extent the records set.
    if (frame.placeable) {
        if (frame.inch == 0) return fail("wmf: the header gives no units an inch");
        logicalX = std::min(frame.left, frame.right);
        logicalY = std::min(frame.top, frame.bottom);
        extX = std::abs(frame.right - frame.left);
        extY = std::abs(frame.bottom - frame.top);
        if (!fitMetafileSize(extX * kScreenDpi / frame.inch, extY * kScreenDpi / frame.inch, &width, &height))
            return fail("wmf: the picture has no size");
    } else {
        bool haveOrg = false, haveExt = false;
        std::size_t pos = first;
        for (std::size_t n = 0; n < kMaxRecords && pos + 6 <= data.size() && !haveExt; ++n) {
            const std::uint64_t words = le32(data.data() + pos);
            const std::uint16_t function = le16(data.data() + pos + 4);
            if (words < 3 || words * 2 > data.size() - pos || function == kEof) break;
            if (function == kSetWindowOrg && words >= 5 && !haveOrg) {
                logicalY = static_cast<int16_t>(le16(data.data() + pos + 6));
                logicalX = static_cast<int16_t>(le16(data.data() + pos + 8));
                haveOrg = true;
            }
            if (function == kSetWindowExt && words >= 5) {
                extY = static_cast<int16_t>(le16(data.data() + pos + 6));
                extX = static_cast<int16_t>(le16(data.data() + pos + 8));
                haveExt = extX != 0 && extY != 0;
            }
            pos += words * 2;
        }
        if (!haveExt) {
            // No window: the picture is what its shapes and text cover, one
            // pixel a logical unit.
            double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
            auto cover = [&](double x, double y) {
                x0 = std::min(x0, x); y0 = std::min(y0, y); x1 = std::max(x1, x); y1 = std::max(y1, y);
            };
            pos = first;
            for (std::size_t n = 0; n < kMaxRecords && pos + 6 <= data.size(); ++n) {
                const std::uint64_t words = le32(data.data() + pos);
                const std::uint16_t function = le16(data.data() + pos + 4);
                if (words < 3 || words * 2 > data.size() - pos || function == kEof) break;
                Params p(data.data() + pos + 6, static_cast<std::size_t>(words - 3));
                switch (function) {
                    case kMoveTo: case kLineTo: cover(p.s(1), p.s(0)); break;
                    case kRectangle: case kEllipse: case kRoundRect: case kArc: case kPie: case kChord: {
                        const std::size_t at = function == kRoundRect ? 2 : function == kRectangle || function == kEllipse ? 0 : 4;
                        cover(p.s(at + 3), p.s(at + 2));
                        cover(p.s(at + 1), p.s(at));
                        break;
                    }
                    case kPolygon: case kPolyline: {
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
                    case kBitBlt: case kDibBitBlt:  // destination: y, x after height and width
                        if (p.words() > 9) {
                            cover(p.s(7), p.s(6));
                            cover(p.s(7) + p.s(5), p.s(6) + p.s(4));
                        }
                        break;
                    case kStretchBlt: case kDibStretchBlt: case kStretchDib: {
                        const std::size_t at = function == kStretchDib ? 7 : 6;
                        if (p.words() > at + 5) {
                            cover(p.s(at + 3), p.s(at + 2));
                            cover(p.s(at + 3) + p.s(at + 1), p.s(at + 2) + p.s(at));
                        }
                        break;
                    }
                    default: break;
                }
                pos += words * 2;
            }
            if (x1 <= x0 || y1 <= y0) return fail("wmf: a plain metafile without a window extent draws nothing");
            // From the logical origin to the far corner, whatever window
            // origin a record set without an extent.
            logicalX = 0;
            logicalY = 0;
            extX = x1;
            extY = y1;
        }
        if (!fitMetafileSize(extX, extY, &width, &height)) return fail("wmf: the picture has no size");
    }
    return layout;
}

}  // namespace

Result<ImageInfo> probeWmf(Bytes data, const Limits& limits) {
    auto layout = readLayout(data);
    if (!layout) return layout.error();
    std::string why;
    if (!withinLimits(limits, layout->width, layout->height, &why, "wmf")) return fail(why);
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

    std::size_t pos = first;
    bool ended = false;
    for (std::size_t n = 0; n < kMaxRecords; ++n) {
        if (pos == data.size()) break;  // some writers leave out the end record
        if (data.size() - pos < 6) return fail("wmf: the file ends inside a record");
        const std::uint64_t words = le32(data.data() + pos);
        const std::uint16_t function = le16(data.data() + pos + 4);
        if (words < 3) {
            if (function == kEof) {
                ended = true;
                break;
            }
            return fail("wmf: a record is shorter than its header");
        }
        if (words * 2 > data.size() - pos) return fail("wmf: a record runs past the end of the file");
        if (function == kEof) {
            ended = true;
            break;
        }
        Params params(data.data() + pos + 6, static_cast<std::size_t>(words - 3));
        player.play(function, params);
        pos += words * 2;
    }
    if (!ended && pos != data.size()) return fail("wmf: too many records");
    return canvas.toImage("wmf");
}

}  // namespace img
