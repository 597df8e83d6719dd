// GetDeviceCaps for the screen, windows, memory DCs and printers. Memory DCs
// answer for the device they were made compatible with, as on Windows.
#include "gdi_objects.h"
#include "user/user.h"

using namespace kv::gdi;

// Answers from the print job when the DC has one and from the screen otherwise. A dead handle and
// an unknown index both give 0.
int GetDeviceCaps(HDC hdc, int index) {
    DeviceContext* dc = FindDC(hdc);
    if (!dc) return 0;
    // CreateCompatibleDC copies both fields, so a memory DC made from a printer DC takes this
    // branch as well.
    if (dc->printerCaps && dc->printer) {
        const PrintJob& p = *dc->printer;
        switch (index) {
        case DRIVERVERSION: return 0x0300;
        case TECHNOLOGY: return DT_RASPRINTER;
        case HORZSIZE: return p.PageWidthMm();
        case VERTSIZE: return p.PageHeightMm();
        case HORZRES: return p.Width();
        case VERTRES: return p.Height();
        case BITSPIXEL: return 24;
        case PLANES: return 1;
        case NUMCOLORS: return -1;
        // RC_STRETCHBLT is absent here though the screen reports it; stretching to a printer is
        // offered through DIBs.
        case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHDIB;
        case LOGPIXELSX:
        case LOGPIXELSY: return p.Dpi();
        case SIZEPALETTE: return 0;
        default: return 0;
        }
    }
    const int depth = ScreenDepth();
    const bool palette = depth <= 8;
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    switch (index) {
    case DRIVERVERSION: return 0x0300;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // A 96 dpi screen: millimetres from pixels.
    case HORZSIZE: return width * 254 / 960;
    // 254 / 960 is 25.4 mm over 96 dots in whole numbers: 768 pixels give 203 mm.
    case VERTSIZE: return height * 254 / 960;
    case HORZRES: return width;
    case VERTRES: return height;
    case BITSPIXEL: return depth;
    case PLANES: return 1;
    // A palette screen reports the 20 reserved system colours; -1 stands for more colours than a
    // palette holds.
    case NUMCOLORS: return palette ? 20 : -1;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
               (palette ? RC_PALETTE : 0);
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    // An 8-bit screen has 256 entries.
    case SIZEPALETTE: return palette ? (1 << depth) : 0;
    default: return 0;
    }
}
