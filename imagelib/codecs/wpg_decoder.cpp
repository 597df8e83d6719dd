// WPG reader: version 1 bitmaps (types 1 and 2, run-length coded, 1, 2, 4
// and 8 bits), colour maps, and its line, polyline, rectangle, polygon and
// ellipse records with line and fill attributes; version 2 colour palettes,
// bitmaps (plain and run-length coded, 1 to 24 bits), pen and brush colours
// and sizes, polylines and rectangles.
// A file that is one bitmap and nothing else comes back at its own size and
// depth; anything else is drawn at 96 pixels an inch.
#include "wpg_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "cairo_canvas.h"
#include "codecs.h"
#include "core/byte_reader.h"
#include "core/pixel_formats.h"

namespace img {

namespace {

using px::le16;
using px::le32;

// sniffWpg asks for at least this many bytes, which is what lets probeWpg and decodeWpg read the
// offset at byte 4 and the key at byte 12 without a length check of their own.
constexpr std::size_t kHeaderSize = 16;  // id, data offset, product, file type, major, minor, key, reserved
// Bounds the record loop in play. Bytes still left when the cap is reached without an end record
// make the file an error.
constexpr std::size_t kMaxRecords = 1'000'000;
// The unit of all page arithmetic here. Version 1 numbers are taken as they stand; version 2
// numbers are multiplied into it by unitScale_.
constexpr double kUnitsPerInch = 1200.0;
constexpr double kScreenDpi = 96.0;

class Reader : public LittleEndianReader {
public:
    using LittleEndianReader::LittleEndianReader;
    // WPG's variable length: a byte, 0xFF then a word, a word with its top
    // bit set then a second word as the low half.
    std::uint64_t length() {
        // Words are little-endian. The byte 0x20 alone gives 32, FF 34 12 gives 0x1234, and FF 01
        // 80 02 00 gives (1 << 16) | 2 = 65538. A record cut short is noticed by the caller, which
        // tests ok() after taking the body.
        const std::uint8_t b = u8();
        if (b != 0xFF) return b;
        const std::uint16_t w = u16();
        if (!(w & 0x8000)) return w;
        return (std::uint64_t{w & 0x7FFFu} << 16) | u16();
    }
};

// The first sixteen entries of the default palette are the EGA colours;
// the rest are filled as a colour cube and a grey ramp.
std::array<Rgb, 256> defaultPalette() {
    static const Rgb ega[16] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
    std::array<Rgb, 256> p{};
    for (int i = 0; i < 16; ++i) p[i] = ega[i];
    // Each channel takes six levels, 0 to 5 times 51, so 5 reaches 255. Entry 100 has c = 84: 84 /
    // 36 = 2, 84 / 6 % 6 = 2 and 84 % 6 = 0, which gives 102, 102, 0.
    for (int i = 16; i < 232; ++i) {
        const int c = i - 16;
        p[i] = {static_cast<std::uint8_t>(c / 36 * 51), static_cast<std::uint8_t>(c / 6 % 6 * 51),
                static_cast<std::uint8_t>(c % 6 * 51)};
    }
    // The ramp runs from 0 to 23 * 11 = 253, so the products fit a byte.
    for (int i = 232; i < 256; ++i)
        p[i] = {static_cast<std::uint8_t>((i - 232) * 11), static_cast<std::uint8_t>((i - 232) * 11),
                static_cast<std::uint8_t>((i - 232) * 11)};
    return p;
}

// Version 1 bitmap rows: runs of a byte, literal runs, runs of 0xFF and
// repeats of the previous row.
bool unpackWpg1(Bytes src, std::vector<std::uint8_t>& out, std::size_t rowBytes, std::size_t rows) {
    const std::size_t total = rowBytes * rows;
    out.assign(total, 0);
    std::size_t in = 0, put = 0;
    // Stops as soon as the rows are full, so input after that is ignored. Each write is checked
    // against total - put first; put therefore stays at or below total and the unsigned
    // subtraction cannot wrap.
    while (put < total) {
        if (in >= src.size()) return false;
        const std::uint8_t b = src[in++];
        // The top bit chooses a run over literals and the low seven bits count. 83 11 writes 11
        // three times, and 03 copies the next three bytes. A zero count takes the real count from
        // the next byte: 80 05 writes five bytes of 0xFF, and 00 05 repeats the row above five
        // times.
        const std::size_t count = b & 0x7F;
        if (b & 0x80) {
            if (count == 0) {
                if (in >= src.size()) return false;
                const std::size_t n = src[in++];
                if (total - put < n) return false;
                std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(put), n, 0xFF);
                put += n;
            } else {
                if (in >= src.size() || total - put < count) return false;
                std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(put), count, src[in++]);
                put += count;
            }
        } else if (count == 0) {
            if (in >= src.size()) return false;
            const std::size_t n = src[in++];
            // Repeats the last whole row; only at a row's start.
            if (put % rowBytes != 0 || put < rowBytes || total - put < n * rowBytes) return false;
            // The source is the row just before put and moves along with it, so every copy equals
            // the same row. With 10-byte rows, put at 20 and n = 3, bytes 10 to 19 end up in 20 to
            // 49.
            for (std::size_t i = 0; i < n; ++i, put += rowBytes)
                std::copy_n(out.begin() + static_cast<std::ptrdiff_t>(put - rowBytes), rowBytes,
                            out.begin() + static_cast<std::ptrdiff_t>(put));
        } else {
            if (src.size() - in < count || total - put < count) return false;
            std::copy_n(src.begin() + static_cast<std::ptrdiff_t>(in), count,
                        out.begin() + static_cast<std::ptrdiff_t>(put));
            in += count;
            put += count;
        }
    }
    return true;
}

