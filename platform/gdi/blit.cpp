// Pixel transfers: BitBlt between DCs, StretchDIBits and SetDIBitsToDevice
// from a caller's DIB, and FillRect. Everything is clipped to the
// destination's clip and bounds before a pixel is touched, and the common
// case (32-bit rows on both sides) moves whole rows with memcpy.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "gdi_objects.h"

using namespace kv::gdi;

namespace {

// Where a DC's pixels go.
struct Target {
    // Filled in by MakeTarget. A surface DC sets surface, a memory DC sets bitmap, and a printer
    // DC leaves both null, so callers branch on Printer() before they ask for rows or put pixels.
    DeviceContext* dc = nullptr;
    kv::Surface* surface = nullptr;
    BitmapObject* bitmap = nullptr;
    // Device coordinates: the bounds of the pixels cut down by the DC's clip. Put and Row32 check
    // nothing themselves, so coordinates must be intersected with this first.
    RECT drawable{};

    bool Rows32() const { return surface || (bitmap && bitmap->bitsPixel == 32); }
    // Valid only when Rows32() is true; a bitmap of another depth has to go through SetPixel.
    std::uint32_t* Row32(int y) {
        if (surface) return surface->Row(y);
        return reinterpret_cast<std::uint32_t*>(bitmap->WritableRow(y));
    }
    void Put(int x, int y, std::uint32_t rgb) {
        if (Rows32())
            Row32(y)[x] = rgb;
        else
            bitmap->SetPixel(x, y, rgb);
    }
    bool Printer() const { return dc->kind == DcKind::Printer; }
};

// Turns a handle into something that can be drawn on, and fails for a dead handle or a DC with
// nothing behind it. The pixels are made ready here, before any row pointer is taken.
bool MakeTarget(HDC hdc, Target* target) {
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return false;
    target->dc = dc;
    target->drawable = DrawableRect(*dc);
    switch (dc->kind) {
    case DcKind::Surface:
        if (!dc->surface) return false;
        dc->surface->Realize();
        target->surface = dc->surface;
        return true;
    case DcKind::Memory:
        // A bitmap over shared pixels gets its own copy before it is drawn into.
        target->bitmap = FindBitmap(dc->bitmap);
        return target->bitmap != nullptr && target->bitmap->MakeWritable();
    case DcKind::Printer: return dc->printer != nullptr;
    }
    return false;
}

// Right and bottom are exclusive, so equal edges already mean no pixels.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Disjoint rectangles give zero size, not negative: columns 0 to 10 against 20 to 30 give left 20
// and right 10, and right is then raised to 20. Loops and widths taken from the result can rely on
// that.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

std::uint32_t Colour(const RGBQUAD& q) {
    return (static_cast<std::uint32_t>(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
}

// A caller's DIB: header, colours and bits; for SetDIBitsToDevice only
// rowCount rows starting at DIB row firstRow are in the buffer.
struct DibSource {
    int width = 0, height = 0;
    bool topDown = false;
    int bits = 0;
    std::size_t stride = 0;
    const std::uint8_t* data = nullptr;
    std::uint32_t table[256] = {};
    // BI_BITFIELDS and 16-bit layouts
    std::uint32_t masks[3] = {0, 0, 0};
    // Counted in the order the rows are stored, so for a bottom-up DIB row 0 is the bottom line of
    // the image.
    int firstRow = 0, rowCount = 0;

    // The buffer row of a top-down image row, or null when not given.
    const std::uint8_t* RowData(int t) const {
        // Take a bottom-up DIB of height 10 with firstRow 4 and rowCount 3. Image row 3 is stored
        // row 6, buffer index 2; image row 2 is stored row 7, index 3, which is past the buffer
        // and gives null.
        if (t < 0 || t >= height) return nullptr;
        const int natural = topDown ? t : height - 1 - t;
        const int index = natural - firstRow;
        if (index < 0 || index >= rowCount) return nullptr;
        return data + stride * static_cast<std::size_t>(index);
    }

    // Scales one masked field to 8 bits. Mask 0x7C00 has shift 10 and width 5, so a field of 16
    // becomes (16 * 255 + 15) / 31 = 132, and the full 31 becomes 255. The zero test must come
    // first, since the search for the lowest set bit would never find one.
    static std::uint32_t Expand(std::uint32_t value, std::uint32_t mask) {
        if (!mask) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        int width = 0;
        while (shift + width < 32 && ((mask >> (shift + width)) & 1)) ++width;
        const std::uint32_t v = (value & mask) >> shift;
        // Wide fields drop their low bits; a 10-bit field loses two.
        if (width >= 8) return v >> (width - 8);
        return width ? (v * 255 + ((1u << width) - 1) / 2) / ((1u << width) - 1) : 0;
    }

    // Columns [x0, x1) of top-down row t as 0x00RRGGBB; false when the row is absent.
    bool ReadRow(int t, int x0, int x1, std::uint32_t* out) const {
        // The columns are not checked against the width, so callers clamp x0 and x1 first. Output
        // starts at out[0] whatever x0 is.
        const std::uint8_t* row = RowData(t);
        if (!row) return false;
        switch (bits) {
        case 32:
            // ParseDib refuses bit fields with a zero mask, so a zero first mask is enough to tell
            // the plain layout.
            if (!masks[0]) {
                std::memcpy(out, row + static_cast<std::size_t>(x0) * 4, static_cast<std::size_t>(x1 - x0) * 4);
                // The fourth byte of a plain 32-bit pixel carries no colour; clearing it keeps the
                // result in the 0x00RRGGBB form of the other depths.
                for (int x = 0; x < x1 - x0; ++x) out[x] &= 0x00FFFFFF;
            } else {
                for (int x = x0; x < x1; ++x) {
                    std::uint32_t v;
                    // Copied out through memcpy because the caller's buffer need not be aligned
                    // for 32-bit reads.
                    std::memcpy(&v, row + static_cast<std::size_t>(x) * 4, 4);
                    out[x - x0] = (Expand(v, masks[0]) << 16) | (Expand(v, masks[1]) << 8) | Expand(v, masks[2]);
                }
            }
            return true;
        case 24:
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = row + static_cast<std::size_t>(x) * 3;
                out[x - x0] = (static_cast<std::uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
            }
            return true;
        case 16:
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t v = row[x * 2] | (row[x * 2 + 1] << 8);
                out[x - x0] = (Expand(v, masks[0]) << 16) | (Expand(v, masks[1]) << 8) | Expand(v, masks[2]);
            }
            return true;
        case 8:
            // The table has 256 entries, so a byte cannot index past it; entries the DIB did not
            // supply stay 0, black.
            for (int x = x0; x < x1; ++x) out[x - x0] = table[row[x]];
            return true;
        case 4:
            // The high nibble is the left pixel of the pair.
            for (int x = x0; x < x1; ++x) out[x - x0] = table[(x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4)];
            return true;
        case 1:
            // The top bit is the leftmost pixel: x = 10 reads byte 1 and shifts right by 5.
            for (int x = x0; x < x1; ++x) out[x - x0] = table[(row[x / 8] >> (7 - (x & 7))) & 1];
            return true;
        }
        return false;
    }
};

// Checks the header and fills a DibSource that describes the whole image. Nothing is copied from
// the bits, so the caller's buffer must outlive the DibSource.
bool ParseDib(const BITMAPINFO* info, UINT usage, const void* bits, DibSource* dib) {
    if (!info || !bits || usage != DIB_RGB_COLORS) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // INT32_MIN is refused because the height is negated below for a top-down DIB, and that value
    // has no positive counterpart.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN)
        return false;
    const int depth = h.biBitCount;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return false;
    dib->width = h.biWidth;
    dib->topDown = h.biHeight < 0;
    dib->height = dib->topDown ? -h.biHeight : h.biHeight;
    dib->bits = depth;
    // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, rounded up to 8 words, 32
    // bytes.
    dib->stride = ((static_cast<std::size_t>(h.biWidth) * static_cast<std::size_t>(depth) + 31) / 32) * 4;
    dib->data = static_cast<const std::uint8_t*>(bits);
    dib->firstRow = 0;
    dib->rowCount = dib->height;
    const auto* after = reinterpret_cast<const std::uint8_t*>(info) + h.biSize;
    if (h.biCompression == BI_BITFIELDS) {
        if (depth != 16 && depth != 32) return false;
        std::memcpy(dib->masks, after, sizeof(dib->masks));
        if (!dib->masks[0] || !dib->masks[1] || !dib->masks[2]) return false;
    } else if (h.biCompression == BI_RGB) {
        // Uncompressed 16-bit pixels are 5-5-5. At 32 bits the masks stay zero, which sends
        // ReadRow down its copying path.
        if (depth == 16) {
            dib->masks[0] = 0x7C00;
            dib->masks[1] = 0x03E0;
            dib->masks[2] = 0x001F;
        }
    } else {
        return false;  // RLE DIBs are expanded by the imaging library, not here
    }
    if (depth <= 8) {
        const unsigned maximum = 1u << depth;
        // A zero or oversized count means a full table, which also keeps the loop inside the 256
        // entries.
        const unsigned used = h.biClrUsed && h.biClrUsed < maximum ? h.biClrUsed : maximum;
        const auto* colours = reinterpret_cast<const RGBQUAD*>(after);
        for (unsigned i = 0; i < used; ++i) dib->table[i] = Colour(colours[i]);
    }
    return true;
}

// The core of StretchDIBits and SetDIBitsToDevice. dest is in logical
// coordinates as passed; the source rectangle in top-down image rows.
int DrawDib(HDC hdc, int dx, int dy, int dw, int dh, int sx0, int sy0, int sw, int sh, bool flipX, bool flipY,
            const DibSource& dib, DWORD rop) {
    Target target;
    if (!MakeTarget(hdc, &target)) return 0;
    if (rop != SRCCOPY) return 0;
    const int ox = target.dc->originX, oy = target.dc->originY;
    const int dwAbs = dw < 0 ? -dw : dw, dhAbs = dh < 0 ? -dh : dh;
    // A negative extent runs left or up from the given point: dx = 100 with dw = -30 covers 70 to
    // 100. The mirroring itself is carried by flipX and flipY.
    const RECT device{(dw < 0 ? dx + dw : dx) + ox, (dh < 0 ? dy + dh : dy) + oy, 0, 0};
    RECT full{device.left, device.top, device.left + dwAbs, device.top + dhAbs};

    if (target.Printer()) {
        // The printer gets both rectangles: full is normalised and shifted by the viewport origin,
        // while this one keeps the caller's numbers, so its right may lie left of its left.
        const RECT logical{dx, dy, dx + dw, dy + dh};
        if (dwAbs == 0 || dhAbs == 0 || sw <= 0 || sh <= 0) {
            // An empty draw still reaches the printer, with null pixels, although the caller gets
            // 0.
            target.dc->printer->DrawImage(nullptr, 0, 0, full, logical);
            return 0;
        }
        std::vector<std::uint32_t> pixels;
        std::vector<std::uint32_t> row;
        try {
            // Starts out white, so the parts of the source rectangle that lie outside the DIB
            // print as paper.
            pixels.assign(static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh), 0x00FFFFFF);
            row.resize(static_cast<std::size_t>(sw));
        } catch (const std::bad_alloc&) {
            return 0;
        }
        // With sx0 = -2, sw = 10 and a DIB 6 wide, columns 0 to 5 are read and land in output
        // columns 2 to 7.
        const int c0 = std::max(sx0, 0), c1 = std::min(sx0 + sw, dib.width);
        for (int y = 0; y < sh && c1 > c0; ++y) {
            if (!dib.ReadRow(sy0 + y, c0, c1, row.data())) continue;
            std::uint32_t* out =
                pixels.data() + static_cast<std::size_t>(flipY ? sh - 1 - y : y) * static_cast<std::size_t>(sw);
            for (int x = c0; x < c1; ++x)
                out[flipX ? sw - 1 - (x - sx0) : x - sx0] = row[static_cast<std::size_t>(x - c0)];
        }
        return target.dc->printer->DrawImage(pixels.data(), sw, sh, full, logical) ? sh : 0;
    }

    if (dwAbs == 0 || dhAbs == 0 || sw <= 0 || sh <= 0) return 0;
    const RECT visible = Intersect(full, target.drawable);
    // Being clipped away entirely counts as success, so the line count is returned as usual.
    if (Empty(visible)) return sh;

    // Source column of each visible destination column (-1: outside the DIB),
    // sampled at pixel centres, so a whole-number enlargement repeats pixels
    // exactly.
    const int cols = visible.right - visible.left;
    std::vector<int> sourceCol(static_cast<std::size_t>(cols));
    int minCol = INT_MAX, maxCol = INT_MIN;
    for (int c = 0; c < cols; ++c) {
        // Measured from the unclipped edge, so clipping never shifts which source pixel is
        // sampled. The 64-bit type keeps the product below from overflowing.
        long long i = visible.left + c - full.left;
        if (flipX) i = dwAbs - 1 - i;
        // Shrinking 6 columns to 2 gives 6 / 4 = 1 and 18 / 4 = 4, the middle of each group of
        // three.
        const int s = sx0 + static_cast<int>(((2 * i + 1) * sw) / (2LL * dwAbs));
        if (s < 0 || s >= dib.width) {
            sourceCol[static_cast<std::size_t>(c)] = -1;
            continue;
        }
        sourceCol[static_cast<std::size_t>(c)] = s;
        minCol = std::min(minCol, s);
        maxCol = std::max(maxCol, s);
    }
    // No visible column fell inside the DIB, so both limits still hold their starting values.
    if (minCol > maxCol) return sh;
    // True when the visible columns are one unbroken run of source columns at 1:1. A column
    // outside the DIB makes the run shorter than cols, so the memcpy below never covers a -1
    // entry.
    const bool straight = !flipX && dwAbs == sw && minCol == sourceCol[0] && maxCol - minCol + 1 == cols;
    std::vector<std::uint32_t> decoded(static_cast<std::size_t>(maxCol - minCol + 1));
    int decodedRow = INT_MIN;
    bool decodedOk = false;
    for (int y = visible.top; y < visible.bottom; ++y) {
        long long j = y - full.top;
        if (flipY) j = dhAbs - 1 - j;
        const int t = sy0 + static_cast<int>(((2 * j + 1) * sh) / (2LL * dhAbs));
        // Enlarging maps several destination lines to one source row; it is decoded once and
        // reused, and so is a failed read.
        if (t != decodedRow) {
            decodedRow = t;
            decodedOk = dib.ReadRow(t, minCol, maxCol + 1, decoded.data());
        }
        // Rows absent from the DIB leave the destination as it was.
        if (!decodedOk) continue;
        if (target.Rows32()) {
            std::uint32_t* out = target.Row32(y) + visible.left;
            if (straight) {
                std::memcpy(out, decoded.data(), static_cast<std::size_t>(cols) * 4);
            } else {
                for (int c = 0; c < cols; ++c)
                    if (const int s = sourceCol[static_cast<std::size_t>(c)]; s >= 0)
                        out[c] = decoded[static_cast<std::size_t>(s - minCol)];
            }
        } else {
            for (int c = 0; c < cols; ++c)
                if (const int s = sourceCol[static_cast<std::size_t>(c)]; s >= 0)
                    target.bitmap->SetPixel(visible.left + c, y, decoded[static_cast<std::size_t>(s - minCol)]);
        }
    }
    return sh;
}

// Reads a pixel of a DC's surface or bitmap, for BitBlt's source.
struct Source {
    kv::Surface* surface = nullptr;
    BitmapObject* bitmap = nullptr;
    int width = 0, height = 0;
    bool Rows32() const { return surface || (bitmap && bitmap->bitsPixel == 32); }
    const std::uint32_t* Row32(int y) const {
        if (surface) return surface->Row(y);
        return reinterpret_cast<const std::uint32_t*>(bitmap->Row(y));
    }
    // No bounds check: BitBlt clips to the source's size before calling this.
    std::uint32_t At(int x, int y) const { return surface ? surface->Row(y)[x] : bitmap->PixelAt(x, y); }
};

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
    Target target;
    if (!MakeTarget(dest, &target)) return FALSE;
    if (width <= 0 || height <= 0) return TRUE;
    const int dx = x + target.dc->originX, dy = y + target.dc->originY;
    const RECT full{dx, dy, dx + width, dy + height};

