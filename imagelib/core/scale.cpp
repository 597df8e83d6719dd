// Nearest-neighbour scaling for each paint: the source column of every
// target column is worked out once, and a target row that repeats the row
// above is copied whole.
#include <cstring>
#include <new>

#include "codec.h"

namespace img {

// Checks the source image and the target size before allocating, so the index arithmetic below
// rests on a well-formed image and positive dimensions. Samples are copied, not blended: an 8-bit
// result holds palette indexes that stay valid because the source's palette is copied with them.
Result<Image> scale(const Image& image, int width, int height) {
    std::string why;
    if (!isWellFormed(image, &why)) return fail("scale: " + why);
    if (width <= 0 || height <= 0) return fail("scale: the target size is empty");
    if (!withinLimits(Limits{}, width, height, &why, "scale")) return fail(why);
    auto made = allocate(width, height, image.depth, "scale");
    if (!made) return made.error();
    Image out = std::move(made.value());
    out.palette = image.palette;

    const int bytes = image.depth == 24 ? 3 : 1;
    std::vector<std::size_t> columns;
    try {
        columns.resize(static_cast<std::size_t>(width));
    } catch (const std::bad_alloc&) {
        return fail("scale: out of memory", ErrorKind::OutOfMemory);
    }
    // The 64-bit product cannot overflow, and dividing last rounds down, which keeps the column
    // below image.width. From 4 columns to 6 the sources are 0, 0, 1, 2, 2, 3; at 24 bits they are
    // stored as byte offsets 0, 0, 3, 6, 6, 9.
    for (int x = 0; x < width; ++x)
        columns[static_cast<std::size_t>(x)] =
            static_cast<std::size_t>(static_cast<std::uint64_t>(x) * image.width / width) * bytes;

    // No source row is -1, so row 0 is not taken for a repeat and y - 1 stays valid.
    int previous = -1;
    for (int y = 0; y < height; ++y) {
        const int sy = static_cast<int>(static_cast<std::uint64_t>(y) * image.height / height);
        std::uint8_t* dst = out.row(y);
        if (sy == previous) {
            std::memcpy(dst, out.row(y - 1), out.stride());
            continue;
        }
        const std::uint8_t* src = image.row(sy);
        if (bytes == 1) {
            for (int x = 0; x < width; ++x) dst[x] = src[columns[static_cast<std::size_t>(x)]];
        } else {
            for (int x = 0; x < width; ++x, dst += 3) {
                const std::uint8_t* p = src + columns[static_cast<std::size_t>(x)];
                dst[0] = p[0];
                dst[1] = p[1];
                dst[2] = p[2];
            }
        }
        previous = sy;
    }
    return out;
}

}  // namespace img
