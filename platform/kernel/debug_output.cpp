// OutputDebugString: a Windows program's diagnostics went to a debugger;
// here they go to standard error, where a Linux user looks.
#include <cstdio>

#include "kernel.h"

void OutputDebugString(LPCSTR text) {
    if (text == nullptr) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}
