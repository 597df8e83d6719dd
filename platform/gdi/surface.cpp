// Surfaces, system colours and the colours of brushes.
#include <algorithm>

#include "gdi_objects.h"

namespace kv {

// Implements pixel storage for surfaces, the fixed system colour table, brush colour lookup and
// the screen depth. A surface gets its pixels at once from Resize, or in two steps: ResizeLater
// records size and fill, and Realize allocates them, so Row must not be used in between. Negative
// sizes become 0. The depth is one shared value behind both of its readers.
void Surface::Resize(int w, int h, std::uint32_t fill) {
    width = std::max(w, 0);
    height = std::max(h, 0);
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
}

void Surface::ResizeLater(int w, int h, std::uint32_t fill) {
    width = std::max(w, 0);
    height = std::max(h, 0);
    pendingFill = fill;
    pixels.clear();
    // clear alone keeps the capacity; this asks for the old memory to be released too.
    pixels.shrink_to_fit();
}

void Surface::Realize() {
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // A matching count means the pixels exist already, so calling again keeps what was drawn.
    if (pixels.size() != size) pixels.assign(size, pendingFill);
}

// The colours of Windows 3.1's default scheme.
std::uint32_t SysColor(int index) {
    static constexpr std::uint32_t colours[] = {
        0xC0C0C0,  // COLOR_SCROLLBAR
        0xC0C0C0,  // COLOR_BACKGROUND
        0x000080,  // COLOR_ACTIVECAPTION
        0xFFFFFF,  // COLOR_INACTIVECAPTION
        0xFFFFFF,  // COLOR_MENU
        0xFFFFFF,  // COLOR_WINDOW
        0x000000,  // COLOR_WINDOWFRAME
        0x000000,  // COLOR_MENUTEXT
        0x000000,  // COLOR_WINDOWTEXT
        0xFFFFFF,  // COLOR_CAPTIONTEXT
        0xC0C0C0,  // COLOR_ACTIVEBORDER
        0xC0C0C0,  // COLOR_INACTIVEBORDER
        0xFFFFFF,  // COLOR_APPWORKSPACE
        0x000080,  // COLOR_HIGHLIGHT
        0xFFFFFF,  // COLOR_HIGHLIGHTTEXT
        0xC0C0C0,  // COLOR_BTNFACE
        0x808080,  // COLOR_BTNSHADOW
        0x808080,  // COLOR_GRAYTEXT
        0x000000,  // COLOR_BTNTEXT
        0x000000,  // COLOR_INACTIVECAPTIONTEXT
        0xFFFFFF,  // COLOR_BTNHIGHLIGHT
    };
    if (index < 0 || index >= static_cast<int>(std::size(colours))) return 0;
    return colours[index];
}

bool BrushColor(HBRUSH brush, std::uint32_t* rgb) {
    if (!brush) return false;
    std::uint32_t colour = 0;
    if (gdi::IsSysColorBrush(brush)) {
        // The handle value is the colour index plus one: handle 6 gives index 5, COLOR_WINDOW,
        // white.
        const int index = static_cast<int>(reinterpret_cast<std::uintptr_t>(brush)) - 1;
        // Refused here, because SysColor would answer black for an index past its table.
        if (index > COLOR_BTNHIGHLIGHT) return false;
        colour = SysColor(index);
    } else {
        gdi::Object* object = gdi::FindObject(reinterpret_cast<HGDIOBJ>(brush));
        if (!object || object->kind != gdi::ObjectKind::Brush) return false;
        colour = object->brush.rgb;
    }
    if (rgb) *rgb = colour;
    return true;
}

namespace {
int screenBits = 24;
}

void SetScreenBitsPerPixel(int bits) {
    // Any other depth is ignored and the current one stays.
    if (bits == 1 || bits == 4 || bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32) screenBits = bits;
}
int ScreenBitsPerPixel() { return screenBits; }

namespace gdi {
int ScreenDepth() { return screenBits; }
}  // namespace gdi

}  // namespace kv
