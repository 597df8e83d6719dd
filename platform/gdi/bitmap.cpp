// Bitmaps: DIB sections of 1, 4, 8, 24 and 32 bits, compatible bitmaps,
// and GetObject.
#include <climits>
#include <cstring>
#include <new>

#include "gdi_objects.h"
#include "gdi/shared_dib.h"

namespace kv::gdi {

// Makes bitmaps and reads and writes their pixels as 0x00RRGGBB, whatever their depth. The
// creating functions check the format and size, round each row up to a multiple of 4 bytes and
// hand the finished object to the handle table. A bitmap made over shared bytes reads them in
// place until SetPixel first writes; MakeWritable then gives it a copy of its own. Here 24-bit
// pixels lie as blue, green, red, and in packed formats the leftmost pixel has the highest bits:
// at 1 bit, x = 10 is bit 5 of byte 1. An index beyond the colour table reads as black.
std::uint32_t BitmapObject::PixelAt(int x, int y) const {
    const std::uint8_t* row = Row(y);
    auto fromTable = [this](unsigned index) -> std::uint32_t {
        if (index >= colors.size()) return 0;
        const RGBQUAD& q = colors[index];
        return (static_cast<std::uint32_t>(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
    };
    switch (bitsPixel) {
    case 32: {
        std::uint32_t v;
        std::memcpy(&v, row + x * 4, 4);
        return v & 0x00FFFFFF;
    }
    case 24: return (static_cast<std::uint32_t>(row[x * 3 + 2]) << 16) | (row[x * 3 + 1] << 8) | row[x * 3];
    case 8: return fromTable(row[x]);
    case 4: return fromTable((x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4));
    case 1: return fromTable((row[x / 8] >> (7 - (x & 7))) & 1);
    }
    return 0;
}

// Copies the shared bytes before the first write, so other holders of them never see this bitmap's
// changes. The flag is cleared only after the copy succeeded; if memory runs out, the bitmap goes
// on reading the shared bytes.
bool BitmapObject::MakeWritable() {
    if (!readsShared) return true;
    try {
        const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
        bits.assign(shared.get(), shared.get() + bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    readsShared = false;
    return true;
}

// A pixel is silently left unwritten when the private copy cannot be made. The column is not
// checked here, so x must lie within the width.
void BitmapObject::SetPixel(int x, int y, std::uint32_t rgb) {
    // This must come before the row is fetched, because a shared bitmap has no bytes of its own
    // until the copy is made.
    if (!MakeWritable()) return;
    std::uint8_t* row = WritableRow(y);
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    switch (bitsPixel) {
    case 32: {
        // The unused top byte is stored as zero, whatever the caller passed in it.
        const std::uint32_t v = rgb & 0x00FFFFFF;
        std::memcpy(row + x * 4, &v, 4);
        return;
    }
    case 24:
        row[x * 3] = static_cast<std::uint8_t>(b);
        row[x * 3 + 1] = static_cast<std::uint8_t>(g);
        row[x * 3 + 2] = static_cast<std::uint8_t>(r);
        return;
    default: break;
    }
    // A palette bitmap takes the nearest colour of its table.
    unsigned best = 0;
    // Squared distances reach at most 3 * 255 * 255 = 195075, well within a long. On a tie the
    // lower index wins, and an empty table leaves index 0. In a black and white table, grey 128 is
    // 49152 from black and 48387 from white, so it becomes white.
    long bestDistance = LONG_MAX;
    for (unsigned i = 0; i < colors.size(); ++i) {
        const long dr = colors[i].rgbRed - r, dg = colors[i].rgbGreen - g, db = colors[i].rgbBlue - b;
        const long distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0) break;
        }
    }
    switch (bitsPixel) {
    case 8: row[x] = static_cast<std::uint8_t>(best); break;
    case 4:
        // Two pixels share a byte, so the other half must be kept: writing index 12 at x = 5 turns
        // byte 2 from 0x37 into 0x3C.
        if (x & 1)
            row[x / 2] = static_cast<std::uint8_t>((row[x / 2] & 0xF0) | (best & 0x0F));
        else
            row[x / 2] = static_cast<std::uint8_t>((row[x / 2] & 0x0F) | ((best & 0x0F) << 4));
        break;
    case 1:
        // Only the pixel's own bit changes: for x = 10 the mask is 0x80 >> 2 = 0x20 in byte 1.
        if (best & 1)
            row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x & 7)));
        else
            row[x / 8] = static_cast<std::uint8_t>(row[x / 8] & ~(0x80 >> (x & 7)));
        break;
    }
}

