// BitBlt, StretchDIBits and SetDIBitsToDevice against a per-pixel model of
// what each call must leave on a surface.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gdi/gdi.h"
#include "gdi/surface.h"

namespace {

// Its low byte is 0x56 while Pattern always ends in 0x5A, so an untouched pixel can never pass for
// a copied one.
constexpr std::uint32_t kPaper = 0x00123456;

// A top-down 32-bit DIB section whose pixel (x, y) is Pattern(x, y).
std::uint32_t Pattern(int x, int y) {
    // The column goes into the red byte and the row into the green one: Pattern(3, 4) is
    // 0x0003045A. Coordinates below 256 therefore give each pixel its own colour, and a wrong
    // value tells where it came from.
    return 0x00000000u | (static_cast<std::uint32_t>(x & 0xFF) << 16) | ((y & 0xFF) << 8) | 0x5A;
}

// Builds the same picture in either row order, so the expected result does not depend on topDown.
// The caller owns the bitmap and must delete it.
HBITMAP PatternBitmap(int w, int h, bool topDown) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height marks a top-down DIB, whose first row in memory is the top one.
    info.bmiHeader.biHeight = topDown ? -h : h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_TRUE(b && bits);
    auto* p = static_cast<std::uint32_t*>(bits);
    // In a bottom-up bitmap 12 rows high, picture row 0 goes to memory row 11. Rows of 32-bit
    // pixels need no padding, so w serves as the row step.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[(topDown ? y : h - 1 - y) * w + x] = Pattern(x, y);
    return b;
}

// One BitBlt call and its surroundings. The target x and y are logical and get the viewport origin
// added; clipRect is in surface pixels and counts only when clip is true.
struct BlitCase {
    const char* name;
    int originX, originY;
    bool clip;
    RECT clipRect;
    int x, y, w, h, sx, sy;
    bool topDown;
};

// googletest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const BlitCase& c, std::ostream* os) { *os << c.name; }

class BlitTable : public ::testing::TestWithParam<BlitCase> {};

// Makes the call once, then works out for every surface pixel on its own what should be there.
// This catches pixels written outside the target as well as wrong ones inside it.
TEST_P(BlitTable, SurfaceHoldsExactlyTheClippedCopy) {
    const BlitCase& c = GetParam();
    const int srcW = 20, srcH = 12;
    kv::Surface surface;
    surface.Resize(32, 24, kPaper);
    HBITMAP bitmap = PatternBitmap(srcW, srcH, c.topDown);
    HDC memory = CreateCompatibleDC(nullptr);
    // The memory DC supplies BitBlt's source pixels, so the bitmap has to be selected before the
    // call.
    ASSERT_TRUE(SelectObject(memory, ToObject(bitmap)));
    HDC dc = kv::CreateSurfaceDC(&surface, c.clip ? &c.clipRect : nullptr);
    SetViewportOrg(dc, c.originX, c.originY);
    ASSERT_TRUE(BitBlt(dc, c.x, c.y, c.w, c.h, memory, c.sx, c.sy, SRCCOPY));

    int wrong = 0;
    for (int py = 0; py < surface.height; ++py) {
        for (int px = 0; px < surface.width; ++px) {
            std::uint32_t expected = kPaper;
            // The right and bottom edges are excluded, as usual for a RECT: the clip {4, 3, 15, 9}
            // lets columns 4 to 14 and rows 3 to 8 through.
            const bool inClip = !c.clip || (px >= c.clipRect.left && px < c.clipRect.right && py >= c.clipRect.top &&
                                            py < c.clipRect.bottom);
            // Goes backwards from a surface pixel to its source pixel. In case 3, with origin -5
            // and x 10, surface column 5 is logical column 10 and shows source column 0.
            const int lx = px - c.originX, ly = py - c.originY;
            const int srcX = c.sx + lx - c.x, srcY = c.sy + ly - c.y;
            // Where the source rectangle reaches outside the bitmap the paper must stay. In case
            // 9, sx is -3 and x is 2, so columns 2 to 4 are untouched and column 5 shows source
            // column 0.
            if (inClip && lx >= c.x && lx < c.x + c.w && ly >= c.y && ly < c.y + c.h && srcX >= 0 && srcX < srcW &&
                srcY >= 0 && srcY < srcH)
                expected = Pattern(srcX, srcY);
            const std::uint32_t actual = surface.Row(py)[px];
            // Counts every wrong pixel but reports the first five only, which keeps a badly
            // failing case readable.
            if (actual != expected && wrong++ < 5)
                ADD_FAILURE() << c.name << ": pixel (" << px << "," << py << ") expected " << std::hex << expected
                              << " actual " << actual;
        }
    }
    EXPECT_EQ(wrong, 0) << c.name;
    // The memory DC goes first, because a bitmap still selected into a DC cannot be deleted on
    // Windows and the check below expects success.
    DeleteDC(dc);
    DeleteDC(memory);
    EXPECT_TRUE(DeleteObject(ToObject(bitmap)));
}

