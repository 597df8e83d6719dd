// The view window's printer: the class library's printer object with the
// one operation the program adds, printing an image centred on a page.
#pragma once

#include "owl/owl.h"

class TImagePrinter : public TPrinter {
public:
    // One job of one page: the image enlarged by a whole factor so its longer
    // side fills the share of the page the code names (1 full, 2 three
    // quarters, 3 half, 4 quarter), centred. False when the printer could
    // not be used or the job failed on its way to it (the user has been
    // told); true once a job ran, also when it was cancelled.
    BOOL PrintImage(TWindowsObject* owner, INT16 handle, LPCSTR docName, INT16 sizeCode, INT16 width, INT16 height);
};

// The rectangle PrintImage hands the imaging library, in device pixels.
struct PrintPlacement {
    INT16 x, y, width, height;
};
PrintPlacement PlacePrint(INT16 pageWidth, INT16 pageHeight, INT16 sizeCode, INT16 width, INT16 height);
