// GDI objects: dead handles fail instead of crashing, selection rules,
// brush colours, palettes and the screen's capabilities.
#include <gtest/gtest.h>

#include <vector>

#include "gdi/gdi.h"
#include "gdi/surface.h"
#include "user/user.h"

namespace {

// Checks which GDI calls succeed and which fail, by making handles, using them in and out of order
// and reading the return values. Dib makes bitmaps for the handle and selection tests; kv::Surface
// with kv::CreateSurfaceDC gives a drawing target whose pixels a test can read directly. The
// screen depth set by kv::SetScreenBitsPerPixel is shared by the tests, so those that change it
// put back 24 before they end. Cleanup has an order too: a bitmap that is still selected cannot be
// deleted, so its DC is deleted first.
HBITMAP Dib(int w, int h, int bits) {
    // The zero-filled buffer leaves room for 256 colours after the header, so an 8-bit bitmap has
    // a whole table to read, and it leaves biCompression at 0, which is BI_RGB.
    std::vector<std::uint8_t> storage(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* info = reinterpret_cast<BITMAPINFO*>(storage.data());
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = w;
    info->bmiHeader.biHeight = h;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = static_cast<WORD>(bits);
    void* p = nullptr;
    return CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &p, nullptr, 0);
}

TEST(DeadHandles, EveryCallOnAFreedHandleFails) {
    HBITMAP bitmap = Dib(4, 4, 32);
    ASSERT_TRUE(bitmap);
    ASSERT_TRUE(DeleteObject(ToObject(bitmap)));
    EXPECT_FALSE(DeleteObject(ToObject(bitmap)));
    BITMAP described{};
    EXPECT_EQ(GetObject(ToObject(bitmap), sizeof(described), &described), 0);
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(memory, ToObject(bitmap)), nullptr);

    ASSERT_TRUE(DeleteDC(memory));
    EXPECT_FALSE(DeleteDC(memory));
    kv::Surface s;
    s.Resize(2, 2);
    HDC live = kv::CreateSurfaceDC(&s, nullptr);
    // The dead DC is tried as source and then as destination, each time against a live one, so the
    // failure can come from nothing else.
    EXPECT_FALSE(BitBlt(live, 0, 0, 2, 2, memory, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(memory, 0, 0, 2, 2, live, 0, 0, SRCCOPY));
    EXPECT_EQ(GetDeviceCaps(memory, BITSPIXEL), 0);
    EXPECT_EQ(SelectObject(memory, reinterpret_cast<HGDIOBJ>(CreateSolidBrush(0))), nullptr);
    RECT r{0, 0, 1, 1};
    // COLOR_WINDOW + 1 is a system colour in place of a brush handle, so no brush object is
    // involved in the failure.
    EXPECT_EQ(FillRect(memory, &r, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)), 0);
    EXPECT_EQ(SetViewportOrg(memory, 1, 1), 0u);
    EXPECT_EQ(Escape(memory, STARTDOC, 1, "x", nullptr), SP_ERROR);
    // Made-up handles are no better than dead ones.
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(0xDEAD0000))));
    EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(static_cast<std::uintptr_t>(0xDEAD0000))));
    DeleteDC(live);
}

TEST(Selection, ABitmapLivesInOneDcAtATimeAndCannotBeDeletedThere) {
    HBITMAP bitmap = Dib(2, 2, 24);
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    // The old bitmap is kept because selecting it back is what frees the new one from this DC.
    HGDIOBJ previous = SelectObject(a, ToObject(bitmap));
    ASSERT_TRUE(previous) << "the DC's default bitmap comes back";
    EXPECT_EQ(SelectObject(b, ToObject(bitmap)), nullptr);
    EXPECT_FALSE(DeleteObject(ToObject(bitmap))) << "still selected";
    EXPECT_EQ(SelectObject(a, previous), ToObject(bitmap));
    EXPECT_TRUE(SelectObject(b, ToObject(bitmap)));
    // Deleting the DC ends the selection without selecting the old bitmap back.
    ASSERT_TRUE(DeleteDC(b));
    EXPECT_TRUE(DeleteObject(ToObject(bitmap))) << "its DC is gone";
    EXPECT_TRUE(DeleteObject(previous)) << "the stock bitmap is never freed, never an error";
    HBITMAP other = Dib(1, 1, 8);
    EXPECT_TRUE(SelectObject(a, ToObject(other))) << "the stock bitmap still works";
    DeleteDC(a);
    DeleteObject(ToObject(other));
}

