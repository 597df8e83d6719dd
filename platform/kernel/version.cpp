// GetVersion and the Windows directory.
#include <cstring>

#include "kernel/kernel.h"
#include "kernel/kernel_internal.h"

using namespace kv::kernel;

DWORD GetVersion() {
    std::lock_guard<std::recursive_mutex> lock(StateMutex());
    const KernelState& st = State();
    // DOS 5.0 in the high word, as a Windows 3.1 machine usually reported.
    constexpr DWORD kDos = 0x0500;
    return (kDos << 16) | (static_cast<DWORD>(st.versionMinor & 0xFF) << 8) |
           static_cast<DWORD>(st.versionMajor & 0xFF);
}

namespace kv {
void SetVersion(int major, int minor) {
    std::lock_guard<std::recursive_mutex> lock(StateMutex());
    State().versionMajor = major;
    State().versionMinor = minor;
}
}  // namespace kv

UINT GetWindowsDirectory(LPSTR buffer, UINT size) {
    static constexpr char kWindows[] = "C:\\WINDOWS";
    constexpr UINT length = sizeof kWindows - 1;
    // Too small a buffer: nothing copied, the size needed returned.
    if (!buffer || size <= length) return length + 1;
    std::memcpy(buffer, kWindows, length + 1);
    return length;
}
