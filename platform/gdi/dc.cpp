// Device contexts over surfaces, memory DCs, selecting and deleting objects,
// and the viewport origin.
#include <algorithm>

#include "gdi_objects.h"

namespace kv::gdi {

RECT DrawableRect(const DeviceContext& dc) {
    RECT bounds{0, 0, 0, 0};
    switch (dc.kind) {
    case DcKind::Surface:
        if (dc.surface) bounds = RECT{0, 0, dc.surface->width, dc.surface->height};
        break;
    case DcKind::Memory:
        if (const BitmapObject* b = FindBitmap(dc.bitmap)) bounds = RECT{0, 0, b->width, b->height};
        break;
    case DcKind::Printer:
        if (dc.printer) bounds = RECT{0, 0, dc.printer->Width(), dc.printer->Height()};
        break;
    }
    if (dc.hasClip) {
        bounds.left = std::max(bounds.left, dc.clip.left);
        bounds.top = std::max(bounds.top, dc.clip.top);
        bounds.right = std::min(bounds.right, dc.clip.right);
        bounds.bottom = std::min(bounds.bottom, dc.clip.bottom);
    }
    if (bounds.right < bounds.left) bounds.right = bounds.left;
    if (bounds.bottom < bounds.top) bounds.bottom = bounds.top;
    return bounds;
}

}  // namespace kv::gdi

using namespace kv::gdi;

namespace kv {

HDC CreateSurfaceDC(Surface* surface, const RECT* clip) {
    if (!surface) return nullptr;
    auto dc = std::make_unique<DeviceContext>();
    dc->kind = DcKind::Surface;
    dc->surface = surface;
    if (clip) {
        dc->hasClip = true;
        dc->clip = *clip;
    }
    return AddDC(std::move(dc));
}

}  // namespace kv

// A memory DC starts with the default 1x1 monochrome bitmap and takes the
// capabilities of the device it is compatible with (the screen when null).
HDC CreateCompatibleDC(HDC hdc) {
    DeviceContext* base = hdc ? FindDC(hdc) : nullptr;
    if (hdc && !base) return nullptr;
    auto dc = std::make_unique<DeviceContext>();
    dc->kind = DcKind::Memory;
    dc->bitmap = StockBitmap();
    if (base) {
        dc->printerCaps = base->printerCaps;
        dc->printer = base->printer;
    }
    return AddDC(std::move(dc));
}

BOOL DeleteDC(HDC hdc) {
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return FALSE;
    if (dc->kind == DcKind::Memory)
        if (BitmapObject* b = FindBitmap(dc->bitmap); b && !b->stock) b->selectedInto = nullptr;
    // A printer job still running when its DC goes is abandoned by the
    // job's own deleter (printer_dc.cpp), leaving no output.
    RemoveDC(hdc);
    return TRUE;
}

// Memory DCs take bitmaps (one DC at a time, as Windows allowed); every DC
// takes brushes. Returns the previous object, null on failure.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    DeviceContext* dc = FindDC(hdc);
    if (!dc || !object) return nullptr;
    if (IsSysColorBrush(reinterpret_cast<HBRUSH>(object))) {
        HGDIOBJ previous =
            dc->brush ? dc->brush : reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
        dc->brush = object;
        return previous;
    }
    Object* found = FindObject(object);
    if (!found) return nullptr;
    switch (found->kind) {
    case ObjectKind::Brush: {
        HGDIOBJ previous =
            dc->brush ? dc->brush : reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
        dc->brush = object;
        return previous;
    }
    case ObjectKind::Bitmap: {
        if (dc->kind != DcKind::Memory) return nullptr;
        BitmapObject& bitmap = found->bitmap;
        if (!bitmap.stock && bitmap.selectedInto && bitmap.selectedInto != hdc && FindDC(bitmap.selectedInto))
            return nullptr;
        HGDIOBJ previous = dc->bitmap;
        if (previous != object)
            if (BitmapObject* old = FindBitmap(previous); old && !old->stock) old->selectedInto = nullptr;
        dc->bitmap = object;
        if (!bitmap.stock) bitmap.selectedInto = hdc;
        return previous;
    }
    case ObjectKind::Palette: return nullptr;  // SelectPalette's job
    }
    return nullptr;
}

// Deleting a bitmap that a DC still holds fails, as on Windows NT, rather
// than leaving the DC drawing into freed memory. A dead handle is FALSE.
BOOL DeleteObject(HGDIOBJ object) {
    if (!object) return FALSE;
    if (IsSysColorBrush(reinterpret_cast<HBRUSH>(object))) return TRUE;  // stock: nothing to free
    Object* found = FindObject(object);
    if (!found) return FALSE;
    if (found->kind == ObjectKind::Bitmap) {
        if (found->bitmap.stock) return TRUE;
        if (found->bitmap.selectedInto && FindDC(found->bitmap.selectedInto)) return FALSE;
    }
    return RemoveObject(object) ? TRUE : FALSE;
}

DWORD SetViewportOrg(HDC hdc, int x, int y) {
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return 0;
    const DWORD previous =
        static_cast<DWORD>(static_cast<WORD>(dc->originX)) | (static_cast<DWORD>(static_cast<WORD>(dc->originY)) << 16);
    dc->originX = x;
    dc->originY = y;
    return previous;
}

DWORD GetViewportOrg(HDC hdc) {
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return 0;
    return static_cast<DWORD>(static_cast<WORD>(dc->originX)) |
           (static_cast<DWORD>(static_cast<WORD>(dc->originY)) << 16);
}

// The escapes are a printer's; other devices support none.
int Escape(HDC hdc, int escape, int inCount, const void* inData, void* outData) {
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return SP_ERROR;
    if (dc->kind != DcKind::Printer || !dc->printer) return 0;
    return dc->printer->Escape(hdc, escape, inCount, inData, outData);
}
