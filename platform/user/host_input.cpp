// Input from the host (or the script acting as the user), turned into the
// messages Windows 3.1 produces for it.
#include <cctype>

#include "base/journal.h"
#include "kernel/kernel.h"
#include "shell/drop_link.h"
#include "user/host_input.h"
#include "user/user_internal.h"

namespace kv::user {
kv::journal::Value MenuItemsValue(HMENU menu);
}

using namespace kv::user;

namespace kv::host {

void UserMoved(HWND hwnd, int x, int y) {
    Window* w = Find(hwnd);
    if (!w) return;
    MoveWindow(hwnd, x, y, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top, TRUE);
}

void UserResized(HWND hwnd, int width, int height) {
    Window* w = Find(hwnd);
    if (!w) return;
    // Restored first, so that the new size applies to the open window and not to its icon.
    if (w->minimized) ShowWindow(hwnd, SW_RESTORE);
    // Restoring sends messages that may destroy the window, and it may change the position read
    // below.
    if (!(w = Find(hwnd))) return;
    MoveWindow(hwnd, w->rect.left, w->rect.top, width, height, TRUE);
}

void UserMinimized(HWND hwnd) {
    // Posted and not sent, so the program meets it in its own message loop, after input that is
    // already queued.
    if (Find(hwnd)) PostMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void UserClosed(HWND hwnd) {
    if (Find(hwnd)) PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void UserChoseSystemMenuItem(HWND hwnd, UINT id) {
    if (Find(hwnd)) PostMessage(hwnd, WM_SYSCOMMAND, id, 0);
}

void UserActivatedMenu(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w || !w->menu) return;
    // Sent, so the program has updated check marks and greyed items by the time this returns.
    SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(w->menu), 0);
}

void UserAskedSystemMenu(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) return;
    HMENU menu = w->systemMenu ? w->systemMenu : StandardMenuFor(w);
    SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
}

// Chooses an item as a user would: a greyed, disabled or unknown one is refused. True means the
// command was posted, not that it has been carried out.
bool UserChoseMenuItem(HWND hwnd, UINT id) {
    Window* w = Find(hwnd);
    if (!w || !w->menu) return false;
    SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(w->menu), 0);
    // The WM_INITMENU handler may have destroyed the window or removed its menu.
    if (!(w = Find(hwnd)) || !w->menu) return false;
    const UINT state = GetMenuState(w->menu, id, MF_BYCOMMAND);
    // The -1 for an unknown item has every bit set, so it is tested by itself before the flags are
    // read.
    if (state == static_cast<UINT>(-1) || (state & (MF_GRAYED | MF_DISABLED))) return false;
    PostMessage(hwnd, WM_COMMAND, id, 0);
    return true;
}

// Reads names such as "Alt+Shift+F4": modifiers are taken from the front until one key name
// remains. The caller's key is written only on success.
bool ParseKey(const std::string& text, Key* key) {
    if (!key || text.empty()) return false;
    Key k;
    std::string rest = text;
    for (;;) {
        const auto plus = rest.find('+');
        // A plus at the start or end is not a separator, so "Ctrl++" is Ctrl with the plus key.
        if (plus == std::string::npos || plus == 0 || plus + 1 >= rest.size()) break;
        std::string mod = rest.substr(0, plus);
        for (char& c : mod) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (mod == "alt")
            k.alt = true;
        else if (mod == "shift")
            k.shift = true;
        else if (mod == "ctrl" || mod == "control")
            k.control = true;
        else
            return false;
        rest = rest.substr(plus + 1);
    }
    std::string lower = rest;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (rest.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(rest[0]);
        if (c < 0x20 || c > 0x7E) return false;
        k.ch = static_cast<char>(c);
        if (std::isalpha(c)) {
            // Virtual keys of letters are their capitals: "n" gives key 'N' with character 'n',
            // and "N" adds Shift.
            k.virtualKey = static_cast<UINT>(std::toupper(c));
            if (std::isupper(c)) {
                k.shift = true;
                // An upper-case letter with Alt reaches the program only as
                // its character; the key itself is Shift+N.
                if (k.alt) k.keyDown = false;
            }
        } else if (std::isdigit(c)) {
            k.virtualKey = c;
        } else if (c == ' ') {
            k.virtualKey = VK_SPACE;
        } else {
            // Other punctuation has no virtual key here and is delivered as a character alone.
            k.keyDown = false;
        }
        // Ctrl with a letter types a control character: Ctrl+C gives 'C' - 'A' + 1 = 3.
        if (k.control && std::isalpha(c)) k.ch = static_cast<char>(std::toupper(c) - 'A' + 1);
    } else if ((lower[0] == 'f') && lower.size() <= 3 && std::isdigit(static_cast<unsigned char>(lower[1]))) {
        const int n = std::stoi(lower.substr(1));
        if (n < 1 || n > 12) return false;
        // Function keys are numbered in sequence, so F4 is VK_F1 + 3.
        k.virtualKey = VK_F1 + static_cast<UINT>(n - 1);
    } else if (lower == "enter" || lower == "return") {
        k.virtualKey = VK_RETURN;
        k.ch = '\r';
    } else if (lower == "esc" || lower == "escape") {
        k.virtualKey = VK_ESCAPE;
        k.ch = 27;
    } else if (lower == "tab") {
        k.virtualKey = VK_TAB;
        k.ch = '\t';
    } else if (lower == "space") {
        k.virtualKey = VK_SPACE;
        k.ch = ' ';
    } else if (lower == "backspace") {
        k.virtualKey = VK_BACK;
        k.ch = '\b';
    } else {
        return false;
    }
    *key = k;
    return true;
}