// Version 2 bitmap rows: tokens over samples of a settable size (one byte
// until told otherwise). Runs count one more than their byte says.
bool unpackWpg2(Bytes src, std::vector<std::uint8_t>& out, std::size_t rowBytes, std::size_t rows) {
    const std::size_t total = rowBytes * rows;
    out.assign(total, 0);
    std::size_t in = 0, put = 0, sampleSize = 1;
    std::array<std::uint8_t, 8> sample{};
    // Reads one byte into v, widened so that callers can add one to 255 without wrapping. False
    // means the input has ended and v is untouched.
    auto next = [&](std::size_t& v) {
        if (in >= src.size()) return false;
        v = src[in++];
        return true;
    };
    // Writes n copies of a fill byte; refuses to run past the rows.
    auto fill = [&](std::size_t n, std::uint8_t value) {
        if (total - put < n) return false;
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(put), n, value);
        put += n;
        return true;
    };
    // Writes the stored sample so many times and moves put along. Dividing the room by the sample
    // size counts whole samples only: with 5 bytes left and 3-byte samples, one fits and a request
    // for two is refused.
    auto repeatSample = [&](std::size_t times) {
        if ((total - put) / sampleSize < times) return false;
        for (std::size_t i = 0; i < times; ++i, put += sampleSize)
            std::copy_n(sample.begin(), sampleSize, out.begin() + static_cast<std::ptrdiff_t>(put));
        return true;
    };
    while (put < total) {
        std::size_t token = 0, n = 0;
        if (!next(token)) return false;
        switch (token) {
        case 0x7D:  // sample size
            // The upper bound is the room in the sample array, 8 bytes. A new size leaves the
            // stored bytes alone; before the first sample run they are zeros, so 0xFD would write
            // zeros.
            if (!next(n) || n < 1 || n > sample.size()) return false;
            sampleSize = n;
            break;
        case 0x7E:  // XOR with the previous row: no known writer uses it
            return false;
        case 0x7F:  // black
            // Counts are in samples, not bytes: 7F 09 with 3-byte samples clears (9 + 1) * 3 = 30
            // bytes.
            if (!next(n) || !fill((n + 1) * sampleSize, 0)) return false;
            break;
        case 0xFF:  // white
            if (!next(n) || !fill((n + 1) * sampleSize, 0xFF)) return false;
            break;
        case 0xFD:  // the last repeated sample again
            if (!next(n) || !repeatSample(n + 1)) return false;
            break;
        case 0xFE:  // the previous row again, only from a row's start
            // Real files end with a repeat one longer than the rows
            // left; the surplus is dropped, as other readers do.
            if (!next(n) || put % rowBytes != 0 || put < rowBytes) return false;
            // Since put is at a row's start, the room left is a whole number of rows. With one row
            // left, a count byte of 2 asks for three and gets one, and put lands exactly on total.
            n = std::min(n + 1, (total - put) / rowBytes);
            for (std::size_t i = 0; i < n; ++i, put += rowBytes)
                std::copy_n(out.begin() + static_cast<std::ptrdiff_t>(put - rowBytes), rowBytes,
                            out.begin() + static_cast<std::ptrdiff_t>(put));
            break;
        default:
            // The tokens not named above carry their count in the low seven bits, less one. With
            // 3-byte samples, 82 reads one sample and writes it three times, 9 bytes, while 02
            // copies 9 literal bytes.
            n = (token & 0x7F) + 1;
            if (token & 0x80) {
                if (src.size() - in < sampleSize) return false;
                std::copy_n(src.begin() + static_cast<std::ptrdiff_t>(in), sampleSize, sample.begin());
                in += sampleSize;
                if (!repeatSample(n)) return false;
            } else {
                const std::size_t bytes = n * sampleSize;
                if (src.size() - in < bytes || total - put < bytes) return false;
                std::copy_n(src.begin() + static_cast<std::ptrdiff_t>(in), bytes,
                            out.begin() + static_cast<std::ptrdiff_t>(put));
                in += bytes;
                put += bytes;
            }
            break;
        }
    }
    return true;
}

