// Separable resampling in fixed point: each axis has its weights worked out
// once, every source row in the window is filtered across once into a small
// ring of rows, and each output row is a weighted sum of the rows it covers.
// Bands of output rows go to a few threads.
#include "resample.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "codec.h"
#include "xrgb_rows.h"

namespace img {

namespace {

constexpr int kWeightBits = 14;
constexpr int kOne = 1 << kWeightBits;
// The rows between the passes keep 6 bits of fraction; Catmull-Rom's
// overshoot still fits in 16 bits.
constexpr int kMidBits = 6;

// The taps of one output pixel: source pixels first .. first + count - 1.
struct Taps {
    int first = 0, count = 0;
    std::size_t offset = 0;  // into Axis::weights
};

struct Axis {
    std::vector<Taps> taps;
    std::vector<std::int16_t> weights;
    int maxCount = 0;
};

double CatmullRom(double t) {
    t = std::fabs(t);
    if (t < 1) return 1.5 * t * t * t - 2.5 * t * t + 1;
    if (t < 2) return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
    return 0;
}

// Weights for n outputs from the source span [start, start + length) of a
// source axis of size limit; taps outside it are folded onto its edge.
Axis MakeAxis(double start, double length, int n, int limit) {
    Axis axis;
    axis.taps.resize(static_cast<std::size_t>(n));
    const double step = length / n;
    std::vector<double> raw;
    for (int i = 0; i < n; ++i) {
        raw.clear();
        int first = 0;
        if (step > 1) {
            // Shrinking: each source pixel counts by how much of it the output pixel covers.
            const double lo = start + i * step, hi = lo + step;
            first = static_cast<int>(std::floor(lo));
            const int last = static_cast<int>(std::ceil(hi)) - 1;
            for (int j = first; j <= last; ++j)
                raw.push_back(std::max(0.0, std::min<double>(hi, j + 1) - std::max<double>(lo, j)));
        } else {
            const double centre = start + (i + 0.5) * step - 0.5;
            first = static_cast<int>(std::floor(centre)) - 1;
            for (int j = first; j < first + 4; ++j) raw.push_back(CatmullRom(centre - j));
        }
        // Folded onto the edges of the source.
        std::vector<double> folded;
        int lo = limit, hi = -1;
        for (std::size_t k = 0; k < raw.size(); ++k) {
            const int j = std::clamp(first + static_cast<int>(k), 0, limit - 1);
            lo = std::min(lo, j);
            hi = std::max(hi, j);
        }
        folded.assign(static_cast<std::size_t>(hi - lo) + 1, 0.0);
        double total = 0;
        for (std::size_t k = 0; k < raw.size(); ++k) {
            const int j = std::clamp(first + static_cast<int>(k), 0, limit - 1);
            folded[static_cast<std::size_t>(j - lo)] += raw[k];
            total += raw[k];
        }
        // Integer weights that add up to exactly one: the rounding's rest goes to the largest.
        Taps& t = axis.taps[static_cast<std::size_t>(i)];
        t.first = lo;
        t.count = static_cast<int>(folded.size());
        t.offset = axis.weights.size();
        int sum = 0;
        std::size_t largest = 0;
        for (std::size_t k = 0; k < folded.size(); ++k) {
            const int w = static_cast<int>(std::lround(folded[k] / total * kOne));
            axis.weights.push_back(static_cast<std::int16_t>(w));
            sum += w;
            if (folded[k] > folded[largest]) largest = k;
        }
        axis.weights[t.offset + largest] = static_cast<std::int16_t>(axis.weights[t.offset + largest] + kOne - sum);
        axis.maxCount = std::max(axis.maxCount, t.count);
    }
    return axis;
}

// Output rows [y0, y1) of the picture; false when out of memory.
bool ResampleBand(const XrgbRows& rows, const Axis& across, const Axis& down, int srcX0, int srcCount, Image& out,
                  int y0, int y1) try {
    const int width = out.width;
    const std::size_t ringRows = static_cast<std::size_t>(down.maxCount);
    std::vector<std::int16_t> ring(ringRows * static_cast<std::size_t>(width) * 3);
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(srcCount) * 3);
    std::vector<int> acc(static_cast<std::size_t>(width) * 3);
    int filteredUpTo = -1;  // the last source row filtered into the ring
    for (int y = y0; y < y1; ++y) {
        const Taps& v = down.taps[static_cast<std::size_t>(y)];
        if (filteredUpTo < v.first - 1) filteredUpTo = v.first - 1;
        for (int sy = filteredUpTo + 1; sy < v.first + v.count; ++sy) {
            const std::uint8_t* src = rows.rgb(sy, srcX0, srcCount, scratch.data());
            std::int16_t* mid = ring.data() + (static_cast<std::size_t>(sy) % ringRows) * width * 3;
            for (int x = 0; x < width; ++x) {
                const Taps& h = across.taps[static_cast<std::size_t>(x)];
                const std::int16_t* w = across.weights.data() + h.offset;
                const std::uint8_t* p = src + static_cast<std::size_t>(h.first - srcX0) * 3;
                int r = 0, g = 0, b = 0;
                for (int k = 0; k < h.count; ++k, p += 3) {
                    r += p[0] * w[k];
                    g += p[1] * w[k];
                    b += p[2] * w[k];
                }
                constexpr int shift = kWeightBits - kMidBits, half = 1 << (shift - 1);
                mid[3 * x] = static_cast<std::int16_t>((r + half) >> shift);
                mid[3 * x + 1] = static_cast<std::int16_t>((g + half) >> shift);
                mid[3 * x + 2] = static_cast<std::int16_t>((b + half) >> shift);
            }
            filteredUpTo = sy;
        }
        std::fill(acc.begin(), acc.end(), 0);
        const std::int16_t* w = down.weights.data() + v.offset;
        for (int k = 0; k < v.count; ++k) {
            const std::int16_t* mid = ring.data() + (static_cast<std::size_t>(v.first + k) % ringRows) * width * 3;
            const int weight = w[k];
            for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += mid[i] * weight;
        }
        std::uint8_t* dst = out.row(y);
        constexpr int shift = kWeightBits + kMidBits, half = 1 << (shift - 1);
        for (std::size_t i = 0; i < acc.size(); ++i)
            dst[i] = static_cast<std::uint8_t>(std::clamp((acc[i] + half) >> shift, 0, 255));
    }
    return true;
} catch (const std::bad_alloc&) {
    return false;
}

}  // namespace

