// GetDC and ReleaseDC: a DC for a window's client area, or for the whole
// screen. The screen's pixels are GDI's own picture of it, sized to the
// session's screen; what is drawn there is not shown anywhere else.
#include "gdi_objects.h"
#include "gdi/window_link.h"
#include "user/user.h"

using namespace kv::gdi;

namespace {
kv::Surface& ScreenSurface() {
    static kv::Surface screen;
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    // Made when first drawn into or read: most ask the screen DC only for
    // its capabilities.
    if (screen.width != width || screen.height != height)
        screen.ResizeLater(width, height, kv::SysColor(COLOR_BACKGROUND));
    return screen;
}
}  // namespace

HDC GetDC(HWND hwnd) {
    if (!hwnd) return kv::CreateSurfaceDC(&ScreenSurface(), nullptr);
    kv::Surface* surface = kv::WindowSurfaceForDC(hwnd);
    if (!surface) return nullptr;
    return kv::CreateSurfaceDC(surface, nullptr);
}

int ReleaseDC(HWND hwnd, HDC hdc) {
    DeviceContext* dc = FindDC(hdc);
    if (!dc || dc->kind != DcKind::Surface) return 0;
    return DeleteDC(hdc) ? 1 : 0;
}
