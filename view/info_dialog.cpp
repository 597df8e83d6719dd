// File Info: the view window adopts the current image's information and
// shows it.
#include "view/info_dialog.h"

#include "app/globals.h"
#include "imaging/imaging_library.h"
#include "view/bit_window.h"

TInfoDialog::TInfoDialog(TWindowsObject* parent, LPCSTR resourceName, LPCSTR name, INT16 width, INT16 height,
                         INT16 bits, INT16 paletteEntries)
    : TDialog(parent, resourceName, ProgramInstance),
      InfoName(name),
      InfoWidth(width),
      InfoHeight(height),
      InfoBits(bits),
      PaletteEntries(paletteEntries) {}

void TInfoDialog::SetupWindow() {
    TDialog::SetupWindow();
    SetDlgItemText(HWindow, 101, InfoName);
    // Unsigned, as a 16-bit UINT: a negative value shows as its 16-bit pattern.
    SetDlgItemInt(HWindow, 102, static_cast<WORD>(InfoWidth), FALSE);
    SetDlgItemInt(HWindow, 103, static_cast<WORD>(InfoHeight), FALSE);
    SetDlgItemInt(HWindow, 104, static_cast<WORD>(InfoBits), FALSE);
    SetDlgItemInt(HWindow, 105, static_cast<WORD>(PaletteEntries), FALSE);
}

INT16 PaletteEntriesFor(INT16 bitsPerPixel) {
    // The library reports 1, 4, 8 or 24; any other depth up to 8 bits still
    // has a palette of 2^bits, deeper ones have none.
    if (bitsPerPixel >= 1 && bitsPerPixel <= 8) return static_cast<INT16>(1 << bitsPerPixel);
    return 0;
}

void TBitWindow::CmFileInfo() {
    // With no current image (a failed File Open) the window keeps the sizes
    // it had rather than adopting whatever a dead handle reports.
    INT16 width = 0, height = 0, bits = 0;
    if (ImgGetInfo(ImageHandle, &width, &height, &bits) >= 0) {
        Width = width;
        Height = height;
        BitsPerPixel = bits;
    }
    DrawWidth = Width;
    DrawHeight = Height;
    GetApplication()->ExecDialog(
        new TInfoDialog(this, "InfoDlg", Title, DrawWidth, DrawHeight, BitsPerPixel, PaletteEntriesFor(BitsPerPixel)));
}
