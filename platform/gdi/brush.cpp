// Solid brushes and the stock brushes of the system colours.
#include "gdi_objects.h"

using namespace kv::gdi;

HBRUSH CreateSolidBrush(DWORD rgb) {
    Object object{ObjectKind::Brush, {}, {}, {}};
    // COLORREF is 0x00BBGGRR; we keep 0x00RRGGBB like the surfaces.
    object.brush.rgb = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
    return reinterpret_cast<HBRUSH>(AddObject(std::move(object)));
}

// The same small integer a class background gives, (HBRUSH)(index + 1):
// BrushColor and FillRect take it, DeleteObject leaves it alone.
HBRUSH GetSysColorBrush(int index) {
    if (index < COLOR_SCROLLBAR || index > COLOR_BTNHIGHLIGHT) return nullptr;
    return reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(index + 1));
}
