// The virtual desktop: a picture of the whole screen, one monitor, with the
// wallpaper tiled from the top-left corner, centred, or scaled as its style
// says, on the background colour. Each row is made as it is written, from
// the part of the picture that shows.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/xrgb_rows.h"
#include "desktop/wallpaper_host.h"
#include "desktop/wallpaper_layout.h"
#include "desktop/wallpaper_png.h"

namespace kv::wallpaper {

namespace {

// The rows of the desktop, one at a time, into a buffer reused for each.
class DesktopRows {
public:
    DesktopRows(const Request& request, int width, int height)
        : request_(request),
          width_(width),
          row_(static_cast<std::size_t>(width) * 3),
          background_(static_cast<std::size_t>(width) * 3) {
        const std::uint8_t r = (request.background >> 16) & 0xFF, g = (request.background >> 8) & 0xFF,
                           b = request.background & 0xFF;
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            background_[3 * x] = r;
            background_[3 * x + 1] = g;
            background_[3 * x + 2] = b;
        }
        if (!request.image) return;
        picture_ = request.image;
        if (request.style != Style::Tile) {
            const Placement placement = Place(request.style, picture_->width, picture_->height, {0, 0, width, height});
            scaled_ = std::make_unique<ScaledPictures>(*request.image);
            picture_ = scaled_->For(placement);
            ox_ = placement.target.x;
            oy_ = placement.target.y;
        }
        if (picture_) {
            rows_.emplace_back(*picture_);
            scratch_.resize(static_cast<std::size_t>(std::min(width, picture_->width)) * 3);
        }
    }

    // False when the scaled picture could not be made.
    bool ok() const { return !request_.image || picture_; }

    const std::uint8_t* operator()(int y) {
        if (!request_.image) return background_.data();
        const img::Image& image = *picture_;
        if (request_.style == Style::Tile) {
            const int count = std::min(width_, image.width);
            const std::uint8_t* source = rows_.front().rgb(y % image.height, 0, count, scratch_.data());
            for (int x = 0; x < width_; x += count) {
                const int n = std::min(count, width_ - x);
                std::memcpy(row_.data() + static_cast<std::size_t>(x) * 3, source, static_cast<std::size_t>(n) * 3);
            }
            return row_.data();
        }
        const int ox = ox_, oy = oy_;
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
    int width_;
    std::vector<std::uint8_t> row_, background_, scratch_;
    std::unique_ptr<ScaledPictures> scaled_;
    const img::Image* picture_ = nullptr;  // the image, or its scaled copy
    int ox_ = 0, oy_ = 0;                  // where the picture's corner lands
    std::vector<img::XrgbRows> rows_;      // empty without an image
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
    if (!rows.ok()) return std::nullopt;
    // Drawn anew at every change and named by nobody else: the flush, the
    // longest of its steps, is not needed.
    atomic::Options options;
    options.flush = false;
    auto file = atomic::File::Begin(path, options);
    if (!file || !WritePngRows(file->fd(), width, height, std::ref(rows)) || !file->Seal()) return std::nullopt;
    return file;
}

}  // namespace kv::wallpaper
