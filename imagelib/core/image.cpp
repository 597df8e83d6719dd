// The image type's few operations and the checks every reader makes before
// it allocates.
#include "image.h"

#include <sys/mman.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "base/background.h"
#include "pixel_formats.h"

namespace img {

namespace {

// From this size up a buffer is mapped on its own, aligned to 2 MB so that
// a kernel that hands out huge pages by itself can use them. It is not
// asked to (MADV_HUGEPAGE): where memory is fragmented, that request makes
// the first touch wait for the kernel to compact memory, which cost more than
// all the small page faults together (a 6 MB image took 25 ms to touch, a
// 300 MB one over a second).
constexpr std::size_t kMapped = 4u << 20;
constexpr std::size_t kHugePage = 2u << 20;

// AddressSanitizer guards only what malloc hands out, so its builds keep
// every buffer on the heap.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLarge = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapLarge = false;
#else
constexpr bool kMapLarge = true;
#endif
#else
constexpr bool kMapLarge = true;
#endif

std::size_t mappedSize(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// A fresh page costs a fault and the kernel's zeroing; made ahead of time
// (MADV_POPULATE_WRITE) its contents stay zero, as the caller expects.
void populateFromEnd(std::uint8_t* memory, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    constexpr std::size_t kStep = 1u << 20;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::size_t end = bytes / page * page;
    while (end > 0) {
        const std::size_t start = end > kStep ? end - kStep : 0;
        unsigned char resident = 0;
        if (::mincore(memory + start, 1, &resident) == 0 && (resident & 1)) return;
        if (::madvise(memory + start, end - start, MADV_POPULATE_WRITE) != 0) return;
        end = start;
    }
#else
    (void)memory;
    (void)bytes;
#endif
}

}  // namespace

void* allocatePixelMemory(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (!kMapLarge || bytes < kMapped) {
        void* memory = std::calloc(bytes, 1);
        if (!memory) throw std::bad_alloc();
        return memory;
    }
    if (bytes > static_cast<std::size_t>(-1) - 2 * kHugePage) throw std::bad_alloc();
    const std::size_t size = mappedSize(bytes);
    // Map 2 MB more than needed and trim both ends to the boundary.
    void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~static_cast<std::uintptr_t>(kHugePage - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t tail = start + size + kHugePage - (aligned + size);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    // The worker makes the pages from the end back while the caller fills
    // the buffer from the start; it stops where the caller has got to. Its
    // jobs run in turn, so the buffer cannot be unmapped under it.
    auto* memory = reinterpret_cast<std::uint8_t*>(aligned);
    try {
        kv::background::Run([memory, bytes] { populateFromEnd(memory, bytes); });
    } catch (...) {
        // The caller's own page faults make them instead.
    }
    return memory;
}

void freePixelMemory(void* memory, std::size_t bytes) noexcept {
    if (!memory) return;
    if (bytes == 0) bytes = 1;
    if (!kMapLarge || bytes < kMapped) {
        std::free(memory);
        return;
    }
    // Handing back a large buffer's pages costs about as much as touching
    // them did; nobody needs to wait for that.
    const std::size_t size = mappedSize(bytes);
    try {
        kv::background::Run([memory, size] { ::munmap(memory, size); });
    } catch (...) {
        ::munmap(memory, size);
    }
}

Rgb Image::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return Rgb{};
    const std::size_t offset =
        static_cast<std::size_t>(y) * stride() + static_cast<std::size_t>(x) * (depth == 24 ? 3 : 1);
    if (offset + (depth == 24 ? 3 : 1) > pixels.size()) return Rgb{};
    const std::uint8_t* p = pixels.data() + offset;
    if (depth == 24) return Rgb{p[0], p[1], p[2]};
    // An index the palette does not cover reads as black, as a display would
    // show an unset palette entry.
    return *p < palette.size() ? palette[*p] : Rgb{};
}

bool withinLimits(const Limits& limits, std::int64_t width, std::int64_t height, Error* why, const char* codec) {
    auto refuse = [&](const std::string& text, ErrorKind kind) {
        if (why) *why = fail(std::string(codec) + ": " + text, kind);
        return false;
    };
    if (width <= 0 || height <= 0)
        return refuse("the image has no size (" + std::to_string(width) + " x " + std::to_string(height) + ")",
                      ErrorKind::BadData);
    // Each side must also fit the int the image keeps, with room for three
    // bytes a pixel in a row.
    constexpr std::int64_t kSide = 1 << 28;
    const std::uint64_t count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (width > kSide || height > kSide || count > limits.maxPixels)
        return refuse("the image is too large (" + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels, the limit is " + std::to_string(limits.maxPixels) + ")",
                      ErrorKind::TooLarge);
    return true;
}

bool withinLimits(const Limits& limits, std::int64_t width, std::int64_t height, std::string* why, const char* codec) {
    Error error;
    if (withinLimits(limits, width, height, &error, codec)) return true;
    if (why) *why = std::move(error.message);
    return false;
}

const char* kindName(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::BadData: return "bad-data";
    case ErrorKind::Unsupported: return "unsupported";
    case ErrorKind::TooLarge: return "too-large";
    case ErrorKind::Io: return "io";
    case ErrorKind::OutOfMemory: return "out-of-memory";
    }
    return "bad-data";
}

