// Times ImgMakeBitmap + ImgDrawBitmap of a 24-megapixel image at its own
// size into a memory DC, beside one memcpy of the image's pixels.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "api/handle_table.h"
#include "gdi/gdi.h"
#include "imaging/imaging_library.h"

namespace {

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int width = 6000, height = 4000;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    auto image = std::make_unique<img::Image>();
    image->width = width;
    image->height = height;
    image->depth = 24;
    image->pixels.resize(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < image->pixels.size(); ++i) image->pixels[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12));
    std::vector<std::uint8_t> copy(image->pixels.size());
    const IMGHANDLE handle = img::api::Store(std::move(image));
    const img::Image* stored = img::api::Lookup(handle);

    HDC target = CreateCompatibleDC(nullptr);
    HBITMAP surface = CreateCompatibleBitmap(target, width, height);
    SelectObject(target, ToObject(surface));

    double best = 1e9, bestCopy = 1e9;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), stored->pixels.data(), copy.size());
        bestCopy = std::min(bestCopy, seconds(std::chrono::steady_clock::now() - start));

        start = std::chrono::steady_clock::now();
        HBITMAP bitmap = ImgMakeBitmap(handle, static_cast<INT16>(width), static_cast<INT16>(height));
        const INT16 drawn = ImgDrawBitmap(bitmap, target, 0, 0);
        DeleteObject(ToObject(bitmap));
        best = std::min(best, seconds(std::chrono::steady_clock::now() - start));
        if (!bitmap || drawn != 0) {
            std::fprintf(stderr, "bench_makebitmap: drawing failed\n");
            return 1;
        }
    }
    std::printf("makebitmap+drawbitmap 24MP\t%.4f s\tmemcpy\t%.4f s\tratio\t%.2f\n", best, bestCopy, best / bestCopy);
    return 0;
}
