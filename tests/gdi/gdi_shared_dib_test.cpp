// Bitmaps over lent pixels: they read the lender's bytes without a copy,
// keep them alive, and never write them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gdi/gdi.h"
#include "gdi/shared_dib.h"
#include "gdi/surface.h"

namespace {

// Checks bitmaps made by kv::CreateSharedDIB over pixels that the test holds in a shared_ptr.
// Pixels fills the buffer with a colour computed from each position, Header32 describes it, Drawn
// blits the bitmap onto a fresh surface, and ExpectPattern compares that surface with Want, which
// computes the same colours again. Drawing into such a bitmap gives it its own copy, so the tests
// compare addresses and bytes as well as colours. A bitmap has to be out of its DC before it can
// be passed to Drawn or deleted.
BITMAPINFO Header32(int w, int h) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// w x h 32-bit pixels, each different: 0x00RRGGBB with x in red, y in blue,
// so a swap of channels or axes shows.
std::shared_ptr<std::uint8_t[]> Pixels(int w, int h) {
    // Rows are w * 4 bytes with no padding, which is also the row size of a 32-bit DIB.
    auto bytes = std::make_shared<std::uint8_t[]>(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixel 1,2 becomes 0x00113342: red 0x10 + 1, green 0x33, blue 0x40 + 2. The channels
            // stay apart while x is below 240 and y below 192.
            const std::uint32_t v =
                (static_cast<std::uint32_t>(0x10 + x) << 16) | 0x3300 | static_cast<std::uint32_t>(0x40 + y);
            std::memcpy(bytes.get() + (static_cast<std::size_t>(y) * w + x) * 4, &v, 4);
        }
    return bytes;
}
// Must stay the same formula as in Pixels, or the comparisons fail for bitmaps that are right.
std::uint32_t Want(int x, int y) {
    return (static_cast<std::uint32_t>(0x10 + x) << 16) | 0x3300 | static_cast<std::uint32_t>(0x40 + y);
}

// The bitmap BitBlt'ed onto a fresh surface of its size.
kv::Surface Drawn(HBITMAP bitmap, int w, int h) {
    kv::Surface s;
    // Pixels gives green 0x33, so this fill colour can't be mistaken for a pixel that was drawn.
    s.Resize(w, h, 0x00ABCDEF);
    HDC target = kv::CreateSurfaceDC(&s, nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, ToObject(bitmap));
    EXPECT_TRUE(old);
    EXPECT_TRUE(BitBlt(target, 0, 0, w, h, memory, 0, 0, SRCCOPY));
    // Puts the old bitmap back, so that the caller can select or delete this one afterwards.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteDC(target);
    return s;
}

// A failed ASSERT_EQ leaves this helper at the first wrong pixel, but the calling test goes on.
void ExpectPattern(const kv::Surface& s) {
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) ASSERT_EQ(s.Row(y)[x], Want(x, y)) << "at " << x << "," << y;
}

TEST(SharedDib, ReadsTheLentBytesInPlaceTopDownAndBottomUp) {
    const int w = 5, h = 3;
    auto bytes = Pixels(w, h);
    for (const bool topDown : {true, false}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        BITMAPINFO info = Header32(w, topDown ? -h : h);
        HBITMAP bitmap = kv::CreateSharedDIB(&info, bytes, static_cast<std::size_t>(w) * h * 4);
        ASSERT_TRUE(bitmap);
        BITMAP described{};
        ASSERT_EQ(GetObject(ToObject(bitmap), sizeof(described), &described), static_cast<int>(sizeof(described)));
        EXPECT_EQ(described.bmWidth, w);
        // GetObject gives the height as positive, even when the header had -3 for top-down rows.
        EXPECT_EQ(described.bmHeight, h);
        EXPECT_EQ(described.bmWidthBytes, w * 4);
        EXPECT_EQ(described.bmBitsPixel, 32);
        EXPECT_EQ(described.bmBits, bytes.get());  // no copy was made
        kv::Surface s = Drawn(bitmap, w, h);
        if (topDown) {
            ExpectPattern(s);
        } else {
            // The lent rows are read from the bottom up.
            for (int y = 0; y < h; ++y) EXPECT_EQ(s.Row(y)[1], Want(1, h - 1 - y));
        }
        // StretchDIBits from the bits GetObject gives reads the same pixels.
        kv::Surface t;
        t.Resize(w, h);
        HDC target = kv::CreateSurfaceDC(&t, nullptr);
        EXPECT_EQ(StretchDIBits(target, 0, 0, w, h, 0, 0, w, h, described.bmBits, &info, DIB_RGB_COLORS, SRCCOPY), h);
        DeleteDC(target);
        // The bottom-up check above reads column 1 alone; this compares the whole surface, drawn
        // by a second route.
        EXPECT_EQ(t.pixels, s.pixels);
        EXPECT_TRUE(DeleteObject(ToObject(bitmap)));
    }
}

TEST(SharedDib, RefusesTooFewBytesNoBytesAndBadFormats) {
    auto bytes = Pixels(4, 4);
    BITMAPINFO info = Header32(4, -4);
    // 4 x 4 pixels of 4 bytes need 64, so 63 is one too few.
    EXPECT_EQ(kv::CreateSharedDIB(&info, bytes, 4 * 4 * 4 - 1), nullptr);
    EXPECT_EQ(kv::CreateSharedDIB(&info, nullptr, 4 * 4 * 4), nullptr);
    EXPECT_EQ(kv::CreateSharedDIB(nullptr, bytes, 4 * 4 * 4), nullptr);
    BITMAPINFO compressed = info;
    compressed.bmiHeader.biCompression = BI_BITFIELDS;
    EXPECT_EQ(kv::CreateSharedDIB(&compressed, bytes, 4 * 4 * 4), nullptr);
    BITMAPINFO empty = Header32(0, 4);
    EXPECT_EQ(kv::CreateSharedDIB(&empty, bytes, 4 * 4 * 4), nullptr);
}