namespace {

// A GDI bitmap larger than this is refused rather than half-allocated.
constexpr std::uint64_t kMaxBitmapBytes = 2ull << 30;

// Makes a zero-filled bitmap with its own bytes, or returns null for an empty size, one over the
// limit or a lack of memory. Height is positive here; the row order comes separately in topDown.
HBITMAP MakeBitmap(int width, int height, int bits, bool topDown, std::vector<RGBQUAD> colors) {
    if (width <= 0 || height <= 0) return nullptr;
    // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, so 16 bytes. The arithmetic is in 64 bits so that large dimensions cannot wrap round
    // and slip under the limit.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bits) + 31) / 32) * 4;
    const std::uint64_t bytes = stride * static_cast<std::uint64_t>(height);
    if (bytes > kMaxBitmapBytes) return nullptr;
    Object object{ObjectKind::Bitmap, {}, {}, {}};
    BitmapObject& bitmap = object.bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bitsPixel = bits;
    bitmap.topDown = topDown;
    bitmap.stride = static_cast<int>(stride);
    bitmap.colors = std::move(colors);
    try {
        // With all bytes zero, a new bitmap is black at 24 and 32 bits and shows the first table
        // colour at lower depths.
        bitmap.bits.assign(static_cast<std::size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return reinterpret_cast<HBITMAP>(AddObject(std::move(object)));
}

// What a BITMAPINFO asks of a new section.
struct SectionFormat {
    int width = 0, height = 0, depth = 0;
    bool topDown = false;
    std::vector<RGBQUAD> colors;
};

// DIB_PAL_COLORS is not supported: our devices have no palette indices to
// refer to. 16-bit sections are not made either (nothing here asks for them).
bool ParseSection(const BITMAPINFO* info, UINT usage, SectionFormat* format) {
    if (!info || usage != DIB_RGB_COLORS) return false;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    // Longer headers are accepted as well; the size given in the header also tells where the
    // colour table starts.
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1) return false;
    const int depth = header.biBitCount;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) return false;
    if (header.biCompression != BI_RGB) return false;
    // The most negative height is refused because its sign cannot be reversed below.
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN) return false;
    if (depth <= 8) {
        const unsigned maximum = 1u << depth;
        // A colour count of zero, or one not below the maximum, means a full table. The caller's
        // memory must hold that many entries after the header.
        const unsigned used = header.biClrUsed && header.biClrUsed < maximum ? header.biClrUsed : maximum;
        const auto* table =
            reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const std::uint8_t*>(info) + header.biSize);
        format->colors.assign(table, table + used);
        // The table is filled up with black so that every possible index has an entry: an 8-bit
        // header with 20 colours reads 20 and adds 236.
        format->colors.resize(maximum, RGBQUAD{0, 0, 0, 0});
    }
    format->depth = depth;
    format->width = header.biWidth;
    format->topDown = header.biHeight < 0;
    // A negative height means the top row comes first: -100 gives a height of 100 with topDown
    // set.
    format->height = format->topDown ? -header.biHeight : header.biHeight;
    return true;
}

}  // namespace
}  // namespace kv::gdi

using namespace kv::gdi;

