// Each record's effect on the device context, the object table and the
// picture.
#include <algorithm>
#include <cmath>

#include "core/codec.h"
#include "wmf_player.h"

namespace img::wmf {

namespace {

// Carries out one record per call: the walk over the file hands in a function number and its
// parameter words, and one switch acts on them. State records change dc_ and drawing records read
// it when their turn comes, so the order of the records decides the look. Create records add to
// objects_, and a select copies from there into dc_. Shapes are mapped to device pixels, built as
// a cairo path and passed to the fill and stroke helpers, while text and bitmaps go on to text and
// the blit methods.
constexpr int kMaxSavedDCs = 1024;

}  // namespace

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
        // A zero on either axis drops the whole record, so both axes keep their earlier extent.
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
        // All four factors must be nonzero: a zero divisor has no result, and a zero multiplier
        // would leave an empty extent. With 1 over 2 on x, an extent of 1000 becomes 500.
        if (xDen && yDen && xNum && yNum) {
            dc_.winExtX = dc_.winExtX * xNum / xDen;
            dc_.winExtY = dc_.winExtY * yNum / yDen;
        }
        break;
    }
    case kScaleViewportExt: {
        const double yDen = p.s(0), yNum = p.s(1), xDen = p.s(2), xNum = p.s(3);
        if (xDen && yDen && xNum && yNum) {
            // Scaling needs a viewport extent to start from. If no record has set one, the frame
            // size given through setFrame stands in, and from then on the extent counts as set.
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
    case kMoveTo: dc_.current = {static_cast<double>(p.s(1)), static_cast<double>(p.s(0))}; break;
    case kLineTo: {
        // The current point is kept in logical units and mapped only here, so the line starts
        // where the mapping in force now puts it, even if the window changed after the move.
        const Point a = map(dc_.current.x, dc_.current.y);
        dc_.current = {static_cast<double>(p.s(1)), static_cast<double>(p.s(0))};
        const Point b = map(dc_.current.x, dc_.current.y);
        cairo_move_to(cr_, a.x, a.y);
        cairo_line_to(cr_, b.x, b.y);
        strokePath();
        // strokePath keeps the path, so without this the next shape would draw this line again.
        cairo_new_path(cr_);
        break;
    }
    case kPolyline:
    case kPolygon: {
        // The point count in the record is capped by the words that follow it: a record of 9 words
        // that claims 10 points gives (9 - 1) / 2 = 4.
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
        // The point counts fill words 1 to polys, so polys must be below the record's length for
        // them all to be present.
        if (polys == 0 || polys >= p.words()) break;
        // The points follow the counts. For two polygons of 3 and 4 points, the first starts at
        // word 3 and the second at 3 + 2 * 3 = 9.
        std::size_t point = 1 + polys;
        for (std::size_t i = 0; i < polys; ++i) {
            const std::size_t count = p.u(1 + i);
            // A polygon that runs past the record ends the loop, and those already added are still
            // drawn.
            if (point + 2 * count > p.words()) break;
            pathPolygon(p, point, count, true);
            point += 2 * count;
        }
        // The polygons are filled as one path, so the fill mode decides whether an overlap is a
        // hole.
        fillAndStroke();
        break;
    }
    case kRectangle: {
        const double b = p.s(0), r = p.s(1), t = p.s(2), l = p.s(3);
        // The check follows the reads and comes before any path is built, so a short record draws
        // nothing.
        if (p.isShort()) break;
        const Point a = map(l, t), c = map(r, b);
        // The corners may come in any order and the mapping may flip an axis, hence the smaller
        // coordinate and the absolute size.
        cairo_rectangle(cr_, std::min(a.x, c.x), std::min(a.y, c.y), std::fabs(c.x - a.x), std::fabs(c.y - a.y));
        fillAndStroke();
        break;
    }
    case kRoundRect: {
        const double eh = p.s(0), ew = p.s(1), b = p.s(2), r = p.s(3), t = p.s(4), l = p.s(5);
        if (p.isShort()) break;
        const Point a = map(l, t), c = map(r, b);
        const double x0 = std::min(a.x, c.x), y0 = std::min(a.y, c.y), x1 = std::max(a.x, c.x), y1 = std::max(a.y, c.y);
        // The record gives the full width and height of the corner ellipse, so half of each is the
        // radius. It is capped at half the side: at scale 1, an ellipse 40 wide on a box 30 wide
        // gives min(20, 15) = 15.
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
        // Rounding down to whole coordinates makes the square cover exactly one device pixel
        // instead of being spread over its neighbours.
        cairo_rectangle(cr_, std::floor(pt.x), std::floor(pt.y), 1, 1);
        cairo_fill(cr_);
        break;
    }
    case kTextOut: {
        const std::size_t count = p.u(0);
        // Text is padded to whole words, and y and x come after it. For 5 characters that is 3
        // words, so y is word 4, x is word 5 and the record needs 6.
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
        // The box is in the record only when it is to be filled or clips the text. It takes words
        // 4 to 7, left and top first, and pushes the text to word 8.
        if (options & 0x0006) {
            box = std::array<double, 4>{static_cast<double>(p.s(4)), static_cast<double>(p.s(5)),
                                        static_cast<double>(p.s(6)), static_cast<double>(p.s(7))};
            at = 8;
        }
        if (at + (count + 1) / 2 > p.words()) break;
        const Bytes chars = p.bytesFrom(at).subspan(0, count);
        // The character spacing starts after the padded text: with a box and 3 characters, the
        // text is words 8 and 9 and the spacing starts at word 10. It may be absent, which text
        // finds from the record's length.
        text(x, y, chars, &p, at + (count + 1) / 2, options, box);
        break;
    }
    case kPatBlt: {
        patBltFrom(p, p.u32(0), 2);
        break;
    }
    case kDibBitBlt: blitRecord(p, true, false); break;
    case kDibStretchBlt: blitRecord(p, true, true); break;
    case kBitBlt: blitRecord(p, false, false); break;
    case kStretchBlt: blitRecord(p, false, true); break;
    case kStretchDib: {
        const std::uint32_t rop = p.u32(0);
        const int sh = p.s(3), sw = p.s(4), sy = p.s(5), sx = p.s(6);
        const int dh = p.s(7), dw = p.s(8), dy = p.s(9), dx = p.s(10);
        if (p.isShort()) break;
        // The source y of this record counts from the bottom of the bitmap, which the true tells
        // blit to turn round.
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
            // The product is taken in 64 bits so that it can't overflow. Tiles above 1,048,576
            // pixels, more than 1024 x 1024, are not kept; like those that fail to decode, they
            // leave the brush in plain grey.
            if (decoded && static_cast<std::int64_t>(decoded->width) * decoded->height <= 1 << 20)
                o.brush.pattern = std::make_shared<Image>(std::move(decoded.value()));
        }
        // The brush is added even without its pattern, because later records name objects by
        // index.
        addObject(o);
        break;
    }
    case kCreateFontIndirect: {
        Object o;
        o.kind = Kind::Font;
        o.font.height = p.s(0);
        o.font.escapement = p.s(2);
        o.font.weight = p.s(4);
        // One word holds two flags: italic in the low byte and underline in the high byte.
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
        // The index comes from the file, so it must lie in the table and name a region.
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
        // These objects have no effect when selected, but they must take a place in the table or
        // the indexes after them would shift.
        o.kind = Kind::Other;
        addObject(o);
        break;
    }
    case kSelectObject: {
        const std::size_t index = p.u(0);
        if (index >= objects_.size()) break;
        const Object& o = objects_[index];
        // The selection is a copy, so deleting the object later leaves dc_ as it is.
        if (o.kind == Kind::Pen) dc_.pen = o.pen;
        if (o.kind == Kind::Brush) dc_.brush = o.brush;
        if (o.kind == Kind::Font) dc_.font = o.font;
        break;
    }
    case kDeleteObject: {
        const std::size_t index = p.u(0);
        // The slot is emptied and not erased, so the objects after it keep their indexes.
        if (index < objects_.size()) objects_[index] = Object{};
        break;
    }
    case kSaveDC:
        // dc_ and cairo's state are saved as a pair, because the clip records change only cairo's
        // side. The limit bounds what a file full of saves can take up.
        if (saved_.size() < kMaxSavedDCs) {
            saved_.push_back(dc_);
            cairo_save(cr_);
        }
        break;
    case kRestoreDC: {
        // Negative counts back from the latest save; positive names one.
        const int n = p.s(0);
        // keep is how many saves remain. With 3 saved, -1 keeps 2 and undoes the latest, while 1
        // keeps 0 and goes back to the first. Zero, or a number above the count, keeps them all
        // and changes nothing.
        std::size_t keep = saved_.size();
        if (n < 0)
            keep = static_cast<std::size_t>(-n) > saved_.size() ? saved_.size() : saved_.size() + n;
        else if (n > 0 && static_cast<std::size_t>(n) <= saved_.size())
            keep = static_cast<std::size_t>(n) - 1;
        if (n < 0 && static_cast<std::size_t>(-n) > saved_.size()) break;
        // Each step undoes one cairo_save, which holds the two stacks at equal depth.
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
        // cairo_clip narrows the clip already in force and uses up the path.
        cairo_clip(cr_);
        break;
    }
    case kExcludeClipRect: {
        const double b = p.s(0), r = p.s(1), t = p.s(2), l = p.s(3);
        if (p.isShort()) break;
        const Point a = map(l, t), c = map(r, b);
        cairo_new_path(cr_);
        // The outer rectangle reaches one pixel beyond the canvas on each side. Under the even-odd
        // rule the inner one becomes a hole in it, so the clip loses just that area.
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
    default: break;  // read past: mapping mode, palettes, regions, escapes, ...
    }
}

}  // namespace img::wmf
