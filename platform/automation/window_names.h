// The windows by the names scripts use: "main", "viewN" for the N-th other
// top-level window, a dialog's resource name. The journal's names come from
// the same table (base/journal.h's WindowName).
#pragma once

#include <string>

#include "wintypes.h"

namespace kv::journal {

// The open window of that name, and the newest open view; null when none.
HWND WindowNamed(const std::string& name);
HWND NewestView();

}  // namespace kv::journal
