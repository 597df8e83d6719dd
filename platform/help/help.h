// The help viewer.
#pragma once

#include "wintypes.h"

// HELP_INDEX opens the viewer on the file's index topic; HELP_QUIT closes it.
// helpFile is a DOS path.
BOOL WinHelp(HWND hwnd, LPCSTR helpFile, UINT command, DWORD data);