// What the records change as they are played. The canvas stays empty until a start record is
// accepted, and for the whole of a measuring pass.
struct Drawing {
    std::optional<CairoCanvas> canvas;
    double pageW = 0, pageH = 0;  // in WPG units
    // Counts the records that draw. A final value of 1 together with a kept bitmap is what lets
    // run hand back that bitmap instead of the page.
    int drawn = 0;
    std::optional<Image> soleBitmap;
    // Attribute records copy a colour out of the palette when they are read, so a later colour map
    // affects only the attributes and bitmaps that follow it.
    std::array<Rgb, 256> palette = defaultPalette();
    Rgb lineColour{0, 0, 0}, fillColour{255, 255, 255};
    int lineStyle = 1, fillStyle = 1;
    double lineWidth = 0;
};

}  // namespace

namespace {

class Player {
public:
    Player(Bytes data, const Limits& limits, int version) : data_(data), limits_(limits), version_(version) {}
    Result<Image> run(std::size_t start);
    // The size and depth run gives, with the records walked but nothing
    // drawn or unpacked: the page, unless the picture is one bitmap.
    Result<ImageInfo> measure(std::size_t start);

private:
    // A record handler's outcome: nothing, or why the picture is refused.
    using Step = std::optional<Error>;
    Result<bool> play(std::size_t start);
    Step record1(int type, Reader& b, bool drawing);
    Step record2(int type, Reader& b, bool drawing);
    Step start1(Reader& b);
    Step start2(Reader& b, bool drawing);
    void colourMap(Reader& b, bool alpha);
    void attributes1(int type, Reader& b);
    void attributes2(int type, Reader& b);
    void shape1(int type, Reader& b);
    void shape2(int type, Reader& b);

    bool ensureCanvas();
    double x(double u) const { return u * scale_; }
    double y(double u) const { return (d_.pageH - u) * scale_; }  // y grows up the page
    void stroke();
    void fillAndStroke();
    void setColour(const Rgb& c) { cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0); }
    enum class Packing { Wpg1, Wpg2Raw, Wpg2Rle };
    std::optional<Image> bitmap(Reader& r, int width, int height, int depth, Packing packing);
    // Measuring: the checks bitmap makes before it unpacks, then the count
    // placeBitmap keeps.
    bool measureBitmap(int width, int height, int depth, Packing packing);
    bool coord(Reader& b, double* v, bool isY) const;
    bool characterisation(Reader& b, unsigned* flags, double* tx, double* ty) const;
    void placeBitmap(const Image& image, double x0, double y0, double x1, double y1, bool placed);
    Step bitmap1(int type, Reader& b);
    Step bitmapData2(Reader& b, bool drawing);
    void bitmapBox2(Reader& b);
    Step bitmapRecord(Reader& b, int w, int h, int depth, Packing packing,
                      const std::optional<std::array<double, 4>>& box);

    Bytes data_;
    const Limits& limits_;
    int version_;
    Drawing d_;
    cairo_t* cr_ = nullptr;
    double scale_ = kScreenDpi / kUnitsPerInch;
    double unitScale_ = 1;  // version 2 units to 1200ths of an inch
    bool wide_ = false;     // version 2 coordinates are 32 bits
    double originX_ = 0, originY_ = 0;
    bool paletteRead_ = false;
    std::optional<std::array<double, 4>> bitmapBox_;  // where the next bitmap goes
    Error error_;
    bool measure_ = false;
    bool ended_ = false;    // the end record was read
    bool started_ = false;  // measuring: the start record was read
    int pageWidth_ = 0, pageHeight_ = 0;
    // The measuring counterpart of soleBitmap: set if the first thing drawn is a bitmap, and used
    // if nothing else follows.
    std::optional<ImageInfo> soleInfo_;
};

bool Player::ensureCanvas() {
    if (d_.canvas || started_) return true;
    int w = 0, h = 0;
    if (!fitMetafileSize(d_.pageW * kScreenDpi / kUnitsPerInch, d_.pageH * kScreenDpi / kUnitsPerInch, &w, &h)) {
        error_ = fail("wpg: the picture has no size");
        return false;
    }
    if (measure_) {
        if (!withinLimits(limits_, w, h, &error_, "wpg")) return false;
        if (w > kMaxMetafileSide || h > kMaxMetafileSide) {
            error_ = fail("wpg: the picture is too large to render", ErrorKind::TooLarge);
            return false;
        }
        started_ = true;
        pageWidth_ = w;
        pageHeight_ = h;
        scale_ = static_cast<double>(w) / d_.pageW;
        return true;
    }
    auto made = CairoCanvas::create(w, h, limits_, "wpg");
    if (!made) {
        error_ = made.error();
        return false;
    }
    d_.canvas.emplace(std::move(made.value()));
    cr_ = d_.canvas->cr();
    scale_ = static_cast<double>(w) / d_.pageW;
    return true;
}

