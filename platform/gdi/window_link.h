// What GDI needs from USER's window model: the pixels of a window's client
// area, for GetDC. USER implements it (it owns the surfaces).
#pragma once

#include "gdi/surface.h"

namespace kv {
// The client surface of a window; null for a window that has none (a
// dead handle, a dialog).
Surface* WindowSurfaceForDC(HWND hwnd);
}  // namespace kv
