// The row conversions every display path shares, checked against the
// per-pixel accessor on images of each depth, on spans that start and end
// anywhere, and on images whose buffers or palettes fall short.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/pixel_formats.h"
#include "core/xrgb_rows.h"

namespace {

// Every pixel a different colour, red and blue apart, so a swap, a shift or
// a wrong row shows.
img::Image Make(int width, int height, int depth, std::size_t paletteSize = 256) {
    img::Image image;
    image.width = width;
    image.height = height;
    image.depth = depth;
    // stride() works from the image's own fields, so those are set first.
    image.pixels.resize(image.stride() * static_cast<std::size_t>(height));
    // 37 is odd, so any 256 bytes in a row are all different: 11, 48, 85 and so on. As 8-bit
    // indices, the second one already lies past a 16-entry palette.
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
    if (depth != 24) {
        image.palette.resize(paletteSize);
        // Entry 5, for example, is (5, 250, 35).
        for (std::size_t i = 0; i < paletteSize; ++i)
            image.palette[i] = img::Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                        static_cast<std::uint8_t>(i * 7)};
    }
    return image;
}

// The top byte stays zero: (200, 10, 30) becomes 0x00C80A1E. Comparing whole words therefore also
// checks that the conversion clears that byte.
std::uint32_t Xrgb(img::Rgb c) { return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b; }

struct Case {
    const char* what;
    img::Image image;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    cases.push_back({"24-bit", Make(37, 5, 24)});
    cases.push_back({"24-bit, one pixel wide", Make(1, 3, 24)});
    cases.push_back({"8-bit", Make(29, 4, 8)});
    cases.push_back({"8-bit, indices past a 16-entry palette read black", Make(23, 3, 8, 16)});
    img::Image shortBuffer = Make(19, 6, 24);
    // The 10 extra bytes end the buffer inside row 3, after three whole pixels and one byte of the
    // fourth, so the cut falls in the middle of a pixel.
    shortBuffer.pixels.resize(shortBuffer.stride() * 3 + 10);  // rows 3 and up (mostly) missing
    cases.push_back({"24-bit, buffer shorter than the rows", std::move(shortBuffer)});
    img::Image shortPalette = Make(17, 4, 8, 0);
    cases.push_back({"8-bit, no palette at all", std::move(shortPalette)});
    return cases;
}

TEST(XrgbRows, EverySpanMatchesThePixelAccessor) {
    // Counts the cases from 1 for the messages; the image row is the y after the coordinates.
    int row = 0;
    for (const Case& c : Cases()) {
        ++row;
        const img::Image& image = c.image;
        const img::XrgbRows rows(image);
        // The extra word leaves room for a guard even after a span of full width. 0xDEADBEEF
        // cannot pass for a pixel, whose top byte is zero.
        std::vector<std::uint32_t> words(static_cast<std::size_t>(image.width) + 1, 0xDEADBEEF);
        std::vector<std::uint8_t> scratch(static_cast<std::size_t>(image.width) * 3 + 3, 0xAB);
        for (int y = 0; y < image.height; ++y)
            for (int x0 = 0; x0 < image.width; ++x0)
                for (int count : {1, 2, image.width - x0}) {
                    // Near the right edge a span of 2 would leave the row: in the image one pixel
                    // wide, only the spans of 1 are tried.
                    if (x0 + count > image.width) continue;
                    // The span before overwrote some words, so the guard value is put back
                    // everywhere.
                    words.assign(words.size(), 0xDEADBEEF);
                    rows.convert(y, x0, count, words.data());
                    // The result may point into the image or into scratch, so the checks read
                    // through the returned pointer and never through scratch.
                    const std::uint8_t* rgb = rows.rgb(y, x0, count, scratch.data());
                    for (int i = 0; i < count; ++i) {
                        // at() is the yardstick, also where the buffer or palette falls short, so
                        // the test proves that both ways agree.
                        const img::Rgb want = image.at(x0 + i, y);
                        ASSERT_EQ(words[static_cast<std::size_t>(i)], Xrgb(want))
                            << "row " << row << " (" << c.what << ") xrgb at " << x0 + i << "," << y;
                        ASSERT_EQ((img::Rgb{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}), want)
                            << "row " << row << " (" << c.what << ") rgb at " << x0 + i << "," << y;
                    }
                    // The word just after the span is checked, so even a short span inside the row
                    // must not spill into its neighbour.
                    ASSERT_EQ(words[static_cast<std::size_t>(count)], 0xDEADBEEF)
                        << "row " << row << ": wrote past the span";
                }
    }
}

TEST(XrgbRows, A24BitRowIsHandedOutWithoutACopy) {
    const img::Image image = Make(8, 2, 24);
    const img::XrgbRows rows(image);
    std::uint8_t scratch[24];
    // The addresses are compared, not the colours: pixel 2 of the row starts 2 * 3 = 6 bytes in,
    // and a copy in scratch would fail.
    EXPECT_EQ(rows.rgb(1, 2, 5, scratch), image.row(1) + 6);
}

// The byte order swap of BMP rows at every width around its five-pixel
// steps, with a guard after the row that must stay untouched.
TEST(SwapRedBlue, EveryWidthSwapsEachPixelAndStaysInTheRow) {
    // Widths 1 to 4 never fill a five-pixel step, and 41 is eight steps with one pixel left over.
    for (int width = 1; width <= 41; ++width) {
        std::vector<std::uint8_t> src(static_cast<std::size_t>(width) * 3);
        // The widest row has 123 bytes, and the odd factor 13 keeps them all different, so a byte
        // from the wrong place cannot go unseen. Pixel 0 is 1, 14, 27 and must come out as 27, 14,
        // 1.
        for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 13 + 1);
        std::vector<std::uint8_t> dst(src.size() + 16, 0x5A);
        // Source and target are separate buffers here; swapping in place is not covered.
        img::px::swapRedBlue(src.data(), dst.data(), width);
        for (int x = 0; x < width; ++x) {
            const std::size_t p = static_cast<std::size_t>(x) * 3;
            ASSERT_EQ(dst[p], src[p + 2]) << "width " << width << " pixel " << x;
            ASSERT_EQ(dst[p + 1], src[p + 1]) << "width " << width << " pixel " << x;
            ASSERT_EQ(dst[p + 2], src[p]) << "width " << width << " pixel " << x;
        }
        for (std::size_t i = src.size(); i < dst.size(); ++i)
            ASSERT_EQ(dst[i], 0x5A) << "width " << width << ": wrote past the row";
    }
}

}  // namespace
