// QuickTime images inside a picture.
#include <algorithm>
#include <cmath>

#include "codecs.h"
#include "pict_picture.h"

namespace img::pict {

// CompressedQuickTime (0x8200): a matrix, a matte and a mask, then a
// QuickTime image description and its compressed data. JPEG data is
// decoded by the JPEG reader and drawn where the matrix puts the source
// rectangle; other compressors are passed over.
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
    // Reserved, data reference, version, revision, vendor, qualities,
    // width, height, resolutions; then the data size.
    q.skip(4 + 2 + 2 + 2 + 2 + 4 + 4 + 4 + 2 + 2 + 4 + 4);
    const std::uint32_t dataSize = q.u32();
    if (!q.ok() || descriptionSize < 86 || descriptionSize > body.size() - description) {
        error_ = "pict: QuickTime image description runs past its opcode";
        return false;
    }
    ++drawn_;
    if (codec != 0x6A706567 || measure_) return true;  // not 'jpeg': nothing we can draw
    const std::size_t start = description + descriptionSize;
    const Bytes jpeg = body.subspan(start, std::min<std::size_t>(dataSize, body.size() - start));
    auto decoded = decodeJpeg(jpeg, limits_);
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
