// The file information dialog (INFODLG): name, size, depth and palette
// size of the image a view window shows.
#pragma once

#include "owl/owl.h"

class TInfoDialog : public TDialog {
public:
    TInfoDialog(TWindowsObject* parent, LPCSTR resourceName, LPCSTR name, INT16 width, INT16 height, INT16 bits,
                INT16 paletteEntries);
    void SetupWindow() override;

    LPCSTR InfoName;  // borrowed from the view window's Title
    INT16 InfoWidth;
    INT16 InfoHeight;
    INT16 InfoBits;
    INT16 PaletteEntries;
};

// The palette entries that go with a depth: 2, 16 and 256 for 1, 4 and 8
// bits, none for true colour.
INT16 PaletteEntriesFor(INT16 bitsPerPixel);
