// USER: windows and their message queue, menus and the system menu,
// accelerators, resources, dialogs and their controls, message boxes,
// cursors, the clipboard, system metrics, the wallpaper call, FindWindow.
#pragma once

#include <string>
#include <vector>

#include "wintypes.h"

// ---- Resources -----------------------------------------------------------
// The program describes its resources as data and registers them once at
// start; Load* calls find them by name without regard to case.

struct MenuItemTemplate {
    std::string text;                     // "" with MF_SEPARATOR
    UINT id = 0;                          // command id; unused for popups
    UINT flags = MF_STRING;               // MF_POPUP, MF_SEPARATOR, MF_GRAYED ...
    std::vector<MenuItemTemplate> popup;  // items of a popup
};
struct MenuTemplate {
    std::string name;
    std::vector<MenuItemTemplate> items;
};

// A control of a dialog template. className is "BUTTON", "EDIT", "STATIC",
// "LISTBOX" or "COMBOBOX"; style holds WS_* and the class's own style bits.
struct DialogItemTemplate {
    std::string className;
    std::string text;
    int id = -1;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    DWORD style = WS_CHILD | WS_VISIBLE;
};
// A control in template order; style is taken whole (WS_CHILD and the rest).
inline DialogItemTemplate DialogItem(const char* className, const char* text, int id, int x, int y, int cx, int cy,
                                     DWORD style) {
    DialogItemTemplate item;
    item.className = className;
    item.text = text;
    item.id = id;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    item.style = style;
    return item;
}

struct DialogTemplate {
    std::string name;
    std::string caption;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    int fontSize = 0;  // 0: system font
    std::string fontName;
    std::vector<DialogItemTemplate> items;
};

struct AcceleratorEntry {
    BYTE flags;  // FVIRTKEY, FALT, FSHIFT, FCONTROL
    WORD key;    // virtual key with FVIRTKEY, else the character as typed
    WORD command;
};
struct AcceleratorTemplate {
    std::string name;
    std::vector<AcceleratorEntry> entries;
};

// A 32x32 icon of 16 colours: one palette index (0..15) a pixel, top row first.
struct IconTemplate {
    std::string name;
    RGBQUAD palette[16];
    BYTE pixels[32 * 32];
};

void RegisterMenuResource(const MenuTemplate& menu);
void RegisterDialogResource(const DialogTemplate& dialog);
void RegisterAcceleratorResource(const AcceleratorTemplate& table);
void RegisterIconResource(const IconTemplate& icon);
const DialogTemplate* FindDialogResource(LPCSTR name);

// ---- Window classes and windows -----------------------------------------

struct WNDCLASS {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;
    LPCSTR lpszMenuName = nullptr;
    LPCSTR lpszClassName = nullptr;
};
BOOL RegisterClass(const WNDCLASS* wc);
BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, WNDCLASS* wc);

struct CREATESTRUCT {
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy, cx, y, x;
    DWORD style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
};

// Window positions are screen coordinates of the outer frame. A popup or
// overlapped window with a parent is owned by it, not clipped to it.
// lpParam reaches WM_CREATE through CREATESTRUCT.
HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height, HWND parent,
                  HMENU menu, HINSTANCE instance, void* lpParam);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int showCommand);
BOOL IsIconic(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL UpdateWindow(HWND hwnd);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
void GetWindowRect(HWND hwnd, RECT* rect);
// The client rectangle: (0, 0) to the client size, which is the outer size
// less frame, caption, menu bar and the scroll bars that are shown.
void GetClientRect(HWND hwnd, RECT* rect);
void SetWindowText(HWND hwnd, LPCSTR text);
int GetWindowText(HWND hwnd, LPSTR buffer, int size);
int GetWindowTextLength(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
HWND GetParent(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND GetActiveWindow();
HWND GetDesktopWindow();
DWORD GetWindowLong(HWND hwnd, int index);
constexpr int GWL_STYLE = -16;
constexpr int GWL_ID = -12;
// The caller's data slot of a window (the class framework keeps its object there).
void SetWindowUserData(HWND hwnd, void* data);
void* GetWindowUserData(HWND hwnd);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
// FindWindow looks in this process and, for top-level windows of a class,
// in an earlier instance on the same data folder.
HWND FindWindow(LPCSTR className, LPCSTR windowName);
BOOL BringWindowToTop(HWND hwnd);

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
// A device context for the client area (null: the whole screen).
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);

// Scroll bars of a window (SB_HORZ, SB_VERT). A range of zero or less hides
// the bar, as does ShowScrollBar(FALSE).
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
void SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
void GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);

int GetSystemMetrics(int index);

// ---- Messages -------------------------------------------------------------

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Waits when the queue is empty: for the script's next action or the host's
// input. False when WM_QUIT is taken.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Menus ----------------------------------------------------------------

HMENU LoadMenu(HINSTANCE instance, LPCSTR name);
HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
// Windows 3.1's system menu: Restore, Move, Size, Minimize, Maximize, a
// separator, Close, a separator, Switch To... (SC_TASKLIST). revert = FALSE
// gives the window its own copy to edit.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
BOOL AppendMenu(HMENU menu, UINT flags, UINT idNewItem, LPCSTR newItem);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT idItem, UINT enable);  // returns the previous state, -1 when none
UINT GetMenuState(HMENU menu, UINT id, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
int GetMenuString(HMENU menu, UINT id, LPSTR buffer, int size, UINT flags);
HMENU GetSubMenu(HMENU menu, int position);
BOOL DrawMenuBar(HWND hwnd);

// ---- Accelerators ---------------------------------------------------------

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR tableName);
// Key messages that match an entry become WM_COMMAND (or WM_SYSCOMMAND)
// sent straight to hwnd; character entries match WM_CHAR/WM_SYSCHAR exactly
// (case-sensitive), virtual-key entries match WM_KEYDOWN/WM_SYSKEYDOWN.
int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg);

// ---- Dialogs --------------------------------------------------------------

// Modal: runs its own message loop until EndDialog; -1 when the template is
// missing or the dialog cannot be made.
int DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM initParam);
HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM initParam);
BOOL EndDialog(HWND dialog, int result);
BOOL IsDialogMessage(HWND dialog, MSG* msg);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text);
int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size);
void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// Dialog units to pixels of the dialog's font.
void MapDialogRect(HWND dialog, RECT* rect);

// ---- Message boxes and cursors ---------------------------------------------

// Every MB_ button set and icon; returns the id of the button pressed.
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HICON LoadIcon(HINSTANCE instance, LPCSTR name);

// ---- Clipboard ------------------------------------------------------------

// Fails while another window has it open, while another program holds it,
// or when the host clipboard's owner does not answer in time.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL IsClipboardFormatAvailable(UINT format);
// CF_DIB: a packed DIB (BITMAPINFOHEADER, colours, bits) in global memory
// owned by the clipboard. CF_BITMAP: an HBITMAP owned by the clipboard.
void* GetClipboardData(UINT format);
BOOL EmptyClipboard();
void* SetClipboardData(UINT format, void* data);

// ---- System parameters ----------------------------------------------------

// SPI_SETDESKWALLPAPER: param is a DOS path of a BMP file the system can
// read, or "(None)". Records the path in WIN.INI [Desktop] Wallpaper when
// asked (SPIF_UPDATEINIFILE) and shows it tiled or centred, as [Desktop]
// TileWallpaper says at that moment, on the virtual desktop and the host
// desktop. FALSE, with nothing changed, for any other file.
BOOL SystemParametersInfo(UINT action, UINT uiParam, void* param, UINT winIni);
