// The virtual desktop: a picture of the whole screen with the wallpaper
// tiled from the top-left corner or centred, on the background colour.
// Each row is made as it is written, from the part of the image that shows.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/xrgb_rows.h"
#include "desktop/wallpaper_host.h"
#include "desktop/wallpaper_png.h"

namespace kv::wallpaper {

namespace {

// The rows of the desktop, one at a time, into a buffer reused for each.
class DesktopRows {
public:
    DesktopRows(const Request& request, int width, int height)
        : request_(request),
          width_(width),
          height_(height),
          row_(static_cast<std::size_t>(width) * 3),
          background_(static_cast<std::size_t>(width) * 3) {
        const std::uint8_t r = (request.background >> 16) & 0xFF, g = (request.background >> 8) & 0xFF,
                           b = request.background & 0xFF;
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            background_[3 * x] = r;
            background_[3 * x + 1] = g;
            background_[3 * x + 2] = b;
        }
        if (request.image) {
            rows_.emplace_back(*request.image);
            scratch_.resize(static_cast<std::size_t>(std::min(width, request.image->width)) * 3);
        }
    }

    const std::uint8_t* operator()(int y) {
        if (!request_.image) return background_.data();
        const img::Image& image = *request_.image;
        if (request_.tile) {
            const int count = std::min(width_, image.width);
            const std::uint8_t* source = rows_.front().rgb(y % image.height, 0, count, scratch_.data());
            for (int x = 0; x < width_; x += count) {
                const int n = std::min(count, width_ - x);
                std::memcpy(row_.data() + static_cast<std::size_t>(x) * 3, source, static_cast<std::size_t>(n) * 3);
            }
            return row_.data();
        }
        // Windows centred with integer arithmetic; a larger picture is cut on both sides.
        const int ox = (width_ - image.width) / 2, oy = (height_ - image.height) / 2;
        const int sy = y - oy;
        const int x0 = std::max(0, ox), x1 = std::min(width_, ox + image.width);
        if (sy < 0 || sy >= image.height || x0 >= x1) return background_.data();
        std::memcpy(row_.data(), background_.data(), row_.size());
        const int n = x1 - x0;
        const std::uint8_t* source = rows_.front().rgb(sy, x0 - ox, n, scratch_.data());
        std::memcpy(row_.data() + static_cast<std::size_t>(x0) * 3, source, static_cast<std::size_t>(n) * 3);
        return row_.data();
    }

private:
    const Request& request_;
    int width_, height_;
    std::vector<std::uint8_t> row_, background_, scratch_;
    std::vector<img::XrgbRows> rows_;  // empty without an image
};

}  // namespace

bool RenderDesktop(const Request& request, int width, int height, const std::string& path) {
    auto file = RenderDesktopAside(request, width, height, path);
    return file && file->Commit();
}

std::optional<atomic::File> RenderDesktopAside(const Request& request, int width, int height, const std::string& path) {
    if (width <= 0 || height <= 0) return std::nullopt;
    if (request.image && (request.image->width <= 0 || request.image->height <= 0)) return std::nullopt;
    DesktopRows rows(request, width, height);
    // Drawn anew at every change and named by nobody else: the flush, the
    // longest of its steps, is not needed.
    atomic::Options options;
    options.flush = false;
    auto file = atomic::File::Begin(path, options);
    if (!file || !WritePngRows(file->fd(), width, height, std::ref(rows)) || !file->Seal()) return std::nullopt;
    return file;
}

}  // namespace kv::wallpaper