void Player::stroke() {
    // Leaves the path in place whether or not it draws, so callers clear it with cairo_new_path;
    // otherwise the next shape would be joined to this one.
    if (d_.lineStyle == 0) return;
    setColour(d_.lineColour);
    // Lines are at least one pixel wide. At 0.08 pixels a unit, a width of 6 comes to 0.48 and is
    // raised to 1, while 50 gives 4.
    cairo_set_line_width(cr_, std::max(1.0, d_.lineWidth * scale_));
    cairo_stroke_preserve(cr_);
}

void Player::fillAndStroke() {
    // Filling comes first so that the outline lies on top, and it preserves the path because
    // stroke needs it again.
    if (d_.fillStyle != 0) {
        setColour(d_.fillColour);
        cairo_fill_preserve(cr_);
    }
    stroke();
    cairo_new_path(cr_);
}

std::optional<Image> Player::bitmap(Reader& r, int width, int height, int depth, Packing packing) {
    if (!withinLimits(limits_, width, height, &error_, "wpg")) return std::nullopt;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && !(depth == 24 && packing != Packing::Wpg1)) {
        error_ = fail("wpg: unsupported bitmap depth " + std::to_string(depth), ErrorKind::Unsupported);
        return std::nullopt;
    }
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * depth + 7) / 8;
    Bytes rest = r.take(r.left());
    // Each input byte yields at most 255 bytes of rows (a run of 0xFF) or,
    // repeating rows, 255 rows: refuse what this record cannot fill.
    if (static_cast<std::uint64_t>(height) > rest.size() * 255ull + 255 ||
        (packing == Packing::Wpg2Rle && rowBytes > rest.size() * 1024ull + 2048)) {
        error_ = fail("wpg: bitmap data runs past the end of its record");
        return std::nullopt;
    }
    std::vector<std::uint8_t> rows;
    if (packing == Packing::Wpg2Rle) {
        if (!unpackWpg2(rest, rows, rowBytes, static_cast<std::size_t>(height))) {
            error_ = fail("wpg: bitmap data does not unpack to its size");
            return std::nullopt;
        }
    } else if (packing == Packing::Wpg2Raw) {
        // Writers put a sample-size token before plain rows too; it is
        // there when the record holds exactly two bytes more than the rows.
        if (rest.size() == rowBytes * height + 2 && rest[0] == 0x7D) rest = rest.subspan(2);
        if (rest.size() < rowBytes * height) {
            error_ = fail("wpg: bitmap data runs past the end of its record");
            return std::nullopt;
        }
        rows.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(rowBytes * height));
    } else if (!unpackWpg1(rest, rows, rowBytes, static_cast<std::size_t>(height))) {
        error_ = fail("wpg: bitmap data does not unpack to its size");
        return std::nullopt;
    }
    auto made = allocate(width, height, depth == 1 ? 1 : depth <= 4 ? 4 : depth, "wpg");
    if (!made) {
        error_ = made.error();
        return std::nullopt;
    }
    Image& image = made.value();
    if (depth == 24) {
        for (int yy = 0; yy < height; ++yy)
            std::copy_n(rows.data() + static_cast<std::size_t>(yy) * rowBytes, rowBytes, image.row(yy));
        return std::move(image);
    }
    if (depth == 1 && (packing == Packing::Wpg1 || !paletteRead_)) {
        image.palette[0] = {0, 0, 0};
        image.palette[1] = {255, 255, 255};
    } else {
        for (std::size_t i = 0; i < image.palette.size(); ++i) image.palette[i] = d_.palette[i];
    }
    const int perByte = 8 / depth, mask = (1 << depth) - 1;
    for (int yy = 0; yy < height; ++yy) {
        const std::uint8_t* in = rows.data() + static_cast<std::size_t>(yy) * rowBytes;
        std::uint8_t* out = image.row(yy);
        for (int xx = 0; xx < width; ++xx)
            out[xx] = static_cast<std::uint8_t>((in[xx / perByte] >> (8 - depth * (xx % perByte + 1))) & mask);
    }
    return std::move(image);
}

bool Player::measureBitmap(int width, int height, int depth, Packing packing) {
    if (!withinLimits(limits_, width, height, &error_, "wpg")) return false;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && !(depth == 24 && packing != Packing::Wpg1)) {
        error_ = fail("wpg: unsupported bitmap depth " + std::to_string(depth), ErrorKind::Unsupported);
        return false;
    }
    if (++d_.drawn == 1) soleInfo_ = ImageInfo{width, height, depth == 1 ? 1 : depth <= 4 ? 4 : depth};
    return true;
}