Result<Image> resample(const Image& image, const SourceWindow& window, int width, int height) {
    std::string why;
    if (!isWellFormed(image, &why)) return fail("resample: " + why);
    if (width <= 0 || height <= 0) return fail("resample: the target size is empty");
    if (!(window.width > 0 && window.height > 0) || window.x < 0 || window.y < 0 ||
        window.x + window.width > image.width + 1e-6 || window.y + window.height > image.height + 1e-6)
        return fail("resample: the window is not inside the image");
    if (!withinLimits(Limits{}, width, height, &why, "resample")) return fail(why);
    auto made = allocate(width, height, 24, "resample");
    if (!made) return made.error();
    Image out = std::move(made.value());
    try {
        const Axis across = MakeAxis(window.x, window.width, width, image.width);
        const Axis down = MakeAxis(window.y, window.height, height, image.height);
        int srcX0 = image.width, srcX1 = 0;
        for (const Taps& t : across.taps) {
            srcX0 = std::min(srcX0, t.first);
            srcX1 = std::max(srcX1, t.first + t.count);
        }
        const XrgbRows rows(image);
        // Bands large enough that the rows two bands share are few.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const int bands = std::clamp(static_cast<int>(static_cast<std::int64_t>(width) * height / (256 * 1024)), 1,
                                     static_cast<int>(std::min(cores, 4u)));
        std::vector<char> done(static_cast<std::size_t>(bands), 0);
        auto band = [&](int b) {
            done[static_cast<std::size_t>(b)] = ResampleBand(rows, across, down, srcX0, srcX1 - srcX0, out,
                                                             height * b / bands, height * (b + 1) / bands);
        };
        std::vector<std::thread> workers;
        for (int b = 1; b < bands; ++b) {
            try {
                workers.emplace_back(band, b);
            } catch (const std::system_error&) {
                band(b);  // no thread to be had: this one does it
            }
        }
        band(0);
        for (std::thread& t : workers) t.join();
        if (std::count(done.begin(), done.end(), 0) > 0) return fail("resample: out of memory");
    } catch (const std::bad_alloc&) {
        return fail("resample: out of memory");
    }
    return out;
}

Result<Image> resample(const Image& image, int width, int height) {
    return resample(image, SourceWindow{0, 0, static_cast<double>(image.width), static_cast<double>(image.height)},
                    width, height);
}

}  // namespace img