Result<Image> allocate(int width, int height, int depth, const char* codec) {
    const std::string name(codec);
    if (width <= 0 || height <= 0) return fail(name + ": the image has no size");
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24)
        return fail(name + ": unsupported depth " + std::to_string(depth), ErrorKind::Unsupported);
    Image image;
    image.width = width;
    image.height = height;
    image.depth = depth;
    try {
        if (depth != 24) image.palette.assign(static_cast<std::size_t>(1) << depth, Rgb{});
        image.pixels.resize(image.stride() * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        return fail(name + ": out of memory for " + std::to_string(width) + " x " + std::to_string(height) + " pixels",
                    ErrorKind::OutOfMemory);
    } catch (const std::length_error&) {
        return fail(name + ": out of memory for " + std::to_string(width) + " x " + std::to_string(height) + " pixels",
                    ErrorKind::OutOfMemory);
    }
    return image;
}

namespace px {

void unpackIndices(const std::uint8_t* src, int bitsPerPixel, int width, std::uint8_t* dst) {
    switch (bitsPerPixel) {
    case 8: std::memcpy(dst, src, static_cast<std::size_t>(width)); return;
    case 4: {
        int x = 0;
        for (; x + 1 < width; x += 2, ++src) {
            dst[x] = *src >> 4;
            dst[x + 1] = *src & 0x0F;
        }
        if (x < width) dst[x] = *src >> 4;
        return;
    }
    case 2:
        for (int x = 0; x < width; ++x) dst[x] = (src[x >> 2] >> (6 - 2 * (x & 3))) & 0x03;
        return;
    case 1: {
        int x = 0;
        for (; x + 8 <= width; x += 8, ++src) {
            const std::uint8_t b = *src;
            for (int i = 0; i < 8; ++i) dst[x + i] = (b >> (7 - i)) & 1;
        }
        for (int i = 0; x < width; ++x, ++i) dst[x] = (*src >> (7 - i)) & 1;
        return;
    }
    default: return;
    }
}

bool makeChannel(std::uint32_t mask, Channel* out) {
    *out = Channel{};
    if (mask == 0) return true;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const std::uint32_t value = mask >> shift;
    if ((value & (value + 1)) != 0) return false;  // a hole in the mask
    out->mask = mask;
    out->shift = shift;
    out->bits = std::popcount(value);
    return true;
}

void greyPalette(Image& image) {
    image.palette.resize(256);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        image.palette[static_cast<std::size_t>(i)] = Rgb{v, v, v};
    }
}

#if defined(__x86_64__) || defined(__i386__)
namespace {
// Five pixels a step with one byte shuffle: a 16-byte load and store, of
// which the last byte is rewritten by the next step (or the tail below),
// so a step needs six pixels of room.
__attribute__((target("ssse3"))) int swapRedBlueSsse3(const std::uint8_t* src, std::uint8_t* dst, int width) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    int x = 0;
    for (; x + 6 <= width; x += 5, src += 15, dst += 15)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                         _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), order));
    return x;
}
bool haveSsse3() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return have;
}
}  // namespace
#endif

void swapRedBlue(const std::uint8_t* src, std::uint8_t* dst, int width) {
    int x = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (width >= 6 && haveSsse3()) {
        x = swapRedBlueSsse3(src, dst, width);
        src += 3 * static_cast<std::size_t>(x);
        dst += 3 * static_cast<std::size_t>(x);
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        for (; x + 4 <= width; x += 4, src += 12, dst += 12) {
            // In: b0 g0 r0 b1 | g1 r1 b2 g2 | r2 b3 g3 r3, low byte first.
            std::uint32_t w0, w1, w2;
            std::memcpy(&w0, src, 4);
            std::memcpy(&w1, src + 4, 4);
            std::memcpy(&w2, src + 8, 4);
            const std::uint32_t o0 =
                ((w0 >> 16) & 0xFFu) | (w0 & 0xFF00u) | ((w0 & 0xFFu) << 16) | (((w1 >> 8) & 0xFFu) << 24);
            const std::uint32_t o1 = (w1 & 0xFFu) | ((w0 >> 24) << 8) | ((w2 & 0xFFu) << 16) | (w1 & 0xFF000000u);
            const std::uint32_t o2 =
                ((w1 >> 16) & 0xFFu) | ((w2 >> 24) << 8) | (w2 & 0xFF0000u) | (((w2 >> 8) & 0xFFu) << 24);
            std::memcpy(dst, &o0, 4);
            std::memcpy(dst + 4, &o1, 4);
            std::memcpy(dst + 8, &o2, 4);
        }
    }
    for (; x < width; ++x, src += 3, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
    }
}

void flipRows(Image& image) {
    const std::size_t stride = image.stride();
    for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(image.row(top), image.row(top) + stride, image.row(bottom));
}

void mirrorRows(Image& image) {
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* row = image.row(y);
        if (image.depth != 24) {
            std::reverse(row, row + image.width);
            continue;
        }
        for (int l = 0, r = image.width - 1; l < r; ++l, --r)
            std::swap_ranges(row + 3 * l, row + 3 * l + 3, row + 3 * r);
    }
}

}  // namespace px

}  // namespace img
