// The picture player's drawing: shapes, polygons, lines and text, and the
// regions and polygons the opcodes carry.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "cairo_canvas.h"
#include "codecs.h"
#include "pict_picture.h"

namespace img::pict {

namespace {

// Text in a picture is Mac Roman: the upper half as Unicode code points.
constexpr std::uint16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Writes one code point of up to 16 bits as one to three UTF-8 bytes; there is no four-byte form,
// which kMacRoman's 16-bit entries never need. For example, 0x2022 becomes E2 80 A2.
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

}  // namespace

// Adds the outline to the current path in canvas units and neither strokes nor fills it, so
// callers start with cairo_new_path or a path already consumed by a clip. The angles matter to
// kArcShape alone.
void Picture::shapePath(int shape, const Rect& rc, int startAngle, int arcAngle) {
    const double x0 = dx(rc.left), y0 = dy(rc.top), x1 = dx(rc.right), y1 = dy(rc.bottom);
    const double w = x1 - x0, h = y1 - y0;
    // An empty or inverted rectangle adds nothing, so a later fill paints nothing and a later clip
    // admits nothing. It also keeps zero out of cairo_scale below, which would put the context
    // into an error state.
    if (w <= 0 || h <= 0) return;
    switch (shape) {
    case kRectShape: cairo_rectangle(cr_, x0, y0, w, h); break;
    case kRoundRectShape: {
        // ovalH_ and ovalV_ are full corner diameters, hence the halving; capping at half the side
        // stops opposite corners from overlapping.
        const double rx = std::min(ovalH_ * scaleX_ / 2, w / 2), ry = std::min(ovalV_ * scaleY_ / 2, h / 2);
        roundedRectanglePath(cr_, x0, y0, x1, y1, rx, ry);
        break;
    }
    case kOvalShape:
    case kArcShape: {  // angles in degrees clockwise from twelve o'clock
        // The unit circle is stretched to the rectangle by the matrix. Restoring it before
        // returning keeps the path but lets the caller's line width apply unstretched.
        cairo_save(cr_);
        cairo_translate(cr_, (x0 + x1) / 2, (y0 + y1) / 2);
        cairo_scale(cr_, w / 2, h / 2);
        if (shape == kOvalShape) {
            cairo_new_sub_path(cr_);
            cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
            cairo_close_path(cr_);
        } else {
            // Cairo measures from three o'clock, and positive angles run clockwise because y
            // points down. A start of 90 therefore gives 0, and a sweep of 90 from there ends at
            // six o'clock.
            const double a0 = (startAngle - 90) * std::numbers::pi / 180;
            const double a1 = a0 + arcAngle * std::numbers::pi / 180;
            cairo_move_to(cr_, 0, 0);
            // cairo_arc raises an end angle that is below the start by full turns, so a negative
            // sweep needs cairo_arc_negative to go the short way back. Starting at the centre
            // makes the closed path a wedge.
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
    // Counted ahead of the measuring check, so a measuring pass counts the shape although it has
    // no canvas work to do.
    ++drawn_;
    if (measure_) return;
    cairo_new_path(cr_);
    if (verb == kFrame) {
        // The pen hangs inside the shape's frame: stroke twice its width,
        // clipped to the shape.
        const int pen = std::max(penV_, penH_);
        if (pen <= 0) return;
        cairo_save(cr_);
        // An arc is clipped to its whole oval, not to its wedge, which would cut the pen off at
        // the wedge's straight sides. cairo_clip also empties the path, so the outline has to be
        // added again for the stroke.
        shapePath(shape == kArcShape ? kOvalShape : shape, rc, 0, 0);
        cairo_clip(cr_);
        setColour(penColour());
        if (shape == kArcShape) {
            // An arc frame is the curve only.
            const double x0 = dx(rc.left), y0 = dy(rc.top), x1 = dx(rc.right), y1 = dy(rc.bottom);
            cairo_save(cr_);
            cairo_translate(cr_, (x0 + x1) / 2, (y0 + y1) / 2);
            // Unlike shapePath, this branch has no early return for an empty rectangle, so the
            // floor keeps the matrix invertible.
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
        // With a pen of 3 at scale 1 the line is 6 wide, and the clip leaves the inner 3. The
        // larger pen side is used all round.
        cairo_set_line_width(cr_, 2.0 * pen * scaleX_);
        cairo_stroke(cr_);
        cairo_restore(cr_);
        return;
    }
    shapePath(shape, rc, startAngle, arcAngle);
    if (verb == kInvert) {
        // The difference from white inverts each channel: 200 becomes 55.
        cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
        cairo_set_source_rgb(cr_, 1, 1, 1);
    } else {
        setColour(verb == kPaint ? penColour() : verb == kErase ? eraseColour() : fillColour());
    }
    cairo_fill(cr_);
    // The operator is context state and nothing is saved on this path, so it must go back to OVER
    // or later drawing would invert too.
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

// Points are (v, h) pairs, vertical first, so second feeds dx and first feeds dy. A frame is
// stroked as an open path: its last point joins the first only if the list repeats it. Other verbs
// close the path before filling.
void Picture::drawPolygon(int verb, const std::vector<std::pair<int, int>>& points) {
    if (standIn_) return;
    ++drawn_;
    if (measure_ || points.empty()) return;
    cairo_new_path(cr_);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double x = dx(points[i].second + 0.5 * (verb == kFrame)),
                     y = dy(points[i].first + 0.5 * (verb == kFrame));
        if (i == 0)
            cairo_move_to(cr_, x, y);
        else
            cairo_line_to(cr_, x, y);
    }
    if (verb == kFrame) {
        setColour(penColour());
        cairo_set_line_width(cr_, std::max(penV_, penH_) * scaleX_);
        if (std::max(penV_, penH_) > 0) cairo_stroke(cr_);
        // The stroke is skipped for a zero pen, so the path is cleared here in either case.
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
    // Under the even-odd rule, an area that a self-crossing outline encloses twice stays
    // unpainted.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

// The pen location moves to the end point before any early return, so it stays right while nothing
// is being drawn.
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
    // With a pen of 1 at scale 1 and the frame at the origin, a line from h 10 to 20 runs from
    // 10.5 to 20.5. The square caps add half a pen at each end, covering 10 to 21.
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
        // Bytes below 0x20 were dropped above, so the string holds no zero byte that would end it
        // early in c_str. Upper bytes index the table from 0 to 127.
        appendUtf8(utf8, c < 0x80 ? c : kMacRoman[c - 0x80]);
    }
    // The pen ends after the text, but the text origin stays where the
    // string started: the next DHText or DVText steps from there.
    penLocV_ = textV_;
    penLocH_ = textH_;
    if (utf8.empty()) return;
    cairo_select_font_face(cr_, fontName_.c_str(), (textFace_ & 2) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           (textFace_ & 1) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    // A text size of 0 means 12; the clamp keeps extreme sizes or scales within what the canvas
    // can sensibly use.
    cairo_set_font_size(cr_, std::clamp((textSize_ ? textSize_ : 12) * scaleY_, 1.0, 2.0 * kMaxMetafileSide));
    cairo_new_path(cr_);
    cairo_move_to(cr_, dx(penLocH_), dy(penLocV_));
    setColour(fg_);
    cairo_show_text(cr_, utf8.c_str());
    cairo_text_extents_t te;
    cairo_text_extents(cr_, utf8.c_str(), &te);
    // The advance is in canvas units and is divided back to picture units: 30 at a scale of 2
    // moves the pen by 15.
    penLocH_ += static_cast<int>(std::lround(te.x_advance / scaleX_));
}

// Keeps a region's bounding box alone and skips its detail. The box is written before the rest is
// checked, so it counts only when the result is true.
bool Picture::readRegion(Rect* box) {
    const std::size_t at = r_.pos();
    const std::uint16_t size = r_.u16();
    // The size includes its own two bytes and the eight of the rectangle, so 10 is the smallest
    // region and has nothing left to skip.
    if (size < 10) return false;
    const Rect rc = r_.rect();
    if (box) *box = rc;
    r_.skip(size - 10);
    return r_.ok() && r_.pos() == at + size;
}

bool Picture::readPolygon(std::vector<std::pair<int, int>>& points) {
    const std::uint16_t size = r_.u16();
    // The size word is already read, hence the 2 taken off. Checking the whole body first means a
    // bad size leaves the caller's points untouched.
    if (size < 10 || !r_.has(size - 2u)) return false;
    r_.rect();
    points.clear();
    // Ten bytes are the size word and bounding box, and each point takes four. A size of 28 gives
    // 4 points and 2 spare bytes, skipped below so the reader ends at the polygon's end. A size of
    // 10 gives an empty list, which still succeeds.
    const std::size_t count = (size - 10u) / 4;
    for (std::size_t i = 0; i < count; ++i) {
        const int v = r_.s16();
        const int h = r_.s16();
        points.emplace_back(v, h);
    }
    r_.skip((size - 10u) % 4);
    return r_.ok();
}

}  // namespace img::pict
