// An image's rows as 0x00RRGGBB words or as packed R G B bytes: the one
// conversion every path that shows an image (painting, the clipboard, the
// wallpaper) goes through, a row or a part of a row at a time.
#pragma once

#include <array>
#include <cstdint>

#include "image.h"

namespace img {

class XrgbRows {
public:
    // The image must outlive this object and keep its pixels unchanged.
    explicit XrgbRows(const Image& image);

    // count pixels of row y from column x0 on; the caller keeps the span
    // inside the image. Same colours as Image::at, an index the palette
    // does not cover reading as black.
    void convert(int y, int x0, int count, std::uint32_t* out) const;
    // The same span as R G B bytes. For a 24-bit image whose row is in
    // memory this is the image's own row, nothing copied; otherwise the
    // bytes are made in scratch (3 * count bytes) and scratch is returned.
    const std::uint8_t* rgb(int y, int x0, int count, std::uint8_t* scratch) const;

private:
    bool rowPresent(int y) const;

    const Image& image_;
    std::array<std::uint32_t, 256> lut_{};
    std::array<Rgb, 256> rgbLut_{};
};

}  // namespace img