    // These two need no source, so they are handled before the source handle is looked up and it
    // may be null.
    if (rop == BLACKNESS || rop == WHITENESS) {
        const std::uint32_t colour = rop == WHITENESS ? 0x00FFFFFF : 0;
        if (target.Printer()) return target.dc->printer->Fill(Intersect(full, target.drawable), colour) ? TRUE : FALSE;
        const RECT r = Intersect(full, target.drawable);
        for (int row = r.top; row < r.bottom; ++row)
            for (int col = r.left; col < r.right; ++col) target.Put(col, row, colour);
        return TRUE;
    }
    if (rop != SRCCOPY) return FALSE;

    DeviceContext* sdc = FindDC(source);
    if (!sdc) return FALSE;
    Source src;
    // The source is limited by its width and height; its clip is not applied.
    if (sdc->kind == DcKind::Surface && sdc->surface) {
        sdc->surface->Realize();
        src.surface = sdc->surface;
        src.width = sdc->surface->width;
        src.height = sdc->surface->height;
    } else if (sdc->kind == DcKind::Memory && (src.bitmap = FindBitmap(sdc->bitmap))) {
        src.width = src.bitmap->width;
        src.height = src.bitmap->height;
    } else {
        return FALSE;  // a printer page cannot be read back
    }
    const int sx = sourceX + sdc->originX, sy = sourceY + sdc->originY;
    // Destination pixels whose source lies inside the source's bounds.
    const RECT fromSource{dx - sx, dy - sy, dx - sx + src.width, dy - sy + src.height};
    // With dx = 50, sx = 10 and a source 100 wide, fromSource spans 40 to 140, so a 150-wide
    // request starting at 50 stops at 140.
    RECT r = Intersect(Intersect(full, fromSource), target.drawable);

