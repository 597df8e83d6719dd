// Logical palettes. Our surfaces hold 24-bit colour, so a palette is only
// recorded: selecting and realizing it changes no pixel. On an 8-bit screen
// RealizePalette reports the entries it mapped, as a palette device would.
#include "gdi_objects.h"

using namespace kv::gdi;

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palNumEntries == 0 || palette->palNumEntries > 256) return nullptr;
    Object object{ObjectKind::Palette, {}, {}, {}};
    object.palette.entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return reinterpret_cast<HPALETTE>(AddObject(std::move(object)));
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL forceBackground) {
    DeviceContext* dc = FindDC(hdc);
    Object* object = FindObject(reinterpret_cast<HGDIOBJ>(palette));
    if (!dc || !object || object->kind != ObjectKind::Palette) return nullptr;
    HPALETTE previous = dc->palette;
    dc->palette = palette;
    // The default palette has no handle of its own here; give back the new
    // one so that a caller restoring "the previous" palette does no harm.
    return previous ? previous : palette;
}

UINT RealizePalette(HDC hdc) {
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return static_cast<UINT>(-1);
    if (dc->printerCaps || ScreenDepth() > 8 || !dc->palette) return 0;
    Object* object = FindObject(reinterpret_cast<HGDIOBJ>(dc->palette));
    if (!object || object->kind != ObjectKind::Palette) return 0;
    return static_cast<UINT>(object->palette.entries.size());
}
