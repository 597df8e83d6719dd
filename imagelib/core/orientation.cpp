// Reading the EXIF Orientation tag and turning pixels by it.
#include "orientation.h"

#include <cstring>

namespace img {

namespace {

// Reads two bytes without a bounds check, so callers first make sure that both lie inside the
// data.
std::uint32_t read16(const std::uint8_t* p, bool little) { return little ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1]; }

std::uint32_t read32(const std::uint8_t* p, bool little) {
    // Only the top byte needs widening: shifted by 24 as a plain int it could reach the sign bit,
    // while the lower three fit.
    return little ? p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24)
                  : (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Copies one pixel of `size` bytes (1 or 3).
inline void copyPixel(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
    to[0] = from[0];
    if (size == 3) {
        to[1] = from[1];
        to[2] = from[2];
    }
}

// Swaps whole pixels from both ends inwards, so the channel order within a pixel survives and the
// middle column of an odd width stays put.
void mirrorRows(Image& image, std::size_t size) {
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* row = image.row(y);
        for (int l = 0, r = image.width - 1; l < r; ++l, --r) {
            std::uint8_t t[3];
            copyPixel(t, row + l * size, size);
            copyPixel(row + l * size, row + r * size, size);
            copyPixel(row + r * size, t, size);
        }
    }
}

void flipRows(Image& image) {
    const std::size_t stride = image.stride();
    std::vector<std::uint8_t> t(stride);
    for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
        std::memcpy(t.data(), image.row(top), stride);
        std::memcpy(image.row(top), image.row(bottom), stride);
        std::memcpy(image.row(bottom), t.data(), stride);
    }
}

}  // namespace

// Checks the byte-order mark and the 42, follows the offset at byte 4 to the first directory, then
// scans its entries. Anything malformed gives 1, which leaves the picture as stored.
int exifOrientation(Bytes tiff) {
    if (tiff.size() < 8) return 1;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    if (read16(tiff.data() + 2, little) != 42) return 1;
    // Held in 64 bits so that adding to an offset near the 32-bit limit cannot wrap and pass the
    // size checks.
    const std::uint64_t ifd = read32(tiff.data() + 4, little);
    if (ifd + 2 > tiff.size()) return 1;
    const std::uint32_t count = read16(tiff.data() + ifd, little);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Entries are 12 bytes each after a 2-byte count: with the directory at 8, entry 1 starts
        // at 8 + 2 + 12 = 22.
        const std::uint64_t at = ifd + 2 + std::uint64_t{i} * 12;
        if (at + 12 > tiff.size()) return 1;
        const std::uint8_t* entry = tiff.data() + at;
        if (read16(entry, little) != 0x0112) continue;
        // The type decides the read width, because a big-endian SHORT fills the first two bytes of
        // the value field: 00 06 00 00 is 6 as a SHORT but 0x60000 as a LONG.
        const std::uint32_t type = read16(entry + 2, little);
        // SHORT as the standard says; some writers use LONG.
        const std::uint32_t value = type == 3 ? read16(entry + 8, little) : type == 4 ? read32(entry + 8, little) : 0;
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

int exifOrientationOfApp1(Bytes payload) {
    static constexpr std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (payload.size() < 6 || std::memcmp(payload.data(), kExif, 6) != 0) return 1;
    // Offsets inside the block count from the byte-order mark, so the six-byte prefix must come
    // off first.
    return exifOrientation(payload.subspan(6));
}

Result<bool> applyOrientation(Image& image, int orientation) {
    const std::size_t size = image.depth == 24 ? 3 : 1;
    switch (orientation) {
    case 2: mirrorRows(image, size); return true;
    case 3:
        // A half turn is a mirror plus a flip, both done in place without a second picture-sized
        // buffer.
        mirrorRows(image, size);
        flipRows(image);
        return true;
    case 4: flipRows(image); return true;
    case 5:
    case 6:
    case 7:
    case 8: break;
    default: return true;
    }
    const int width = image.width, height = image.height;  // as stored
    PixelBuffer turned;
    try {
        turned.resize(image.pixels.size());
    } catch (const std::bad_alloc&) {
        return fail("out of memory turning the picture upright");
    }
    // Output (ox, oy) of a height x width picture reads stored (ix, iy).
    const std::size_t outStride = static_cast<std::size_t>(height) * size;
    const std::size_t inStride = image.stride();
    // In square tiles, so that neither side is walked a column at a time.
    constexpr int kTile = 64;
    // Output rows run over the stored width and output columns over the stored height, since the
    // sides swap.
    for (int oy0 = 0; oy0 < width; oy0 += kTile)
        for (int ox0 = 0; ox0 < height; ox0 += kTile)
            for (int oy = oy0; oy < std::min(width, oy0 + kTile); ++oy) {
                std::uint8_t* out = turned.data() + static_cast<std::size_t>(oy) * outStride;
                for (int ox = ox0; ox < std::min(height, ox0 + kTile); ++ox) {
                    int ix = 0, iy = 0;
                    // For 6 on a 3 x 2 picture, output (0, 0) reads stored (0, 1), so the
                    // bottom-left pixel moves to the top left. The default can only be 8 here.
                    switch (orientation) {
                    case 5: ix = oy, iy = ox; break;
                    case 6: ix = oy, iy = height - 1 - ox; break;
                    case 7: ix = width - 1 - oy, iy = height - 1 - ox; break;
                    default: ix = width - 1 - oy, iy = ox; break;
                    }
                    copyPixel(out + static_cast<std::size_t>(ox) * size,
                              image.pixels.data() + static_cast<std::size_t>(iy) * inStride +
                                  static_cast<std::size_t>(ix) * size,
                              size);
                }
            }
    // The image changes only once every pixel has been read; buffer and sides must change
    // together, as stride() follows width.
    image.pixels = std::move(turned);
    image.width = height;
    image.height = width;
    return true;
}

}  // namespace img
