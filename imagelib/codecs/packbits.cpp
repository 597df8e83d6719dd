/*
 * Expands run-length coded data until the output is exactly full, checking both buffers before
 * each copy.
 */
#include "packbits.h"

#include <cstring>

namespace img {

bool unpackBits(Bytes src, std::span<std::uint8_t> out, int unit) {
    std::size_t in = 0, put = 0;
    const std::size_t u = static_cast<std::size_t>(unit);
    while (put < out.size()) {
        if (in >= src.size()) return false;
        // The count byte is signed: 0..127 copy, -127..-1 repeat.
        const int n = src[in] < 0x80 ? src[in] : src[in] - 0x100;
        // For example, 0xFE is 254 - 256 = -2, a run of 1 - (-2) = 3 units.
        ++in;
        if (n >= 0) {
            const std::size_t len = (static_cast<std::size_t>(n) + 1) * u;
            // Comparing with what is left, rather than adding to the offset, can't wrap around.
            if (src.size() - in < len || out.size() - put < len) return false;
            std::memcpy(out.data() + put, src.data() + in, len);
            in += len;
            put += len;
        } else if (n != -128) {
            const std::size_t count = static_cast<std::size_t>(1 - n);
            if (src.size() - in < u || out.size() - put < count * u) return false;
            for (std::size_t i = 0; i < count; ++i, put += u) std::memcpy(out.data() + put, src.data() + in, u);
            in += u;
        }
        // -128 is a no-op byte.
    }
    // Input left over once the output is full is ignored.
    return true;
}

}  // namespace img