// The target sizes and offsets are chosen against a 20x12 source and a 32x24 surface, both fixed
// in the test body. Changing either size can make a case stop crossing the edge it is named for.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlitTable,
    ::testing::Values(BlitCase{"1 whole source at 0,0", 0, 0, false, {}, 0, 0, 20, 12, 0, 0, true},
                      BlitCase{"2 bottom-up source", 0, 0, false, {}, 3, 4, 20, 12, 0, 0, false},
                      BlitCase{"3 viewport origin moves it", -5, 7, false, {}, 10, 2, 20, 12, 0, 0, true},
                      BlitCase{"4 clip cuts it", 0, 0, true, {4, 3, 15, 9}, 0, 0, 20, 12, 0, 0, true},
                      BlitCase{"5 clip with origin", 6, -3, true, {10, 0, 32, 10}, 0, 0, 20, 12, 0, 0, false},
                      BlitCase{"6 past the surface's edges", 0, 0, false, {}, -7, -5, 20, 12, 0, 0, true},
                      BlitCase{"7 beyond the right and bottom", 0, 0, false, {}, 25, 18, 20, 12, 0, 0, true},
                      BlitCase{"8 source offset reaches outside the source", 0, 0, false, {}, 2, 2, 20, 12, 8, 5, true},
                      BlitCase{"9 negative source offset", 0, 0, false, {}, 2, 2, 10, 10, -3, -2, false},
                      BlitCase{"10 clip outside the surface", 0, 0, true, {-10, -10, 5, 40}, 0, 0, 20, 12, 0, 0, true},
                      BlitCase{
                          "11 origin as a scroller sets it", -12, -6, true, {0, 0, 32, 24}, 0, 0, 20, 12, 0, 0, true}));

// Pixel (x, y) of a DIB of each depth laid out by hand: catches nibble and
// bit order, row padding and row direction.
struct DepthCase {
    int bits;
    bool topDown;
};

