// 24 to 8 bits: libimagequant picks up to 256 colours, then our own
// Floyd-Steinberg pass maps the pixels. Palette images are left as they are.
#include <dlfcn.h>
#include <libimagequant.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

#include "base/lazy_library.h"
#include "codec.h"

namespace img {

namespace {

struct AttrDeleter {
    void operator()(liq_attr* a) const { liq_attr_destroy(a); }
};
struct ImageDeleter {
    void operator()(liq_image* i) const { liq_image_destroy(i); }
};
struct ResultDeleter {
    void operator()(liq_result* r) const { liq_result_destroy(r); }
};

// The palette search at its fastest setting loses under a dB against the
// default and is ten times quicker on photographs; dithering recovers most
// of it. libimagequant's own dithered remap is the slow half, hence ours.
constexpr int kSpeed = 10;

// Nearest palette entry for a colour, cached on a 64-level grid per channel
// (the cell's centre decides; the dither carries the small error on).
class NearestColour {
public:
    explicit NearestColour(const std::vector<Rgb>& palette, unsigned count) : palette_(palette), count_(count) {
        cache_.assign(64 * 64 * 64, -1);
        exact_.fill(-1);
        for (unsigned i = 0; i < count; ++i) {
            const std::uint32_t colour = pack(palette[i].r, palette[i].g, palette[i].b);
            std::size_t h = hash(colour);
            while (exact_[h] >= 0 && exactColour_[h] != colour) h = (h + 1) & (kExact - 1);
            if (exact_[h] < 0) {
                exact_[h] = static_cast<std::int16_t>(i);
                exactColour_[h] = colour;
            }
        }
    }
    std::uint8_t operator()(int r, int g, int b) {
        // A colour the palette holds maps to itself, so images of few
        // colours come through unchanged.
        const std::uint32_t colour = pack(r, g, b);
        for (std::size_t h = hash(colour); exact_[h] >= 0; h = (h + 1) & (kExact - 1))
            if (exactColour_[h] == colour) return static_cast<std::uint8_t>(exact_[h]);
        const int key = ((r >> 2) << 12) | ((g >> 2) << 6) | (b >> 2);
        std::int16_t& slot = cache_[static_cast<std::size_t>(key)];
        if (slot < 0) slot = static_cast<std::int16_t>(search((r & ~3) | 2, (g & ~3) | 2, (b & ~3) | 2));
        return static_cast<std::uint8_t>(slot);
    }

private:
    static constexpr std::size_t kExact = 1024;
    static std::uint32_t pack(int r, int g, int b) {
        return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
               static_cast<std::uint32_t>(b);
    }
    static std::size_t hash(std::uint32_t colour) { return (colour * 2654435761u >> 22) & (kExact - 1); }

    int search(int r, int g, int b) const {
        int best = 0, bestDistance = 1 << 30;
        for (unsigned i = 0; i < count_; ++i) {
            const Rgb& c = palette_[i];
            const int d = (c.r - r) * (c.r - r) + (c.g - g) * (c.g - g) + (c.b - b) * (c.b - b);
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<int>(i);
            }
        }
        return best;
    }
    const std::vector<Rgb>& palette_;
    unsigned count_;
    std::vector<std::int16_t> cache_;
    std::array<std::int16_t, kExact> exact_;
    std::array<std::uint32_t, kExact> exactColour_{};
};

// Floyd-Steinberg, alternating direction each row so the error does not
// drift one way; errors are kept in sixteenths.
void ditherInto(const Image& image, const std::vector<Rgb>& palette, unsigned count, PixelBuffer& out) {
    NearestColour nearest(palette, count);
    const int width = image.width;
    std::vector<int> errors(static_cast<std::size_t>(width + 2) * 3 * 2, 0);
    int* current = errors.data();
    int* next = errors.data() + static_cast<std::size_t>(width + 2) * 3;
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* src = image.row(y);
        std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * width;
        std::fill(next, next + static_cast<std::size_t>(width + 2) * 3, 0);
        const bool forward = (y & 1) == 0;
        const int step = forward ? 1 : -1;
        for (int i = 0; i < width; ++i) {
            const int x = forward ? i : width - 1 - i;
            const std::size_t e = static_cast<std::size_t>(x + 1) * 3;
            int want[3];
            for (int c = 0; c < 3; ++c) want[c] = std::clamp(src[x * 3 + c] + (current[e + c] + 8) / 16, 0, 255);
            const std::uint8_t index = nearest(want[0], want[1], want[2]);
            dst[x] = index;
            const Rgb& got = palette[index];
            const int diff[3] = {want[0] - got.r, want[1] - got.g, want[2] - got.b};
            const std::size_t ahead = e + static_cast<std::size_t>(step * 3);
            const std::size_t behind = e - static_cast<std::size_t>(step * 3);
            for (int c = 0; c < 3; ++c) {
                current[ahead + c] += diff[c] * 7;
                next[behind + c] += diff[c] * 3;
                next[e + c] += diff[c] * 5;
                next[ahead + c] += diff[c];
            }
        }
        std::swap(current, next);
    }
}

