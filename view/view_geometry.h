// The view window's size rules, in the 16-bit arithmetic of the original
// machine, apart from the window so they can be checked on their own.
#pragma once

#include "wintypes.h"

struct ViewMetrics {
    INT16 screenWidth;    // SM_CXSCREEN
    INT16 screenHeight;   // SM_CYSCREEN
    INT16 frameWidth;     // SM_CXFRAME
    INT16 frameHeight;    // SM_CYFRAME
    INT16 captionHeight;  // SM_CYCAPTION + SM_CYFRAME
    INT16 menuHeight;     // SM_CYMENU
    INT16 iconSpacing;    // SM_CYICONSPACING
};

struct ViewRect {
    INT16 x, y, width, height;
};

// A new window: always at (frame, caption); its size from the image, held
// within the screen. viewCount is the number of view windows before it.
ViewRect PlaceViewWindow(const ViewMetrics& m, INT16 viewCount, INT16 imageWidth, INT16 imageHeight);

// File Open's new size (the corner stays): one frame width and no menu
// bar or lower frame. viewCount counts this window.
void ReopenedViewSize(const ViewMetrics& m, INT16 viewCount, INT16 imageWidth, INT16 imageHeight, INT16* width,
                      INT16* height);
