// The entry points a shell calls when the person at the screen (or the
// script, acting as that person) does something. Each one turns the act into
// the messages Windows 3.1 would produce, posted or sent through USER, so the
// program sees the same order whichever shell runs it.
#pragma once

#include <string>
#include <vector>

#include "wintypes.h"

namespace kv::host {

// The window was moved or resized by the user (outer frame, screen coordinates).
void UserMoved(HWND hwnd, int x, int y);
void UserResized(HWND hwnd, int width, int height);
void UserMinimized(HWND hwnd);
// Close on the window's system menu: WM_SYSCOMMAND SC_CLOSE.
void UserClosed(HWND hwnd);
// A system-menu item: WM_SYSCOMMAND id (posted).
void UserChoseSystemMenuItem(HWND hwnd, UINT id);
// The user activates the menu bar: WM_INITMENU is sent.
void UserActivatedMenu(HWND hwnd);
// An item of the window's menu bar: WM_INITMENU is sent, then WM_COMMAND
// posted. A grayed or missing item does nothing and returns false.
bool UserChoseMenuItem(HWND hwnd, UINT id);
// The system menu is opened: WM_INITMENU with the system menu.
void UserAskedSystemMenu(HWND hwnd);

// A key. key is a virtual key (VK_F1, 'N' for letters, ...); ch the character
// it types (0 for none). With alt: WM_SYSKEYDOWN and WM_SYSCHAR; Alt+F4 ends
// as SC_CLOSE through DefWindowProc. Posted, so accelerators apply.
struct Key {
    UINT virtualKey = 0;
    char ch = 0;
    bool alt = false;
    bool shift = false;
    bool control = false;
    bool keyDown = true;  // false: only the character message
};
void UserTypedKey(HWND hwnd, const Key& key);
// Parses the script's key words: "alt+n", "alt+N", "F1", "a", "ctrl+x",
// "enter", "esc", "tab", "space". False when the text is not a key.
bool ParseKey(const std::string& text, Key* key);

void UserFocused(HWND hwnd);
// Controls of dialogs: a click (BM_CLICK), the text of an edit replaced as if
// typed (its limit applies), an entry of a list or combo box selected.
void UserClickedControl(HWND control);
void UserEditedText(HWND control, const std::string& text);
bool UserSelectedListItem(HWND control, int index);

// A scroll bar action: WM_HSCROLL or WM_VSCROLL with code and thumb position.
void UserScrolled(HWND hwnd, int bar, WPARAM code, int pos);
// Files dropped on the window: host paths become DOS paths; WM_DROPFILES is
// posted when the window accepts files. False when it does not.
bool UserDroppedFiles(HWND hwnd, const std::vector<std::string>& hostPaths);
// A double click on the icon: WM_QUERYOPEN; when answered non-zero the
// window is restored.
void UserOpenedIcon(HWND hwnd);
// The same with DOS paths already made (the script names them so).
void UserDroppedDosFiles(HWND hwnd, const std::vector<std::string>& dosPaths);

// The real screen of the shell, when it has one.
void SetScreen(int width, int height, int bitsPerPixel);

// A file descriptor that becomes readable when USER has work that came from
// outside the message loop (a signal, a raise request from a later
// instance). A shell that waits on host events watches it too and returns
// from WaitForInput when it is readable.
int WakeFd();
// A close came from outside (SIGINT, SIGTERM): open boxes and dialogs end as
// cancelled, new ones are answered so without being shown, a print job is
// abandoned, and the main window closes once the modal loops have unwound.
bool CloseUnderway();
// How many closes and steps have been asked for from outside so far (SIGINT,
// SIGTERM, a later copy's `--next`): a wait can tell that one came.
unsigned OutsideArrivals();

// A box, a dialog, a print job's abort procedure or one of the shell's own
// modal windows is open: a step asked for by a later copy is refused, never
// run inside it, as Alt+N on the disabled icon would do nothing.
class ModalScope {
public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};
bool InModalState();
// For a shell running a modal loop of its own, when WakeFd became readable:
// later copies' steps are refused there (a raise waits for the loop's end).
void HandleOutsideRequestsInModal();

}  // namespace kv::host