TEST(SharedDib, OutlivesItsLenderAndDeletingReleasesOnlyItsReference) {
    const int w = 4, h = 2;
    // A weak_ptr tells whether the pixels still exist without keeping them alive itself.
    std::weak_ptr<std::uint8_t[]> watch;
    HBITMAP first = nullptr, second = nullptr;
    {
        auto bytes = Pixels(w, h);
        watch = bytes;
        BITMAPINFO info = Header32(w, -h);
        first = kv::CreateSharedDIB(&info, bytes, static_cast<std::size_t>(w) * h * 4);
        second = kv::CreateSharedDIB(&info, bytes, static_cast<std::size_t>(w) * h * 4);
        ASSERT_TRUE(first && second);
    }
    // The lender let go; both bitmaps still hold the pixels.
    ASSERT_FALSE(watch.expired());
    ExpectPattern(Drawn(first, w, h));
    ASSERT_TRUE(DeleteObject(ToObject(first)));
    ASSERT_FALSE(watch.expired());
    ExpectPattern(Drawn(second, w, h));
    // A bitmap still selected cannot be deleted, so the pixels stay too.
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, ToObject(second));
    EXPECT_FALSE(DeleteObject(ToObject(second)));
    EXPECT_FALSE(watch.expired());
    SelectObject(memory, old);
    DeleteDC(memory);
    // The last holder goes here, so the pixels are freed at once.
    ASSERT_TRUE(DeleteObject(ToObject(second)));
    EXPECT_TRUE(watch.expired());
}

// Every way of drawing into a memory DC, each on a fresh shared bitmap.
TEST(SharedDib, DrawingIntoOneCopiesItAndLeavesTheLenderAndOthersAlone) {
    const int w = 6, h = 4;
    auto bytes = Pixels(w, h);
    // The lent bytes are compared with this copy after each way of drawing.
    const std::vector<std::uint8_t> original(bytes.get(), bytes.get() + w * h * 4);
    BITMAPINFO info = Header32(w, -h);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const std::uint32_t white = 0x00FFFFFF;
    std::vector<std::uint32_t> blackRow(w, 0);
    const struct {
        const char* name;
        // Lambdas without captures convert to this plain pointer, so what they need comes in as
        // arguments.
        bool (*draw)(HDC, HBRUSH, const BITMAPINFO&, const std::uint32_t*);
        std::uint32_t at11;  // what pixel 1,1 of the drawn bitmap becomes
    } rows[] = {
        {"FillRect",
         [](HDC dc, HBRUSH b, const BITMAPINFO&, const std::uint32_t*) {
             // Right and bottom are exclusive: pixels 0 to 2 each way turn red, 1,1 among them.
             const RECT r{0, 0, 3, 3};
             return FillRect(dc, &r, b) != 0;
         },
         0x00FF0000},
        {"BitBlt WHITENESS",
         [](HDC dc, HBRUSH, const BITMAPINFO&, const std::uint32_t*) {
             return BitBlt(dc, 1, 1, 2, 2, nullptr, 0, 0, WHITENESS) != FALSE;
         },
         white},
        {"BitBlt onto itself",
         [](HDC dc, HBRUSH, const BITMAPINFO&, const std::uint32_t*) {
             // Source and target overlap in one bitmap; pixel 1,1 takes the colour of 0,0, which
             // is 0x00103340.
             return BitBlt(dc, 1, 1, 3, 2, dc, 0, 0, SRCCOPY) != FALSE;
         },
         Want(0, 0)},
        {"StretchDIBits",
         [](HDC dc, HBRUSH, const BITMAPINFO& i, const std::uint32_t* black) {
             // The black row is one line high, so the copied header gets height -1; it lands on
             // row 1 of the bitmap.
             BITMAPINFO one = i;
             one.bmiHeader.biHeight = -1;
             return StretchDIBits(dc, 0, 1, 6, 1, 0, 0, 6, 1, black, &one, DIB_RGB_COLORS, SRCCOPY) == 1;
         },
         0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        HBITMAP drawnInto = kv::CreateSharedDIB(&info, bytes, original.size());
        HBITMAP bystander = kv::CreateSharedDIB(&info, bytes, original.size());
        ASSERT_TRUE(drawnInto && bystander);
        HDC memory = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(memory, ToObject(drawnInto));
        ASSERT_TRUE(r.draw(memory, red, info, blackRow.data()));
        // Drawn selects the bitmap into a DC of its own, so it must leave this one first.
        SelectObject(memory, old);
        DeleteDC(memory);
        EXPECT_EQ(std::memcmp(bytes.get(), original.data(), original.size()), 0) << "the lent bytes were written";
        ExpectPattern(Drawn(bystander, w, h));
        const kv::Surface changed = Drawn(drawnInto, w, h);
        EXPECT_EQ(changed.Row(1)[1], r.at11);
        EXPECT_EQ(changed.Row(h - 1)[w - 1], Want(w - 1, h - 1));  // the rest is the copied pattern
        // GetObject now describes the bitmap's own copy.
        BITMAP described{};
        ASSERT_TRUE(GetObject(ToObject(drawnInto), sizeof(described), &described));
        EXPECT_NE(described.bmBits, bytes.get());
        DeleteObject(ToObject(drawnInto));
        DeleteObject(ToObject(bystander));
    }
    DeleteObject(reinterpret_cast<HGDIOBJ>(red));
}

}  // namespace