void Player::placeBitmap(const Image& image, double x0, double y0, double x1, double y1, bool placed) {
    ++d_.drawn;
    // A copy is kept because the image is also drawn on the page: at this point it isn't known
    // whether more records will draw.
    if (d_.drawn == 1) d_.soleBitmap = image;
    if (!placed || x1 == x0 || y1 == y0) {
        // No position: over the whole page.
        x0 = 0;
        y0 = 0;
        x1 = d_.pageW;
        y1 = d_.pageH;
    }
    // The corners may come in either order. The larger y is the top edge, since y grows up the
    // page: with y0 = 100 and y1 = 300 on a page 1200 high, the top is (1200 - 300) * scale_.
    d_.canvas->drawImage(image, 0, 0, image.width, image.height, x(std::min(x0, x1)), y(std::max(y0, y1)),
                         std::fabs(x1 - x0) * scale_, std::fabs(y1 - y0) * scale_);
}

// A version 2 coordinate, moved to the page's origin and into 1200ths.
bool Player::coord(Reader& b, double* v, bool isY) const {
    // The origin is in the file's units, so it is taken off before scaling. At 600 units an inch
    // unitScale_ is 2, and a raw 100 with an origin of -200 becomes (100 + 200) * 2 = 600.
    const double raw = wide_ ? static_cast<double>(static_cast<std::int32_t>(b.u32())) : b.s16();
    *v = (raw - (isY ? originY_ : originX_)) * unitScale_;
    // Tells of the record as a whole, so callers reading several coordinates test only the last.
    return b.ok();
}

// An object's characterisation: flags, then the fields they announce. Only
// a translation is honoured; false for rotated, scaled or skewed objects
// (better missing than drawn in the wrong place) or a short record.
bool Player::characterisation(Reader& b, unsigned* flags, double* tx, double* ty) const {
    *flags = b.u16();
    // The announced fields follow one another in a fixed order. Even those we don't use have to be
    // read, or the coordinates after them would be taken from the wrong place.
    const unsigned f = *flags;
    if (f & 0x80) b.u32();  // edit lock
    if (f & 0x20) {
        if (b.u16() & 0x8000) b.u16();  // object id, 15 or 31 bits
    }
    if (f & 0x10) b.u32();  // rotation angle
    // A rotated object carries the scale and skew fields too, whatever their own flags say, so
    // flag 0x10 alone accounts for 4 + 8 + 8 = 20 bytes.
    if (f & (0x10 | 0x08)) {
        b.u32();
        b.u32();
    }
    if (f & (0x10 | 0x04)) {
        b.u32();
        b.u32();
    }
    *tx = *ty = 0;
    // The word after each of the two numbers is read and dropped. The translation is scaled to
    // 1200ths but not moved by the origin, because it is a distance and not a position.
    if (f & 0x02) {
        *tx = (wide_ ? static_cast<double>(static_cast<std::int32_t>(b.u32())) : b.s16()) * unitScale_;
        b.u16();
        *ty = (wide_ ? static_cast<double>(static_cast<std::int32_t>(b.u32())) : b.s16()) * unitScale_;
        b.u16();
    }
    if (f & 0x01) {
        b.u32();
        b.u32();
    }  // taper
    return b.ok() && (f & (0x10 | 0x08 | 0x04)) == 0;
}

Result<Image> Player::run(std::size_t start) {
    if (auto played = play(start); !played) return played.error();
    // soleBitmap is filled only when the first thing drawn is a bitmap, so a file with a single
    // line fails this test and gives the page.
    if (d_.drawn == 1 && d_.soleBitmap) return std::move(*d_.soleBitmap);
    if (!d_.canvas) return fail("wpg: the file has no start record");
    return d_.canvas->toImage("wpg");
}

Result<ImageInfo> Player::measure(std::size_t start) {
    // Has to be set before play, which chooses between drawing and counting by it.
    measure_ = true;
    if (auto played = play(start); !played) return played.error();
    if (d_.drawn == 1 && soleInfo_) return *soleInfo_;
    if (!started_) return fail("wpg: the file has no start record");
    // The page is reported as 24 bits.
    return ImageInfo{pageWidth_, pageHeight_, 24};
}

