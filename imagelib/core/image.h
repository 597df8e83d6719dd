// The decoded image every codec produces and consumes. Knows nothing of
// windows: plain pixels, a palette, and the errors codecs report.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace img {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// Pixel buffers are large and written in full by every decoder, so they
// come from memory the kernel has already zeroed (calloc, or for large ones
// their own mmap) and are never filled a second time: a resize
// default-initialises, which for bytes leaves that zero in place (only a
// regrowth after a shrink would not be zeroed, and nothing shrinks pixels).
void* allocatePixelMemory(std::size_t bytes);
void freePixelMemory(void* memory, std::size_t bytes) noexcept;

template <typename T>
struct PixelAllocator {
    static_assert(std::is_trivially_destructible_v<T>);
    using value_type = T;
    PixelAllocator() = default;
    template <typename U>
    PixelAllocator(const PixelAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(allocatePixelMemory(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { freePixelMemory(p, n * sizeof(T)); }
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const PixelAllocator<U>&) const noexcept {
        return true;
    }
};

using PixelBuffer = std::vector<std::uint8_t, PixelAllocator<std::uint8_t>>;

// Comparable with plain byte vectors, as callers hold expected pixels in them.
inline bool operator==(const PixelBuffer& a, const std::vector<std::uint8_t>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Depth is 1, 4, 8 (palette indices, one byte a pixel whatever the depth)
// or 24 (RGB, three bytes a pixel, in that order). Rows are top-down and
// tightly packed: stride() bytes each.
struct Image {
    int width = 0;
    int height = 0;
    int depth = 24;
    std::vector<Rgb> palette;  // 2, 16 or 256 entries for 1, 4, 8 bits
    PixelBuffer pixels;
    std::vector<std::uint8_t> iccProfile;  // embedded profile, not yet applied
    int orientation = 1;                   // EXIF orientation 1-8, not yet applied

    std::size_t stride() const {
        return depth == 24 ? static_cast<std::size_t>(width) * 3 : static_cast<std::size_t>(width);
    }
    std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * stride(); }
    const std::uint8_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * stride(); }
    Rgb at(int x, int y) const;  // the colour of a pixel, palette looked up
};

// What went wrong, beside the words. The first three are refusals: the file
// is what it is, and trying again will not help. The last two are failures
// of this machine at this moment.
enum class ErrorKind {
    BadData,      // damaged or not what it claims to be
    Unsupported,  // well formed, but uses a feature the reader does not have
    TooLarge,     // beyond the limits, or beyond what the format can hold
    Io,           // the file could not be read or written
    OutOfMemory,
};
// A refusal says something about the file; a failure about the machine.
constexpr bool isRefusal(ErrorKind kind) { return kind != ErrorKind::Io && kind != ErrorKind::OutOfMemory; }
// The kind's name in reports and the journal: "bad-data", "unsupported",
// "too-large", "io", "out-of-memory".
const char* kindName(ErrorKind kind);

// Errors are values with a message that names the codec ("tga: colour map
// runs past the end of the file").
struct Error {
    std::string message;
    ErrorKind kind = ErrorKind::BadData;
};

template <typename T>
class Result {
public:
    Result(T value) : value_(std::move(value)), ok_(true) {}
    Result(Error error) : error_(std::move(error)), ok_(false) {}
    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    T& value() { return value_; }
    const T& value() const { return value_; }
    const Error& error() const { return error_; }
    T* operator->() { return &value_; }
    T& operator*() { return value_; }

private:
    T value_{};
    Error error_{};
    bool ok_ = false;
};

inline Error fail(std::string message, ErrorKind kind = ErrorKind::BadData) { return Error{std::move(message), kind}; }

// Limits applied before any large allocation. maxPixels comes from the
// setting (default 256 megapixels). The two switches say whether a decode
// turns the picture by its EXIF orientation and converts an embedded colour
// profile to sRGB.
struct Limits {
    std::uint64_t maxPixels = 256ull * 1000 * 1000;
    bool autoOrient = true;
    bool colourManage = true;
};
// Checks a header's size against the limits: an error naming the codec, or none.
bool withinLimits(const Limits& limits, std::int64_t width, std::int64_t height, std::string* why, const char* codec);
// The same, as the error to return: BadData for an empty size, TooLarge
// beyond the limits.
bool withinLimits(const Limits& limits, std::int64_t width, std::int64_t height, Error* why, const char* codec);

// Allocates an image of that size and depth, palette sized for the depth;
// an error instead of a crash when out of memory.
Result<Image> allocate(int width, int height, int depth, const char* codec);

using Bytes = std::span<const std::uint8_t>;

// What a header tells without the pixels: the size and depth the decoded
// image will have.
struct ImageInfo {
    int width = 0;
    int height = 0;
    int depth = 0;
    int orientation = 1;  // EXIF orientation 1-8, not yet applied to the size
    bool operator==(const ImageInfo&) const = default;
};

}  // namespace img
