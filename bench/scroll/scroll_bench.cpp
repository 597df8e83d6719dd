// Times one frame of scrolling a 1024x768 view client area over a
// 24-megapixel image, as a view window paints it: ImgMakeBitmap of the whole
// image, ImgDrawBitmap into a window-sized memory DC whose viewport origin
// is moved by the scroll position, DeleteObject. The peer copies just the
// visible pixels with memcpy, row by row. Prints one row of bench/run's table.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "api/handle_table.h"
#include "gdi/gdi.h"
#include "imaging/imaging_library.h"

namespace {

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kViewWidth = 1024, kViewHeight = 768;

// The scroll position of a frame: down and right across the whole image,
// as a drag of both thumbs would go.
void Position(int frame, int frames, int* x, int* y) {
    const int f = frames > 1 ? frame % frames : 0;
    const int last = frames > 1 ? frames - 1 : 1;
    *x = static_cast<int>(static_cast<long long>(kWidth - kViewWidth) * f / last);
    *y = static_cast<int>(static_cast<long long>(kHeight - kViewHeight) * f / last);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int frames = 20 * runs;
    auto image = std::make_unique<img::Image>();
    image->width = kWidth;
    image->height = kHeight;
    image->depth = 24;
    image->pixels.resize(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (std::size_t i = 0; i < image->pixels.size(); ++i)
        image->pixels[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12));
    const IMGHANDLE handle = img::api::Store(std::move(image));
    const img::Image* stored = img::api::Lookup(handle);

    // The peer's source: the image already as 0x00RRGGBB, and a window-sized
    // destination, both touched once so no page fault is timed.
    std::vector<std::uint32_t> xrgb(static_cast<std::size_t>(kWidth) * kHeight);
    for (std::size_t i = 0; i < xrgb.size(); ++i) {
        const std::uint8_t* p = stored->pixels.data() + i * 3;
        xrgb[i] = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
    std::vector<std::uint32_t> window(static_cast<std::size_t>(kViewWidth) * kViewHeight, 0);

    // The client area: a window-sized 32-bit memory DC.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kViewWidth;
    info.bmiHeader.biHeight = -kViewHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP client = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC target = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = target && client ? SelectObject(target, ToObject(client)) : nullptr;
    if (!client || !bits || !previous) {
        std::fprintf(stderr, "bench_scroll: no window-sized memory DC\n");
        return 1;
    }
    const auto* clientPixels = static_cast<const std::uint32_t*>(bits);

    std::vector<double> ours, peer;
    int x = 0, y = 0;
    for (int frame = 0; frame < frames; ++frame) {
        Position(frame, frames, &x, &y);
        auto start = std::chrono::steady_clock::now();
        for (int row = 0; row < kViewHeight; ++row)
            std::memcpy(window.data() + static_cast<std::size_t>(row) * kViewWidth,
                        xrgb.data() + static_cast<std::size_t>(y + row) * kWidth + x, kViewWidth * 4);
        peer.push_back(Seconds(std::chrono::steady_clock::now() - start));

        start = std::chrono::steady_clock::now();
        SetViewportOrg(target, -x, -y);
        HBITMAP bitmap = ImgMakeBitmap(handle, static_cast<INT16>(kWidth), static_cast<INT16>(kHeight));
        const INT16 drawn = ImgDrawBitmap(bitmap, target, 0, 0);
        DeleteObject(ToObject(bitmap));
        ours.push_back(Seconds(std::chrono::steady_clock::now() - start));
        if (!bitmap || drawn != 0) {
            std::fprintf(stderr, "bench_scroll: drawing failed\n");
            return 1;
        }
        // Every frame must show the image at its scroll position, or the
        // figure means nothing; the peer's copy must match it as well.
        for (int vy : {0, kViewHeight / 2, kViewHeight - 1})
            for (int vx : {0, kViewWidth / 3, kViewWidth - 1}) {
                const std::uint8_t* p = stored->row(y + vy) + static_cast<std::size_t>(x + vx) * 3;
                const std::uint32_t want = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
                const std::uint32_t got = clientPixels[static_cast<std::size_t>(vy) * kViewWidth + vx];
                const std::uint32_t copied = window[static_cast<std::size_t>(vy) * kViewWidth + vx];
                if (got != want || copied != want) {
                    std::fprintf(stderr, "bench_scroll: frame %d pixel %d,%d is %06x (peer %06x), not %06x\n", frame,
                                 vx, vy, got, copied, want);
                    return 1;
                }
            }
    }
    const double first = ours.front();
    // The first frame's peer: one memcpy of the whole image as 0x00RRGGBB,
    // the least a conversion of every pixel has to write.
    double firstPeer = 0;
    {
        std::vector<std::uint32_t> whole(xrgb.size(), 0);
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(whole.data(), xrgb.data(), xrgb.size() * 4);
        firstPeer = Seconds(std::chrono::steady_clock::now() - start);
        if (whole[whole.size() / 2] != xrgb[xrgb.size() / 2]) return 1;
    }
    SelectObject(target, previous);
    DeleteDC(target);
    DeleteObject(ToObject(client));
    ImgClose(handle);

    const double o = Median(ours), p = Median(peer);
    char a[32], b[32];
    std::snprintf(a, sizeof a, "%.5f s", o);
    std::snprintf(b, sizeof b, "%.5f s", p);
    std::printf("%-58s | %10s | %10s | %6.3f\n", "scroll 1024x768 over 6000x4000, a frame (peer: memcpy)", a, b, o / p);
    std::snprintf(a, sizeof a, "%.4f s", first);
    std::snprintf(b, sizeof b, "%.4f s", firstPeer);
    std::printf("%-58s | %10s | %10s | %6.3f\n", "  its first frame, converting the image (peer: memcpy all)", a, b,
                first / firstPeer);
    return 0;
}