// The record loop: each record's header, then its family's handler.
Result<bool> Player::play(std::size_t start) {
    Reader r(data_, start);
    for (std::size_t n = 0; n < kMaxRecords && r.left() > 0 && !ended_; ++n) {
        // Measuring ends once anything but one bitmap has been drawn: the
        // picture is then the 24-bit page.
        if (measure_ && started_ && (d_.drawn > 1 || (d_.drawn == 1 && !soleInfo_))) return true;
        int type = 0;
        if (version_ == 1) {
            type = r.u8();
        } else {
            r.u8();  // class
            type = r.u8();
            r.length();  // extension
        }
        const std::uint64_t length = r.length();
        const Bytes body = r.take(length);
        if (!r.ok()) return fail("wpg: a record runs past the end of the file");
        Reader b(body, 0);
        const bool drawing = d_.canvas.has_value() || started_;
        if (Step failed = version_ == 1 ? record1(type, b, drawing) : record2(type, b, drawing)) return *failed;
    }
    if (!ended_ && r.left() > 0) return fail("wpg: too many records");
    return true;
}

Player::Step Player::record1(int type, Reader& b, bool drawing) {
    switch (type) {
    case 0x0F: return start1(b);
    case 0x10: ended_ = true; return std::nullopt;
    case 0x01:
    case 0x02: attributes1(type, b); return std::nullopt;
    case 0x0E: colourMap(b, false); return std::nullopt;
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09:
        if (!drawing) return fail("wpg: a drawing record comes before the start record");
        shape1(type, b);
        return std::nullopt;
    case 0x0B:
    case 0x14:
        if (!drawing) return fail("wpg: a drawing record comes before the start record");
        return bitmap1(type, b);
    default: return std::nullopt;  // text, markers, curves, PostScript: read past
    }
}

Player::Step Player::record2(int type, Reader& b, bool drawing) {
    switch (type) {
    case 0x01: return start2(b, drawing);
    case 0x02: ended_ = true; return std::nullopt;
    case 0x0C:
        colourMap(b, true);
        paletteRead_ = true;
        return std::nullopt;
    case 0x25:
    case 0x31:
    case 0x2B: attributes2(type, b); return std::nullopt;
    case 0x0E: return bitmapData2(b, drawing);
    case 0x1B: bitmapBox2(b); return std::nullopt;
    case 0x15:
    case 0x18:
        if (!drawing) return fail("wpg: a drawing record comes before the start record");
        shape2(type, b);
        return std::nullopt;
    default: return std::nullopt;
    }
}

// Version 1 start: version, flags, page width and height.
Player::Step Player::start1(Reader& b) {
    b.u8();
    b.u8();
    d_.pageW = b.u16();
    d_.pageH = b.u16();
    if (!b.ok() || !ensureCanvas()) return error_.message.empty() ? fail("wpg: bad start record") : error_;
    return std::nullopt;
}

// Version 2 start: units, precision, bounding box.
Player::Step Player::start2(Reader& b, bool drawing) {
    const double unitsX = b.u16();
    b.u16();
    const int precision = b.u8();
    wide_ = precision != 0;
    const double x0 = wide_ ? static_cast<std::int32_t>(b.u32()) : b.s16();
    const double y0 = wide_ ? static_cast<std::int32_t>(b.u32()) : b.s16();
    const double x1 = wide_ ? static_cast<std::int32_t>(b.u32()) : b.s16();
    const double y1 = wide_ ? static_cast<std::int32_t>(b.u32()) : b.s16();
    if (!b.ok() || unitsX <= 0) return fail("wpg: bad start record");
    if (drawing) return fail("wpg: a second start record");
    // Our drawing works in 1200ths of an inch.
    const double k = kUnitsPerInch / unitsX;
    d_.pageW = std::fabs(x1 - x0) * k;
    d_.pageH = std::fabs(y1 - y0) * k;
    originX_ = std::min(x0, x1);
    originY_ = std::min(y0, y1);
    unitScale_ = k;
    if (!ensureCanvas()) return error_;
    return std::nullopt;
}

// Colour map entries from a first index: red, green, blue (and alpha in
// version 2).
void Player::colourMap(Reader& b, bool alpha) {
    const int first = b.u16(), count = b.u16();
    for (int i = 0; i < count && b.ok(); ++i) {
        const std::uint8_t red = b.u8(), green = b.u8(), blue = b.u8();
        if (alpha) b.u8();
        if (b.ok() && first + i < 256)
            d_.palette[static_cast<std::size_t>(first) + static_cast<std::size_t>(i)] = {red, green, blue};
    }
}

// Version 1 fill (0x01) and line (0x02) attributes: style and palette index.
void Player::attributes1(int type, Reader& b) {
    if (type == 0x01) {
        d_.fillStyle = b.u8();
        d_.fillColour = d_.palette[b.u8()];
    } else {
        d_.lineStyle = b.u8();
        d_.lineColour = d_.palette[b.u8()];
        d_.lineWidth = b.u16();
    }
}