// Each case runs through two drawing routes, BitBlt from a selected section and StretchDIBits from
// the same memory.
class DibDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(DibDepth, SectionBitsDrawAsLaidOut) {
    const DepthCase c = GetParam();
    const int w = 13, h = 5;  // odd width: rows need padding at every depth
    // BITMAPINFO declares a single palette entry, so room for 256 is added behind the header. The
    // vector starts at zero, which leaves biCompression at BI_RGB and biClrUsed at 0, meaning a
    // full palette.
    std::vector<std::uint8_t> storage(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* info = reinterpret_cast<BITMAPINFO*>(storage.data());
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = w;
    info->bmiHeader.biHeight = c.topDown ? -h : h;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = static_cast<WORD>(c.bits);
    // 2, 16 or 256 palette entries; 24 and 32 bits have none.
    const int colours = c.bits <= 8 ? 1 << c.bits : 0;
    // RGBQUAD lists blue, green, red. Entry 15 has blue 45, green 240 and red 15, so swapped
    // channels show up.
    for (int i = 0; i < colours; ++i)
        info->bmiColors[i] = RGBQUAD{static_cast<BYTE>(i * 3), static_cast<BYTE>(255 - i), static_cast<BYTE>(i), 0};
    // The expected colour of a picture pixel, as 0x00RRGGBB like the surface holds it. Palette
    // depths go through the index, so at 4 bits pixel (12, 4) uses entry 20 % 16 = 4; the deeper
    // ones compute the channels, none of which exceeds 228 here.
    auto colourOf = [&](int x, int y) -> std::uint32_t {
        if (c.bits <= 8) {
            const int index = (x + 2 * y) % colours;
            const RGBQUAD& q = info->bmiColors[index];
            return (static_cast<std::uint32_t>(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
        }
        return (static_cast<std::uint32_t>(x * 19) << 16) | ((y * 40) << 8) | static_cast<std::uint32_t>(x + y);
    };
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(bitmap && bits) << c.bits;
    BITMAP described{};
    ASSERT_EQ(GetObject(ToObject(bitmap), sizeof(described), &described), static_cast<int>(sizeof(described)));
    // Rows are rounded up to whole 32-bit units. For 13 pixels that gives 4 bytes at 1 bit, 8 at 4
    // bits, 16 at 8 bits, 40 at 24 bits and 52 at 32 bits.
    const int stride = ((w * c.bits + 31) / 32) * 4;
    EXPECT_EQ(described.bmWidthBytes, stride);
    EXPECT_EQ(described.bmBitsPixel, c.bits);
    // The reported height is positive for top-down sections too, although the header held -h.
    EXPECT_EQ(described.bmHeight, h);
    auto* base = static_cast<std::uint8_t*>(bits);
    for (int y = 0; y < h; ++y) {
        // Turns the picture row into the memory row, so the loop below can think in picture
        // coordinates for both directions.
        std::uint8_t* row = base + (c.topDown ? y : h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t rgb = colourOf(x, y);
            const int index = c.bits <= 8 ? (x + 2 * y) % colours : 0;
            switch (c.bits) {
            // The leftmost pixel is the highest bit: x = 9 lands in byte 1, bit 6. OR only adds
            // bits, so the section's memory has to start at zero.
            case 1: row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (index << (7 - x % 8))); break;
            // Even columns take the high half of the byte and odd ones the low half.
            case 4: row[x / 2] = static_cast<std::uint8_t>(row[x / 2] | (x % 2 ? index : index << 4)); break;
            case 8: row[x] = static_cast<std::uint8_t>(index); break;
            case 24:
                // 24-bit pixels are stored blue first, the reverse of how the colour reads as a
                // number.
                row[x * 3] = rgb & 0xFF;
                row[x * 3 + 1] = (rgb >> 8) & 0xFF;
                row[x * 3 + 2] = (rgb >> 16) & 0xFF;
                break;
            case 32: std::memcpy(row + x * 4, &rgb, 4); break;
            }
        }
    }
    kv::Surface surface;
    surface.Resize(w, h, kPaper);
    HDC dc = kv::CreateSurfaceDC(&surface, nullptr);
    HDC memory = CreateCompatibleDC(dc);
    ASSERT_TRUE(SelectObject(memory, ToObject(bitmap)));
    // The target has the bitmap's exact size, so every pixel, including the last column before the
    // padding, is compared below.
    ASSERT_TRUE(BitBlt(dc, 0, 0, w, h, memory, 0, 0, SRCCOPY));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(surface.Row(y)[x], colourOf(x, y))
                << c.bits << " bits, " << (c.topDown ? "top-down" : "bottom-up") << " at " << x << "," << y;

    // The same bits through StretchDIBits at 1:1 give the same picture.
    surface.Resize(w, h, kPaper);
    // The surface was painted over just before, so the BitBlt picture cannot satisfy this check.
    // The drawing DC still refers to the same Surface object, and the result is the number of scan
    // lines.
    EXPECT_EQ(StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, bits, info, DIB_RGB_COLORS, SRCCOPY), h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(surface.Row(y)[x], colourOf(x, y)) << "StretchDIBits " << c.bits << " at " << x << "," << y;
    DeleteDC(memory);
    DeleteDC(dc);
    DeleteObject(ToObject(bitmap));
}

INSTANTIATE_TEST_SUITE_P(Depths, DibDepth,
                         ::testing::Values(DepthCase{1, false}, DepthCase{1, true}, DepthCase{4, false},
                                           DepthCase{4, true}, DepthCase{8, false}, DepthCase{8, true},
                                           DepthCase{24, false}, DepthCase{24, true}, DepthCase{32, false},
                                           DepthCase{32, true}));

// A 2x2 24-bit bottom-up DIB: red, green on the top row; blue, white below.
struct Quad {
    // Value-initialised, so compression and colour counts are zero; the tests point into this
    // object and need it alive during the call.
    BITMAPINFO info{};
    // Two pixels take 6 bytes and are padded to 8, so two rows fill all 16.
    std::uint8_t bits[16] = {};
    Quad() {
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 2;
        info.bmiHeader.biHeight = 2;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        const std::uint8_t bottom[] = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0};  // blue, white (BGR), pad
        const std::uint8_t top[] = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0};           // red, green
        std::memcpy(bits, bottom, 8);
        std::memcpy(bits + 8, top, 8);
    }
};
// Red is in the high byte, as surface pixels hold it. A COLORREF made by RGB() has red in the low
// byte.
constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

