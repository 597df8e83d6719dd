// PICT reader: versions 1 and 2, with or without the 512-byte file header.
// Draws the bitmap opcodes (BitsRect, BitsRgn, PackBitsRect, PackBitsRgn,
// DirectBitsRect, DirectBitsRgn at 1, 2, 4, 8, 16 and 32 bits) and the
// common QuickDraw shapes, lines and text; patterns are drawn as their
// average colour, regions as their bounding box; QuickTime images are drawn
// when they hold JPEG, other QuickTime data is skipped.
#include "pict_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "cairo_canvas.h"
#include "codecs.h"
#include "packbits.h"

namespace img {

namespace {

constexpr std::size_t kFileHeader = 512;
constexpr std::size_t kMaxOpcodes = 4'000'000;

struct Rect {
    int top = 0, left = 0, bottom = 0, right = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

struct Colour {
    double r = 0, g = 0, b = 0;
};

class Reader {
public:
    explicit Reader(Bytes data, std::size_t pos = 0) : data_(data), pos_(pos) {}
    std::size_t pos() const { return pos_; }
    std::size_t left() const { return pos_ <= data_.size() ? data_.size() - pos_ : 0; }
    bool has(std::size_t n) const { return left() >= n; }
    bool ok() const { return ok_; }
    void fault() { ok_ = false; }
    std::uint8_t u8() {
        if (!has(1)) return bad<std::uint8_t>();
        return data_[pos_++];
    }
    std::uint16_t u16() {
        if (!has(2)) return bad<std::uint16_t>();
        const std::uint16_t v = static_cast<std::uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32() {
        const std::uint32_t hi = u16();
        return (hi << 16) | u16();
    }
    Rect rect() {
        Rect r;
        r.top = s16();
        r.left = s16();
        r.bottom = s16();
        r.right = s16();
        return r;
    }
    void skip(std::uint64_t n) {
        if (left() < n) {
            ok_ = false;
            pos_ = data_.size();
        } else {
            pos_ += n;
        }
    }
    Bytes take(std::size_t n) {
        if (!has(n)) {
            ok_ = false;
            pos_ = data_.size();
            return {};
        }
        Bytes b = data_.subspan(pos_, n);
        pos_ += n;
        return b;
    }
    void align() {
        if (pos_ & 1) skip(1);
    }

private:
    template <typename T>
    T bad() {
        ok_ = false;
        pos_ = data_.size();
        return 0;
    }
    Bytes data_;
    std::size_t pos_;
    bool ok_ = true;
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

// Where the picture starts: after the file header, or at once. The picture
// begins with its size and frame, then the version opcode.
std::optional<std::size_t> pictureStart(Bytes data) {
    for (std::size_t start : {kFileHeader, std::size_t{0}}) {
        if (data.size() < start + 12) continue;
        const std::uint8_t* v = data.data() + start + 10;
        if (v[0] == 0x11 && v[1] == 0x01) return start;                                            // version 1
        if (data.size() >= start + 14 && v[0] == 0x00 && v[1] == 0x11 && v[2] == 0x02 && v[3] == 0xFF)  // version 2
            return start;
    }
    return std::nullopt;
}

// Text in a picture is Mac Roman: the upper half as Unicode code points.
constexpr std::uint16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// QuickDraw's eight old colour constants.
Colour oldColour(std::uint32_t c) {
    switch (c) {
        case 30: return {1, 1, 1};
        case 205: return {1, 0, 0};
        case 341: return {0, 1, 0};
        case 409: return {0, 0, 1};
        case 273: return {0, 1, 1};
        case 137: return {1, 0, 1};
        case 69: return {1, 1, 0};
        default: return {0, 0, 0};
    }
}

struct Pixmap {
    bool isPixmap = false;
    int rowBytes = 0;
    Rect bounds;
    int packType = 0;
    int pixelSize = 1;
    int cmpCount = 1;
    std::array<Rgb, 256> table{};
};

class Picture {
public:
    Picture(Bytes data, std::size_t start, const Limits& limits) : r_(data, start), limits_(limits) {}
    Result<Image> decode();
    // The size and depth decode gives, from the header and frame, with the
    // opcodes walked but nothing drawn or unpacked: the depth is 24 unless
    // the picture turns out to be one bitmap covering its frame.
    Result<ImageInfo> measure();

private:
    Result<bool> play();
    void setColour(const Colour& c) { cairo_set_source_rgb(cr_, c.r, c.g, c.b); }
    Colour patternColour(const std::array<std::uint8_t, 8>& pat) const {
        int bits = 0;
        for (std::uint8_t b : pat) bits += __builtin_popcount(b);
        const double f = bits / 64.0;
        return {bk_.r + (fg_.r - bk_.r) * f, bk_.g + (fg_.g - bk_.g) * f, bk_.b + (fg_.b - bk_.b) * f};
    }
    double dx(double h) const { return (h - frame_.left) * scaleX_; }
    double dy(double v) const { return (v - frame_.top) * scaleY_; }
    void shapePath(int shape, const Rect& rc, int startAngle, int arcAngle);
    void drawShape(int verb, int shape, const Rect& rc, int startAngle = 0, int arcAngle = 0);
    void drawPolygon(int verb, const std::vector<std::pair<int, int>>& points);
    void line(int v0, int h0, int v1, int h1);
    void text(Bytes chars);
    bool readRegion(Rect* box);
    bool readPolygon(std::vector<std::pair<int, int>>& points);
    bool bitsOpcode(int opcode);
    bool pixelPattern(std::optional<Colour>* colour, std::array<std::uint8_t, 8>* old);
    Colour penColour() const { return pnPix_ ? *pnPix_ : patternColour(pnPat_); }
    Colour fillColour() const { return fillPix_ ? *fillPix_ : patternColour(fillPat_); }
    Colour eraseColour() const { return bkPix_ ? *bkPix_ : bk_; }
    bool skipByLength(int opcode);
    bool quickTime();

    Reader r_;
    const Limits& limits_;
    CairoCanvas canvas_;
    cairo_t* cr_ = nullptr;
    Rect frame_;
    double scaleX_ = 1, scaleY_ = 1;
    int version_ = 1;
    Colour fg_, bk_{1, 1, 1};
    std::array<std::uint8_t, 8> pnPat_{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::array<std::uint8_t, 8> fillPat_{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::array<std::uint8_t, 8> bkPat_{};
    // Colour and dither patterns are drawn as their average colour.
    std::optional<Colour> pnPix_, fillPix_, bkPix_;
    int penV_ = 1, penH_ = 1;
    int ovalV_ = 0, ovalH_ = 0;
    int penLocV_ = 0, penLocH_ = 0;
    int textV_ = 0, textH_ = 0;  // where the last text started
    int textSize_ = 12;
    int textFace_ = 0;
    std::string fontName_ = "serif";
    Rect lastRect_, lastRRect_, lastOval_, lastArc_;
    std::vector<std::pair<int, int>> lastPoly_;
    Rect lastRegion_;
    std::string error_;
    int drawn_ = 0;  // drawing operations seen
    std::optional<Image> soleBitmap_;
    // After a QuickTime image comes its stand-in for systems without
    // QuickTime (a bitmap, or "QuickTime and a ... decompressor are needed"
    // in text), which QuickTime clips away: once the image is drawn, nothing
    // is drawn until the clip is set again or the next QuickTime image.
    bool standIn_ = false;
    bool measure_ = false;
    int width_ = 0, height_ = 0;
    std::optional<ImageInfo> soleInfo_;  // measuring: the first drawing was a bitmap covering the frame
};

void Picture::shapePath(int shape, const Rect& rc, int startAngle, int arcAngle) {
    const double x0 = dx(rc.left), y0 = dy(rc.top), x1 = dx(rc.right), y1 = dy(rc.bottom);
    const double w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return;
    switch (shape) {
        case kRectShape:
            cairo_rectangle(cr_, x0, y0, w, h);
            break;
        case kRoundRectShape: {
            const double rx = std::min(ovalH_ * scaleX_ / 2, w / 2), ry = std::min(ovalV_ * scaleY_ / 2, h / 2);
            roundedRectanglePath(cr_, x0, y0, x1, y1, rx, ry);
            break;
        }
        case kOvalShape:
        case kArcShape: {  // angles in degrees clockwise from twelve o'clock
            cairo_save(cr_);
            cairo_translate(cr_, (x0 + x1) / 2, (y0 + y1) / 2);
            cairo_scale(cr_, w / 2, h / 2);
            if (shape == kOvalShape) {
                cairo_new_sub_path(cr_);
                cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
                cairo_close_path(cr_);
            } else {
                const double a0 = (startAngle - 90) * std::numbers::pi / 180;
                const double a1 = a0 + arcAngle * std::numbers::pi / 180;
                cairo_move_to(cr_, 0, 0);
                if (arcAngle >= 0)
                    cairo_arc(cr_, 0, 0, 1, a0, a1);
                else
                    cairo_arc_negative(cr_, 0, 0, 1, a0, a1);
                cairo_close_path(cr_);
            }
            cairo_restore(cr_);
            break;
        }
    }
}

void Picture::drawShape(int verb, int shape, const Rect& rc, int startAngle, int arcAngle) {
    if (standIn_) return;
    ++drawn_;
    if (measure_) return;
    cairo_new_path(cr_);
    if (verb == kFrame) {
        // The pen hangs inside the shape's frame: stroke twice its width,
        // clipped to the shape.
        const int pen = std::max(penV_, penH_);
        if (pen <= 0) return;
        cairo_save(cr_);
        shapePath(shape == kArcShape ? kOvalShape : shape, rc, 0, 0);
        cairo_clip(cr_);
        setColour(penColour());
        if (shape == kArcShape) {
            // An arc frame is the curve only.
            const double x0 = dx(rc.left), y0 = dy(rc.top), x1 = dx(rc.right), y1 = dy(rc.bottom);
            cairo_save(cr_);
            cairo_translate(cr_, (x0 + x1) / 2, (y0 + y1) / 2);
            cairo_scale(cr_, std::max(1e-3, (x1 - x0) / 2), std::max(1e-3, (y1 - y0) / 2));
            const double a0 = (startAngle - 90) * std::numbers::pi / 180, a1 = a0 + arcAngle * std::numbers::pi / 180;
            if (arcAngle >= 0)
                cairo_arc(cr_, 0, 0, 1, a0, a1);
            else
                cairo_arc_negative(cr_, 0, 0, 1, a0, a1);
            cairo_restore(cr_);
        } else {
            shapePath(shape, rc, startAngle, arcAngle);
        }
        cairo_set_line_width(cr_, 2.0 * pen * scaleX_);
        cairo_stroke(cr_);
        cairo_restore(cr_);
        return;
    }
    shapePath(shape, rc, startAngle, arcAngle);
    if (verb == kInvert) {
        cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
        cairo_set_source_rgb(cr_, 1, 1, 1);
    } else {
        setColour(verb == kPaint ? penColour() : verb == kErase ? eraseColour() : fillColour());
    }
    cairo_fill(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

void Picture::drawPolygon(int verb, const std::vector<std::pair<int, int>>& points) {
    if (standIn_) return;
    ++drawn_;
    if (measure_ || points.empty()) return;
    cairo_new_path(cr_);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double x = dx(points[i].second + 0.5 * (verb == kFrame)), y = dy(points[i].first + 0.5 * (verb == kFrame));
        if (i == 0)
            cairo_move_to(cr_, x, y);
        else
            cairo_line_to(cr_, x, y);
    }
    if (verb == kFrame) {
        setColour(penColour());
        cairo_set_line_width(cr_, std::max(penV_, penH_) * scaleX_);
        if (std::max(penV_, penH_) > 0) cairo_stroke(cr_);
        cairo_new_path(cr_);
        return;
    }
    cairo_close_path(cr_);
    if (verb == kInvert) {
        cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
        cairo_set_source_rgb(cr_, 1, 1, 1);
    } else {
        setColour(verb == kPaint ? penColour() : verb == kErase ? eraseColour() : fillColour());
    }
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

void Picture::line(int v0, int h0, int v1, int h1) {
    penLocV_ = v1;
    penLocH_ = h1;
    if (standIn_) return;
    ++drawn_;
    if (measure_) return;
    const int pen = std::max(penV_, penH_);
    if (pen <= 0) return;
    // The pen's top-left follows the line, so its centre is half a pen on.
    const double off = pen / 2.0;
    cairo_new_path(cr_);
    cairo_move_to(cr_, dx(h0 + off), dy(v0 + off));
    cairo_line_to(cr_, dx(h1 + off), dy(v1 + off));
    cairo_set_line_width(cr_, pen * scaleX_);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
    setColour(penColour());
    cairo_stroke(cr_);
}

void Picture::text(Bytes chars) {
    if (!standIn_) ++drawn_;
    if (standIn_ || measure_) {
        penLocV_ = textV_;
        penLocH_ = textH_;
        return;
    }
    std::string utf8;
    for (std::uint8_t c : chars) {
        if (c < 0x20) continue;
        appendUtf8(utf8, c < 0x80 ? c : kMacRoman[c - 0x80]);
    }
    // The pen ends after the text, but the text origin stays where the
    // string started: the next DHText or DVText steps from there.
    penLocV_ = textV_;
    penLocH_ = textH_;
    if (utf8.empty()) return;
    cairo_select_font_face(cr_, fontName_.c_str(), (textFace_ & 2) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           (textFace_ & 1) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, std::clamp((textSize_ ? textSize_ : 12) * scaleY_, 1.0, 2.0 * kMaxMetafileSide));
    cairo_new_path(cr_);
    cairo_move_to(cr_, dx(penLocH_), dy(penLocV_));
    setColour(fg_);
    cairo_show_text(cr_, utf8.c_str());
    cairo_text_extents_t te;
    cairo_text_extents(cr_, utf8.c_str(), &te);
    penLocH_ += static_cast<int>(std::lround(te.x_advance / scaleX_));
}

bool Picture::readRegion(Rect* box) {
    const std::size_t at = r_.pos();
    const std::uint16_t size = r_.u16();
    if (size < 10) return false;
    const Rect rc = r_.rect();
    if (box) *box = rc;
    r_.skip(size - 10);
    return r_.ok() && r_.pos() == at + size;
}

bool Picture::readPolygon(std::vector<std::pair<int, int>>& points) {
    const std::uint16_t size = r_.u16();
    if (size < 10 || !r_.has(size - 2u)) return false;
    r_.rect();
    points.clear();
    const std::size_t count = (size - 10u) / 4;
    for (std::size_t i = 0; i < count; ++i) {
        const int v = r_.s16();
        const int h = r_.s16();
        points.emplace_back(v, h);
    }
    r_.skip((size - 10u) % 4);
    return r_.ok();
}

bool Picture::skipByLength(int opcode) {
    // Lengths of the reserved ranges, so pictures from later systems play.
    if (opcode >= 0x8100 || (opcode >= 0x00D0 && opcode <= 0x00FE)) {
        r_.skip(r_.u32());
    } else if (opcode >= 0x0100 && opcode <= 0x7FFF) {
        r_.skip(static_cast<std::size_t>(opcode >> 8) * 2);
    } else if (opcode >= 0x8000 && opcode <= 0x80FF) {
        // no data
    } else if (opcode >= 0x00B0 && opcode <= 0x00CF) {
        // no data
    } else {
        r_.skip(r_.u16());
    }
    return r_.ok();
}

// CompressedQuickTime (0x8200): a matrix, a matte and a mask, then a
// QuickTime image description and its compressed data. JPEG data is
// decoded by the JPEG reader and drawn where the matrix puts the source
// rectangle; other compressors are passed over.
bool Picture::quickTime() {
    const std::uint32_t length = r_.u32();
    if (!r_.ok() || !r_.has(length)) {
        error_ = "pict: QuickTime data runs past the end of the file";
        return false;
    }
    const Bytes body = r_.take(length);
    Reader q(body);
    q.u16();  // version
    // a b u / c d v / tx ty w: Fixed, but for u, v and w (2.30) that only a
    // perspective uses.
    double m[9];
    for (double& v : m) v = static_cast<std::int32_t>(q.u32()) / 65536.0;
    const std::uint32_t matteSize = q.u32();
    q.rect();  // matte rectangle
    q.u16();   // transfer mode
    const Rect src = q.rect();
    q.u32();  // accuracy
    const std::uint32_t maskSize = q.u32();
    q.skip(std::uint64_t{matteSize} + maskSize);
    const std::size_t description = q.pos();
    const std::uint32_t descriptionSize = q.u32();
    const std::uint32_t codec = q.u32();
    // Reserved, data reference, version, revision, vendor, qualities,
    // width, height, resolutions; then the data size.
    q.skip(4 + 2 + 2 + 2 + 2 + 4 + 4 + 4 + 2 + 2 + 4 + 4);
    const std::uint32_t dataSize = q.u32();
    if (!q.ok() || descriptionSize < 86 || descriptionSize > body.size() - description) {
        error_ = "pict: QuickTime image description runs past its opcode";
        return false;
    }
    ++drawn_;
    if (codec != 0x6A706567 || measure_) return true;  // not 'jpeg': nothing we can draw
    const std::size_t start = description + descriptionSize;
    const Bytes jpeg = body.subspan(start, std::min<std::size_t>(dataSize, body.size() - start));
    auto decoded = decodeJpeg(jpeg, limits_);
    if (!decoded) {
        error_ = "pict: QuickTime image: " + decoded.error().message;
        return false;
    }
    const Image& image = decoded.value();
    // The source rectangle in the image, and where the matrix maps it.
    const int sx = std::clamp(src.left, 0, image.width), sy = std::clamp(src.top, 0, image.height);
    const int sw = std::clamp(src.right, sx, image.width) - sx, sh = std::clamp(src.bottom, sy, image.height) - sy;
    if (sw <= 0 || sh <= 0) return true;
    const double x0 = m[0] * sx + m[3] * sy + m[6], y0 = m[1] * sx + m[4] * sy + m[7];
    const double x1 = m[0] * (sx + sw) + m[3] * (sy + sh) + m[6], y1 = m[1] * (sx + sw) + m[4] * (sy + sh) + m[7];
    const double left = std::min(x0, x1), top = std::min(y0, y1);
    canvas_.drawImage(image, sx, sy, sw, sh, dx(left), dy(top), std::abs(x1 - x0) * scaleX_, std::abs(y1 - y0) * scaleY_);
    standIn_ = true;
    return true;
}

bool Picture::bitsOpcode(int opcode) {
    const bool direct = opcode == kDirectBitsRect || opcode == kDirectBitsRegion;
    const bool withRegion = opcode & 1;
    const bool packed = opcode != kBitsRect && opcode != kBitsRegion;
    Pixmap pm;
    if (direct) r_.u32();  // base address, unused in a picture
    const std::uint16_t rowWord = r_.u16();
    pm.isPixmap = direct || (rowWord & 0x8000);
    pm.rowBytes = rowWord & 0x3FFF;
    pm.bounds = r_.rect();
    if (pm.isPixmap) {
        r_.u16();                   // pmVersion
        pm.packType = r_.u16();
        r_.u32();                   // packSize
        r_.u32();                   // hRes
        r_.u32();                   // vRes
        r_.u16();                   // pixelType
        pm.pixelSize = r_.u16();
        pm.cmpCount = r_.u16();
        r_.u16();                   // cmpSize
        r_.u32();                   // planeBytes
        r_.u32();                   // pmTable
        r_.u32();                   // pmReserved
        if (!direct) {
            r_.u32();  // ctSeed
            const std::uint16_t flags = r_.u16();
            const int count = r_.u16() + 1;
            if (!r_.ok()) return false;
            if (count > 256 || !r_.has(static_cast<std::size_t>(count) * 8)) {
                error_ = "pict: colour table runs past the end of the file";
                return false;
            }
            for (int i = 0; i < count; ++i) {
                const int value = r_.u16();
                const std::uint8_t red = r_.u16() >> 8, green = r_.u16() >> 8, blue = r_.u16() >> 8;
                const int index = (flags & 0x8000) ? i : (value & 0xFF);
                pm.table[static_cast<std::size_t>(index)] = {red, green, blue};
            }
        }
    } else {
        pm.pixelSize = 1;
        pm.table[0] = {255, 255, 255};
        pm.table[1] = {0, 0, 0};
    }
    const Rect src = r_.rect();
    const Rect dst = r_.rect();
    r_.u16();  // transfer mode
    if (withRegion && !readRegion(nullptr)) {
        error_ = "pict: bitmap mask region runs past the end of the file";
        return false;
    }
    if (!r_.ok()) return false;

    const int width = pm.bounds.width(), height = pm.bounds.height();
    std::string why;
    if (!withinLimits(limits_, width, height, &why, "pict")) {
        error_ = why;
        return false;
    }
    const int size = pm.pixelSize;
    if (!(size == 1 || size == 2 || size == 4 || size == 8 || size == 16 || size == 32) ||
        (direct != (size >= 16))) {
        error_ = "pict: unsupported pixel size " + std::to_string(size);
        return false;
    }
    // The data that a row must hold, and the row as stored.
    const std::uint64_t needBytes = size == 32 && pm.packType == 2 ? static_cast<std::uint64_t>(width) * 3
                                                                   : (static_cast<std::uint64_t>(width) * size + 7) / 8;
    if (pm.rowBytes < static_cast<int>(std::min<std::uint64_t>(needBytes, 0x4000)) || needBytes > 0x3FFF * 4) {
        error_ = "pict: row bytes too small for the width";
        return false;
    }
    // Every row takes at least a byte of the file, so a picture that claims
    // more rows than bytes left is refused before allocating.
    if (static_cast<std::uint64_t>(height) > r_.left()) {
        error_ = "pict: pixel data runs past the end of the file";
        return false;
    }
    const int depth = size >= 16 ? 24 : (size == 1 ? 1 : (size <= 4 ? 4 : 8));
    int packType = pm.packType;
    if (size == 32 && packType == 0) packType = 4;
    if (size == 16 && packType == 0) packType = 3;
    const std::size_t rowBytes = static_cast<std::size_t>(pm.rowBytes);
    const bool rawRows = !packed || rowBytes < 8 || packType == 1 || packType == 2;
    const bool whole = dst == frame_ && src == pm.bounds && src.width() == dst.width() && src.height() == dst.height();
    if (measure_) {
        // Rows passed over by their stored or packed lengths.
        const std::size_t take = packType == 2 && size == 32 ? static_cast<std::size_t>(width) * 3 : rowBytes;
        for (int y = 0; y < height && r_.ok(); ++y) r_.skip(rawRows ? take : (rowBytes > 250 ? r_.u16() : r_.u8()));
        if (!r_.ok()) {
            error_ = "pict: pixel data runs past the end of the file";
            return false;
        }
        if (standIn_) return true;
        if (++drawn_ == 1 && whole) soleInfo_ = ImageInfo{width, height, depth};
        return true;
    }
    auto made = allocate(width, height, depth, "pict");
    if (!made) {
        error_ = made.error().message;
        return false;
    }
    Image& image = made.value();
    if (size < 16)
        for (std::size_t i = 0; i < image.palette.size(); ++i) image.palette[i] = pm.table[i];

    std::vector<std::uint8_t> row(std::max<std::size_t>(rowBytes, width * 4ull));
    for (int y = 0; y < height; ++y) {
        std::size_t got = rowBytes;
        if (rawRows) {
            const std::size_t take = packType == 2 && size == 32 ? static_cast<std::size_t>(width) * 3 : rowBytes;
            const Bytes in = r_.take(take);
            if (!r_.ok()) {
                error_ = "pict: pixel data runs past the end of the file";
                return false;
            }
            std::copy(in.begin(), in.end(), row.begin());
            got = take;
        } else {
            const std::size_t count = rowBytes > 250 ? r_.u16() : r_.u8();
            const Bytes in = r_.take(count);
            if (!r_.ok()) {
                error_ = "pict: pixel data runs past the end of the file";
                return false;
            }
            std::size_t expect = rowBytes;
            if (size == 32 && packType == 4) {
                // Planar rows hold three or four components a pixel, no more.
                if (pm.cmpCount < 3 || pm.cmpCount > 4) {
                    error_ = "pict: planar pixels with an unusable component count";
                    return false;
                }
                expect = static_cast<std::size_t>(width) * pm.cmpCount;
            }
            if (expect > row.size()) {
                error_ = "pict: a packed row is longer than its pixels";
                return false;
            }
            if (!unpackBits(in, std::span<std::uint8_t>(row.data(), expect), size == 16 && packType == 3 ? 2 : 1)) {
                error_ = "pict: a packed row does not unpack to its length";
                return false;
            }
            got = expect;
        }
        (void)got;
        std::uint8_t* out = image.row(y);
        if (size < 16) {
            const int perByte = 8 / size, mask = (1 << size) - 1;
            for (int x = 0; x < width; ++x) {
                const int shift = 8 - size * (x % perByte + 1);
                out[x] = static_cast<std::uint8_t>((row[static_cast<std::size_t>(x / perByte)] >> shift) & mask);
            }
        } else if (size == 16) {
            for (int x = 0; x < width; ++x) {
                const unsigned v = (row[2 * x] << 8) | row[2 * x + 1];
                const unsigned r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
                out[3 * x] = static_cast<std::uint8_t>((r5 << 3) | (r5 >> 2));
                out[3 * x + 1] = static_cast<std::uint8_t>((g5 << 3) | (g5 >> 2));
                out[3 * x + 2] = static_cast<std::uint8_t>((b5 << 3) | (b5 >> 2));
            }
        } else if (packType == 4) {
            // Planar components: alpha (when four), red, green, blue.
            const std::size_t w = static_cast<std::size_t>(width);
            const std::size_t base = pm.cmpCount >= 4 ? w : 0;
            for (std::size_t x = 0; x < w; ++x) {
                out[3 * x] = row[base + x];
                out[3 * x + 1] = row[base + w + x];
                out[3 * x + 2] = row[base + 2 * w + x];
            }
        } else if (packType == 2) {
            std::copy(row.begin(), row.begin() + 3 * width, out);
        } else {
            for (int x = 0; x < width; ++x) {
                out[3 * x] = row[4 * x + 1];
                out[3 * x + 1] = row[4 * x + 2];
                out[3 * x + 2] = row[4 * x + 3];
            }
        }
    }
    if (standIn_) return true;
    ++drawn_;
    if (drawn_ == 1 && whole) soleBitmap_ = image;
    canvas_.drawImage(image, src.left - pm.bounds.left, src.top - pm.bounds.top, src.width(), src.height(), dx(dst.left),
                      dy(dst.top), dst.width() * scaleX_, dst.height() * scaleY_);
    return true;
}

// A pixel pattern: its type, the old two-colour pattern, then for a dither
// its colour, or for a colour pattern a pixmap, colour table and rows.
bool Picture::pixelPattern(std::optional<Colour>* colour, std::array<std::uint8_t, 8>* old) {
    const int type = r_.u16();
    for (auto& b : *old) b = r_.u8();
    if (type == 0) {
        colour->reset();
        return r_.ok();
    }
    if (type == 2) {
        Colour c;
        c.r = r_.u16() / 65535.0;
        c.g = r_.u16() / 65535.0;
        c.b = r_.u16() / 65535.0;
        if (r_.ok()) *colour = c;
        return r_.ok();
    }
    if (type != 1) {
        error_ = "pict: unknown pixel pattern type " + std::to_string(type);
        return false;
    }
    const std::size_t rowBytes = r_.u16() & 0x3FFF;
    const Rect bounds = r_.rect();
    r_.skip(2 + 2 + 4 + 4 + 4 + 2);  // pmVersion, packType, packSize, hRes, vRes, pixelType
    const int size = r_.u16();
    r_.skip(2 + 2 + 4 + 4 + 4);  // cmpCount, cmpSize, planeBytes, pmTable, pmReserved
    r_.u32();                    // ctSeed
    const std::uint16_t flags = r_.u16();
    const int count = r_.u16() + 1;
    if (!r_.ok()) return false;
    if (count > 256 || !r_.has(static_cast<std::size_t>(count) * 8)) {
        error_ = "pict: colour table runs past the end of the file";
        return false;
    }
    std::array<Rgb, 256> table{};
    for (int i = 0; i < count; ++i) {
        const int value = r_.u16();
        const std::uint8_t red = r_.u16() >> 8, green = r_.u16() >> 8, blue = r_.u16() >> 8;
        table[static_cast<std::size_t>((flags & 0x8000) ? i : (value & 0xFF))] = {red, green, blue};
    }
    const int width = bounds.width(), height = bounds.height();
    std::string why;
    if (!withinLimits(limits_, width, height, &why, "pict")) {
        error_ = why;
        return false;
    }
    if (size != 1 && size != 2 && size != 4 && size != 8) {
        error_ = "pict: unsupported pixel pattern depth " + std::to_string(size);
        return false;
    }
    if (rowBytes < (static_cast<std::size_t>(width) * size + 7) / 8) {
        error_ = "pict: row bytes too small for the width";
        return false;
    }
    if (static_cast<std::uint64_t>(height) > r_.left()) {
        error_ = "pict: pattern data runs past the end of the file";
        return false;
    }
    std::vector<std::uint8_t> row(rowBytes);
    double sum[3] = {0, 0, 0};
    const int perByte = 8 / size, mask = (1 << size) - 1;
    for (int y = 0; y < height; ++y) {
        if (rowBytes < 8) {
            const Bytes in = r_.take(rowBytes);
            if (!r_.ok()) break;
            std::copy(in.begin(), in.end(), row.begin());
        } else {
            const std::size_t n = rowBytes > 250 ? r_.u16() : r_.u8();
            const Bytes in = r_.take(n);
            if (!r_.ok() || !unpackBits(in, std::span<std::uint8_t>(row.data(), row.size()), 1)) {
                error_ = "pict: a pattern row does not unpack to its length";
                return false;
            }
        }
        for (int x = 0; x < width; ++x) {
            const int index = (row[static_cast<std::size_t>(x / perByte)] >> (8 - size * (x % perByte + 1))) & mask;
            const Rgb& c = table[static_cast<std::size_t>(index)];
            sum[0] += c.r;
            sum[1] += c.g;
            sum[2] += c.b;
        }
    }
    if (!r_.ok()) {
        error_ = "pict: pattern data runs past the end of the file";
        return false;
    }
    const double n = std::max(1.0, static_cast<double>(width) * height) * 255.0;
    *colour = Colour{sum[0] / n, sum[1] / n, sum[2] / n};
    return true;
}

// The extended version 2 header (version -2) gives the picture's native
// resolution and its source rectangle there; the opcodes' coordinates are in
// that rectangle, which the 72-dpi frame only scales down. None for other
// pictures. The header: version opcode, then 0x0C00, version, reserved word,
// horizontal and vertical resolution (Fixed), source rectangle, reserved long.
std::optional<Rect> nativeRect(Reader r) {
    if (r.u16() != kVersion || r.u16() != 0x02FF || r.u16() != kHeader) return std::nullopt;
    if (r.s16() != -2) return std::nullopt;
    r.u16();  // reserved
    r.u32();  // horizontal resolution
    r.u32();  // vertical resolution
    const Rect src = r.rect();
    if (!r.ok() || src.width() <= 0 || src.height() <= 0) return std::nullopt;
    return src;
}

Result<Image> Picture::decode() {
    if (auto played = play(); !played) return played.error();
    if (soleBitmap_ && drawn_ == 1) return std::move(*soleBitmap_);
    return canvas_.toImage("pict");
}

Result<ImageInfo> Picture::measure() {
    measure_ = true;
    if (auto played = play(); !played) return played.error();
    if (soleInfo_ && drawn_ == 1) return *soleInfo_;
    return ImageInfo{width_, height_, 24};
}

Result<bool> Picture::play() {
    r_.u16();  // picture size, the low 16 bits only in version 2
    frame_ = r_.rect();
    if (const auto native = nativeRect(r_)) frame_ = *native;
    int width = 0, height = 0;
    if (!fitMetafileSize(frame_.width(), frame_.height(), &width, &height) || frame_.width() <= 0 || frame_.height() <= 0)
        return fail("pict: the picture frame is empty");
    scaleX_ = static_cast<double>(width) / frame_.width();
    scaleY_ = static_cast<double>(height) / frame_.height();
    width_ = width;
    height_ = height;
    if (measure_) {
        std::string why;
        if (!withinLimits(limits_, width, height, &why, "pict")) return fail(why);
        if (width > kMaxMetafileSide || height > kMaxMetafileSide) return fail("pict: the picture is too large to render");
    } else {
        auto made = CairoCanvas::create(width, height, limits_, "pict");
        if (!made) return made.error();
        canvas_ = std::move(made.value());
        cr_ = canvas_.cr();
    }

    bool ended = false;
    for (std::size_t n = 0; n < kMaxOpcodes && !ended; ++n) {
        // Measuring ends once anything but one bitmap covering the frame
        // has been drawn: the picture is then the 24-bit canvas.
        if (measure_ && (drawn_ > 1 || (drawn_ == 1 && !soleInfo_))) return true;
        if (version_ == 2) r_.align();
        if (!r_.has(version_ == 2 ? 2 : 1)) break;
        const int op = version_ == 2 ? r_.u16() : r_.u8();
        switch (op) {
            case kNop: break;
            case kVersion: {
                const int v = r_.u8();
                if (v == 0x02) {
                    r_.u8();  // 0xFF
                    version_ = 2;
                }
                break;
            }
            case kHeader: r_.skip(24); break;  // read before the canvas was made
            case kClipRegion: {
                Rect clip;
                if (!readRegion(&clip)) return fail("pict: clip region runs past the end of the file");
                standIn_ = false;
                if (measure_) break;
                cairo_reset_clip(cr_);
                if (clip.width() > 0 && clip.height() > 0) {
                    cairo_new_path(cr_);
                    cairo_rectangle(cr_, dx(clip.left), dy(clip.top), clip.width() * scaleX_, clip.height() * scaleY_);
                    cairo_clip(cr_);
                }
                break;
            }
            case kBackPattern:
                for (auto& b : bkPat_) b = r_.u8();
                bkPix_.reset();
                break;
            case kTextFont: r_.u16(); break;
            case kTextFace: textFace_ = r_.u8(); break;
            case kTextMode: r_.u16(); break;
            case kSpaceExtra: r_.u32(); break;
            case kPenSize:
                penV_ = r_.s16();
                penH_ = r_.s16();
                break;
            case kPenMode: r_.u16(); break;
            case kPenPattern:
                for (auto& b : pnPat_) b = r_.u8();
                pnPix_.reset();
                break;
            case kFillPattern:
                for (auto& b : fillPat_) b = r_.u8();
                fillPix_.reset();
                break;
            case kOvalSize:
                ovalV_ = r_.s16();
                ovalH_ = r_.s16();
                break;
            case kOrigin: {  // later coordinates move by it
                const int dh = r_.s16(), dv = r_.s16();
                frame_.left += dh;
                frame_.right += dh;
                frame_.top += dv;
                frame_.bottom += dv;
                break;
            }
            case kTextSize: textSize_ = r_.u16(); break;
            case kForeColour: fg_ = oldColour(r_.u32()); break;
            case kBackColour: bk_ = oldColour(r_.u32()); break;
            case kTextRatio: r_.skip(8); break;
            case kBackPixelPattern:
                if (!pixelPattern(&bkPix_, &bkPat_)) return fail(error_.empty() ? "pict: bad pixel pattern" : error_);
                break;
            case kPenPixelPattern:
                if (!pixelPattern(&pnPix_, &pnPat_)) return fail(error_.empty() ? "pict: bad pixel pattern" : error_);
                break;
            case kFillPixelPattern:
                if (!pixelPattern(&fillPix_, &fillPat_)) return fail(error_.empty() ? "pict: bad pixel pattern" : error_);
                break;
            case kPenFraction: r_.u16(); break;
            case kCharExtra: r_.u16(); break;
            case kRgbForeColour:
            case kRgbBackColour:
            case kHiliteColour:
            case kOpColour: {
                Colour c;
                c.r = r_.u16() / 65535.0;
                c.g = r_.u16() / 65535.0;
                c.b = r_.u16() / 65535.0;
                if (op == kRgbForeColour) fg_ = c;
                if (op == kRgbBackColour) bk_ = c;
                break;
            }
            // Reserved opcodes without data, and the highlight mode and colour.
            case 0x0017: case 0x0018: case 0x0019: case kHiliteMode: case kDefHilite: break;
            case kLine: {
                const int v0 = r_.s16(), h0 = r_.s16(), v1 = r_.s16(), h1 = r_.s16();
                line(v0, h0, v1, h1);
                break;
            }
            case kLineFrom: {
                const int v1 = r_.s16(), h1 = r_.s16();
                line(penLocV_, penLocH_, v1, h1);
                break;
            }
            case kShortLine: {
                const int v0 = r_.s16(), h0 = r_.s16();
                const int dh = static_cast<std::int8_t>(r_.u8()), dv = static_cast<std::int8_t>(r_.u8());
                line(v0, h0, v0 + dv, h0 + dh);
                break;
            }
            case kShortLineFrom: {
                const int dh = static_cast<std::int8_t>(r_.u8()), dv = static_cast<std::int8_t>(r_.u8());
                line(penLocV_, penLocH_, penLocV_ + dv, penLocH_ + dh);
                break;
            }
            // The text opcodes place each string from where the last one
            // started, not from where the pen ended after drawing it.
            case kLongText: {
                textV_ = r_.s16();
                textH_ = r_.s16();
                text(r_.take(r_.u8()));
                break;
            }
            case kDHText:
            case kDVText: {
                const int d = r_.u8();
                if (op == kDHText) textH_ += d; else textV_ += d;
                text(r_.take(r_.u8()));
                break;
            }
            case kDHDVText: {
                textH_ += r_.u8();
                textV_ += r_.u8();
                text(r_.take(r_.u8()));
                break;
            }
            case kFontName: {
                const std::size_t len = r_.u16();
                const std::size_t at = r_.pos();
                r_.u16();  // font id
                const Bytes name = r_.take(std::min<std::size_t>(r_.u8(), len > 3 ? len - 3 : 0));
                if (!name.empty()) fontName_.assign(name.begin(), name.end());
                const std::size_t used = r_.pos() - at;
                if (used < len) r_.skip(len - used);
                break;
            }
            case kBitsRect: case kBitsRegion: case kPackBitsRect: case kPackBitsRegion: case kDirectBitsRect: case kDirectBitsRegion:
                if (!bitsOpcode(op)) return fail(error_.empty() ? "pict: bitmap runs past the end of the file" : error_);
                break;
            case kShortComment: r_.u16(); break;
            case kLongComment: {
                r_.u16();
                r_.skip(r_.u16());
                break;
            }
            case kCompressedQuickTime:
                standIn_ = false;
                if (!quickTime()) return fail(error_);
                break;
            case kEndOfPicture: ended = true; break;
            default:
                const int group = op & ~7, verb = op & 7;
                const bool draws = verb <= kFill;
                if (group == kRectGroup) {
                    lastRect_ = r_.rect();
                    if (draws) drawShape(verb, kRectShape, lastRect_);
                } else if (group == kSameRectGroup) {
                    if (draws) drawShape(verb, kRectShape, lastRect_);
                } else if (group == kRoundRectGroup) {
                    lastRRect_ = r_.rect();
                    if (draws) drawShape(verb, kRoundRectShape, lastRRect_);
                } else if (group == kSameRoundRectGroup) {
                    if (draws) drawShape(verb, kRoundRectShape, lastRRect_);
                } else if (group == kOvalGroup) {
                    lastOval_ = r_.rect();
                    if (draws) drawShape(verb, kOvalShape, lastOval_);
                } else if (group == kSameOvalGroup) {
                    if (draws) drawShape(verb, kOvalShape, lastOval_);
                } else if (group == kArcGroup) {
                    lastArc_ = r_.rect();
                    const int start = r_.s16(), angle = r_.s16();
                    if (draws) drawShape(verb, kArcShape, lastArc_, start, angle);
                } else if (group == kSameArcGroup) {
                    const int start = r_.s16(), angle = r_.s16();
                    if (draws) drawShape(verb, kArcShape, lastArc_, start, angle);
                } else if (group == kPolygonGroup) {
                    if (!readPolygon(lastPoly_)) return fail("pict: polygon runs past the end of the file");
                    if (draws) drawPolygon(verb, lastPoly_);
                } else if (group == kSamePolygonGroup) {
                    if (draws) drawPolygon(verb, lastPoly_);
                } else if (group == kRegionGroup) {
                    if (!readRegion(&lastRegion_)) return fail("pict: region runs past the end of the file");
                    if (draws) drawShape(verb, kRectShape, lastRegion_);
                } else if (group == kSameRegionGroup) {
                    if (draws) drawShape(verb, kRectShape, lastRegion_);
                } else if (op == 0x24 || op == 0x25 || op == 0x26 || op == 0x27 || op == 0x2D || op == 0x2E || op == 0x2F ||
                           (op >= 0x92 && op <= 0x97) || (op >= 0x9C && op <= 0x9F) || (op >= 0xA2 && op <= 0xAF)) {
                    r_.skip(r_.u16());
                } else if (version_ == 1) {
                    return fail("pict: unknown version 1 opcode " + std::to_string(op));
                } else if (!skipByLength(op)) {
                    return fail("pict: an opcode's data runs past the end of the file");
                }
                break;
        }
        if (!r_.ok()) return fail("pict: the file ends inside an opcode");
    }
    if (!ended && r_.left() > 1) return fail("pict: too many opcodes");
    return true;
}

}  // namespace

bool sniffPict(Bytes data) { return pictureStart(data).has_value(); }

Result<ImageInfo> probePict(Bytes data, const Limits& limits) {
    const auto start = pictureStart(data);
    if (!start) return fail("pict: not a QuickDraw picture");
    Picture picture(data, *start, limits);
    return picture.measure();
}

Result<Image> decodePict(Bytes data, const Limits& limits) {
    const auto start = pictureStart(data);
    if (!start) return fail("pict: not a QuickDraw picture");
    Picture picture(data, *start, limits);
    return picture.decode();
}

}  // namespace img