// Version 2 pen colour (0x25), brush colour (0x31) and pen size (0x2B).
void Player::attributes2(int type, Reader& b) {
    if (type == 0x25) {  // red green blue alpha
        const std::uint8_t red = b.u8(), green = b.u8(), blue = b.u8();
        if (b.ok()) d_.lineColour = Rgb{red, green, blue};
    } else if (type == 0x31) {  // a gradient kind, then colours; gradients get their first
        b.u8();
        const std::uint8_t red = b.u8(), green = b.u8(), blue = b.u8();
        if (b.ok()) d_.fillColour = Rgb{red, green, blue};
    } else {  // width and height
        double w = 0;
        const double raw = wide_ ? static_cast<double>(static_cast<std::int32_t>(b.u32())) : b.s16();
        w = std::fabs(raw) * unitScale_;
        if (b.ok()) d_.lineWidth = w;
    }
}

// Version 1 line (0x05), polyline (0x06), rectangle (0x07), polygon (0x08)
// and ellipse (0x09).
void Player::shape1(int type, Reader& b) {
    ++d_.drawn;
    if (measure_) return;
    if (type == 0x05) {
        const double x0 = b.s16(), y0 = b.s16(), x1 = b.s16(), y1 = b.s16();
        if (!b.ok()) return;
        cairo_move_to(cr_, x(x0), y(y0));
        cairo_line_to(cr_, x(x1), y(y1));
        stroke();
        cairo_new_path(cr_);
    } else if (type == 0x06 || type == 0x08) {
        const std::size_t count = std::min<std::size_t>(b.u16(), b.left() / 4);
        for (std::size_t i = 0; i < count; ++i) {
            const double px_ = b.s16(), py = b.s16();
            if (i == 0)
                cairo_move_to(cr_, x(px_), y(py));
            else
                cairo_line_to(cr_, x(px_), y(py));
        }
        if (type == 0x08) {
            cairo_close_path(cr_);
            fillAndStroke();
        } else {
            stroke();
            cairo_new_path(cr_);
        }
    } else if (type == 0x07) {
        const double x0 = b.s16(), y0 = b.s16(), w = b.s16(), h = b.s16();
        if (!b.ok()) return;
        cairo_rectangle(cr_, x(x0), y(y0 + h), w * scale_, h * scale_);
        fillAndStroke();
    } else {
        // Centre, radii, rotation, start and end angles (degrees).
        const double cx = b.s16(), cy = b.s16(), rx = b.s16(), ry = b.s16();
        const double rot = b.s16(), a0 = b.s16(), a1 = b.s16();
        if (!b.ok() || rx <= 0 || ry <= 0) return;
        cairo_save(cr_);
        cairo_translate(cr_, x(cx), y(cy));
        cairo_rotate(cr_, -rot * std::numbers::pi / 180);
        cairo_scale(cr_, rx * scale_, ry * scale_);
        const bool whole = a0 == a1 || (a0 == 0 && a1 == 360);
        cairo_new_sub_path(cr_);
        if (whole)
            cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
        else
            cairo_arc_negative(cr_, 0, 0, 1, -a0 * std::numbers::pi / 180, -a1 * std::numbers::pi / 180);
        if (whole) cairo_close_path(cr_);
        cairo_restore(cr_);
        if (whole)
            fillAndStroke();
        else {
            stroke();
            cairo_new_path(cr_);
        }
    }
}

// Version 2 polyline (0x15) and rectangle (0x18): object characterisation,
// then coordinates.
void Player::shape2(int type, Reader& b) {
    unsigned flags = 0;
    double tx = 0, ty = 0;
    if (!characterisation(b, &flags, &tx, &ty)) return;
    const bool filled = (flags & 0x2000) != 0, closed = (flags & 0x4000) != 0, framed = (flags & 0x8000) != 0;
    if (type == 0x15) {
        const std::size_t count = std::min<std::size_t>(b.u16(), b.left() / (wide_ ? 8 : 4));
        for (std::size_t i = 0; i < count; ++i) {
            double px_ = 0, py = 0;
            coord(b, &px_, false);
            coord(b, &py, true);
            if (measure_)
                continue;
            else if (i == 0)
                cairo_move_to(cr_, x(px_ + tx), y(py + ty));
            else
                cairo_line_to(cr_, x(px_ + tx), y(py + ty));
        }
        if (count == 0) return;
        if (closed && !measure_) cairo_close_path(cr_);
    } else {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        coord(b, &x0, false);
        coord(b, &y0, true);
        coord(b, &x1, false);
        if (!coord(b, &y1, true)) return;
        if (!measure_)
            cairo_rectangle(cr_, x(std::min(x0, x1) + tx), y(std::max(y0, y1) + ty), std::fabs(x1 - x0) * scale_,
                            std::fabs(y1 - y0) * scale_);
    }
    ++d_.drawn;
    if (measure_) return;
    if (filled && (closed || type == 0x18)) {
        setColour(d_.fillColour);
        cairo_fill_preserve(cr_);
    }
    if (framed) stroke();
    cairo_new_path(cr_);
}

