// A read-only view of USER's window model for the shells. A shell shows
// what it reads here and feeds the host's input back through host_input.h;
// it never changes the model directly.
#pragma once

#include <string>
#include <vector>

#include "gdi/surface.h"
#include "user/user.h"
#include "wintypes.h"

namespace kv {

// The application's main window: a close or raise request from the host
// (a signal, a later instance) goes to it, and the journal names it "main".
// The class framework calls MarkNextWindowAsMain just before it creates the
// main window, so the window is main from its first message on; without
// either call the first top-level window with no owner becomes main.
void MarkNextWindowAsMain();
// The framework will mark its main window: until then no window is taken
// for it (a view made while the command line is opened comes first).
void ExpectMainWindowMark();
HWND MainWindow();
// How often the main window's caption changed since it was made.
unsigned MainTitleChanges();

}  // namespace kv

namespace kv::model {

struct MenuItemView {
    UINT id = 0;       // 0 for separators and popups
    std::string text;  // "" for separators
    bool separator = false;
    bool grayed = false;  // MF_GRAYED or MF_DISABLED
    bool checked = false;
    std::vector<MenuItemView> popup;  // items of a popup
    bool isPopup = false;
};

struct ScrollBarView {
    bool shown = false;
    int min = 0, max = 0, pos = 0;
};

enum class ControlKind { Button, Static, Edit, ListBox, ComboBox, Other };

struct ControlView {
    HWND hwnd = nullptr;
    std::string className;  // upper case: BUTTON, STATIC, EDIT, LISTBOX, COMBOBOX
    ControlKind kind = ControlKind::Other;
    int id = -1;
    DWORD style = 0;
    std::string text;
    int check = 0;                   // buttons: 0, 1, 2 (indeterminate)
    std::vector<std::string> items;  // list and combo boxes, in shown order
    int selection = -1;
    int textLimit = 0;  // edits: 0 means no limit
    RECT rect{};        // pixels, in the dialog's client area
    bool visible = true;
    bool enabled = true;
};

struct WindowView {
    HWND hwnd = nullptr;
    std::string className;
    std::string caption;
    DWORD style = 0;
    RECT outer{};   // screen coordinates of the frame
    RECT client{};  // screen coordinates of the client area
    bool visible = false;
    bool minimized = false;
    bool enabled = true;
    bool isDialog = false;
    bool dialogEnded = false;  // EndDialog was called; the dialog is on its way out
    bool acceptsFiles = false;
    HWND owner = nullptr;
    std::vector<MenuItemView> menuBar;
    ScrollBarView hbar, vbar;
    std::vector<ControlView> controls;   // dialogs: their controls in template order
    const IconTemplate* icon = nullptr;  // the class icon, when it has one
    const Surface* surface = nullptr;    // client pixels; null for dialogs
};

// Those told of changes to the model: the shell, and the journal's window
// names. WindowCreated and WindowDestroyed come for top-level windows and
// dialogs only; WindowChanged comes for controls too (ChangeControl).
class Observer {
public:
    virtual ~Observer() = default;
    virtual void WindowCreated(HWND hwnd) { (void)hwnd; }
    virtual void WindowChanged(HWND hwnd, unsigned changes) {
        (void)hwnd;
        (void)changes;
    }
    virtual void WindowDestroyed(HWND hwnd) { (void)hwnd; }
    // Every window went at once, unannounced (a test starting afresh).
    virtual void ModelCleared() {}
};
// Observers are told in the order they were added, the shell last.
void AddObserver(Observer* observer);
void RemoveObserver(Observer* observer);

// Top-level windows (not controls), bottom of the Z order first.
std::vector<HWND> TopLevelWindows();
bool Describe(HWND hwnd, WindowView* out);
// The system menu as it stands (the window's own copy or the default).
std::vector<MenuItemView> SystemMenu(HWND hwnd);
const Surface* ClientSurface(HWND hwnd);
// The rectangle painted since the shell last asked, in client coordinates;
// empty when nothing. Painting copies only this part.
RECT TakePaintedRect(HWND hwnd);
// The dialog's resource name, upper case; "" for other windows.
std::string DialogName(HWND hwnd);
// Converts a size in dialog units of the system font to pixels: 2 pixels a
// horizontal unit (base width 8 / 4) and 2 a vertical unit (base height 16 / 8).
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

}  // namespace kv::model
