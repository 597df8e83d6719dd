/*
 * Blends RGBA rows over a solid background into RGB, and finds the orientation in a block of EXIF
 * data, giving 1 when none can be read.
 */
#include "rgba_rows.h"

#include <cstring>

#include "core/pixel_formats.h"

namespace img::rgba {

void overBackground(const std::uint8_t* src, std::uint8_t* dst, int width, Rgb background) {
    const std::uint32_t bg[3] = {background.r, background.g, background.b};
    for (int x = 0; x < width; ++x, src += 4, dst += 3) {
        const std::uint32_t a = src[3];
        for (int c = 0; c < 3; ++c) {
            // Exact division by 255, rounded.
            const std::uint32_t v = src[c] * a + bg[c] * (255 - a) + 128;
            // For a sample of 200 at alpha 128 over black, v is 25728, and (25728 + 100) >> 8
            // gives 100, as 100.39 rounds.
            dst[c] = static_cast<std::uint8_t>((v + (v >> 8)) >> 8);
        }
    }
}

int exifOrientation(Bytes exif) {
    // Offsets inside EXIF count from the byte-order mark, so a leading identifier has to go first.
    if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0) exif = exif.subspan(6);
    if (exif.size() < 8) return 1;
    const bool little = exif[0] == 'I' && exif[1] == 'I';
    if (!little && !(exif[0] == 'M' && exif[1] == 'M')) return 1;
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? px::le16(exif.data() + at) : px::be16(exif.data() + at);
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? px::le32(exif.data() + at) : (u16(at) << 16) | u16(at + 2);
    };
    if (u16(2) != 42) return 1;
    const std::uint32_t ifd = u32(4);
    if (!px::fits(exif, ifd, 2)) return 1;
    const std::uint32_t entries = u16(ifd);
    for (std::uint32_t i = 0; i < entries; ++i) {
        // Entries are 12 bytes each after the two-byte count: with ifd at 8, entry 1 starts at 22.
        const std::uint64_t at = ifd + 2 + std::uint64_t{i} * 12;
        if (!px::fits(exif, at, 12)) return 1;
        if (u16(at) != 0x0112) continue;
        // SHORT, count 1: the value sits in the first half of the field.
        const std::uint32_t value = u16(at) == 0x0112 && u16(at + 2) == 3 ? u16(at + 8) : 0;
        // The first orientation entry settles the result; a wrong type or a value outside 1 to 8
        // counts as 1.
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

}  // namespace img::rgba