// Version 1 bitmaps: type 1 (0x0B) over the whole page, type 2 (0x14) in a
// rectangle after a rotation word.
Player::Step Player::bitmap1(int type, Reader& b) {
    std::optional<std::array<double, 4>> box;
    if (type == 0x14) {
        b.u16();  // rotation
        const double x0 = b.s16(), y0 = b.s16(), x1 = b.s16(), y1 = b.s16();
        box = std::array<double, 4>{x0, y0, x1, y1};
    }
    const int w = b.u16(), h = b.u16(), depth = b.u16();
    b.u16();  // horizontal resolution
    b.u16();  // vertical resolution
    if (!b.ok()) return fail("wpg: bitmap header runs past the end of its record");
    return bitmapRecord(b, w, h, depth, Packing::Wpg1, box);
}

// Version 2 bitmap data: width, height, depth code, compression; it fills
// the box the last bitmap record gave.
Player::Step Player::bitmapData2(Reader& b, bool drawing) {
    if (!drawing) return fail("wpg: a drawing record comes before the start record");
    const int w = b.u16(), h = b.u16(), code = b.u8(), compression = b.u8();
    if (!b.ok()) return fail("wpg: bitmap header runs past the end of its record");
    static constexpr int kDepths[9] = {0, 1, 2, 4, 8, 0, 0, 0, 24};
    const int depth = code >= 0 && code < 9 ? kDepths[code] : 0;
    if (depth == 0) return fail("wpg: unsupported bitmap depth code " + std::to_string(code), ErrorKind::Unsupported);
    if (compression > 1)
        return fail("wpg: unknown bitmap compression " + std::to_string(compression), ErrorKind::Unsupported);
    const Packing packing = compression == 0 ? Packing::Wpg2Raw : Packing::Wpg2Rle;
    if (measure_) return bitmapRecord(b, w, h, depth, packing, std::nullopt);
    const std::optional<std::array<double, 4>> box = bitmapBox_;
    bitmapBox_.reset();
    return bitmapRecord(b, w, h, depth, packing, box);
}

// Version 2 bitmap record: characterisation, then the box the next bitmap
// data fills.
void Player::bitmapBox2(Reader& b) {
    unsigned flags = 0;
    double tx = 0, ty = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bitmapBox_.reset();
    if (!characterisation(b, &flags, &tx, &ty)) return;
    coord(b, &x0, false);
    coord(b, &y0, true);
    coord(b, &x1, false);
    if (coord(b, &y1, true)) bitmapBox_ = std::array<double, 4>{x0 + tx, y0 + ty, x1 + tx, y1 + ty};
}

// A bitmap's rows after its header: measured, or unpacked and placed in box
// (the whole page without one).
Player::Step Player::bitmapRecord(Reader& b, int w, int h, int depth, Packing packing,
                                  const std::optional<std::array<double, 4>>& box) {
    if (measure_) {
        if (!measureBitmap(w, h, depth, packing)) return error_;
        return std::nullopt;
    }
    auto image = bitmap(b, w, h, depth, packing);
    if (!image) return error_;
    if (box)
        placeBitmap(*image, (*box)[0], (*box)[1], (*box)[2], (*box)[3], true);
    else
        placeBitmap(*image, 0, 0, 0, 0, false);
    return std::nullopt;
}

}  // namespace

bool sniffWpg(Bytes data) {
    // The size is tested first, which makes the indexes that follow valid. Only major versions 1
    // and 2 pass, and play relies on that by treating whatever is not 1 as version 2.
    return data.size() >= kHeaderSize && data[0] == 0xFF && data[1] == 'W' && data[2] == 'P' && data[3] == 'C' &&
           data[8] == 1 && data[9] == 0x16 && (data[10] == 1 || data[10] == 2);
}

Result<ImageInfo> probeWpg(Bytes data, const Limits& limits) {
    if (!sniffWpg(data)) return fail("wpg: not a WordPerfect graphics file");
    const std::uint32_t offset = le32(data.data() + 4);
    if (offset < kHeaderSize || offset > data.size()) return fail("wpg: the data offset is outside the file");
    if (le16(data.data() + 12) != 0) return fail("wpg: encrypted files are not supported", ErrorKind::Unsupported);
    Player player(data, limits, data[10]);
    return player.measure(offset);
}

Result<Image> decodeWpg(Bytes data, const Limits& limits) {
    if (!sniffWpg(data)) return fail("wpg: not a WordPerfect graphics file");
    const std::uint32_t offset = le32(data.data() + 4);
    if (offset < kHeaderSize || offset > data.size()) return fail("wpg: the data offset is outside the file");
    if (le16(data.data() + 12) != 0) return fail("wpg: encrypted files are not supported", ErrorKind::Unsupported);
    Player player(data, limits, data[10]);
    return player.run(offset);
}

}  // namespace img
