// Times ImgMakeBitmap + ImgDrawBitmap of a 24-megapixel image at its own
// size into a window surface (what a view window's paint does), beside one
// memcpy of the image's pixels. Prints one row of bench/run's table.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "api/handle_table.h"
#include "gdi/gdi.h"
#include "gdi/surface.h"
#include "imaging/imaging_library.h"

namespace {

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int width = 6000, height = 4000;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    auto image = std::make_unique<img::Image>();
    image->width = width;
    image->height = height;
    image->depth = 24;
    image->pixels.resize(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < image->pixels.size(); ++i)
        image->pixels[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12));
    std::vector<std::uint8_t> copy(image->pixels.size());
    const IMGHANDLE handle = img::api::Store(std::move(image));
    const img::Image* stored = img::api::Lookup(handle);

    // The window's client area, already shown once (its pages are mapped),
    // as it is by the time WM_PAINT arrives.
    kv::Surface surface;
    surface.Resize(width, height);
    HDC target = kv::CreateSurfaceDC(&surface, nullptr);
    if (!target) {
        std::fprintf(stderr, "bench_makebitmap: no surface DC\n");
        return 1;
    }

    // Medians: one slow round (a page-cache hiccup) must not decide.
    std::vector<double> ours, peer;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), stored->pixels.data(), copy.size());
        peer.push_back(Seconds(std::chrono::steady_clock::now() - start));

        start = std::chrono::steady_clock::now();
        HBITMAP bitmap = ImgMakeBitmap(handle, static_cast<INT16>(width), static_cast<INT16>(height));
        const INT16 drawn = ImgDrawBitmap(bitmap, target, 0, 0);
        DeleteObject(ToObject(bitmap));
        ours.push_back(Seconds(std::chrono::steady_clock::now() - start));
        if (!bitmap || drawn != 0) {
            std::fprintf(stderr, "bench_makebitmap: drawing failed\n");
            return 1;
        }
    }
    // The drawn pixels must be the image's, or the figure means nothing.
    for (int y : {0, height / 2, height - 1})
        for (int x : {0, width / 3, width - 1}) {
            const std::uint8_t* p = stored->row(y) + x * 3;
            const std::uint32_t want = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
            if (surface.Row(y)[x] != want) {
                std::fprintf(stderr, "bench_makebitmap: pixel %d,%d is %06x, not %06x\n", x, y, surface.Row(y)[x],
                             want);
                return 1;
            }
        }
    DeleteDC(target);
    std::sort(ours.begin(), ours.end());
    std::sort(peer.begin(), peer.end());
    const double o = ours[ours.size() / 2], p = peer[peer.size() / 2];
    char a[32], b[32];
    std::snprintf(a, sizeof a, "%.4f s", o);
    std::snprintf(b, sizeof b, "%.4f s", p);
    std::printf("%-58s | %10s | %10s | %6.3f\n", "ImgMakeBitmap + ImgDrawBitmap 6000x4000 (peer: memcpy)", a, b, o / p);
    return 0;
}
