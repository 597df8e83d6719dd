// File Open in a view window: another image in the same window.
#include "view/bit_window.h"

#include <cstring>

#include "app/globals.h"
#include "commdlg/commdlg.h"
#include "imaging/current_image.h"
#include "imaging/imaging_library.h"
#include "view/view_geometry.h"

namespace {

INT16 W16(int value) { return static_cast<INT16>(value); }

void ShowCursorShape(UINT id) { SetCursor(LoadCursor(nullptr, MAKEINTRESOURCE(id))); }

}  // namespace

void TBitWindow::CmFileOpen() {
    // The old files go before the dialog, also when it is then cancelled.
    RunPendingDeletions(false);
    LoadDone = false;

    char file[256] = "";
    char fileTitle[256] = "";
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = HWindow;
    // The literal's own terminator ends the list.
    ofn.lpstrFilter = "Image Files\0*.bmp;*.tif;*.gif;*.pcx;*.tga;*.pct;*.wpg;*.wmf;*.jpg\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrFileTitle = fileTitle;
    ofn.nMaxFileTitle = sizeof fileTitle;
    ofn.lpstrDefExt = "bmp";
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    if (!GetOpenFileName(&ofn)) return;

    ShowCursorShape(IDC_WAIT);
    ReleaseCurrentImage();
    ReplaceTitle(fileTitle);
    std::strncpy(Path, file, sizeof Path - 1);
    Path[sizeof Path - 1] = '\0';

    // The name part opens relative to the directory the dialog left current.
    if (!LoadImageFile(fileTitle)) {
        MessageBox(HWindow, "Unable to load file..", Title, MB_ICONEXCLAMATION | MB_OK);
        return;
    }

    // Sized unlike PlaceWindow: one frame width, no menu bar or lower frame.
    ViewMetrics m{};
    m.screenWidth = W16(GetSystemMetrics(SM_CXSCREEN));
    m.screenHeight = W16(GetSystemMetrics(SM_CYSCREEN));
    m.frameWidth = W16(GetSystemMetrics(SM_CXFRAME));
    m.captionHeight = CaptionHeight;
    m.iconSpacing = W16(GetSystemMetrics(SM_CYICONSPACING));
    INT16 width = 0, height = 0;
    ReopenedViewSize(m, ViewCount, LoadedWidth, LoadedHeight, &width, &height);

    RECT frameRect;
    GetWindowRect(HWindow, &frameRect);
    MoveWindow(HWindow, frameRect.left, frameRect.top, width, height, FALSE);

    AdjustScrollBars();
    SetCaption(Title);
    ShowCursorShape(IDC_ARROW);
}