TEST(StretchDIBits, WholeFactorEnlargementRepeatsEachPixel) {
    Quad q;
    kv::Surface s;
    s.Resize(10, 10, kPaper);
    HDC dc = kv::CreateSurfaceDC(&s, nullptr);
    // The result counts source scan lines, so it is 2 although six rows are painted.
    EXPECT_EQ(StretchDIBits(dc, 1, 2, 6, 6, 0, 0, 2, 2, q.bits, &q.info, DIB_RGB_COLORS, SRCCOPY), 2);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            std::uint32_t expected = kPaper;
            if (x >= 1 && x < 7 && y >= 2 && y < 8) {
                // The factor is 3: columns 1 to 3 show source column 0 and columns 4 to 6 source
                // column 1; rows work the same way from 2.
                const int qx = (x - 1) / 3, qy = (y - 2) / 3;
                expected = qy == 0 ? (qx == 0 ? kRed : kGreen) : (qx == 0 ? kBlue : kWhite);
            }
            ASSERT_EQ(s.Row(y)[x], expected) << x << "," << y;
        }
    DeleteDC(dc);
}

// The source y counts up from the bottom row while the target y counts down, so single rows and
// pixels are drawn to tell the two apart.
TEST(StretchDIBits, SourceOriginOfABottomUpDibIsItsLowerLeftCorner) {
    Quad q;
    kv::Surface s;
    s.Resize(2, 2, kPaper);
    HDC dc = kv::CreateSurfaceDC(&s, nullptr);
    // (0, 0) with a height of 1 is the bottom row: blue, white.
    StretchDIBits(dc, 0, 0, 2, 1, 0, 0, 2, 1, q.bits, &q.info, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(s.Row(0)[0], kBlue);
    EXPECT_EQ(s.Row(0)[1], kWhite);
    // Source (1, 1) is the second column of the upper row, which is green. The target is one
    // pixel, so its right neighbour keeps the paper.
    StretchDIBits(dc, 0, 1, 1, 1, 1, 1, 1, 1, q.bits, &q.info, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(s.Row(1)[0], kGreen);
    EXPECT_EQ(s.Row(1)[1], kPaper);
    DeleteDC(dc);
}

// One surface serves all four calls, and it is inspected once at the end: a stray pixel from any
// of them would show.
TEST(StretchDIBits, EmptyRectangleAndBadInputDrawNothing) {
    Quad q;
    kv::Surface s;
    s.Resize(4, 4, kPaper);
    HDC dc = kv::CreateSurfaceDC(&s, nullptr);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 0, 4, 0, 0, 2, 2, q.bits, &q.info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 0, 0, 0, 2, 2, q.bits, &q.info, DIB_RGB_COLORS, SRCCOPY), 0);
    // A copy with only the compression changed, so the refusal can come from nothing else; q.info
    // stays valid for the null-bits call after it.
    BITMAPINFO rle = q.info;
    rle.bmiHeader.biCompression = BI_RLE8;
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 2, 2, q.bits, &rle, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 2, 2, nullptr, &q.info, DIB_RGB_COLORS, SRCCOPY), 0);
    for (auto p : s.pixels) ASSERT_EQ(p, kPaper);
    DeleteDC(dc);
}

