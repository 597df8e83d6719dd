// Clipboard paste: the clipboard bitmap goes through a temporary file into
// a new view window; the file is gone again on every way out.
#include "actions/file_ops.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "imaging/imaging_library.h"
#include "kernel/kernel.h"
#include "view/bit_window.h"

void TMainWindow::PasteClipboardImage() {
    ShowWaitCursor();

    // The system creates the file, empty, when it makes the name. Without a
    // name there is nothing to write to, and nothing to delete afterwards.
    char tempName[256] = {};
    if (GetTempFileName(0, "WR", 0, tempName) == 0 || tempName[0] == '\0') {
        MessageBox(HWindow, "Unable to paste bitmap", "ERROR", MB_ICONHAND | MB_OK);
        ShowArrowCursor();
        return;
    }

    if (ImgClipboardToFile(tempName, HWindow) < 0) {
        MessageBox(HWindow, "Unable to paste bitmap", "ERROR", MB_ICONHAND | MB_OK);
    } else {
        // The window has read the image during its construction and no
        // longer needs the file.
        TBitWindow* window = new TBitWindow(this, tempName);
        if (window->Loaded())
            GetApplication()->MakeWindow(window);
        else
            delete window;
    }

    DosSetFileAttr(tempName, 0);
    DosUnlink(tempName);
    ShowArrowCursor();
}
