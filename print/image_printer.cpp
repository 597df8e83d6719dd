// Printing an image: one job per call, with the abort dialog and the
// message pump that keeps the other windows alive while the job runs.
#include "print/image_printer.h"

#include <cstdio>
#include <cstring>

#include "app/globals.h"
#include "imaging/imaging_library.h"

namespace {

INT16 W16(int value) { return static_cast<INT16>(value); }

// The printing system calls this while it produces a page. It lets the
// user work in the other windows (and press Cancel) meanwhile.
BOOL AbortProc(HDC, int) {
    MSG msg;
    while (!PrintAborted && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The program is ending: hand the quit on to the main loop and
            // abandon the job instead of swallowing it here.
            PostQuitMessage(static_cast<int>(msg.wParam));
            PrintAborted = true;
            break;
        }
        TApplication* app = GetApplicationObject();
        if (app == nullptr || !app->ProcessAppMsg(&msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    return !PrintAborted;
}

void ReportUnusablePrinter(TWindowsObject* owner, LPCSTR device) {
    char text[160];
    std::snprintf(text, sizeof text, "Unable to print on %s", (device && *device) ? device : "the default printer");
    MessageBox(owner ? owner->HWindow : nullptr, text, "Print", MB_ICONEXCLAMATION | MB_OK);
}

}  // namespace

BOOL TImagePrinter::PrintImage(TWindowsObject* owner, INT16 handle, LPCSTR docName, INT16 sizeCode, INT16 width,
                               INT16 height) {
    if (Status != 0) {
        ReportUnusablePrinter(owner, Device);
        return FALSE;
    }
    HDC dc = CreateDC(Driver, Device, Port, DevMode);
    if (dc == nullptr) {
        ReportUnusablePrinter(owner, Device);
        return FALSE;
    }
    const INT16 pageWidth = W16(GetDeviceCaps(dc, HORZRES));
    const INT16 pageHeight = W16(GetDeviceCaps(dc, VERTRES));
    const PrintPlacement place = PlacePrint(pageWidth, pageHeight, sizeCode, width, height);

    // Made here rather than through the application's MakeWindow, whose
    // failure box is not wanted: a copy that cannot show its abort dialog
    // is skipped quietly.
    TWindowsObject* abortWindow = MakeAbortWindow(owner, docName);
    if (abortWindow == nullptr || !abortWindow->Create()) {
        delete abortWindow;
        DeleteDC(dc);
        return TRUE;
    }

    EnableWindow(owner->HWindow, FALSE);
    ABORTPROC abortProc = MakeProcInstance(AbortProc, ProgramInstance);
    Escape(dc, SETABORTPROC, 0, reinterpret_cast<const void*>(abortProc), nullptr);
    // Every step runs whatever the one before gave; the results only decide
    // afterwards whether the job failed for a reason other than Cancel (a
    // full disk, a folder or port that cannot be written).
    const int started = Escape(dc, STARTDOC, static_cast<int>(std::strlen(docName)), docName, nullptr);
    ImgPrint(handle, dc, place.x, place.y, place.width, place.height);
    const int framed = Escape(dc, NEWFRAME, 0, nullptr, nullptr);
    const int ended = Escape(dc, ENDDOC, 0, nullptr, nullptr);
    FreeProcInstance(abortProc);
    EnableWindow(owner->HWindow, TRUE);
    abortWindow->ShutDownWindow();
    DeleteDC(dc);
    const bool failed = started < 0 || framed < 0 || ended < 0;
    if (failed && !PrintAborted) {
        ReportUnusablePrinter(owner, Device);
        return FALSE;
    }
    return TRUE;
}
