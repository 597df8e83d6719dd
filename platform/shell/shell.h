// SHELL, the Windows shell library: files dropped from the host's file
// managers. Not a presentation shell; those are under platform/shells/.
#pragma once

#include "wintypes.h"

// With accept on, files dropped on the window arrive as WM_DROPFILES whose
// wParam is the HDROP; their paths are DOS paths.
void DragAcceptFiles(HWND hwnd, BOOL accept);
// Index 0xFFFF gives the count; otherwise copies path `index` (cut to the
// buffer) and returns its length.
UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size);
void DragFinish(HDROP drop);
