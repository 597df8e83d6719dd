// What USER's files share: the window, menu and class tables.
#pragma once

// Private to platform/user: other modules use its public headers.
#ifndef KV_MODULE_USER
#error "user_internal.h is private to platform/user"
#endif

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gdi/surface.h"
#include "user/user.h"
#include "user/window_model.h"
#include "base/journal.h"
#include "shells/driver/shell_driver.h"
#include "user/instance.h"

namespace kv::user {

struct MenuItem {
    UINT id = 0;
    std::string text;
    UINT flags = MF_STRING;
    HMENU popup = nullptr;
};

struct Menu {
    std::vector<MenuItem> items;
    bool popup = false;
    HWND window = nullptr;  // the window whose bar or system menu it is
    bool systemMenu = false;
};

struct ClassEntry {
    WNDCLASS wc{};
    std::string name;
    std::string menuName;
    bool menuIsInt = false;
};

struct ScrollBar {
    bool shown = false;
    int min = 0, max = 0, pos = 0;
};

struct Window {
    HWND hwnd = nullptr;
    std::string className;  // as registered
    const ClassEntry* cls = nullptr;
    WNDPROC proc = nullptr;
    std::string caption;
    DWORD style = 0;
    int id = 0;   // controls
    RECT rect{};  // outer; screen coordinates, or the parent's client for children
    RECT restoreRect{};
    HWND parent = nullptr;  // children: the parent; top-level: the owner
    HMENU menu = nullptr;
    HMENU systemMenu = nullptr;  // own copy, null while it uses the default
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool enabled = true;
    bool destroying = false;
    bool everShown = false;
    bool acceptFiles = false;
    ScrollBar hbar, vbar;
    void* userData = nullptr;
    std::uint64_t order = 0;  // creation order
    std::uint64_t zorder = 0;

    // Painting.
    Surface surface;
    bool updatePending = false;
    bool erasePending = false;
    RECT update{};
    RECT painted{};

    // Controls.
    model::ControlKind kind = model::ControlKind::Other;
    int check = 0;
    std::vector<std::string> items;
    int selection = -1;
    int textLimit = 0;

    // Dialogs.
    bool isDialog = false;
    std::string dialogName;
    DLGPROC dlgProc = nullptr;
    bool dialogEnded = false;
    int dialogResult = 0;
    LRESULT dialogMsgResult = 0;
    std::vector<HWND> controls;  // template order
};

Window* Find(HWND hwnd);
bool IsDesktop(HWND hwnd);
std::vector<Window*> AllWindows();  // creation order
const ClassEntry* FindClass(const std::string& name);

Menu* FindMenu(HMENU menu);
HMENU NewMenu(bool popup);
HMENU CopyMenu(HMENU source);
std::vector<model::MenuItemView> ViewOf(HMENU menu);
void MenuChanged(HMENU menu);
HMENU DefaultSystemMenu();
HMENU StandardMenuFor(const Window* w);

// The client rectangle in the window's own coordinates (outer origin), and its size.
RECT ClientArea(const Window& w);
void ResizeSurface(Window& w);
// Tells the model's observers, then the shell, of a change (WindowChanged).
void NotifyShell(HWND hwnd, unsigned changes);
// Tells them anything else (model_view.cpp).
void TellObservers(const std::function<void(kv::model::Observer&)>& tell);

// Case-insensitive compare of ASCII names.
bool SameName(const std::string& a, const std::string& b);
std::string Upper(std::string s);

// Controls.
void RegisterControlClasses();
LRESULT DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Sysmenu journal: after the window was first shown, and whenever its system menu changes.
void EmitSystemMenu(HWND hwnd);
void EmitScroll(const Window& w);

// The queue pump used by GetMessage and the modal loops. Returns false when
// no message can come any more.
bool WaitForMessage(HWND filter);
void PostInternal(const MSG& msg);

// message_queue.cpp
void RequestCloseFromSignal();
void RequestRaiseFromSignal();
void RequestNextFromSignal();
void ResetQueueForTest();

// next_requests.cpp. The marker follows a request's Alt+N in the queue;
// only the application's loop (GetMessage) takes it.
constexpr UINT NextRequestMarker = 0x03FE;
void TakeNextRequests(bool mainLoop, bool closing, bool woken);
bool NextRequestPending();
void CompleteNextRequest();
void ResetNextRequestsForTest();
kv::NextAnswer SendNextRequest(const std::string& dataFolder, int holder, int timeoutMs);

// window.cpp
void PrepareDialogCreation(const std::string& name, DLGPROC proc);
void DefSetText(HWND hwnd, LPCSTR text);
void ResetWindowsForTest();

// resources.cpp
const IconTemplate* IconOf(HICON icon);
const MenuTemplate* FindMenuResource(LPCSTR name);
const AcceleratorTemplate* FindAcceleratorResource(LPCSTR name);
std::string ResourceName(LPCSTR name);

// find_window.cpp: the earlier instance's main window, as a handle of its own.
bool IsRemoteWindow(HWND hwnd);
void RegisterInstanceWindows();
// Writes the list of windows when it changed; called before waiting for input.
void FlushInstanceWindows();
BOOL RaiseRemoteWindow(HWND hwnd);

// dialog.cpp and controls.cpp
bool ClickControl(HWND dialog, int id);
bool SelectListItem(HWND control, int index);
void TypeText(HWND control, const std::string& text);

kv::journal::Value MenuItemsValue(HMENU menu);

// paint.cpp
void FillBackground(Window& w, const RECT& rect);
bool NextPaint(MSG* msg, HWND filter);

}  // namespace kv::user
