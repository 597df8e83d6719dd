// A packed DIB is a BMP file without its 14-byte file header: rebuild the
// header so the one BMP reader (and its hardening) does the work.
#include "dib.h"

#include <cstring>
#include <vector>

#include "codecs.h"
#include "core/pixel_formats.h"

namespace img {

Result<Image> decodePackedDib(Bytes dib, const Limits& limits, const char* codec) {
    const std::string name(codec);
    if (dib.size() < 12) return fail(name + ": bitmap header runs past the end of its record");
    const std::uint32_t headerSize = px::le32(dib.data());
    std::uint64_t tableBytes = 0;
    if (headerSize == 12) {
        const unsigned bits = px::le16(dib.data() + 10);
        if (bits <= 8) tableBytes = 3ull << bits;
    } else if (headerSize >= 40 && headerSize <= 124) {
        if (dib.size() < 40) return fail(name + ": bitmap header runs past the end of its record");
        const unsigned bits = px::le16(dib.data() + 14);
        const std::uint32_t compression = px::le32(dib.data() + 16);
        const std::uint64_t used = px::le32(dib.data() + 32);
        const std::uint64_t entries = used ? used : (bits <= 8 ? 1ull << bits : 0);
        tableBytes = entries * 4;
        // Masks follow a plain info header; the longer headers hold them.
        if (headerSize == 40 && compression == 3) tableBytes += 12;
        if (headerSize == 40 && compression == 6) tableBytes += 16;
    } else {
        return fail(name + ": unknown bitmap header size " + std::to_string(headerSize));
    }
    const std::uint64_t offset = 14 + std::uint64_t{headerSize} + tableBytes;
    if (offset > dib.size() + 14) return fail(name + ": bitmap colour table runs past the end of its record");
    std::vector<std::uint8_t> file;
    try {
        file.resize(14 + dib.size());
    } catch (const std::bad_alloc&) {
        return fail(name + ": out of memory for a bitmap");
    }
    const std::uint64_t total = file.size();
    file[0] = 'B';
    file[1] = 'M';
    for (int i = 0; i < 4; ++i) file[2 + i] = static_cast<std::uint8_t>(total >> (8 * i));
    for (int i = 0; i < 4; ++i) file[10 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
    std::memcpy(file.data() + 14, dib.data(), dib.size());
    auto decoded = decodeBmp(file, limits);
    if (!decoded) return fail(name + ": embedded bitmap: " + decoded.error().message);
    return decoded;
}

}  // namespace img
