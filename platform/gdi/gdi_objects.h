// What GDI's files share: the tables behind HDC and HGDIOBJ, and the
// drawing targets a DC can have (a surface, a memory bitmap, a printer page).
#pragma once

// Private to platform/gdi: other modules use its public headers.
#ifndef KV_MODULE_GDI
#error "gdi_objects.h is private to platform/gdi"
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdi/gdi.h"
#include "gdi/surface.h"

namespace kv::gdi {

enum class ObjectKind { Bitmap, Brush, Palette };

struct BitmapObject {
    int width = 0;
    int height = 0;      // always positive
    int bitsPixel = 32;  // 1, 4, 8, 24 or 32
    bool topDown = true;
    int stride = 0;                  // bytes a row, padded to 4
    std::vector<std::uint8_t> bits;  // own pixels; empty while reading shared ones
    // Pixels lent by the bitmap's creator (CreateSharedDIB), never written:
    // the first drawing into the bitmap copies them into bits. The reference
    // is kept after that copy so a bmBits pointer handed out earlier stays valid.
    std::shared_ptr<const std::uint8_t[]> shared;
    bool readsShared = false;
    std::vector<RGBQUAD> colors;  // the colour table of 1/4/8-bit bitmaps
    HDC selectedInto = nullptr;
    bool stock = false;  // the default 1x1 bitmap of memory DCs: shared, never freed

    const std::uint8_t* Data() const { return readsShared ? shared.get() : bits.data(); }
    const std::uint8_t* Row(int y) const { return Data() + RowOffset(y); }
    // Only after MakeWritable succeeded.
    std::uint8_t* WritableRow(int y) { return bits.data() + RowOffset(y); }
    // Copies shared pixels before the first write; false when out of memory.
    bool MakeWritable();
    std::size_t RowOffset(int y) const {
        const int stored = topDown ? y : height - 1 - y;
        return static_cast<std::size_t>(stored) * static_cast<std::size_t>(stride);
    }
    std::uint32_t PixelAt(int x, int y) const;       // 0x00RRGGBB
    void SetPixel(int x, int y, std::uint32_t rgb);  // nearest colour on palette bitmaps
};

struct BrushObject {
    std::uint32_t rgb = 0;  // 0x00RRGGBB
};

struct PaletteObject {
    std::vector<PALETTEENTRY> entries;
};

struct Object {
    ObjectKind kind;
    BitmapObject bitmap;
    BrushObject brush;
    PaletteObject palette;
};

// A printer's page and job, behind a printer DC (printer_dc.cpp). Drawing
// calls reach it in device pixels of the printable area.
class PrintJob {
public:
    virtual ~PrintJob() = default;
    virtual int Width() const = 0;   // HORZRES
    virtual int Height() const = 0;  // VERTRES
    virtual int Dpi() const = 0;
    virtual int PageWidthMm() const = 0;
    virtual int PageHeightMm() const = 0;
    // An image of srcWidth x srcHeight 0x00RRGGBB pixels (top row first)
    // scaled into the device rectangle; logical is the rectangle as the
    // caller passed it, for the journal.
    virtual bool DrawImage(const std::uint32_t* pixels, int srcWidth, int srcHeight, const RECT& device,
                           const RECT& logical) = 0;
    virtual bool Fill(const RECT& device, std::uint32_t rgb) = 0;
    virtual int Escape(HDC hdc, int escape, int inCount, const void* inData, void* outData) = 0;
};

enum class DcKind { Surface, Memory, Printer };

struct DeviceContext {
    DcKind kind = DcKind::Surface;
    Surface* surface = nullptr;  // Surface DCs
    bool hasClip = false;
    RECT clip{};               // device coordinates
    HGDIOBJ bitmap = nullptr;  // Memory DCs: the selected bitmap, null for the default 1x1
    HGDIOBJ brush = nullptr;
    HPALETTE palette = nullptr;
    int originX = 0, originY = 0;  // viewport origin
    // Which device the capabilities are those of: the screen, or a printer.
    bool printerCaps = false;
    std::shared_ptr<PrintJob> printer;  // Printer DCs, and memory DCs made from one
    bool ownsSurface = false;
    std::unique_ptr<Surface> ownedSurface;
};

HGDIOBJ AddObject(Object object);
Object* FindObject(HGDIOBJ handle);
BitmapObject* FindBitmap(HGDIOBJ handle);
bool RemoveObject(HGDIOBJ handle);
// The default 1x1 monochrome bitmap every memory DC starts with.
HGDIOBJ StockBitmap();

HDC AddDC(std::unique_ptr<DeviceContext> dc);
DeviceContext* FindDC(HDC hdc);
bool RemoveDC(HDC hdc);

// The stock brushes of system colours are the small integers COLOR_* + 1.
inline bool IsSysColorBrush(HBRUSH brush) {
    const auto value = reinterpret_cast<std::uintptr_t>(brush);
    return value >= 1 && value <= 32;
}

// The rectangle a DC may draw into, in device coordinates: the surface or
// bitmap bounds, cut by the clip. Empty (right <= left) when nothing.
RECT DrawableRect(const DeviceContext& dc);

// Screen depth of the session (for BITSPIXEL of screen DCs).
int ScreenDepth();

}  // namespace kv::gdi
