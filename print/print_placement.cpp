// Where an image lands on the page: pure 16-bit arithmetic, kept apart
// from the job so it can be checked without a printer.
#include "print/image_printer.h"

namespace {

INT16 W16(int value) { return static_cast<INT16>(value); }

// The share of an extent that a size code gives.
INT16 Share(INT16 extent, INT16 sizeCode) {
    if (sizeCode <= 1) return extent;
    // 3 x E wraps in 16 bits for pages above 10922 pixels (a 1200 dpi
    // printer), which would give a negative size; the quotient always fits.
    if (sizeCode == 2) return W16((3 * static_cast<int>(extent)) / 4);
    if (sizeCode == 3) return W16(extent / 2);
    return W16(extent / 4);
}

}  // namespace

PrintPlacement PlacePrint(INT16 pageWidth, INT16 pageHeight, INT16 sizeCode, INT16 width, INT16 height) {
    // Only the longer side is fitted, by a whole factor; an image larger
    // than its share, or one with no extent, gets factor 0 and an empty page.
    INT16 scale = 0;
    if (width >= height) {
        if (width != 0) scale = W16(Share(pageWidth, sizeCode) / width);
    } else {
        if (height != 0) scale = W16(Share(pageHeight, sizeCode) / height);
    }
    PrintPlacement p;
    p.width = W16(width * scale);
    p.height = W16(height * scale);
    // Truncates toward zero; negative when the print is larger than the page.
    p.x = W16(W16(pageWidth - p.width) / 2);
    p.y = W16(W16(pageHeight - p.height) / 2);
    return p;
}
