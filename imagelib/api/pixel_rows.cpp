/*
 * Converts an image to 32-bit pixels, directly into the output when the sizes match. Otherwise
 * each needed source row is converted whole into a buffer, from which a precomputed column table
 * picks the pixels.
 */
#include "pixel_rows.h"

#include <vector>

#include "core/xrgb_rows.h"

namespace img::api {

void FillXrgb(const Image& image, int width, int height, std::uint32_t* out) {
    const XrgbRows rows(image);
    if (width == image.width && height == image.height) {
        for (int y = 0; y < height; ++y)
            rows.convert(y, 0, width, out + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
        return;
    }
    // Source column of each destination column, computed once per call;
    // a source row is converted once however many rows repeat it.
    std::vector<int> columns(static_cast<std::size_t>(width));
    // Rounds down, so the index stays below the image's width: 5 columns drawn as 3 take 0, 1 and
    // 3.
    for (int x = 0; x < width; ++x)
        columns[static_cast<std::size_t>(x)] = static_cast<int>(static_cast<std::int64_t>(x) * image.width / width);
    std::vector<std::uint32_t> source(static_cast<std::size_t>(image.width));
    int converted = -1;
    for (int y = 0; y < height; ++y) {
        const int sy = static_cast<int>(static_cast<std::int64_t>(y) * image.height / height);
        // sy never decreases, so remembering one row is enough: 2 rows drawn as 4 give 0, 0, 1, 1
        // and two conversions.
        if (sy != converted) {
            rows.convert(sy, 0, image.width, source.data());
            converted = sy;
        }
        std::uint32_t* row = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) row[x] = source[static_cast<std::size_t>(columns[static_cast<std::size_t>(x)])];
    }
}

}  // namespace img::api
