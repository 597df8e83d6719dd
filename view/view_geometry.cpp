#include "view/view_geometry.h"

namespace {

// Every intermediate result wraps to 16 bits.
INT16 W16(int value) { return static_cast<INT16>(value); }

}  // namespace

ViewRect PlaceViewWindow(const ViewMetrics& m, INT16 n, INT16 imageWidth, INT16 imageHeight)
{
    ViewRect r;
    r.x = m.frameWidth;
    r.y = m.captionHeight;
    if (W16(W16(W16(r.x + imageWidth) + W16(n * m.frameWidth)) + m.frameWidth) < m.screenWidth)
        r.width = W16(imageWidth + W16(2 * m.frameWidth));
    else
        r.width = W16(m.screenWidth - r.x);
    if (W16(W16(W16(imageHeight + r.y) + m.captionHeight) + m.menuHeight) < W16(m.screenHeight - m.iconSpacing))
        r.height = W16(W16(W16(imageHeight + m.menuHeight) + m.captionHeight) + m.frameHeight);
    else
        r.height = W16(W16(W16(m.screenHeight - r.y) - m.iconSpacing) - m.captionHeight);
    return r;
}

void ReopenedViewSize(const ViewMetrics& m, INT16 n, INT16 imageWidth, INT16 imageHeight, INT16* width,
                      INT16* height)
{
    if (m.screenWidth > W16(W16(m.frameWidth * n) + imageWidth))
        *width = W16(m.frameWidth + imageWidth);
    else
        *width = W16(m.screenWidth - W16(m.frameWidth * n));
    if (W16(W16(n * m.captionHeight) + imageHeight) < W16(m.screenHeight - m.iconSpacing))
        *height = W16(imageHeight + m.captionHeight);
    else
        *height = W16(m.screenHeight - W16(W16(n * m.captionHeight) + m.iconSpacing));
}
