// What the player draws with: brushes, pens, paths, text, blits and
// regions, in device pixels after the mapping.
#include "wmf_player.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/codec.h"

namespace img::wmf {

// Sets the Cairo source for a fill and paints nothing on the canvas itself. False means a null
// brush, so fillPath, patBlt and fillRegion then skip their fill. A true result leaves the source
// ready for the path the caller has built.
bool Player::fillBrush(const Brush& brush) {
    switch (brush.style) {
    case kBrushNull: return false;
    case kBrushHatched: {
        // An 8 x 8 hatch tile in device pixels, as a screen shows it.
        cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
        cairo_t* t = cairo_create(tile);
        // With a transparent background the tile keeps its cleared, fully transparent pixels, so
        // what lies under the shape shows between the hatch lines.
        if (dc_.opaqueBk) {
            cairo_set_source_rgb(t, dc_.bkColour.r, dc_.bkColour.g, dc_.bkColour.b);
            cairo_paint(t);
        }
        cairo_set_source_rgb(t, brush.colour.r, brush.colour.g, brush.colour.b);
        cairo_set_line_width(t, 1);
        // Without antialiasing the lines are whole pixels of the pure brush colour. The straight
        // ones sit at 3.5 so that a line one pixel wide covers exactly row or column 3, from 3.0
        // to 4.0.
        cairo_set_antialias(t, CAIRO_ANTIALIAS_NONE);
        const int h = brush.hatch;
        if (h == kHatchHorizontal || h == kHatchCross) {
            cairo_move_to(t, 0, 3.5);
            cairo_line_to(t, 8, 3.5);
        }
        if (h == kHatchVertical || h == kHatchCross) {
            cairo_move_to(t, 3.5, 0);
            cairo_line_to(t, 3.5, 8);
        }
        // The diagonals run from corner to corner, so they join up with those of the neighbouring
        // tiles when the pattern repeats. The cross styles add two lines to the same path, and the
        // one stroke below draws both.
        if (h == kHatchDownDiagonal || h == kHatchDiagonalCross) {
            cairo_move_to(t, 0, 0);
            cairo_line_to(t, 8, 8);
        }
        if (h == kHatchUpDiagonal || h == kHatchDiagonalCross) {
            cairo_move_to(t, 0, 8);
            cairo_line_to(t, 8, 0);
        }
        cairo_stroke(t);
        cairo_destroy(t);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_set_source(cr_, pattern);
        // The context holds its own reference to the pattern, and the pattern one to the tile, so
        // these calls drop only the local references.
        cairo_pattern_destroy(pattern);
        cairo_surface_destroy(tile);
        return true;
    }
    case kBrushPattern:
    case kBrushDibPattern:
        // A pattern brush with no usable image falls back to its plain colour, so the shape is
        // still filled.
        if (brush.pattern && brush.pattern->width > 0) {
            const Image& img = *brush.pattern;
            cairo_surface_t* tile = imageSurface(img, 0, 0, img.width, img.height);
            if (!tile) {
                setColour(brush.colour);
                return true;
            }
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            // Nearest filtering keeps the pattern's pixels sharp instead of blending neighbours.
            cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
            cairo_set_source(cr_, pattern);
            cairo_pattern_destroy(pattern);
            cairo_surface_destroy(tile);
            return true;
        }
        setColour(brush.colour);
        return true;
    default: setColour(brush.colour); return true;
    }
}

// Fills with the current brush and keeps the path, because fillAndStroke strokes the same outline
// next and only then clears it. The fill rule decides whether overlapping parts of a polygon are
// holes.
void Player::fillPath() {
    if (!fillBrush(dc_.brush)) return;
    cairo_set_fill_rule(cr_, dc_.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill_preserve(cr_);
}

void Player::strokePath() {
    const Pen& pen = dc_.pen;
    if (pen.style == kPenNull) return;
    setColour(pen.colour);
    // The pen width is scaled by the horizontal scale alone and is never under one pixel: width 3
    // at scale 0.5 gives 1.5, while width 0 gives 1. The next line caps it, so a huge width in the
    // file can't reach Cairo.
    const double width = std::max(1.0, pen.width * scaleX());
    cairo_set_line_width(cr_, std::min(width, 4.0 * kMaxMetafileSide));
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    // Styled pens are one pixel wide under Windows 3; their dashes are in
    // device pixels.
    static const double kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6},
                        kDashDotDot[] = {9, 3, 3, 3, 3, 3};
    switch (pen.style) {
    case kPenDash: cairo_set_dash(cr_, kDash, 2, 0); break;
    case kPenDot: cairo_set_dash(cr_, kDot, 2, 0); break;
    case kPenDashDot: cairo_set_dash(cr_, kDashDot, 4, 0); break;
    case kPenDashDotDot: cairo_set_dash(cr_, kDashDotDot, 6, 0); break;
    default: cairo_set_dash(cr_, nullptr, 0, 0); break;
    }
    cairo_stroke_preserve(cr_);
    // The dash belongs to the shared context, so it is cleared here lest it carry over to a stroke
    // made outside this method.
    cairo_set_dash(cr_, nullptr, 0, 0);
}

// Adds points to the current path without starting a new one, so several calls can build one shape
// whose parts the fill rule sees together. Words are x then y from `first` on; point 2 is at first
// + 4 and first + 5. A count of zero adds nothing.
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

// Draws a unit circle under a transform that stretches it to the mapped box. The corners may come
// in either order, since only the centre and the absolute sizes are used.
void Player::pathEllipse(double l, double t, double r, double b) {
    const Point a = map(l, t), c = map(r, b);
    const double w = std::fabs(c.x - a.x), h = std::fabs(c.y - a.y);
    // A zero scale would put the Cairo context into an error state that lasts, and nothing drawn
    // after it would appear.
    if (w < 1e-6 || h < 1e-6) return;
    cairo_save(cr_);
    cairo_translate(cr_, (a.x + c.x) / 2, (a.y + c.y) / 2);
    cairo_scale(cr_, w / 2, h / 2);
    // Starts a separate sub-path, or Cairo would draw a line from the current point to the start
    // of the circle.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(cr_);
    // The path survives the restore but the scaling does not, so a later stroke has an even pen
    // width all round.
    cairo_restore(cr_);
}

// kind: 0 arc, 1 pie, 2 chord. Windows draws them anticlockwise on the
// screen from the start radial to the end radial.
void Player::arc(Params& p, int kind) {
    // The record stores its words in reverse: end point, start point, then bottom, right, top and
    // left. The check for a short record comes after the reads.
    const double yEnd = p.s(0), xEnd = p.s(1), yStart = p.s(2), xStart = p.s(3);
    const double b = p.s(4), r = p.s(5), t = p.s(6), l = p.s(7);
    if (p.isShort()) return;
    const Point a = map(l, t), c = map(r, b), s = map(xStart, yStart), e = map(xEnd, yEnd);
    const double cx = (a.x + c.x) / 2, cy = (a.y + c.y) / 2;
    const double rx = std::fabs(c.x - a.x) / 2, ry = std::fabs(c.y - a.y) / 2;
    if (rx < 1e-6 || ry < 1e-6) return;
    // Dividing by the radii turns the ellipse into a unit circle, so the angles fit the scaled arc
    // below. The radial points need not lie on the ellipse; only their direction counts.
    const double a0 = std::atan2((s.y - cy) / ry, (s.x - cx) / rx);
    double a1 = std::atan2((e.y - cy) / ry, (e.x - cx) / rx);
    // Device y grows downwards, so anticlockwise on the screen means falling angles and the end
    // must be below the start. A start at 0 and an end at pi/2 (straight down) becomes -3pi/2,
    // three quarters of a turn. Equal angles give the whole ellipse.
    if (a1 >= a0) a1 -= 2 * std::numbers::pi;
    cairo_new_path(cr_);
    // For a pie the arc call joins the centre to the start of the arc, and closing the path
    // returns to the centre. A chord has no such point, so closing it draws a straight line
    // between the arc's ends.
    if (kind == 1) cairo_move_to(cr_, cx, cy);
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, rx, ry);
    cairo_arc_negative(cr_, 0, 0, 1, a0, a1);
    cairo_restore(cr_);
    // An open arc has no inside, so it is stroked without a fill.
    if (kind == 0) {
        strokePath();
        cairo_new_path(cr_);
        return;
    }
    cairo_close_path(cr_);
    fillAndStroke();
}

