// PCX reader: every plane and bit layout up to 8 bits an index (1-bit
// mono, CGA 2-bit, EGA planar 4-bit, packed 4-bit, VGA 8-bit) and 24 bits as
// three 8-bit planes (a fourth, alpha, is dropped); PC Paintbrush's CGA
// headers give CGA colour numbers, not RGB.
#include "pcx_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codecs.h"
#include "core/pixel_formats.h"

namespace img {

namespace {

using px::le16;

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kVgaPaletteSize = 769;  // 0x0C and 256 RGB triples at the end

// Offsets in the 128-byte header; the rest (resolution, screen size,
// palette info, filler) is not needed to decode.
enum : std::size_t {
    kManufacturer = 0,
    kVersion = 1,
    kEncoding = 2,
    kBitsPerPixel = 3,
    kXMin = 4,
    kYMin = 6,
    kXMax = 8,
    kYMax = 10,
    kEgaPalette = 16,
    kPlanes = 65,
    kBytesPerLine = 66,
};

// The palette of version 2.8 files without one: the standard EGA colours.
constexpr std::uint8_t kEgaDefault[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

Error bad(const std::string& text, ErrorKind kind = ErrorKind::BadData) { return fail("pcx: " + text, kind); }

// The sixteen colours a CGA can show, by their 4-bit number.
Rgb cgaColour(unsigned number) {
    const std::uint8_t* c = kEgaDefault[number & 0x0F];
    return Rgb{c[0], c[1], c[2]};
}

// PC Paintbrush's CGA files do not keep RGB in the header: the first byte of
// the first triple holds a CGA colour number in its high nibble (mode 4's
// background, mode 6's foreground) and the first byte of the second triple
// picks mode 4's palette. Such a header has nothing else in the triples the
// picture uses; one that does (as later versions write) is a real palette.
bool cgaHeader(const std::uint8_t* d, int width, int height, int indexBits) {
    const bool mode4 = indexBits == 2 && width == 320 && height == 200;
    const bool mode6 = indexBits == 1 && width == 640 && height == 200;
    if (!mode4 && !mode6) return false;
    const std::size_t used = 3 * (std::size_t{1} << indexBits);
    for (std::size_t i = 1; i < used; ++i)
        if (i != 3 && d[kEgaPalette + i] != 0) return false;
    // An empty header is a plain black-and-white picture, not black on black.
    return mode4 || (d[kEgaPalette] >> 4) != 0;
}

// The CGA's own colours for a PC Paintbrush header: mode 6 draws its
// foreground on black; mode 4 has a background and one of the fixed
// three-colour sets, which the palette byte's top bits choose (bit 7 set:
// colour burst off, the cyan, red and white set; bit 6: cyan, magenta and
// white rather than green, red and brown; bit 5: the bright variants).
void cgaPalette(const std::uint8_t* d, int indexBits, Image& image) {
    const unsigned nibble = d[kEgaPalette] >> 4;
    if (indexBits == 1) {
        image.palette[0] = cgaColour(0);
        image.palette[1] = cgaColour(nibble);
        return;
    }
    const unsigned select = d[kEgaPalette + 3];
    const unsigned bright = (select & 0x20) ? 8 : 0;
    static constexpr unsigned kSets[3][3] = {{2, 4, 6}, {3, 5, 7}, {3, 4, 7}};
    const unsigned* set = (select & 0x80) ? kSets[2] : (select & 0x40) ? kSets[1] : kSets[0];
    image.palette[0] = cgaColour(nibble);
    for (int i = 0; i < 3; ++i) image.palette[static_cast<std::size_t>(i) + 1] = cgaColour(set[i] + bright);
}

// Reads the scan lines one at a time; a run may cross from one line into
// the next, as some writers let it.
class ScanLines {
public:
    ScanLines(const std::uint8_t* data, std::size_t size, bool compressed)
        : p_(data), end_(data + size), rle_(compressed) {}

    bool next(std::uint8_t* out, std::size_t length) {
        if (!rle_) {
            if (static_cast<std::size_t>(end_ - p_) < length) return false;
            std::memcpy(out, p_, length);
            p_ += length;
            return true;
        }
        std::size_t i = 0;
        while (i < length) {
            if (runLeft_ > 0) {
                const std::size_t n = std::min<std::size_t>(runLeft_, length - i);
                std::memset(out + i, runValue_, n);
                i += n;
                runLeft_ -= static_cast<unsigned>(n);
                continue;
            }
            if (p_ == end_) return false;
            const std::uint8_t c = *p_++;
            if ((c & 0xC0) != 0xC0) {
                out[i++] = c;
                continue;
            }
            if (p_ == end_) return false;
            runLeft_ = c & 0x3F;
            runValue_ = *p_++;
        }
        return true;
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    bool rle_;
    unsigned runLeft_ = 0;
    std::uint8_t runValue_ = 0;
};

bool validLayout(int bits, int planes) {
    if (bits == 8) return planes == 1 || planes == 3 || planes == 4;
    return (bits == 1 || bits == 2 || bits == 4) && planes >= 1 && planes <= 4 && bits * planes <= 8;
}

}  // namespace

bool sniffPcx(Bytes data) {
    if (data.size() < kHeaderSize) return false;
    const std::uint8_t* d = data.data();
    const int version = d[kVersion];
    return d[kManufacturer] == 0x0A && (version == 0 || version == 2 || version == 3 || version == 4 || version == 5) &&
           d[kEncoding] <= 1 && validLayout(d[kBitsPerPixel], d[kPlanes]) && le16(d + kXMax) >= le16(d + kXMin) &&
           le16(d + kYMax) >= le16(d + kYMin) && le16(d + kBytesPerLine) > 0;
}

namespace {

// What the header says, checked.
struct Layout {
    int version = 0, bits = 0, planes = 0;
    std::int64_t width = 0, height = 0;
    std::size_t bytesPerLine = 0;
    bool trueColour = false;
    int indexBits = 0, depth = 0;
};

Result<Layout> readHeader(Bytes data, const Limits& limits) {
    if (data.size() < kHeaderSize) return bad("the file is too short for its header");
    const std::uint8_t* d = data.data();
    if (d[kManufacturer] != 0x0A) return bad("not a PCX file");
    const int version = d[kVersion];
    const int bits = d[kBitsPerPixel];
    const int planes = d[kPlanes];
    if (d[kEncoding] > 1) return bad("unknown encoding " + std::to_string(d[kEncoding]));
    if (!validLayout(bits, planes))
        return bad("unsupported layout: " + std::to_string(bits) + " bits in " + std::to_string(planes) + " planes",
                   ErrorKind::Unsupported);
    const std::int64_t width = static_cast<std::int64_t>(le16(d + kXMax)) - le16(d + kXMin) + 1;
    const std::int64_t height = static_cast<std::int64_t>(le16(d + kYMax)) - le16(d + kYMin) + 1;
    Error why;
    if (!withinLimits(limits, width, height, &why, "pcx")) return why;
    const std::size_t bytesPerLine = le16(d + kBytesPerLine);
    if (bytesPerLine * 8 < static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bits))
        return bad("the scan line is shorter than the image is wide");
    Layout l{version, bits, planes, width, height, bytesPerLine, bits == 8 && planes >= 3, bits * planes, 0};
    l.depth = l.trueColour ? 24 : l.indexBits == 1 ? 1 : l.indexBits <= 4 ? 4 : 8;
    return l;
}

}  // namespace

Result<ImageInfo> probePcx(Bytes data, const Limits& limits) {
    auto layout = readHeader(data, limits);
    if (!layout) return layout.error();
    return ImageInfo{static_cast<int>(layout->width), static_cast<int>(layout->height), layout->depth};
}

Result<Image> decodePcx(Bytes data, const Limits& limits) {
    auto layout = readHeader(data, limits);
    if (!layout) return layout.error();
    const std::uint8_t* d = data.data();
    const auto [version, bits, planes, width, height, bytesPerLine, trueColour, indexBits, depth] = layout.value();
    std::size_t dataEnd = data.size();
    bool vgaPalette = false;
    if (!trueColour && indexBits == 8 && data.size() >= kHeaderSize + kVgaPaletteSize &&
        d[data.size() - kVgaPaletteSize] == 0x0C) {
        vgaPalette = true;
        dataEnd -= kVgaPaletteSize;
    }
    // Runs hold at most 63 bytes in two, so a file too short to hold one
    // scan line at that rate is refused before the image is allocated.
    const std::uint64_t lineBytes = bytesPerLine * static_cast<std::uint64_t>(planes);
    const std::uint64_t present = dataEnd - kHeaderSize;
    if (d[kEncoding] == 1 ? present * 63 / 2 + 63 < lineBytes : present < lineBytes)
        return bad("the image data ends early");

    auto made = allocate(static_cast<int>(width), static_cast<int>(height), depth, "pcx");
    if (!made) return made.error();
    Image image = std::move(made.value());

    if (depth == 8) {
        if (vgaPalette) {
            const std::uint8_t* p = d + data.size() - kVgaPaletteSize + 1;
            for (int i = 0; i < 256; ++i, p += 3) image.palette[static_cast<std::size_t>(i)] = Rgb{p[0], p[1], p[2]};
        } else {
            px::greyPalette(image);
        }
    } else if (cgaHeader(d, image.width, image.height, indexBits)) {
        cgaPalette(d, indexBits, image);
    } else if (depth != 24) {
        const std::size_t colours = std::size_t{1} << indexBits;
        const bool useDefault = version == 3 && indexBits > 1;
        for (std::size_t i = 0; i < colours && i < 16; ++i) {
            const std::uint8_t* c = useDefault ? kEgaDefault[i] : d + kEgaPalette + 3 * i;
            image.palette[i] = Rgb{c[0], c[1], c[2]};
        }
        // Monochrome files often leave the header palette empty.
        if (indexBits == 1 && image.palette[0] == image.palette[1]) {
            image.palette[0] = Rgb{0, 0, 0};
            image.palette[1] = Rgb{255, 255, 255};
        }
    }

    std::vector<std::uint8_t> line, plane;
    try {
        line.resize(static_cast<std::size_t>(lineBytes));
        plane.resize(static_cast<std::size_t>(width));
    } catch (const std::bad_alloc&) {
        return bad("out of memory", ErrorKind::OutOfMemory);
    }
    ScanLines reader(d + kHeaderSize, dataEnd - kHeaderSize, d[kEncoding] == 1);
    const int w = static_cast<int>(width);
    for (int y = 0; y < image.height; ++y) {
        // Data cut short (a download or copy that stopped): the whole rows
        // are shown and the rest left blank, as for a truncated JPEG.
        if (!reader.next(line.data(), line.size())) {
            if (y == 0) return bad("the image data ends early");
            break;
        }
        std::uint8_t* dst = image.row(y);
        if (trueColour) {
            const std::uint8_t* r = line.data();
            const std::uint8_t* g = r + bytesPerLine;
            const std::uint8_t* b = g + bytesPerLine;
            for (int x = 0; x < w; ++x, dst += 3) {
                dst[0] = r[x];
                dst[1] = g[x];
                dst[2] = b[x];
            }
        } else if (planes == 1) {
            px::unpackIndices(line.data(), bits, w, dst);
        } else {
            // Planar: plane p gives bits p*bits and up of each index.
            std::memset(dst, 0, static_cast<std::size_t>(w));
            for (int p = 0; p < planes; ++p) {
                px::unpackIndices(line.data() + static_cast<std::size_t>(p) * bytesPerLine, bits, w, plane.data());
                const int shift = p * bits;
                for (int x = 0; x < w; ++x)
                    dst[x] |= static_cast<std::uint8_t>(plane[static_cast<std::size_t>(x)] << shift);
            }
        }
    }
    return image;
}

}  // namespace img