TEST(Selection, SurfaceDcsTakeNoBitmaps) {
    kv::Surface s;
    s.Resize(2, 2);
    HDC dc = kv::CreateSurfaceDC(&s, nullptr);
    HBITMAP bitmap = Dib(2, 2, 32);
    EXPECT_EQ(SelectObject(dc, ToObject(bitmap)), nullptr);
    DeleteDC(dc);
    DeleteObject(ToObject(bitmap));
}

TEST(CreateDIBSection, RefusesWhatItCannotMake) {
    // Each row has one thing wrong: zero width, zero height, negative width, 7 bits, 16 bits,
    // run-length compression, and a size of 2^20 x 2^20 x 4 = 2^42 bytes, which a 32-bit product
    // would wrap to 0.
    struct Row {
        int w, h, bits;
        DWORD compression;
    } rows[] = {{0, 4, 32, BI_RGB}, {4, 0, 32, BI_RGB}, {-3, 4, 24, BI_RGB},           {4, 4, 7, BI_RGB},
                {4, 4, 16, BI_RGB}, {4, 4, 8, BI_RLE8}, {1 << 20, 1 << 20, 32, BI_RGB}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER),
                          rows[i].w,
                          rows[i].h,
                          1,
                          static_cast<WORD>(rows[i].bits),
                          rows[i].compression,
                          0,
                          0,
                          0,
                          0,
                          0};
        // A non-null start value shows that a refused call clears the pointer and does not just
        // leave it.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << "row " << i + 1;
        EXPECT_EQ(bits, nullptr) << "row " << i + 1;
    }
}

TEST(Brushes, ColoursOfEveryKind) {
    // Starts as something other than white, so a first call that reports success without writing a
    // colour is caught.
    std::uint32_t rgb = 1;
    EXPECT_TRUE(kv::BrushColor(reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), &rgb));
    EXPECT_EQ(rgb, 0xFFFFFFu);
    EXPECT_TRUE(kv::BrushColor(GetSysColorBrush(COLOR_BACKGROUND), &rgb));
    EXPECT_EQ(rgb, kv::SysColor(COLOR_BACKGROUND));
    // As a COLORREF this is 0x00302010, so the bytes have to be swapped to give 0x102030.
    HBRUSH solid = CreateSolidBrush(RGB(0x10, 0x20, 0x30));
    EXPECT_TRUE(kv::BrushColor(solid, &rgb));
    EXPECT_EQ(rgb, 0x102030u) << "COLORREF is 0x00BBGGRR, surfaces are 0x00RRGGBB";
    EXPECT_TRUE(DeleteObject(reinterpret_cast<HGDIOBJ>(solid)));
    EXPECT_FALSE(kv::BrushColor(solid, &rgb));
    EXPECT_FALSE(kv::BrushColor(nullptr, &rgb));
    EXPECT_TRUE(DeleteObject(reinterpret_cast<HGDIOBJ>(GetSysColorBrush(COLOR_WINDOW)))) << "stock brushes survive";
    // Reading the colour after the delete shows that the successful DeleteObject freed nothing.
    EXPECT_TRUE(kv::BrushColor(GetSysColorBrush(COLOR_WINDOW), &rgb));
}

TEST(Palettes, RecordedButChangeNoPixelOnATrueColourScreen) {
    // LOGPALETTE already holds one entry, so 15 more make the 16 announced below.
    std::vector<std::uint8_t> storage(sizeof(LOGPALETTE) + 15 * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 16;
    HPALETTE palette = CreatePalette(logical);
    ASSERT_TRUE(palette);
    WORD count = 0;
    EXPECT_EQ(GetObject(reinterpret_cast<HGDIOBJ>(palette), sizeof(count), &count), 2);
    EXPECT_EQ(count, 16);
    kv::Surface s;
    s.Resize(2, 2, 0xABCDEF);
    HDC dc = kv::CreateSurfaceDC(&s, nullptr);
    kv::SetScreenBitsPerPixel(24);
    EXPECT_TRUE(SelectPalette(dc, palette, FALSE));
    EXPECT_EQ(RealizePalette(dc), 0u);
    kv::SetScreenBitsPerPixel(8);
    // At 8 bits the same palette realizes its 16 entries, where 24 bits gave 0; the surface's
    // pixels stay as they were in both cases.
    EXPECT_EQ(RealizePalette(dc), 16u);
    kv::SetScreenBitsPerPixel(24);
    for (auto p : s.pixels) EXPECT_EQ(p, 0xABCDEFu);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(reinterpret_cast<HGDIOBJ>(palette)));
}