// Draws one run of text and the box it may come with. Positions, box and spacing are in logical
// units; glyph sizes and offsets are worked out in device pixels. The save and restore around it
// undo the clip, the shift and the rotation on both ways out.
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
            // The path is kept because the clip may need the same rectangle.
            cairo_fill_preserve(cr_);
        }
        if (options & 0x0004) cairo_clip(cr_);  // ETO_CLIPPED
        cairo_new_path(cr_);
    }
    // A record with a box and no characters still paints its box, then leaves the current position
    // alone.
    if (utf8.empty()) {
        cairo_restore(cr_);
        return;
    }
    // A negative height is the character height, a positive one the cell
    // height; the em is about 0.8 of the cell.
    double size = std::fabs(font.height) * scaleY();
    // At scale 1 a height of 20 gives an em of 16 and a height of -20 an em of 20. Zero means a
    // default of 12 logical units.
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
    // The spacing after each character: a dx word, or with ETO_PDY a dx
    // and dy pair, dy moving the next character up; logical units.
    const bool spaced = dx && dx->words() > dxFirst;
    const bool pairs = (options & 0x2000) != 0;  // ETO_PDY
    auto step = [&](std::size_t i, bool vertical) -> double {
        // With pairs, character 2 has its dx at dxFirst + 4 and its dy at dxFirst + 5; without
        // them its dx is at dxFirst + 2. Words beyond the record count as zero.
        const std::size_t at = dxFirst + (pairs ? 2 * i + (vertical ? 1 : 0) : i);
        if (!spaced || (vertical && !pairs) || at >= dx->words()) return 0;
        return const_cast<Params*>(dx)->s(at);
    };
    // Cairo measures in device pixels, so the width is turned back into logical units, which the
    // update of the current position needs. The lower bound avoids a division by zero. When the
    // record has spacing, its sums replace this measure.
    double width = te.x_advance / std::max(scaleX(), 1e-9), rise = 0;
    if (spaced) {
        width = 0;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            width += step(i, false);
            rise += step(i, true);
        }
    }
    const double advance = width * scaleX(), lift = rise * scaleY();
    const bool updateCp = (dc_.textAlign & 1) != 0;  // TA_UPDATECP
    const Point origin = updateCp ? map(dc_.current.x, dc_.current.y) : map(x, y);
    cairo_translate(cr_, origin.x, origin.y);
    // Cairo turns clockwise for positive angles when y points down, hence the minus sign: 900
    // tenths of a degree is a quarter turn anticlockwise. The shift comes first so that the text
    // turns about its reference point.
    if (font.escapement) cairo_rotate(cr_, -font.escapement * std::numbers::pi / 1800.0);
    // TA_RIGHT and TA_CENTER put the reference point at the text's end or
    // middle, which the dy pairs may have raised.
    double ox = 0, oy = 0, oyLift = 0;
    // The centre value 6 contains the right-align bit 2, so it must be tested first. The baseline
    // value 24 contains the bottom bit 8 in the same way.
    if ((dc_.textAlign & 6) == 6) {
        ox = -advance / 2;
        oyLift = lift / 2;
    } else if (dc_.textAlign & 2) {
        ox = -advance;
        oyLift = lift;
    }
    if ((dc_.textAlign & 24) == 24)
        oy = 0;  // baseline
    else if (dc_.textAlign & 8)
        oy = -fe.descent;
    else
        oy = fe.ascent;
    oy += oyLift;
    if (dc_.opaqueBk && !box) {
        setColour(dc_.bkColour);
        cairo_rectangle(cr_, ox, oy - fe.ascent, advance, fe.ascent + fe.descent);
        cairo_fill(cr_);
    }
    setColour(dc_.textColour);
    if (spaced) {
        // Place each character where the file's spacing puts it.
        double pen = ox, penY = oy;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            // Characters are single bytes in the record, so converting them one at a time keeps
            // the index in step with the spacing words, which an index into the UTF-8 text would
            // not.
            const std::string one = latin1ToUtf8(chars.subspan(i, 1));
            if (one.empty()) break;
            cairo_move_to(cr_, pen, penY);
            cairo_show_text(cr_, one.c_str());
            pen += step(i, false) * scaleX();
            penY -= step(i, true) * scaleY();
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
    // TA_UPDATECP: the current position moves past the text, to its end for
    // TA_LEFT and to its start for TA_RIGHT; TA_CENTER leaves it (as GDI).
    if (updateCp && (dc_.textAlign & 6) != 6) {
        // With a width of 40 and a rise of 5, left-aligned text moves the position by +40 and -5,
        // right-aligned text by -40 and +5.
        const double sign = (dc_.textAlign & 2) ? -1 : 1;
        dc_.current.x += sign * width;
        dc_.current.y -= sign * rise;
    }
}