// libimagequant runs its palette search on an OpenMP team. At our speed
// setting the team saves nothing on a photograph, and its idle threads spin
// afterwards, taking cores from the dither pass that follows: one thread is
// faster overall, with the same palette. The setting is the
// calling thread's own, found at run time since libimagequant may be built
// without OpenMP, and it is put back afterwards.
class SingleThreadedSearch {
public:
    SingleThreadedSearch() {
        set_ = reinterpret_cast<void (*)(int)>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
        auto get = reinterpret_cast<int (*)()>(::dlsym(RTLD_DEFAULT, "omp_get_max_threads"));
        if (!set_ || !get) {
            set_ = nullptr;
            return;
        }
        previous_ = get();
        set_(1);
    }
    ~SingleThreadedSearch() {
        if (set_) set_(previous_);
    }
    SingleThreadedSearch(const SingleThreadedSearch&) = delete;
    SingleThreadedSearch& operator=(const SingleThreadedSearch&) = delete;

private:
    void (*set_)(int) = nullptr;
    int previous_ = 1;
};

const char* describe(liq_error e) {
    switch (e) {
    case LIQ_OUT_OF_MEMORY: return "quantize: out of memory";
    case LIQ_VALUE_OUT_OF_RANGE: return "quantize: the image is too large";
    default: return "quantize: the colours could not be reduced";
    }
}

// An image of at most 256 colours needs no search and no dither: its own
// colours become the palette. Photographs give up after a few hundred pixels.
bool exactPalette(Image& image, std::size_t count) {
    std::unordered_map<std::uint32_t, std::uint8_t> seen;
    std::vector<Rgb> palette;
    PixelBuffer indices(count);
    const std::uint8_t* p = image.pixels.data();
    for (std::size_t i = 0; i < count; ++i, p += 3) {
        const std::uint32_t colour = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        auto found = seen.find(colour);
        if (found == seen.end()) {
            if (palette.size() == 256) return false;
            found = seen.emplace(colour, static_cast<std::uint8_t>(palette.size())).first;
            palette.push_back(Rgb{p[0], p[1], p[2]});
        }
        indices[i] = found->second;
    }
    palette.resize(256);
    image.depth = 8;
    image.palette = std::move(palette);
    image.pixels = std::move(indices);
    return true;
}

Result<bool> reduceWithLibrary(Image& image) {
    if (image.depth != 24) return true;
    if (image.width <= 0 || image.height <= 0) return fail("quantize: the image is empty");
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    if (image.pixels.size() < count * 3) return fail("quantize: the pixel buffer is too small");
    try {
        if (exactPalette(image, count)) return true;
    } catch (const std::bad_alloc&) {
        return fail("quantize: out of memory", ErrorKind::OutOfMemory);
    }

    std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
    if (!attr) return fail("quantize: out of memory", ErrorKind::OutOfMemory);
    liq_set_max_colors(attr.get(), 256);
    liq_set_speed(attr.get(), kSpeed);
    // The fastest speed also drops the low bit of every channel; keep it.
    liq_set_min_posterization(attr.get(), 0);

    std::vector<liq_color> rgba;
    PixelBuffer indices;
    try {
        rgba.resize(count);
        indices.resize(count);
    } catch (const std::bad_alloc&) {
        return fail("quantize: out of memory", ErrorKind::OutOfMemory);
    }
    const std::uint8_t* src = image.pixels.data();
    for (std::size_t i = 0; i < count; ++i, src += 3) rgba[i] = liq_color{src[0], src[1], src[2], 255};

    std::unique_ptr<liq_image, ImageDeleter> input(
        liq_image_create_rgba(attr.get(), rgba.data(), image.width, image.height, 0));
    if (!input) return fail("quantize: the image is too large", ErrorKind::TooLarge);
    liq_result* raw = nullptr;
    SingleThreadedSearch singleThreaded;
    if (liq_error e = liq_image_quantize(input.get(), attr.get(), &raw); e != LIQ_OK)
        return fail(describe(e), e == LIQ_OUT_OF_MEMORY        ? ErrorKind::OutOfMemory
                                 : e == LIQ_VALUE_OUT_OF_RANGE ? ErrorKind::TooLarge
                                                               : ErrorKind::BadData);
    std::unique_ptr<liq_result, ResultDeleter> result(raw);
    const liq_palette* chosen = liq_get_palette(result.get());
    if (!chosen || chosen->count == 0) return fail("quantize: no palette");

    std::vector<Rgb> palette(256);
    const unsigned colours = std::min(chosen->count, 256u);
    for (unsigned i = 0; i < colours; ++i)
        palette[i] = Rgb{chosen->entries[i].r, chosen->entries[i].g, chosen->entries[i].b};
    // The RGBA copy was only for the palette search.
    result.reset();
    input.reset();
    rgba.clear();
    rgba.shrink_to_fit();
    ditherInto(image, palette, colours, indices);
    image.depth = 8;
    image.palette = std::move(palette);
    image.pixels = std::move(indices);
    return true;
}

}  // namespace

Result<bool> reduceTo8Bit(Image& image) {
    try {
        return reduceWithLibrary(image);
    } catch (const kv::LibraryUnavailable& e) {
        return fail(std::string("quantize: ") + e.what(), ErrorKind::Io);
    }
}

}  // namespace img
