// Accelerator tables. Character entries compare the character exactly, so
// Alt+"n" does not fire for Alt+"N"; virtual-key entries compare the key and
// the Shift, Ctrl and Alt states.
#include "user/host_input.h"
#include "user/user_internal.h"

namespace kv::user {
namespace {
std::vector<AcceleratorTemplate> tables;
}

// Key messages carry the modifier states in lParam: bit 29 is Windows'
// context bit (Alt held); bits 25 and 26 are ours, Shift and Ctrl, in bits
// Windows leaves reserved.
constexpr LPARAM KeyAltBit = 1L << 29;
constexpr LPARAM KeyShiftBit = 1L << 25;
constexpr LPARAM KeyControlBit = 1L << 26;

}  // namespace kv::user

using namespace kv::user;

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR tableName) {
    const AcceleratorTemplate* t = FindAcceleratorResource(tableName);
    if (!t) return nullptr;
    tables.push_back(*t);
    return reinterpret_cast<HACCEL>(tables.size());
}

int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg) {
    const auto index = reinterpret_cast<std::uintptr_t>(table);
    if (!msg || !hwnd || index < 1 || index > tables.size()) return 0;
    const bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!keyDown && !character) return 0;
    const bool alt = msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR || (msg->lParam & KeyAltBit);
    const bool shift = (msg->lParam & KeyShiftBit) != 0;
    const bool control = (msg->lParam & KeyControlBit) != 0;
    for (const AcceleratorEntry& e : tables[index - 1].entries) {
        const bool wantAlt = (e.flags & FALT) != 0;
        if (e.flags & FVIRTKEY) {
            if (!keyDown || e.key != msg->wParam) continue;
            if (wantAlt != alt || ((e.flags & FSHIFT) != 0) != shift || ((e.flags & FCONTROL) != 0) != control)
                continue;
        } else {
            if (!character || e.key != msg->wParam || wantAlt != alt) continue;
        }
        // Win16 marks accelerator commands with 1 in the high word of lParam.
        SendMessage(hwnd, WM_COMMAND, e.command, MAKELPARAM(0, 1));
        return 1;
    }
    return 0;
}