void Player::patBltFrom(Params& p, std::uint32_t rop, std::size_t first) {
    const double h = p.s(first), w = p.s(first + 1), y = p.s(first + 2), x = p.s(first + 3);
    if (!p.isShort()) patBlt(rop, x, y, w, h);
}

// BitBlt and StretchBlt with a device bitmap, DibBitBlt and DibStretchBlt
// with a DIB: the source and destination words, then the bitmap. Without a
// bitmap the record is a pattern blit with one more word.
void Player::blitRecord(Params& p, bool dib, bool stretch) {
    const std::uint32_t rop = p.u32(0);
    const std::size_t bitmap = stretch ? 10 : 8;
    if (p.words() <= bitmap + 1) {
        // The extra word sits just before the destination height, so the height is at word 5 for a
        // plain blit and at word 7 for a stretched one, against 4 and 6 when a bitmap follows.
        patBltFrom(p, rop, bitmap - 3);
        return;
    }
    int sx, sy, sw, sh, dx, dy, dw, dh;
    if (stretch) {
        sh = p.s(2);
        sw = p.s(3);
        sy = p.s(4);
        sx = p.s(5);
        dh = p.s(6);
        dw = p.s(7);
        dy = p.s(8);
        dx = p.s(9);
    } else {
        sy = p.s(2);
        sx = p.s(3);
        // A plain blit has one size, used for both source and destination.
        sh = dh = p.s(4);
        sw = dw = p.s(5);
        dy = p.s(6);
        dx = p.s(7);
    }
    if (dib) {
        blit(rop, p.bytesFrom(bitmap), sx, sy, sw, sh, false, dx, dy, dw, dh);
        return;
    }
    if (p.isShort()) return;
    auto image = readDdb(p.bytesFrom(bitmap), limits_, dc_.textColour, dc_.bkColour);
    if (image) blitImage(rop, *image, sx, sy, sw, sh, dx, dy, dw, dh);
}