TEST(StretchDIBits, ReductionAndClipWithOrigin) {
    // 8x8 source of vertical stripes halved into 4x4; the clip keeps only the
    // lower-right quarter of the surface.
    std::vector<std::uint32_t> px(64);
    // The colour is the source column in the red byte, so a result pixel names the column it was
    // taken from.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) px[y * 8 + x] = static_cast<std::uint32_t>(x) << 16;
    BITMAPINFO info{};
    // The height of -8 makes the source top-down, matching the order in which px was filled.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, -8, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    kv::Surface s;
    s.Resize(8, 8, kPaper);
    RECT clip{4, 4, 8, 8};
    HDC dc = kv::CreateSurfaceDC(&s, &clip);
    // The origin moves the target but not the clip: logical -2 becomes surface column 2, while the
    // clip still starts at 4.
    SetViewportOrg(dc, 4, 4);
    // Returns 8, the source scan lines, although four rows make up the target and two of them are
    // visible.
    EXPECT_EQ(StretchDIBits(dc, -2, -2, 4, 4, 0, 0, 8, 8, px.data(), &info, DIB_RGB_COLORS, SRCCOPY), 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Device rect (2,2)-(6,6), seen only inside the clip: columns 4, 5 show source columns 5 and 7.
            std::uint32_t expected = kPaper;
            // Halving takes the second column of each pair: surface column 4 is target column 2,
            // so 2 * 2 + 1 = 5. Rows need no formula because the stripes are vertical.
            if (x >= 4 && x < 6 && y >= 4 && y < 6) expected = static_cast<std::uint32_t>(((x - 2) * 2 + 1)) << 16;
            ASSERT_EQ(s.Row(y)[x], expected) << x << "," << y;
        }
    DeleteDC(dc);
}

TEST(SetDIBitsToDevice, OnlyTheGivenScanLinesArrive) {
    // A bottom-up 3x4 DIB given in two halves, as a banding caller would.
    const int w = 3, h = 4, stride = 12;
    // Three 24-bit pixels are 9 bytes, padded to the stride of 12.
    std::vector<std::uint8_t> rows(stride * h);
    // Offset 2 in a pixel is red, so DIB rows 0 to 3 carry red 0x10, 0x20, 0x30 and 0x40, with
    // blue and green zero.
    for (int r = 0; r < h; ++r)  // DIB row r counts from the bottom
        for (int x = 0; x < w; ++x) rows[r * stride + x * 3 + 2] = static_cast<std::uint8_t>(0x10 * (r + 1));
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    kv::Surface s;
    s.Resize(w, h, kPaper);
    HDC dc = kv::CreateSurfaceDC(&s, nullptr);
    // Both calls name the whole 3x4 picture; the start line and line count say which part the
    // buffer holds. The result is the number of lines given.
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, w, h, 0, 0, 0, 2, rows.data(), &info, DIB_RGB_COLORS), 2);
    // The bottom two lines are there, the top two untouched.
    EXPECT_EQ(s.Row(3)[0], 0x100000u);
    // Surface row 2 is DIB row 1, counted from the bottom, hence 0x20.
    EXPECT_EQ(s.Row(2)[2], 0x200000u);
    EXPECT_EQ(s.Row(1)[0], kPaper);
    // The pointer moves on by two rows because the buffer begins with the start line, here DIB row
    // 2, and not with the picture's first row.
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, w, h, 0, 0, 2, 2, rows.data() + 2 * stride, &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(s.Row(1)[1], 0x300000u);
    EXPECT_EQ(s.Row(0)[1], 0x400000u);
    DeleteDC(dc);
}