void UserTypedKey(HWND hwnd, const Key& key) {
    if (!Find(hwnd)) return;
    // The modifier bits must stay the ones TranslateAccelerator tests: 29 for Alt, 25 for Shift
    // and 26 for Ctrl.
    LPARAM data = 1;  // repeat count
    if (key.alt) data |= 1L << 29;
    if (key.shift) data |= 1L << 25;
    if (key.control) data |= 1L << 26;
    // The order is key down, character, key up. Alt+n posts WM_SYSKEYDOWN 'N', WM_SYSCHAR 'n' and
    // WM_SYSKEYUP 'N', while Alt+N posts only WM_SYSCHAR 'N'.
    if (key.keyDown && key.virtualKey) PostMessage(hwnd, key.alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key.virtualKey, data);
    if (key.ch) PostMessage(hwnd, key.alt ? WM_SYSCHAR : WM_CHAR, static_cast<unsigned char>(key.ch), data);
    // Bits 30 and 31 say that the key was down before and is now being released.
    if (key.keyDown && key.virtualKey)
        PostMessage(hwnd, key.alt ? WM_SYSKEYUP : WM_KEYUP, key.virtualKey, data | (1L << 30) | (1L << 31));
}

void UserFocused(HWND hwnd) {
    if (Find(hwnd)) SetFocus(hwnd);
}

void UserClickedControl(HWND control) {
    if (Find(control) && IsWindowEnabled(control)) SendMessage(control, BM_CLICK, 0, 0);
}

void UserEditedText(HWND control, const std::string& text) { TypeText(control, text); }

bool UserSelectedListItem(HWND control, int index) { return SelectListItem(control, index); }

void UserScrolled(HWND hwnd, int bar, WPARAM code, int pos) {
    if (!Find(hwnd)) return;
    // As in Win16, wParam holds the scroll code and the low word of lParam the position, cut to 16
    // bits.
    PostMessage(hwnd, bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, code, MAKELPARAM(static_cast<WORD>(pos), 0));
}

bool UserDroppedFiles(HWND hwnd, const std::vector<std::string>& hostPaths) {
    Window* w = Find(hwnd);
    // A window that has not asked for dropped files refuses them, and the caller learns so from
    // false.
    if (!w || !w->acceptFiles) return false;
    std::vector<std::string> dos;
    for (const std::string& p : hostPaths) {
        std::string d = kv::HostToDos(p);
        // A file no drive holds cannot be named to the program.
        if (!d.empty()) dos.push_back(d);
    }
    // Files that have a DOS name are still delivered when others in the same drop have none; only
    // a drop with no such file is refused.
    if (dos.empty()) return false;
    return PostMessage(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(kv::MakeDrop(dos)), 0) != FALSE;
}

void UserOpenedIcon(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w || !w->minimized) return;
    // Sent because the answer is needed at once: a program that returns 0 stays an icon.
    if (SendMessage(hwnd, WM_QUERYOPEN, 0, 0)) ShowWindow(hwnd, SW_RESTORE);
}

}  // namespace kv::host

namespace kv::host {
// The script names dropped files by their DOS paths already.
void UserDroppedDosFiles(HWND hwnd, const std::vector<std::string>& dosPaths) {
    // An empty list would hand the program a drop without files, so nothing is posted.
    if (!Find(hwnd) || dosPaths.empty()) return;
    PostMessage(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(kv::MakeDrop(dosPaths)), 0);
}
}  // namespace kv::host
