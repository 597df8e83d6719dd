// ImgPrint: the image into a rectangle of a printer's page.
#include <vector>

#include "gdi/gdi.h"
#include "handle_table.h"

using namespace img;

INT16 ImgPrint(IMGHANDLE handle, HDC printerDC, INT16 x, INT16 y, INT16 width, INT16 height) {
    const Image* image = api::Lookup(handle);
    if (!image || !printerDC) return -1;
    // A top-down 24-bit DIB in BGR order, rows padded to four bytes; the
    // device scales it to the rectangle at its own resolution.
    const std::size_t stride = (static_cast<std::size_t>(image->width) * 3 + 3) & ~static_cast<std::size_t>(3);
    std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(image->height));
    for (int row = 0; row < image->height; ++row) {
        std::uint8_t* out = bits.data() + stride * static_cast<std::size_t>(row);
        for (int col = 0; col < image->width; ++col) {
            const Rgb c = image->at(col, row);
            out[col * 3 + 0] = c.b;
            out[col * 3 + 1] = c.g;
            out[col * 3 + 2] = c.r;
        }
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = image->width;
    info.bmiHeader.biHeight = -static_cast<LONG>(image->height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const int lines = StretchDIBits(printerDC, x, y, width, height, 0, 0, image->width, image->height, bits.data(),
                                    &info, DIB_RGB_COLORS, SRCCOPY);
    // An empty rectangle draws nothing and leaves an empty page.
    if (width <= 0 || height <= 0) return 0;
    return lines > 0 ? 0 : -1;
}
