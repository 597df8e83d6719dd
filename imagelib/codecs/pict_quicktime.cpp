// QuickTime images inside a picture.
#include <algorithm>
#include <cmath>

#include "codecs.h"
#include "core/codec.h"
#include "pict_picture.h"

namespace img::pict {

namespace {

constexpr std::uint32_t fourCc(const char (&c)[5]) {
    return std::uint32_t{static_cast<std::uint8_t>(c[0])} << 24 | std::uint32_t{static_cast<std::uint8_t>(c[1])} << 16 |
           std::uint32_t{static_cast<std::uint8_t>(c[2])} << 8 | static_cast<std::uint8_t>(c[3]);
}

// 'raw ': uncompressed rows, top down, of 24-bit RGB or 32-bit ARGB, each
// padded to an even length.
Result<Image> decodeRaw(Bytes data, int width, int height, int depth, const Limits& limits) {
    if (depth != 24 && depth != 32) return fail("pict: QuickTime raw image of an unsupported depth");
    std::string why;
    if (!withinLimits(limits, width, height, &why, "pict")) return fail(why);
    const std::size_t pixelBytes = depth / 8, rowBytes = (std::size_t(width) * pixelBytes + 1) & ~std::size_t{1};
    if (width <= 0 || height <= 0 || data.size() < rowBytes * static_cast<std::size_t>(height))
        return fail("pict: QuickTime raw image data runs short");
    auto made = allocate(width, height, 24, "pict");
    if (!made) return made.error();
    Image image = std::move(made.value());
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = data.data() + rowBytes * static_cast<std::size_t>(y) + (depth == 32 ? 1 : 0);
        std::uint8_t* out = image.row(y);
        for (int x = 0; x < width; ++x, in += pixelBytes, out += 3) std::copy(in, in + 3, out);
    }
    return image;
}

// 'WRLE': Windows bitmap bits (BI_RGB, or BI_RLE8 and BI_RLE4 when the
// data is smaller than the rows), bottom up, read by the BMP reader behind
// an info header made for them.
Result<Image> decodeWindowsBits(Bytes data, int width, int height, int depth, const Limits& limits) {
    if (depth != 24 && depth != 32 && depth != 16)
        return fail("pict: QuickTime Windows bitmap of an unsupported depth");
    std::vector<std::uint8_t> dib(40, 0);
    auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) dib[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, 40, 4);
    put(4, static_cast<std::uint32_t>(width), 4);
    put(8, static_cast<std::uint32_t>(height), 4);
    put(12, 1, 2);
    put(14, static_cast<std::uint32_t>(depth), 2);
    put(20, static_cast<std::uint32_t>(data.size()), 4);
    dib.insert(dib.end(), data.begin(), data.end());
    return decodePackedDib(dib, limits, "pict");
}

}  // namespace

// CompressedQuickTime (0x8200): a matrix, a matte and a mask, then a
// QuickTime image description and its compressed data. JPEG, TIFF, PNG,
// raw and Windows bitmap data are decoded by the matching reader and drawn
// where the matrix puts the source rectangle; other compressors are passed
// over, for the stand-in drawn after them.
bool Picture::quickTime() {
    const std::uint32_t length = r_.u32();
    if (!r_.ok() || !r_.has(length)) {
        error_ = "pict: QuickTime data runs past the end of the file";
        return false;
    }
    const Bytes body = r_.take(length);
    Reader q(body);
    q.u16();  // version
    // a b u / c d v / tx ty w: Fixed, but for u, v and w (2.30) that only a
    // perspective uses.
    double m[9];
    for (double& v : m) v = static_cast<std::int32_t>(q.u32()) / 65536.0;
    const std::uint32_t matteSize = q.u32();
    q.rect();  // matte rectangle
    q.u16();   // transfer mode
    const Rect src = q.rect();
    q.u32();  // accuracy
    const std::uint32_t maskSize = q.u32();
    q.skip(std::uint64_t{matteSize} + maskSize);
    const std::size_t description = q.pos();
    const std::uint32_t descriptionSize = q.u32();
    const std::uint32_t codec = q.u32();
    // Reserved, data reference, version, revision, vendor, qualities;
    // width, height; resolutions; then the data size, frame count, the
    // compressor's name and the depth.
    q.skip(4 + 2 + 2 + 2 + 2 + 4 + 4 + 4);
    const int width = q.u16(), height = q.u16();
    q.skip(4 + 4);
    const std::uint32_t dataSize = q.u32();
    q.skip(2 + 32);
    const int depth = q.u16();
    if (!q.ok() || descriptionSize < 86 || descriptionSize > body.size() - description) {
        error_ = "pict: QuickTime image description runs past its opcode";
        return false;
    }
    ++drawn_;
    const bool known = codec == fourCc("jpeg") || codec == fourCc("tiff") || codec == fourCc("png ") ||
                       codec == fourCc("raw ") || codec == fourCc("WRLE");
    if (!known || measure_) return true;  // nothing we can draw
    const std::size_t start = description + descriptionSize;
    const Bytes data = body.subspan(start, std::min<std::size_t>(dataSize, body.size() - start));
    Result<Image> decoded = fail("");
    if (codec == fourCc("jpeg"))
        decoded = decodeJpeg(data, limits_);
    else if (codec == fourCc("raw "))
        decoded = decodeRaw(data, width, height, depth, limits_);
    else if (codec == fourCc("WRLE"))
        decoded = decodeWindowsBits(data, width, height, depth, limits_);
    else  // TIFF and PNG files, whole: read by their own readers, by content
        decoded = decodeAny(data, codec == fourCc("tiff") ? ".tif" : ".png", limits_);
    if (!decoded) {
        error_ = "pict: QuickTime image: " + decoded.error().message;
        errorKind_ = decoded.error().kind;
        return false;
    }
    const Image& image = decoded.value();
    // The source rectangle in the image, and where the matrix maps it.
    const int sx = std::clamp(src.left, 0, image.width), sy = std::clamp(src.top, 0, image.height);
    const int sw = std::clamp(src.right, sx, image.width) - sx, sh = std::clamp(src.bottom, sy, image.height) - sy;
    if (sw <= 0 || sh <= 0) return true;
    const double x0 = m[0] * sx + m[3] * sy + m[6], y0 = m[1] * sx + m[4] * sy + m[7];
    const double x1 = m[0] * (sx + sw) + m[3] * (sy + sh) + m[6], y1 = m[1] * (sx + sw) + m[4] * (sy + sh) + m[7];
    const double left = std::min(x0, x1), top = std::min(y0, y1);
    canvas_.drawImage(image, sx, sy, sw, sh, dx(left), dy(top), std::abs(x1 - x0) * scaleX_,
                      std::abs(y1 - y0) * scaleY_);
    standIn_ = true;
    return true;
}

}  // namespace img::pict
