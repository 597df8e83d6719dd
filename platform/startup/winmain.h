// The program's entry point, called by the platform's start-up once the
// kernel, the shell and the session are ready.
#pragma once

#include "wintypes.h"

int WinMain(HINSTANCE instance, HINSTANCE prevInstance, LPSTR cmdLine, int cmdShow);