TEST(DeviceCaps, ScreenDepthDecidesBitsAndPaletteCaps) {
    kv::Surface s;
    s.Resize(2, 2);
    HDC dc = kv::CreateSurfaceDC(&s, nullptr);
    // Both DCs are made before the depth changes, so the rows also show that the capabilities
    // follow the current depth and not the one at creation.
    HDC memory = CreateCompatibleDC(dc);
    // sizePalette is 2 to the power of the depth on palette screens, 2^4 = 16 and 2^8 = 256, and 0
    // at 24 and 32 bits.
    struct Row {
        int depth;
        int palette;
        int sizePalette;
    } rows[] = {{24, 0, 0}, {8, RC_PALETTE, 256}, {32, 0, 0}, {4, RC_PALETTE, 16}};
    for (const Row& row : rows) {
        kv::SetScreenBitsPerPixel(row.depth);
        for (HDC each : {dc, memory}) {
            EXPECT_EQ(GetDeviceCaps(each, BITSPIXEL), row.depth);
            EXPECT_EQ(GetDeviceCaps(each, PLANES), 1);
            EXPECT_EQ(GetDeviceCaps(each, RASTERCAPS) & RC_PALETTE, row.palette) << row.depth;
            EXPECT_EQ(GetDeviceCaps(each, SIZEPALETTE), row.sizePalette) << row.depth;
            EXPECT_EQ(GetDeviceCaps(each, LOGPIXELSX), 96);
        }
    }
    kv::SetScreenBitsPerPixel(24);
    DeleteDC(memory);
    DeleteDC(dc);
}

}  // namespace

namespace {

TEST(ScreenDc, GetDcOfNoWindowIsTheWholeScreen) {
    HDC screen = GetDC(nullptr);
    ASSERT_TRUE(screen);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES), GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), kv::ScreenBitsPerPixel());
    // A bitmap compatible with it is a true-colour one.
    HBITMAP b = CreateCompatibleBitmap(screen, 3, 3);
    BITMAP described{};
    ASSERT_TRUE(GetObject(ToObject(b), sizeof(described), &described));
    EXPECT_EQ(described.bmBitsPixel, 32);
    DeleteObject(ToObject(b));
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 0) << "released twice";
}

// The screen's pixels are made only when first used: a DC asked just for
// capabilities must not change what a later one reads, or lose what was
// drawn before.
TEST(ScreenDc, PixelsReadBackAsDesktopThenAsDrawn) {
    HDC asked = GetDC(nullptr);
    ASSERT_TRUE(asked);
    // The copies below read pixels 4 and 5 of a row, so the screen has to be wider than that.
    EXPECT_GT(GetDeviceCaps(asked, HORZRES), 8);
    ReleaseDC(nullptr, asked);

    std::vector<std::uint8_t> storage(sizeof(BITMAPINFOHEADER));
    auto* info = reinterpret_cast<BITMAPINFO*>(storage.data());
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = 2;
    info->bmiHeader.biHeight = -1;  // top row first
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(copy && bits);
    HDC memory = CreateCompatibleDC(nullptr);
    SelectObject(memory, ToObject(copy));
    // The top byte of a 32-bit pixel carries no colour, so it is masked off before the compare.
    auto pixel = [&](int x) { return static_cast<std::uint32_t*>(bits)[x] & 0x00FFFFFFu; };

    HDC screen = GetDC(nullptr);
    ASSERT_TRUE(BitBlt(memory, 0, 0, 2, 1, screen, 4, 4, SRCCOPY));
    EXPECT_EQ(pixel(0), kv::SysColor(COLOR_BACKGROUND));
    EXPECT_EQ(pixel(1), kv::SysColor(COLOR_BACKGROUND));
    // BLACKNESS needs no source, hence the null DC; it blackens pixel 4,4 and leaves 5,4 alone.
    ASSERT_TRUE(BitBlt(screen, 4, 4, 1, 1, nullptr, 0, 0, BLACKNESS));
    ReleaseDC(nullptr, screen);

    // A new DC reads the pixels, so the black dot must have been kept by the screen and not by the
    // released DC.
    screen = GetDC(nullptr);
    ASSERT_TRUE(BitBlt(memory, 0, 0, 2, 1, screen, 4, 4, SRCCOPY));
    EXPECT_EQ(pixel(0), 0u) << "what was drawn stays";
    EXPECT_EQ(pixel(1), kv::SysColor(COLOR_BACKGROUND));
    ReleaseDC(nullptr, screen);
    DeleteDC(memory);
    DeleteObject(ToObject(copy));
}

}  // namespace