    if (target.Printer()) {
        // The printer takes the part that lies on the source, at one device
        // pixel a source pixel.
        const RECT part = Intersect(full, fromSource);
        if (Empty(part)) return TRUE;
        const int w = part.right - part.left, h = part.bottom - part.top;
        std::vector<std::uint32_t> pixels;
        try {
            pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        } catch (const std::bad_alloc&) {
            return FALSE;
        }
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
                pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(col)] =
                    src.At(part.left - dx + sx + col, part.top - dy + sy + row);
        const RECT logical{x, y, x + width, y + height};
        return target.dc->printer->DrawImage(pixels.data(), w, h, part, logical) ? TRUE : FALSE;
    }
    if (Empty(r)) return TRUE;

    const int cols = r.right - r.left;
    if (target.Rows32() && src.Rows32()) {
        // Rows may overlap when both sides are the same pixels: walk upwards
        // when the destination lies below the source.
        const bool upward = r.top - dy + sy < r.top;
        // Scrolling down by 5 reads row 0 to write row 5; starting at the bottom copies row 5 on
        // before it is overwritten. memmove covers overlap within a row.
        for (int i = 0; i < r.bottom - r.top; ++i) {
            const int row = upward ? r.bottom - 1 - i : r.top + i;
            std::memmove(target.Row32(row) + r.left, src.Row32(row - dy + sy) + (r.left - dx + sx),
                         static_cast<std::size_t>(cols) * 4);
        }
        return TRUE;
    }
    // A whole source row is read before any of it is written, so a sideways overlap cannot feed
    // written pixels back in.
    std::vector<std::uint32_t> line(static_cast<std::size_t>(cols));
    const bool upward = r.top - dy + sy < r.top;
    for (int i = 0; i < r.bottom - r.top; ++i) {
        const int row = upward ? r.bottom - 1 - i : r.top + i;
        for (int c = 0; c < cols; ++c) line[static_cast<std::size_t>(c)] = src.At(r.left - dx + sx + c, row - dy + sy);
        for (int c = 0; c < cols; ++c) target.Put(r.left + c, row, line[static_cast<std::size_t>(c)]);
    }
    return TRUE;
}