// Fills the destination rectangle with black, white or the current brush, or inverts it. A
// negative width or height is allowed: x 10 with width -4 covers 6 to 10.
void Player::patBlt(std::uint32_t rop, double x, double y, double w, double h) {
    const Point a = map(x, y), c = map(x + w, y + h);
    cairo_rectangle(cr_, std::min(a.x, c.x), std::min(a.y, c.y), std::fabs(c.x - a.x), std::fabs(c.y - a.y));
    if (rop == kBlackness) {
        cairo_set_source_rgb(cr_, 0, 0, 0);
    } else if (rop == kWhiteness) {
        cairo_set_source_rgb(cr_, 1, 1, 1);
    } else if (rop == kDstInvert) {
        cairo_set_source_rgb(cr_, 1, 1, 1);
        // The difference from white is one minus the value already there, which inverts each
        // colour channel.
        cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
    } else if (!fillBrush(dc_.brush)) {
        // The rectangle is dropped here, or it would become part of the next shape drawn.
        cairo_new_path(cr_);
        return;
    }
    cairo_fill(cr_);
    // The operator stays set on the context, so without this reset later drawing would invert too.
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

void Player::blit(std::uint32_t rop, Bytes dib, int sx, int sy, int sw, int sh, bool bottomUpSource, double x, double y,
                  double w, double h) {
    auto decoded = decodePackedDib(dib, limits_, "wmf");
    if (!decoded) return;  // a broken embedded bitmap is left out, the rest plays
    const Image& image = decoded.value();
    // Here sy counts from the bottom row, so it is turned into a row from the top: in an image 100
    // high, sy 10 with sh 30 becomes 60.
    if (bottomUpSource) sy = image.height - sy - sh;
    blitImage(rop, image, sx, sy, sw, sh, x, y, w, h);
}

void Player::blitImage(std::uint32_t rop, const Image& image, int sx, int sy, int sw, int sh, double x, double y,
                       double w, double h) {
    const Point a = map(x, y), c = map(x + w, y + h);
    switch (rop) {
    // Cairo has no bitwise operators for colours, so these stand in for them. On pure black and
    // white they match AND, OR and XOR exactly; on other colours they are approximate. Raster
    // operations not listed are drawn as a plain copy.
    case kSrcAnd: cairo_set_operator(cr_, CAIRO_OPERATOR_MULTIPLY); break;
    case kSrcPaint: cairo_set_operator(cr_, CAIRO_OPERATOR_LIGHTEN); break;
    case kSrcInvert: cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE); break;
    default: break;
    }
    // The width and height keep their signs, unlike in patBlt, so a mirrored destination reaches
    // drawImage as a negative size.
    canvas_.drawImage(image, sx, sy, sw, sh, a.x, a.y, c.x - a.x, c.y - a.y);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

void Player::fillRegion(const Region& region, const Brush* brush, bool invert) {
    cairo_new_path(cr_);
    for (const auto& r : region) {
        const Point a = map(r[0], r[1]), c = map(r[2], r[3]);
        cairo_rectangle(cr_, std::min(a.x, c.x), std::min(a.y, c.y), std::fabs(c.x - a.x), std::fabs(c.y - a.y));
    }
    // The rectangles all run the same way round, so the winding rule makes overlaps part of the
    // union. Under the even-odd rule they would turn into holes.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    if (invert) {
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
        // One fill covers the whole region, so pixels under two rectangles are inverted once, not
        // twice and back again.
        cairo_fill(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    } else if (brush && fillBrush(*brush)) {
        cairo_fill(cr_);
    }
    // With no brush, or a null one, nothing has used up the path, so it is cleared here.
    cairo_new_path(cr_);
}

}  // namespace img::wmf
