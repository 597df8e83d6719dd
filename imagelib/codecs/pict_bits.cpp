// The bitmap and pixmap opcodes and pixel patterns, their rows unpacked.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "codecs.h"
#include "packbits.h"
#include "pict_picture.h"

namespace img::pict {

namespace {

// Reads QuickDraw bitmap records and pixel patterns from the picture stream and turns them into
// pixels or an average colour. bitsOpcode fills a Pixmap from the record's header, checks it
// against the limits and the bytes left, then either steps over the rows when measuring or unpacks
// them into an Image for the canvas. pixelPattern reads a similar header but reduces its rows to
// one mean colour; both get their palette through colourTable. They share the reader r_, which has
// to end just past the record so that the next opcode is found, and leave failures in error_ and
// errorKind_.
struct Pixmap {
    bool isPixmap = false;
    // Length of one unpacked row as stored, padding included; the top two bits of the word are
    // masked off, so it is at most 0x3FFF.
    int rowBytes = 0;
    Rect bounds;
    int packType = 0;
    int pixelSize = 1;
    int cmpCount = 1;
    // Filled for 1 to 8 bit pixels only; direct pixels carry their own colour and leave it zeroed.
    std::array<Rgb, 256> table{};
};

}  // namespace

// A colour table: seed, flags, the highest index, then an index (or, with the
// flags' top bit, the position) and 16-bit red, green and blue an entry.
bool Picture::colourTable(std::array<Rgb, 256>& table) {
    r_.u32();  // ctSeed
    const std::uint16_t flags = r_.u16();
    // The file stores the highest index, so 255 means 256 entries, the most the table can hold.
    const int count = r_.u16() + 1;
    if (!r_.ok()) return false;
    // All entries, eight bytes each, are checked for at once, so the loop below needs no check of
    // its own.
    if (count > 256 || !r_.has(static_cast<std::size_t>(count) * 8)) {
        error_ = "pict: colour table runs past the end of the file";
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const int value = r_.u16();
        // Components are 16 bits wide and the high byte is kept: 0x80FF becomes 0x80. The
        // declarators run left to right, which keeps the reads in file order.
        const std::uint8_t red = r_.u16() >> 8, green = r_.u16() >> 8, blue = r_.u16() >> 8;
        // Masking the index to a byte keeps the write inside the 256 entries whatever the file
        // says; a repeated index overwrites the earlier colour.
        table[static_cast<std::size_t>((flags & 0x8000) ? i : (value & 0xFF))] = {red, green, blue};
    }
    return true;
}

// Reads one bitmap record in a fixed order: header, colour table if indexed, source and
// destination rectangles, mode, mask region, rows. When false comes back with error_ still empty,
// the data ran out and play supplies the message.
bool Picture::bitsOpcode(int opcode) {
    const bool direct = opcode == kDirectBitsRect || opcode == kDirectBitsRegion;
    const bool withRegion = opcode & 1;
    const bool packed = opcode != kBitsRect && opcode != kBitsRegion;
    Pixmap pm;
    if (direct) r_.u32();  // base address, unused in a picture
    const std::uint16_t rowWord = r_.u16();
    // The top bit of the row word tells a pixmap from a plain bitmap; direct records are pixmaps
    // whatever that bit says.
    pm.isPixmap = direct || (rowWord & 0x8000);
    pm.rowBytes = rowWord & 0x3FFF;
    pm.bounds = r_.rect();
    if (pm.isPixmap) {
        r_.u16();  // pmVersion
        pm.packType = r_.u16();
        r_.u32();  // packSize
        r_.u32();  // hRes
        r_.u32();  // vRes
        r_.u16();  // pixelType
        pm.pixelSize = r_.u16();
        pm.cmpCount = r_.u16();
        r_.u16();  // cmpSize
        r_.u32();  // planeBytes
        r_.u32();  // pmTable
        r_.u32();  // pmReserved
        if (!direct && !colourTable(pm.table)) return false;
    } else {
        pm.pixelSize = 1;
        // A plain bitmap has no colour table: a clear bit is white and a set bit black.
        pm.table[0] = {255, 255, 255};
        pm.table[1] = {0, 0, 0};
    }
    const Rect src = r_.rect();
    const Rect dst = r_.rect();
    r_.u16();  // transfer mode
    // The region is read to move past it, since the pixel rows follow directly after.
    if (withRegion && !readRegion(nullptr)) {
        error_ = "pict: bitmap mask region runs past the end of the file";
        return false;
    }
    if (!r_.ok()) return false;

    const int width = pm.bounds.width(), height = pm.bounds.height();
    Error why;
    if (!withinLimits(limits_, width, height, &why, "pict")) {
        error_ = why.message;
        errorKind_ = why.kind;
        return false;
    }
    const int size = pm.pixelSize;
    // Indexed depths must come from the indexed opcodes and 16 or 32 bits from the direct ones; a
    // mix would leave the pixels without a matching palette.
    if (!(size == 1 || size == 2 || size == 4 || size == 8 || size == 16 || size == 32) || (direct != (size >= 16))) {
        error_ = "pict: unsupported pixel size " + std::to_string(size);
        errorKind_ = ErrorKind::Unsupported;
        return false;
    }
    // The data that a row must hold, and the row as stored.
    const std::uint64_t needBytes = size == 32 && pm.packType == 2 ? static_cast<std::uint64_t>(width) * 3
                                                                   : (static_cast<std::uint64_t>(width) * size + 7) / 8;
    // A 1-bit row of 9 pixels needs (9 + 7) / 8 = 2 bytes. The cap of 0x4000 is one more than
    // rowBytes can be, so a larger need is refused without overflowing the cast to int.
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
    // The image depth, not the stored one: 2-bit pixels go into a 4-bit image, and 16 and 32 bits
    // both become 24.
    const int depth = size >= 16 ? 24 : (size == 1 ? 1 : (size <= 4 ? 4 : 8));
    int packType = pm.packType;
    // Pack type 0 stands for the default of its depth, which is planar PackBits for 32 bits and
    // PackBits by 16-bit words for 16.
    if (size == 32 && packType == 0) packType = 4;
    if (size == 16 && packType == 0) packType = 3;
    const std::size_t rowBytes = static_cast<std::size_t>(pm.rowBytes);
    // Rows shorter than 8 bytes are stored plain even in the packed opcodes and have no count in
    // front of them.
    const bool rawRows = !packed || rowBytes < 8 || packType == 1 || packType == 2;
    // True when the bitmap fills the frame one to one, so that it can be the result itself, at its
    // own depth and without resampling.
    const bool whole = dst == frame_ && src == pm.bounds && src.width() == dst.width() && src.height() == dst.height();
    if (measure_) {
        // Rows passed over by their stored or packed lengths.
        const std::size_t take = packType == 2 && size == 32 ? static_cast<std::size_t>(width) * 3 : rowBytes;
        // The count before a packed row is a word when rowBytes exceeds 250 and a byte otherwise;
        // the test uses the unpacked length, not the count. The drawing loop below must choose the
        // same way, or measuring and decoding would drift apart.
        for (int y = 0; y < height && r_.ok(); ++y) r_.skip(rawRows ? take : (rowBytes > 250 ? r_.u16() : r_.u8()));
        if (!r_.ok()) {
            error_ = "pict: pixel data runs past the end of the file";
            return false;
        }
        // The rows have been consumed by now, so the next opcode is still found although this
        // bitmap does not count as drawn.
        if (standIn_) return true;
        if (++drawn_ == 1 && whole) soleInfo_ = ImageInfo{width, height, depth};
        return true;
    }
    auto made = allocate(width, height, depth, "pict");
    if (!made) {
        error_ = made.error().message;
        errorKind_ = made.error().kind;
        return false;
    }
    Image& image = made.value();
    if (size < 16)
        for (std::size_t i = 0; i < image.palette.size(); ++i) image.palette[i] = pm.table[i];

    // Planar rows unpack to width times the component count, which can exceed rowBytes; four bytes
    // a pixel covers the largest case.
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
                // The planar length comes from the components and not from rowBytes: 10 pixels of
                // three components unpack to 30 bytes, though rowBytes may be 40.
                expect = static_cast<std::size_t>(width) * pm.cmpCount;
            }
            if (expect > row.size()) {
                error_ = "pict: a packed row is longer than its pixels";
                return false;
            }
            // With pack type 3 the runs count 16-bit pixels, so the unit is two bytes; otherwise
            // it is one.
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
                // The leftmost pixel sits in the highest bits. At 2 bits, x = 5 is the second
                // pixel of byte 1, so the shift is 8 - 2 * 2 = 4.
                const int shift = 8 - size * (x % perByte + 1);
                out[x] = static_cast<std::uint8_t>((row[static_cast<std::size_t>(x / perByte)] >> shift) & mask);
            }
        } else if (size == 16) {
            for (int x = 0; x < width; ++x) {
                const unsigned v = (row[2 * x] << 8) | row[2 * x + 1];
                const unsigned r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
                // Repeating the top bits at the bottom stretches 5 bits over the full range: 31
                // gives 255 and 16 gives 132, where a plain shift would stop at 248.
                out[3 * x] = static_cast<std::uint8_t>((r5 << 3) | (r5 >> 2));
                out[3 * x + 1] = static_cast<std::uint8_t>((g5 << 3) | (g5 >> 2));
                out[3 * x + 2] = static_cast<std::uint8_t>((b5 << 3) | (b5 >> 2));
            }
        } else if (packType == 4) {
            // Planar components: alpha (when four), red, green, blue.
            const std::size_t w = static_cast<std::size_t>(width);
            // Four components put alpha first, so red starts one width in: for 10 pixels, red is
            // at 10, green at 20 and blue at 30. With three, red starts at 0.
            const std::size_t base = pm.cmpCount >= 4 ? w : 0;
            for (std::size_t x = 0; x < w; ++x) {
                out[3 * x] = row[base + x];
                out[3 * x + 1] = row[base + w + x];
                out[3 * x + 2] = row[base + 2 * w + x];
            }
        } else if (packType == 2) {
            // Pack type 2 drops the unused byte, so the row is already in red, green, blue order.
            std::copy(row.begin(), row.begin() + 3 * width, out);
        } else {
            for (int x = 0; x < width; ++x) {
                // Here each pixel is four bytes, and the first is passed over.
                out[3 * x] = row[4 * x + 1];
                out[3 * x + 1] = row[4 * x + 2];
                out[3 * x + 2] = row[4 * x + 3];
            }
        }
    }
    if (standIn_) return true;
    ++drawn_;
    if (drawn_ == 1 && whole) soleBitmap_ = image;
    // The source rectangle is in the coordinates of the bounds: with bounds starting at 10 and a
    // source at 12, copying begins at image column 2.
    canvas_.drawImage(image, src.left - pm.bounds.left, src.top - pm.bounds.top, src.width(), src.height(),
                      dx(dst.left), dy(dst.top), dst.width() * scaleX_, dst.height() * scaleY_);
    return true;
}

