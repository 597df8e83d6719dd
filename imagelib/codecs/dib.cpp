// A packed DIB is a BMP file without its 14-byte file header: rebuild the
// header so the one BMP reader (and its hardening) does the work.
#include <cstring>
#include <vector>

#include "codecs.h"
#include "core/codec.h"
#include "core/pixel_formats.h"

namespace img {

// Finds where a headerless bitmap's pixels start, then puts a file header in front of the bytes
// and hands them to decodeBmp. packedDibLayout adds up the header, colour table and masks but does
// not check that the sum lies inside the data; decodePackedDib does that before it builds the
// file. Errors start with the calling codec's name.
Result<PackedDibLayout> packedDibLayout(Bytes dib, const char* codec) {
    const std::string name(codec);
    if (dib.size() < 12) return fail(name + ": bitmap header runs past the end of its record");
    PackedDibLayout layout;
    layout.headerSize = px::le32(dib.data());
    std::uint64_t tableBytes = 0;
    if (layout.headerSize == 12) {
        layout.width = px::le16(dib.data() + 4);
        layout.height = px::le16(dib.data() + 6);
        layout.bitCount = px::le16(dib.data() + 10);
        // This header's table has three-byte entries and is always full: 4 bits give 3 << 4 = 48
        // bytes, so the pixels start at 60.
        if (layout.bitCount <= 8) tableBytes = 3ull << layout.bitCount;
    } else if (layout.headerSize >= 40 && layout.headerSize <= 124) {
        // The first check promised only 12 bytes, and the fields below reach to byte 35.
        if (dib.size() < 40) return fail(name + ": bitmap header runs past the end of its record");
        layout.width = static_cast<std::int32_t>(px::le32(dib.data() + 4));
        layout.height = static_cast<std::int32_t>(px::le32(dib.data() + 8));
        layout.bitCount = px::le16(dib.data() + 14);
        layout.compression = px::le32(dib.data() + 16);
        const std::uint64_t used = px::le32(dib.data() + 32);
        // A count of zero means a full table up to 8 bits and none above; 8 bits give 256 entries,
        // 1024 bytes. A stated count holds at any depth, and 64 bits keep its product with 4 from
        // wrapping.
        const std::uint64_t entries = used ? used : (layout.bitCount <= 8 ? 1ull << layout.bitCount : 0);
        tableBytes = entries * 4;
        // Masks follow a plain info header; the longer headers hold them.
        if (layout.headerSize == 40 && layout.compression == 3) tableBytes += 12;
        if (layout.headerSize == 40 && layout.compression == 6) tableBytes += 16;
    } else {
        return fail(name + ": unknown bitmap header size " + std::to_string(layout.headerSize));
    }
    layout.bitsOffset = std::uint64_t{layout.headerSize} + tableBytes;
    return layout;
}

Result<Image> decodePackedDib(Bytes dib, const Limits& limits, const char* codec) {
    const std::string name(codec);
    auto layout = packedDibLayout(dib, codec);
    if (!layout) return layout.error();
    const std::uint64_t offset = 14 + layout->bitsOffset;
    // An offset exactly at the end passes, leaving decodeBmp to judge a bitmap without pixel
    // bytes.
    if (offset > dib.size() + 14) return fail(name + ": bitmap colour table runs past the end of its record");
    std::vector<std::uint8_t> file;
    try {
        file.resize(14 + dib.size());
    } catch (const std::bad_alloc&) {
        return fail(name + ": out of memory for a bitmap", ErrorKind::OutOfMemory);
    }
    const std::uint64_t total = file.size();
    file[0] = 'B';
    file[1] = 'M';
    // Size and offset are written low byte first whatever the host's byte order; bytes 6 to 9 keep
    // the zeros from resize.
    for (int i = 0; i < 4; ++i) file[2 + i] = static_cast<std::uint8_t>(total >> (8 * i));
    for (int i = 0; i < 4; ++i) file[10 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
    std::memcpy(file.data() + 14, dib.data(), dib.size());
    auto decoded = decodeBmp(file, limits);
    // The error kind is passed on, so callers can still tell a size limit from damaged data.
    if (!decoded) return fail(name + ": embedded bitmap: " + decoded.error().message, decoded.error().kind);
    return decoded;
}

}  // namespace img