// srcX/srcY name the lower-left corner for a bottom-up DIB, as on Windows.
// Negative extents mirror. Returns the number of source scan lines, 0 when
// nothing could be drawn.
int StretchDIBits(HDC hdc, int destX, int destY, int destWidth, int destHeight, int srcX, int srcY, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    DibSource dib;
    if (!ParseDib(info, usage, bits, &dib)) return 0;
    const int sw = srcWidth < 0 ? -srcWidth : srcWidth, sh = srcHeight < 0 ? -srcHeight : srcHeight;
    const int sxLeft = srcWidth < 0 ? srcX + srcWidth : srcX;
    const int syLow = srcHeight < 0 ? srcY + srcHeight : srcY;
    // For a bottom-up DIB of height 100, srcY 10 and srcHeight 30 give top row 60, so image rows
    // 60 to 89 are used.
    const int syTop = dib.topDown ? syLow : dib.height - (syLow + sh);
    // Two negative extents cancel out; the image is mirrored when just one side is negative.
    const bool flipX = (destWidth < 0) != (srcWidth < 0);
    const bool flipY = (destHeight < 0) != (srcHeight < 0);
    return DrawDib(hdc, destX, destY, destWidth, destHeight, sxLeft, syTop, sw, sh, flipX, flipY, dib, rop);
}

