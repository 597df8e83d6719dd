// What USER needs from SHELL: an HDROP holding the files the host dropped,
// for the WM_DROPFILES it posts. SHELL implements it (it owns the drops
// until the program's DragFinish).
#pragma once

#include <string>
#include <vector>

#include "wintypes.h"

namespace kv {
HDROP MakeDrop(const std::vector<std::string>& dosPaths);
}  // namespace kv