// A pixel pattern: its type, the old two-colour pattern, then for a dither
// its colour, or for a colour pattern a pixmap, colour table and rows.
bool Picture::pixelPattern(std::optional<Colour>* colour, std::array<std::uint8_t, 8>* old) {
    const int type = r_.u16();
    // The eight old pattern bytes come before the data of each type, so they are read before the
    // type is acted on.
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
    // Pack type is passed over because the row length alone decides here whether rows are packed.
    r_.skip(2 + 2 + 4 + 4 + 4 + 2);  // pmVersion, packType, packSize, hRes, vRes, pixelType
    const int size = r_.u16();
    r_.skip(2 + 2 + 4 + 4 + 4);  // cmpCount, cmpSize, planeBytes, pmTable, pmReserved
    std::array<Rgb, 256> table{};
    if (!colourTable(table)) return false;
    const int width = bounds.width(), height = bounds.height();
    Error why;
    if (!withinLimits(limits_, width, height, &why, "pict")) {
        error_ = why.message;
        errorKind_ = why.kind;
        return false;
    }
    if (size != 1 && size != 2 && size != 4 && size != 8) {
        error_ = "pict: unsupported pixel pattern depth " + std::to_string(size);
        errorKind_ = ErrorKind::Unsupported;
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
            // The check after the loop turns this into an error.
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
    // Dividing by the pixel count and by 255 gives components from 0 to 1: one pixel of 255 and
    // one of 0 make 255 / 510 = 0.5. The floor of 1 avoids dividing by zero for an empty pattern.
    const double n = std::max(1.0, static_cast<double>(width) * height) * 255.0;
    *colour = Colour{sum[0] / n, sum[1] / n, sum[2] / n};
    return true;
}

}  // namespace img::pict
