#include "view/view_geometry.h"

namespace {

INT16 W16(int value) { return static_cast<INT16>(value); }

}  // namespace

// The fields are 16-bit and so are the results. The fit tests are summed
// without wrapping: in 16 bits an image near 32767 pixels (or many open
// windows) wraps the sum negative, "fits", and gets a negative window size.
// Wherever the 16-bit sum does not wrap, the outcome is the same.

ViewRect PlaceViewWindow(const ViewMetrics& m, INT16 n, INT16 imageWidth, INT16 imageHeight) {
    ViewRect r;
    r.x = m.frameWidth;
    r.y = m.captionHeight;
    if (r.x + imageWidth + n * m.frameWidth + m.frameWidth < m.screenWidth)
        r.width = W16(imageWidth + 2 * m.frameWidth);
    else
        r.width = W16(m.screenWidth - r.x);
    if (imageHeight + r.y + m.captionHeight + m.menuHeight < m.screenHeight - m.iconSpacing)
        r.height = W16(imageHeight + m.menuHeight + m.captionHeight + m.frameHeight);
    else
        r.height = W16(m.screenHeight - r.y - m.iconSpacing - m.captionHeight);
    return r;
}

void ReopenedViewSize(const ViewMetrics& m, INT16 n, INT16 imageWidth, INT16 imageHeight, INT16* width, INT16* height) {
    if (m.screenWidth > m.frameWidth * n + imageWidth)
        *width = W16(m.frameWidth + imageWidth);
    else
        *width = W16(m.screenWidth - m.frameWidth * n);
    if (n * m.captionHeight + imageHeight < m.screenHeight - m.iconSpacing)
        *height = W16(imageHeight + m.captionHeight);
    else
        *height = W16(m.screenHeight - (n * m.captionHeight + m.iconSpacing));
}