int SetDIBitsToDevice(HDC hdc, int destX, int destY, int width, int height, int srcX, int srcY, UINT startScan,
                      UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage) {
    DibSource dib;
    if (!ParseDib(info, usage, bits, &dib)) return 0;
    if (startScan > static_cast<UINT>(dib.height)) return 0;
    dib.firstRow = static_cast<int>(startScan);
    // Limited to the rows left after startScan. If startScan equals the height, none are left and
    // the result is 0.
    dib.rowCount = static_cast<int>(std::min<UINT>(scanLines, static_cast<UINT>(dib.height) - startScan));
    if (width <= 0 || height <= 0) return 0;
    // srcY counts from the bottom for a bottom-up DIB, as in StretchDIBits. The rectangle refers
    // to the whole image, not to the rows in the buffer; RowData skips those not supplied.
    const int syTop = dib.topDown ? srcY : dib.height - (srcY + height);
    const int drawn = DrawDib(hdc, destX, destY, width, height, srcX, syTop, width, height, false, false, dib, SRCCOPY);
    // Reports the rows supplied in the buffer, not the height drawn.
    return drawn ? dib.rowCount : 0;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    Target target;
    if (!rect || !MakeTarget(hdc, &target)) return 0;
    std::uint32_t colour = 0;
    // Resolves both created brushes and the small integers from GetSysColorBrush.
    if (!kv::BrushColor(brush, &colour)) return 0;
    const int ox = target.dc->originX, oy = target.dc->originY;
    const RECT r =
        Intersect(RECT{rect->left + ox, rect->top + oy, rect->right + ox, rect->bottom + oy}, target.drawable);
    // Nothing visible is still success; 0 is kept for a bad handle, rectangle or brush, or a
    // printer that fails.
    if (Empty(r)) return 1;
    if (target.Printer()) return target.dc->printer->Fill(r, colour) ? 1 : 0;
    if (target.Rows32()) {
        for (int y = r.top; y < r.bottom; ++y) std::fill(target.Row32(y) + r.left, target.Row32(y) + r.right, colour);
    } else {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) target.bitmap->SetPixel(x, y, colour);
    }
    return 1;
}
