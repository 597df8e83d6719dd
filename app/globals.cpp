// Definitions of the program's globals.
#include "app/globals.h"

// Starts the shared state with no image, view or pending bitmap.
IMGHANDLE ImageHandle = IMG_NONE;
INT16 ViewCount = 0;
bool DeleteTempFlag = false;
bool TempPending = false;
char* TempBitmapName = nullptr;
UINT TempBitmapFile = 0;
bool Reduce24Flag = false;

const char AppName[] = "Korvalen";
// WinMain sets this before TMainWindow's constructor passes it on.
HINSTANCE ProgramInstance = nullptr;
