// The pixels behind a window's client area, the virtual screen or a memory
// bitmap, shared by USER (which owns the windows' surfaces), GDI (which
// draws into them) and the shells (which show them).
#pragma once

#include <cstdint>
#include <vector>

#include "wintypes.h"

namespace kv {

// 32-bit pixels 0x00RRGGBB, top row first, no padding.
struct Surface {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    void Resize(int w, int h, std::uint32_t fill = 0x00FFFFFF);
    // The size now, the pixels (all fill) only when Realize is first called:
    // a surface asked only for its size costs no memory.
    void ResizeLater(int w, int h, std::uint32_t fill);
    void Realize();
    std::uint32_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
    const std::uint32_t* Row(int y) const {
        return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }

private:
    std::uint32_t pendingFill = 0x00FFFFFF;
};

// A DC drawing into the surface (not owned), clipped to clip when given.
// Deleted with DeleteDC.
HDC CreateSurfaceDC(Surface* surface, const RECT* clip);
// The colour of a system colour index (COLOR_WINDOW ...) as 0x00RRGGBB.
std::uint32_t SysColor(int index);
// The colour a brush paints with, for class backgrounds.
bool BrushColor(HBRUSH brush, std::uint32_t* rgb);

// The session's screen depth (BITSPIXEL of the screen and of windows),
// default 24: the start-up sets it from the script's screen header or the
// shell's real screen. 8 makes the screen a palette device.
void SetScreenBitsPerPixel(int bits);
int ScreenBitsPerPixel();

}  // namespace kv
