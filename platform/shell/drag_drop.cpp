// Drag and drop: the dropped files' DOS paths travel in an HDROP until the
// program releases it with DragFinish.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "shell/drop_link.h"
#include "shell/shell.h"
#include "user/shell_link.h"

namespace {
// Holds the path list of each drop under its handle, from MakeDrop until DragFinish erases it;
// DragQueryFile reads from it in between.
std::map<std::uintptr_t, std::vector<std::string>> drops;
// Handles are plain lookup keys, not pointers to memory, and start above zero so that none is
// null.
std::uintptr_t nextDrop = 0x3000;
}  // namespace

HDROP kv::MakeDrop(const std::vector<std::string>& dosPaths) {
    HDROP h = reinterpret_cast<HDROP>(nextDrop++);
    drops[reinterpret_cast<std::uintptr_t>(h)] = dosPaths;
    return h;
}

void DragAcceptFiles(HWND hwnd, BOOL accept) { kv::SetAcceptsFiles(hwnd, accept != FALSE); }

UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size) {
    auto it = drops.find(reinterpret_cast<std::uintptr_t>(drop));
    if (it == drops.end()) return 0;
    const auto& paths = it->second;
    if (index == 0xFFFF || index == 0xFFFFFFFF) return static_cast<UINT>(paths.size());
    if (index >= paths.size()) return 0;
    const std::string& path = paths[index];
    // Without a buffer the full length comes back, not counting the terminator, so the caller
    // needs one byte more.
    if (!buffer || size == 0) return static_cast<UINT>(path.size());
    // One byte is kept for the terminator: a size of 5 and an 8-character path copy 4 characters
    // and return 4.
    const std::size_t n = std::min<std::size_t>(size - 1, path.size());
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return static_cast<UINT>(n);
}

// A handle that is unknown or already finished erases nothing.
void DragFinish(HDROP drop) { drops.erase(reinterpret_cast<std::uintptr_t>(drop)); }
