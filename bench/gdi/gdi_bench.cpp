// Times the two transfers a view window's paint depends on, beside memcpy
// of the same bytes: BitBlt of a 24-megapixel 32-bit bitmap into a 1920 x
// 1080 window surface (only the visible part moves), and StretchDIBits of a
// 24-bit DIB into that surface, reduced and enlarged.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gdi/gdi.h"
#include "gdi/surface.h"

namespace {

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <typename F>
double Best(int rounds, F&& f) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, Seconds(std::chrono::steady_clock::now() - start));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int width = 6000, height = 4000, viewW = 1920, viewH = 1080;

    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return 1;
    auto* px = static_cast<std::uint32_t*>(bits);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i)
        px[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;

    kv::Surface window;
    window.Resize(viewW, viewH);
    RECT clip{0, 0, viewW, viewH};
    HDC dc = kv::CreateSurfaceDC(&window, &clip);
    HDC memory = CreateCompatibleDC(dc);
    SelectObject(memory, ToObject(bitmap));
    // Scrolled into the middle of the image, as the scroller leaves the origin.
    SetViewportOrg(dc, -2000, -1500);
    const double blit = Best(rounds, [&] { BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY); });
    std::vector<std::uint32_t> copy(static_cast<std::size_t>(viewW) * viewH);
    const double visibleCopy = Best(rounds, [&] {
        for (int y = 0; y < viewH; ++y)
            std::memcpy(copy.data() + static_cast<std::size_t>(y) * viewW,
                        px + static_cast<std::size_t>(y + 1500) * width + 2000, viewW * 4);
    });
    std::printf("BitBlt 24MP into 1920x1080 window\t%.5f s\tmemcpy of the visible rows\t%.5f s\tratio\t%.2f\n", blit,
                visibleCopy, blit / visibleCopy);

    // A 24-bit DIB, as the printer path hands it over.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~static_cast<std::size_t>(3);
    std::vector<std::uint8_t> dib(stride * height);
    for (std::size_t i = 0; i < dib.size(); ++i) dib[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12));
    BITMAPINFO info24{};
    info24.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    SetViewportOrg(dc, 0, 0);
    const double reduce = Best(rounds, [&] {
        StretchDIBits(dc, 0, 0, viewW, viewH, 0, 0, width, height, dib.data(), &info24, DIB_RGB_COLORS, SRCCOPY);
    });
    const double enlarge = Best(rounds, [&] {
        StretchDIBits(dc, 0, 0, viewW * 4, viewH * 4, 0, 0, viewW, viewH, dib.data(), &info24, DIB_RGB_COLORS, SRCCOPY);
    });
    std::vector<std::uint8_t> whole(dib.size());
    const double wholeCopy = Best(rounds, [&] { std::memcpy(whole.data(), dib.data(), dib.size()); });
    std::printf("StretchDIBits 24MP to 1920x1080\t%.5f s\tmemcpy of the 24MP DIB\t%.5f s\tratio\t%.2f\n", reduce,
                wholeCopy, reduce / wholeCopy);
    std::printf("StretchDIBits x4 into 1920x1080\t%.5f s\tmemcpy of the visible rows\t%.5f s\tratio\t%.2f\n", enlarge,
                visibleCopy, enlarge / visibleCopy);
    DeleteDC(memory);
    DeleteDC(dc);
    DeleteObject(ToObject(bitmap));
    return 0;
}
