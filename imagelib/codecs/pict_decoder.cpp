// PICT reader: versions 1 and 2, with or without the 512-byte file header.
// Draws the bitmap opcodes (BitsRect, BitsRgn, PackBitsRect, PackBitsRgn,
// DirectBitsRect, DirectBitsRgn at 1, 2, 4, 8, 16 and 32 bits) and the
// common QuickDraw shapes, lines and text; patterns are drawn as their
// average colour, regions as their bounding box; QuickTime images are drawn
// when they hold JPEG, TIFF, PNG, raw or Windows bitmap data, other
// QuickTime data is skipped.
#include "pict_decoder.h"

#include <algorithm>
#include <optional>
#include <string>

#include "cairo_canvas.h"
#include "codecs.h"
#include "pict_picture.h"
#include "pict_reader.h"

namespace img {

namespace pict {

namespace {

// Finds where a QuickDraw picture starts and plays its opcodes in order, either onto a Cairo
// canvas or just to learn its size. decode and measure both run play, which settles the frame and
// scale first and then loops over the opcodes, updating the pen, colour, text and clip state that
// later opcodes draw with. When a single bitmap covering the frame is all that was drawn, that
// bitmap, or its size and depth, is the result in place of the 24-bit canvas. A Picture serves one
// call, since play moves the reader forward and does not rewind it.
constexpr std::size_t kFileHeader = 512;
// Bounds the loop in play, so that a long run of tiny opcodes cannot keep it going without end.
constexpr std::size_t kMaxOpcodes = 4'000'000;

// Where the picture starts: after the file header, or at once. The picture
// begins with its size and frame, then the version opcode.
std::optional<std::size_t> pictureStart(Bytes data) {
    for (std::size_t start : {kFileHeader, std::size_t{0}}) {
        // Twelve bytes are the 2-byte size, the 8-byte frame and a 2-byte version 1 opcode with
        // its number; version 2 needs two more, checked below.
        if (data.size() < start + 12) continue;
        // The version opcode follows the size and frame, 2 + 8 = 10 bytes in.
        const std::uint8_t* v = data.data() + start + 10;
        if (v[0] == 0x11 && v[1] == 0x01) return start;                                                 // version 1
        if (data.size() >= start + 14 && v[0] == 0x00 && v[1] == 0x11 && v[2] == 0x02 && v[3] == 0xFF)  // version 2
            return start;
    }
    return std::nullopt;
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
    // Black, 33, lands here together with unknown values.
    default: return {0, 0, 0};
    }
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
    // An empty source rectangle is turned down, which leaves play with the ordinary frame.
    if (!r.ok() || src.width() <= 0 || src.height() <= 0) return std::nullopt;
    return src;
}

}  // namespace

// Steps over an opcode that play does not know, choosing by its number how the length is given.
// False means the length or the data ran past the end.
bool Picture::skipByLength(int opcode) {
    // Lengths of the reserved ranges, so pictures from later systems play.
    if (opcode >= 0x8100 || (opcode >= 0x00D0 && opcode <= 0x00FE)) {
        // These ranges carry a 32-bit length in front of their data.
        r_.skip(r_.u32());
    } else if (opcode >= 0x0100 && opcode <= 0x7FFF) {
        // The high byte of the opcode is the data length in words: 0x0200 has 2 * 2 = 4 bytes.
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

// The sole bitmap is moved out at its own depth. Anything else drawn raises drawn_ above one, and
// the canvas is returned, as it then holds the combined result.
Result<Image> Picture::decode() {
    if (auto played = play(); !played) return played.error();
    if (soleBitmap_ && drawn_ == 1) return std::move(*soleBitmap_);
    return canvas_.toImage("pict");
}

// measure_ must be set before play, which then makes no canvas and leaves cr_ unset, so code
// reached while measuring must not draw.
Result<ImageInfo> Picture::measure() {
    measure_ = true;
    if (auto played = play(); !played) return played.error();
    if (soleInfo_ && drawn_ == 1) return *soleInfo_;
    // The depth is 24 because such a picture would be rendered on the canvas.
    return ImageInfo{width_, height_, 24};
}

// Reads the header, sizes the output and runs the opcodes up to the end opcode. While measuring it
// may return early, in which case errors further on go unseen.
Result<bool> Picture::play() {
    r_.u16();  // picture size, the low 16 bits only in version 2
    frame_ = r_.rect();
    // Must come before the scale is worked out, since the opcodes' coordinates are in the native
    // rectangle when there is one.
    if (const auto native = nativeRect(r_)) frame_ = *native;
    int width = 0, height = 0;
    if (!fitMetafileSize(frame_.width(), frame_.height(), &width, &height) || frame_.width() <= 0 ||
        frame_.height() <= 0)
        return fail("pict: the picture frame is empty");
    // Output pixels per picture unit: a frame 2000 wide fitted to 1000 pixels gives 0.5.
    scaleX_ = static_cast<double>(width) / frame_.width();
    scaleY_ = static_cast<double>(height) / frame_.height();
    width_ = width;
    height_ = height;
    if (measure_) {
        // No canvas is made when measuring, so the size limits are tested here.
        Error why;
        if (!withinLimits(limits_, width, height, &why, "pict")) return why;
        if (width > kMaxMetafileSide || height > kMaxMetafileSide)
            return fail("pict: the picture is too large to render", ErrorKind::TooLarge);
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
        // Version 2 opcodes start on even offsets, so the pad byte after odd-length data has to be
        // skipped before the next one is read.
        if (version_ == 2) r_.align();
        if (!r_.has(version_ == 2 ? 2 : 1)) break;
        const int op = version_ == 2 ? r_.u16() : r_.u8();
        switch (op) {
        case kNop: break;
        case kVersion: {
            const int v = r_.u8();
            if (v == 0x02) {
                // The version 2 number is two bytes, 02 FF. The second is taken here, before
                // version_ makes opcodes 16 bits wide.
                r_.u8();  // 0xFF
                version_ = 2;
            }
            break;
        }
        case kHeader: r_.skip(24); break;  // read before the canvas was made
        case kClipRegion: {
            Rect clip;
            if (!readRegion(&clip)) return fail("pict: clip region runs past the end of the file");
            // A new clip region lets later bitmaps draw again; while standIn_ is set, bitsOpcode
            // reads them without drawing.
            standIn_ = false;
            if (measure_) break;
            // cairo_clip narrows the clip already in force, so the old one is reset first;
            // otherwise clips could only shrink.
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
            // The plain pattern replaces any colour left by an earlier pixel pattern; the pen and
            // fill cases do the same.
            bkPix_.reset();
            break;
        case kTextFont: r_.u16(); break;
        case kTextFace: textFace_ = r_.u8(); break;
        case kTextMode: r_.u16(); break;
        case kSpaceExtra: r_.u32(); break;
        case kPenSize:
            // QuickDraw points hold the vertical part first, here and in the oval size and line
            // opcodes.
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
            // The frame moves without changing size, so the scale stays valid. bitsOpcode compares
            // against the moved frame: after dh = 10 on a frame starting at 0, a covering bitmap
            // must start at 10.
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
            if (!pixelPattern(&bkPix_, &bkPat_))
                return fail(error_.empty() ? "pict: bad pixel pattern" : error_, errorKind_);
            break;
        case kPenPixelPattern:
            if (!pixelPattern(&pnPix_, &pnPat_))
                return fail(error_.empty() ? "pict: bad pixel pattern" : error_, errorKind_);
            break;
        case kFillPixelPattern:
            if (!pixelPattern(&fillPix_, &fillPat_))
                return fail(error_.empty() ? "pict: bad pixel pattern" : error_, errorKind_);
            break;
        case kPenFraction: r_.u16(); break;
        case kCharExtra: r_.u16(); break;
        case kRgbForeColour:
        case kRgbBackColour:
        case kHiliteColour:
        case kOpColour: {
            Colour c;
            // All four opcodes carry the same six bytes, so these are read before the opcode is
            // looked at; the highlight and operation colours are then dropped. 65535 maps to 1.0.
            c.r = r_.u16() / 65535.0;
            c.g = r_.u16() / 65535.0;
            c.b = r_.u16() / 65535.0;
            if (op == kRgbForeColour) fg_ = c;
            if (op == kRgbBackColour) bk_ = c;
            break;
        }
        // Reserved opcodes without data, and the highlight mode and colour.
        case 0x0017:
        case 0x0018:
        case 0x0019:
        case kHiliteMode:
        case kDefHilite: break;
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
            // Unlike the full coordinates before them, the short offsets are signed bytes with the
            // horizontal one first.
            const int dh = r_.s8(), dv = r_.s8();
            line(v0, h0, v0 + dv, h0 + dh);
            break;
        }
        case kShortLineFrom: {
            const int dh = r_.s8(), dv = r_.s8();
            line(penLocV_, penLocH_, penLocV_ + dv, penLocH_ + dh);
            break;
        }
        // The text opcodes place each string from where the last one
        // started, not from where the pen ended after drawing it.
        case kLongText: {
            textV_ = r_.s16();
            textH_ = r_.s16();
            // The length byte is the inner call, so it is read before take fetches that many
            // characters.
            text(r_.take(r_.u8()));
            break;
        }
        case kDHText:
        case kDVText: {
            // The offset is an unsigned byte, 0 to 255, so these opcodes move the text position
            // only right or down.
            const int d = r_.u8();
            if (op == kDHText)
                textH_ += d;
            else
                textV_ += d;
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
            // The record length covers the 2-byte id, the name's length byte and the name, so the
            // name may take at most len - 3: a record of 10 leaves 7 characters, even if the
            // length byte says more.
            const Bytes name = r_.take(std::min<std::size_t>(r_.u8(), len > 3 ? len - 3 : 0));
            if (!name.empty()) fontName_.assign(name.begin(), name.end());
            const std::size_t used = r_.pos() - at;
            // Moves past what the record holds beyond the name, so the next opcode is read from
            // the record's end.
            if (used < len) r_.skip(len - used);
            break;
        }
        case kBitsRect:
        case kBitsRegion:
        case kPackBitsRect:
        case kPackBitsRegion:
        case kDirectBitsRect:
        case kDirectBitsRegion:
            if (!bitsOpcode(op))
                return fail(error_.empty() ? "pict: bitmap runs past the end of the file" : error_, errorKind_);
            break;
        case kShortComment: r_.u16(); break;
        case kLongComment: {
            r_.u16();
            r_.skip(r_.u16());
            break;
        }
        case kCompressedQuickTime:
            standIn_ = false;
            if (!quickTime()) return fail(error_, errorKind_);
            break;
        case kEndOfPicture: ended = true; break;
        default:
            // Shape opcodes come in blocks of eight: the low three bits are the verb and the rest
            // the shape, so 0x34 splits into 0x30 and 4.
            const int group = op & ~7, verb = op & 7;
            // Verbs above kFill draw nothing, but their data is still read and remembered below.
            const bool draws = verb <= kFill;
            if (group == kRectGroup) {
                // Each shape keeps its own last geometry, which the matching same-shape opcodes
                // reuse without reading a rectangle.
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
                // The angles belong to each arc opcode and are not remembered, so the same-arc
                // group reads them again.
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
                // These reserved opcodes carry a 16-bit length in either version, so they are
                // handled before the version 1 refusal.
                r_.skip(r_.u16());
            } else if (version_ == 1) {
                // The length of an unknown version 1 opcode cannot be told, so there is no way to
                // find the next one.
                return fail("pict: unknown version 1 opcode " + std::to_string(op));
            } else if (!skipByLength(op)) {
                return fail("pict: an opcode's data runs past the end of the file");
            }
            break;
        }
        // One check after each opcode covers the unchecked reads in the cases above.
        if (!r_.ok()) return fail("pict: the file ends inside an opcode");
    }
    // A picture without an end opcode is accepted when the data simply runs out, with one stray
    // byte allowed. More than that left over means the loop stopped at kMaxOpcodes.
    if (!ended && r_.left() > 1) return fail("pict: too many opcodes");
    return true;
}

}  // namespace pict

using pict::Picture;
using pict::pictureStart;

// Tests the version bytes alone, so a match does not promise that the picture will decode.
bool sniffPict(Bytes data) { return pictureStart(data).has_value(); }

// Runs the opcodes without drawing, since the size and depth depend on whether one bitmap turns
// out to be the whole picture.
Result<ImageInfo> probePict(Bytes data, const Limits& limits) {
    const auto start = pictureStart(data);
    if (!start) return fail("pict: not a QuickDraw picture");
    Picture picture(data, *start, limits);
    return picture.measure();
}

// Starts with a fresh Picture at the offset found, so nothing carries over from an earlier probe.
Result<Image> decodePict(Bytes data, const Limits& limits) {
    const auto start = pictureStart(data);
    if (!start) return fail("pict: not a QuickDraw picture");
    Picture picture(data, *start, limits);
    return picture.decode();
}

}  // namespace img
