// The program's globals, shared by the main window and the view windows.
#pragma once

#include "imaging/imaging_library.h"
#include "wintypes.h"

extern IMGHANDLE ImageHandle;  // the imaging library's current image, -1 when none
extern INT16 ViewCount;        // open view windows; never below 0
extern bool DeleteTempFlag;
extern bool TempPending;
extern char* TempBitmapName;  // heap string or null
extern UINT TempBitmapFile;   // the file TempBitmapName named when it became pending; 0: none
extern bool Reduce24Flag;

extern const char AppName[];       // "Korvalen"
extern HINSTANCE ProgramInstance;  // the program's module, for its resources