TEST(FillRect, BrushesOfEachKindHonourOriginAndClip) {
    kv::Surface s;
    s.Resize(6, 6, kPaper);
    RECT clip{0, 0, 4, 6};
    HDC dc = kv::CreateSurfaceDC(&s, &clip);
    SetViewportOrg(dc, 1, 1);
    // With the origin this covers columns 1 to 5 and rows 1 to 2; the clip cuts it to columns 1 to
    // 3.
    RECT r{0, 0, 5, 2};
    // A system colour index plus one may stand in for a brush handle; the added one keeps index 0
    // from looking like a null handle.
    EXPECT_EQ(FillRect(dc, &r, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)), 1);
    // RGB() puts red in the low byte, yet the surface must show 0x112233, so the fill has to swap
    // the channels.
    HBRUSH brush = CreateSolidBrush(RGB(0x11, 0x22, 0x33));
    // Shifted by the origin, this is the single pixel (1, 4).
    RECT r2{0, 3, 1, 4};
    EXPECT_EQ(FillRect(dc, &r2, brush), 1);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            std::uint32_t expected = kPaper;
            if (x >= 1 && x < 4 && y >= 1 && y < 3) expected = kv::SysColor(COLOR_WINDOW);
            if (x == 1 && y == 4) expected = 0x112233;
            ASSERT_EQ(s.Row(y)[x], expected) << x << "," << y;
        }
    DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
    // The old handle value is passed again on purpose; the pixels were already checked, so only
    // the result matters here.
    EXPECT_EQ(FillRect(dc, &r2, brush), 0) << "a deleted brush paints nothing";
    DeleteDC(dc);
}

TEST(BitBlt, WithinOneSurfaceOverlappingRowsMoveIntact) {
    kv::Surface s;
    s.Resize(4, 8, 0);
    // Every pixel gets its own value, so a row copied twice is noticed.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) s.Row(y)[x] = static_cast<std::uint32_t>(y * 16 + x);
    HDC dc = kv::CreateSurfaceDC(&s, nullptr);
    // Source and target overlap by four rows. Copying from the top down would put row 0 into row 2
    // before row 2 had been read for row 4, so the copy must not read rows it has already
    // overwritten.
    ASSERT_TRUE(BitBlt(dc, 0, 2, 4, 6, dc, 0, 0, SRCCOPY));  // scroll down by two rows
    for (int y = 2; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(s.Row(y)[x], static_cast<std::uint32_t>((y - 2) * 16 + x)) << x << "," << y;
    DeleteDC(dc);
}

// Goes from a surface into the two-colour bitmap and back out to a second surface, since the test
// reads pixels through Surface rows.
TEST(BitBlt, IntoAPaletteBitmapTakesTheNearestColour) {
    // A memory DC's compatible bitmap starts monochrome, as on Windows.
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateCompatibleBitmap(memory, 4, 1);
    BITMAP described{};
    GetObject(ToObject(mono), sizeof(described), &described);
    EXPECT_EQ(described.bmBitsPixel, 1);
    ASSERT_TRUE(SelectObject(memory, ToObject(mono)));
    kv::Surface s;
    s.Resize(4, 1, 0);
    s.Row(0)[0] = 0xFFFFFF;
    // Neither this nor the next grey exists in a black and white palette: 0x101010 lies nearer
    // black and 0xE0E0E0 nearer white, which the values read back confirm.
    s.Row(0)[1] = 0x101010;
    s.Row(0)[2] = 0xE0E0E0;
    s.Row(0)[3] = 0x000000;
    HDC dc = kv::CreateSurfaceDC(&s, nullptr);
    ASSERT_TRUE(BitBlt(memory, 0, 0, 4, 1, dc, 0, 0, SRCCOPY));
    kv::Surface back;
    // Starts as paper, a colour the bitmap cannot hold, so pixels the return copy missed would
    // fail the checks.
    back.Resize(4, 1, kPaper);
    HDC backDc = kv::CreateSurfaceDC(&back, nullptr);
    ASSERT_TRUE(BitBlt(backDc, 0, 0, 4, 1, memory, 0, 0, SRCCOPY));
    EXPECT_EQ(back.Row(0)[0], 0xFFFFFFu);
    EXPECT_EQ(back.Row(0)[1], 0u);
    EXPECT_EQ(back.Row(0)[2], 0xFFFFFFu);
    EXPECT_EQ(back.Row(0)[3], 0u);
    DeleteDC(backDc);
    DeleteDC(dc);
    // Released before the bitmap that is still selected into it.
    DeleteDC(memory);
    DeleteObject(ToObject(mono));
}

}  // namespace
