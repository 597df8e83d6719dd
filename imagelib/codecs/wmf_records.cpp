// Parameters that are more than a few words: text, regions and old-style
// bitmaps.
#include "wmf_records.h"

#include <cmath>

namespace img::wmf {

std::string latin1ToUtf8(Bytes text) {
    std::string out;
    for (std::uint8_t c : text) {
        if (c == 0) break;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A region record: its header, bounding box and scans. Scans that do not
// fit the record leave just the bounding box.
Region readRegion(Params& p) {
    const int scanCount = p.u(5);
    const double left = p.s(7), top = p.s(8), right = p.s(9), bottom = p.s(10);
    if (p.isShort() || right <= left || bottom <= top) return {};
    Region scans;
    std::size_t at = 11;
    bool fits = true;
    for (int i = 0; i < scanCount && fits; ++i) {
        const std::size_t count = p.u(at);
        const double scanTop = p.s(at + 1), scanBottom = p.s(at + 2);
        if (count % 2 != 0 || at + 3 + count >= p.words() || p.isShort()) {
            fits = false;
            break;
        }
        for (std::size_t k = 0; k < count; k += 2) {
            const double l = p.s(at + 3 + k), r = p.s(at + 4 + k);
            if (r > l && scanBottom > scanTop) scans.push_back({l, scanTop, r, scanBottom});
        }
        at += 3 + count;
        if (p.u(at) != count) fits = false;  // the count is repeated after the scan
        ++at;
    }
    if (fits && !scans.empty()) return scans;
    return {{left, top, right, bottom}};
}

// The device-dependent bitmap of an old-style blit: type, width, height,
// bytes a row, planes, bits a pixel, then top-down rows. One plane of 1,
// 4 or 24 bits is understood; a monochrome bitmap takes the text colour for
// 0 and the background colour for 1, as a colour screen shows it.
std::optional<Image> readDdb(Bytes b, const Limits& limits, const Colour& fg, const Colour& bk) {
    if (b.size() < 10) return std::nullopt;
    const int width = static_cast<int16_t>(le16(b.data() + 2)), height = static_cast<int16_t>(le16(b.data() + 4));
    const std::size_t rowBytes = le16(b.data() + 6);
    const int planes = b[8], bits = b[9];
    if (planes != 1 || (bits != 1 && bits != 4 && bits != 24) || width <= 0 || height <= 0) return std::nullopt;
    std::string why;
    if (!withinLimits(limits, width, height, &why, "wmf")) return std::nullopt;
    if (rowBytes < (static_cast<std::size_t>(width) * bits + 7) / 8 ||
        (b.size() - 10) / rowBytes < static_cast<std::size_t>(height))
        return std::nullopt;
    auto made = allocate(width, height, bits, "wmf");
    if (!made) return std::nullopt;
    Image& image = made.value();
    if (bits == 1) {
        auto c8 = [](double v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
        image.palette[0] = {c8(fg.r), c8(fg.g), c8(fg.b)};
        image.palette[1] = {c8(bk.r), c8(bk.g), c8(bk.b)};
    } else if (bits == 4) {
        static const Rgb vga[16] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        for (int i = 0; i < 16; ++i) image.palette[static_cast<std::size_t>(i)] = vga[i];
    }
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = b.data() + 10 + static_cast<std::size_t>(y) * rowBytes;
        std::uint8_t* out = image.row(y);
        if (bits == 24) {
            for (int x = 0; x < width; ++x) {  // stored blue, green, red
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        } else if (bits == 4) {
            for (int x = 0; x < width; ++x) out[x] = (in[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
        } else {
            for (int x = 0; x < width; ++x) out[x] = (in[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    return std::move(image);
}

}  // namespace img::wmf
