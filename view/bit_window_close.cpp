// Closing a view window: Exit, the system menu's Close, the disposal of all
// view windows and the end of the program all come here.
#include "view/bit_window.h"

#include <algorithm>

#include "app/globals.h"
#include "imaging/current_image.h"
#include "imaging/imaging_library.h"
#include "kernel/kernel.h"
#include "print/image_printer.h"

void TBitWindow::CmExit() { CloseWindow(); }

void TBitWindow::Destroy() {
    RunCloseSteps();
    TWindow::Destroy();
}

TBitWindow::~TBitWindow() {
    RunCloseSteps();
    delete Printer;
    Printer = nullptr;
    delete[] Title;
    Title = nullptr;
    delete[] TempName;
    TempName = nullptr;
    if (OriginalFile != 0) DosReleaseHold(OriginalFile);
}

// The deletions the window owes: the old file of a compressed image and the
// temporary bitmap its Load wrote. File Open runs the temporary one first,
// closing runs the original first.
void TBitWindow::RunPendingDeletions(bool originalFirst) {
    auto original = [this] {
        if (DeleteOriginal) {
            char path[256];
            std::copy(Path, Path + sizeof Path, path);  // taken by value
            DeleteViewOriginal(path);
            DeleteOriginal = false;
        }
    };
    auto temporary = [this] {
        if (DeleteTempFlag) {
            DeleteViewTemp();
            DeleteTempFlag = false;
        }
    };
    if (originalFirst) {
        original();
        temporary();
    } else {
        temporary();
        original();
    }
}

void TBitWindow::RunCloseSteps() {
    // A window whose image never loaded was never placed or counted.
    if (closed || !loaded) return;
    closed = true;
    // The image is shared by every view window; once released here no one
    // may reach it again through a stale handle.
    ReleaseCurrentImage();
    RunPendingDeletions(true);
    if (ViewCount > 0) --ViewCount;
}
