// Cursors. The shapes are the system's (arrow, I-beam, hourglass); a change
// between wait and arrow is shown by the shell and noted in the journal.
#include "base/journal.h"
#include "shells/driver/shell_driver.h"
#include "user/user_internal.h"

namespace {
HCURSOR current = reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(IDC_ARROW));

bool IsWait(HCURSOR c) { return reinterpret_cast<std::uintptr_t>(c) == IDC_WAIT; }
}  // namespace

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    const auto id = reinterpret_cast<std::uintptr_t>(name);
    if (id != IDC_ARROW && id != IDC_IBEAM && id != IDC_WAIT) return nullptr;
    return reinterpret_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = current;
    if (!cursor) cursor = reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(IDC_ARROW));
    current = cursor;
    if (IsWait(previous) != IsWait(cursor)) {
        kv::journal::Emit("cursor", {{"shape", IsWait(cursor) ? "wait" : "arrow"}});
        if (kv::HasShell()) kv::Shell().CursorChanged(IsWait(cursor));
    }
    return previous;
}
