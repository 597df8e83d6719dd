// What SHELL's drag and drop needs from USER's window model: marking a
// window as one that takes dropped files. USER implements it (it owns the
// windows).
#pragma once

#include "wintypes.h"

namespace kv {
void SetAcceptsFiles(HWND hwnd, bool accept);
}  // namespace kv