namespace kv {

// Makes a bitmap that reads the caller's bytes without copying them and shares their ownership, so
// they live at least as long as it needs them.
HBITMAP CreateSharedDIB(const BITMAPINFO* info, std::shared_ptr<const std::uint8_t[]> bits, std::size_t bytes) {
    SectionFormat format;
    if (!bits || !ParseSection(info, DIB_RGB_COLORS, &format)) return nullptr;
    const std::uint64_t stride =
        ((static_cast<std::uint64_t>(format.width) * static_cast<std::uint64_t>(format.depth) + 31) / 32) * 4;
    const std::uint64_t needed = stride * static_cast<std::uint64_t>(format.height);
    // The bytes must cover every padded row, since later reads and the copy in MakeWritable rely
    // on stride times height without asking for the length again.
    if (needed > kMaxBitmapBytes || needed > bytes) return nullptr;
    Object object{ObjectKind::Bitmap, {}, {}, {}};
    BitmapObject& bitmap = object.bitmap;
    bitmap.width = format.width;
    bitmap.height = format.height;
    bitmap.bitsPixel = format.depth;
    bitmap.topDown = format.topDown;
    bitmap.stride = static_cast<int>(stride);
    bitmap.colors = std::move(format.colors);
    bitmap.shared = std::move(bits);
    bitmap.readsShared = true;
    return reinterpret_cast<HBITMAP>(AddObject(std::move(object)));
}

}  // namespace kv

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset) {
    // Cleared first, so each failure below leaves the caller with a null pointer.
    if (bits) *bits = nullptr;
    SectionFormat format;
    // Sections backed by a file mapping are refused; the memory is the bitmap's own.
    if (section || !ParseSection(info, usage, &format)) return nullptr;
    HBITMAP bitmap = MakeBitmap(format.width, format.height, format.depth, format.topDown, std::move(format.colors));
    // The address is taken from the stored object, as the bitmap was moved into the table. Bytes
    // the program writes through it are the ones PixelAt reads.
    if (bitmap && bits) *bits = FindBitmap(reinterpret_cast<HGDIOBJ>(bitmap))->bits.data();
    return bitmap;
}

// Compatible with a window, the screen or a printer: 32 bits a pixel. With a
// memory DC: the format of its selected bitmap, and, as Windows did, a
// monochrome bitmap while the DC still holds its default one.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    DeviceContext* dc = hdc ? FindDC(hdc) : nullptr;
    // No DC means a 32-bit bitmap as for the screen, but a handle that is not a known DC fails.
    if (hdc && !dc) return nullptr;
    if (dc && dc->kind == DcKind::Memory) {
        const BitmapObject* selected = FindBitmap(dc->bitmap);
        if (!selected || selected->bitsPixel == 1)
            return MakeBitmap(width, height, 1, true, {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}});
        // The selected bitmap's colours are copied along, so equal indices mean equal colours in
        // both. The rows run top down whatever the selected bitmap's order.
        return MakeBitmap(width, height, selected->bitsPixel, true, selected->colors);
    }
    return MakeBitmap(width, height, 32, true, {});
}

// Returns the number of bytes written, or the size needed when out is null. An unknown handle or a
// kind not handled here gives 0.
int GetObject(HGDIOBJ object, int size, void* out) {
    Object* found = FindObject(object);
    if (!found) return 0;
    switch (found->kind) {
    case ObjectKind::Bitmap: {
        const BitmapObject& b = found->bitmap;
        BITMAP described{};
        described.bmType = 0;
        described.bmWidth = b.width;
        described.bmHeight = b.height;
        described.bmWidthBytes = b.stride;
        described.bmPlanes = 1;
        described.bmBitsPixel = static_cast<WORD>(b.bitsPixel);
        described.bmBits = const_cast<std::uint8_t*>(b.Data());  // read-only while shared
        if (!out) return sizeof(BITMAP);
        // A smaller buffer gets only the first part of the structure, and the return value tells
        // how much.
        const int copied = size < static_cast<int>(sizeof(BITMAP)) ? size : static_cast<int>(sizeof(BITMAP));
        if (copied <= 0) return 0;
        std::memcpy(out, &described, static_cast<std::size_t>(copied));
        return copied;
    }
    case ObjectKind::Palette: {
        // Win16 gave the number of entries as a WORD.
        const WORD count = static_cast<WORD>(found->palette.entries.size());
        if (!out) return sizeof(WORD);
        // Unlike the structures, the count is written whole or not at all.
        if (size < static_cast<int>(sizeof(WORD))) return 0;
        std::memcpy(out, &count, sizeof(WORD));
        return sizeof(WORD);
    }
    case ObjectKind::Brush: {
        // LOGBRUSH: style (BS_SOLID 0), colour, hatch.
        struct {
            UINT style;
            DWORD color;
            LONG hatch;
        } logical{0, 0, 0};
        const std::uint32_t rgb = found->brush.rgb;
        // Swaps red and blue, since a COLORREF keeps red in the low byte: 0xFF8000 becomes
        // 0x0080FF.
        logical.color = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
        if (!out) return sizeof(logical);
        const int copied = size < static_cast<int>(sizeof(logical)) ? size : static_cast<int>(sizeof(logical));
        if (copied <= 0) return 0;
        std::memcpy(out, &logical, static_cast<std::size_t>(copied));
        return copied;
    }
    }
    return 0;
}
