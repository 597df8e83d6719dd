// The view window's Print and Printer Setup commands.
#include "app/globals.h"
#include "print/image_printer.h"
#include "print/print_options_dialog.h"
#include "view/bit_window.h"

namespace {

INT16 PrintSizeCodeFor(INT16 sizeId) {
    switch (sizeId) {
    case ID_QUARTERPAGE: return 4;
    case ID_HALFPAGE: return 3;
    case ID_THREEQUARTERPAGE: return 2;
    default: return 1;
    }
}

}  // namespace

void TBitWindow::CmPrint() {
    TPrintOptionsRecord record{ID_FULLPAGE, 1};
    if (GetApplication()->ExecDialog(new TPrintOptionsDialog(this, "PrintOptions", &record)) != IDOK) return;

    // A Cancel in one copy's abort dialog abandons the copies after it too.
    PrintAborted = false;
    const INT16 printSizeCode = PrintSizeCodeFor(record.SizeId);
    for (INT16 copies = record.Copies; copies > 0; --copies) {
        // A printer that cannot be used fails every copy alike: say so once.
        if (!Printer->PrintImage(this, ImageHandle, Path, printSizeCode, LoadedWidth, LoadedHeight)) break;
    }
}

void TBitWindow::CmPrinterSetup() { Printer->Setup(this); }
