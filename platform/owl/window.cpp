// The window class: creation from the attributes, the default handlers for
// painting, sizing, scrolling and closing, the menu.
#include <cstring>

#include "owl/owl.h"
#include "owl/owl_internal.h"
#include "user/window_model.h"

namespace {
// Ties a framework object to a system window. The constructor binds messages to the WM methods,
// Create registers the class if needed and makes the window, and StdWndProc then routes each
// message to its bound method. A Scroller, when present, is told of sizing, painting, scrolling
// and dragging, and is deleted with the window object. The menu belongs to this object until
// menuGivenToWindow says the system window has it.
constexpr UINT IDI_APPLICATION = 32512;
constexpr WPARAM MK_LBUTTON = 0x0001;
}  // namespace

TWindow::TWindow(TWindowsObject* parent, LPCSTR title, HINSTANCE module) : TWindowsObject(parent, module) {
    SetTitleText(title);
    Attr.Style = parent == nullptr ? WS_OVERLAPPEDWINDOW : WS_VISIBLE;
    RespondToMessage(WM_PAINT, [this](TMessage& m) { WMPaint(m); });
    RespondToMessage(WM_SIZE, [this](TMessage& m) { WMSize(m); });
    RespondToMessage(WM_HSCROLL, [this](TMessage& m) { WMHScroll(m); });
    RespondToMessage(WM_VSCROLL, [this](TMessage& m) { WMVScroll(m); });
    RespondToMessage(WM_MOVE, [this](TMessage& m) { WMMove(m); });
    RespondToMessage(WM_DESTROY, [this](TMessage& m) { WMDestroy(m); });
    RespondToMessage(WM_CLOSE, [this](TMessage& m) { WMClose(m); });
    RespondToMessage(WM_MOUSEMOVE, [this](TMessage& m) { WMMouseMove(m); });
}

TWindow::~TWindow() {
    // The system window goes before the scroller it may still call.
    ReleaseObject();
    delete Scroller;
    Scroller = nullptr;
    // A menu the system window holds is destroyed along with that window; destroying it here as
    // well would free it twice.
    if (Attr.Menu != nullptr && !menuGivenToWindow) DestroyMenu(Attr.Menu);
    Attr.Menu = nullptr;
}

LPCSTR TWindow::GetClassName() { return "KvWindow"; }

void TWindow::GetWindowClass(WNDCLASS& wc) {
    TWindowsObject::GetWindowClass(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.hCursor = LoadCursor(nullptr, MAKEINTRESOURCE(IDC_ARROW));
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.hIcon = LoadIcon(nullptr, MAKEINTRESOURCE(IDI_APPLICATION));
}

void TWindow::SetupWindow() {
    TWindowsObject::SetupWindow();
    // Both calls do nothing without an HWindow, so a scroller made before the window gets its page
    // size and bar ranges here.
    if (Scroller != nullptr) {
        Scroller->SetPageSize();
        Scroller->SetSBarRange();
    }
}

BOOL TWindow::Create() {
    if (HWindow != nullptr) return TRUE;
    LPCSTR className = GetClassName();
    WNDCLASS existing;
    // A class already registered under this name is used as it stands, so a derived class with its
    // own GetWindowClass settings needs its own class name too.
    if (!GetClassInfo(Module, className, &existing)) {
        WNDCLASS wc;
        GetWindowClass(wc);
        wc.lpfnWndProc = StdWndProc;
        wc.lpszClassName = className;
        if (!RegisterClass(&wc)) {
            Status = EM_INVALIDWINDOW;
            return FALSE;
        }
    }
    HWND parent = Parent != nullptr ? Parent->HWindow : nullptr;
    HMENU menu = Attr.Menu;
    // For a child window this parameter of CreateWindow carries the control id instead of a menu.
    if (Attr.Style & WS_CHILD) menu = reinterpret_cast<HMENU>(static_cast<std::intptr_t>(Attr.Id));

    // Messages arrive before CreateWindow returns, when the handle has no object yet; StdWndProc
    // takes it from creatingObject. The outer value is put back because creations can nest.
    TWindowsObject* outer = kv::owl::creatingObject;
    kv::owl::creatingObject = this;
    HWND hwnd = CreateWindow(className, Title, Attr.Style, Attr.X, Attr.Y, Attr.W, Attr.H, parent, menu, Module, this);
    kv::owl::creatingObject = outer;
    if (hwnd == nullptr) {
        // An early message may have attached the handle before creation failed.
        if (HWindow != nullptr) DetachHandle();
        Status = EM_INVALIDWINDOW;
        return FALSE;
    }
    if (HWindow != hwnd) AttachHandle(hwnd);
    if (!(Attr.Style & WS_CHILD) && Attr.Menu != nullptr) menuGivenToWindow = true;
    // USER sends WM_CREATE; should it not have reached us, set up now.
    RunSetupOnce();
    return TRUE;
}

void TWindow::Paint(HDC, PAINTSTRUCT&) {}

BOOL TWindow::AssignMenu(LPCSTR menuName) {
    HMENU menu = LoadMenu(Module, menuName);
    if (menu == nullptr) return FALSE;
    HMENU old = Attr.Menu;
    Attr.Menu = menu;
    menuGivenToWindow = false;
    if (HWindow != nullptr) {
        SetMenu(HWindow, menu);
        menuGivenToWindow = true;
    }
    // SetMenu does not destroy the menu it replaces, so the old one goes here, after the window
    // has let go of it.
    if (old != nullptr) DestroyMenu(old);
    return TRUE;
}

void TWindow::SetCaption(LPCSTR title) {
    SetTitleText(title);
    if (HWindow != nullptr) SetWindowText(HWindow, Title != nullptr ? Title : "");
}

void TWindow::WMPaint(TMessage& msg) {
    PAINTSTRUCT ps{};
    BeginPaint(HWindow, &ps);
    // The origin must shift before Paint draws: with YPos 10 and YUnit 16 it moves to -160, so
    // what Paint draws at y 160 shows at the top.
    if (Scroller != nullptr) Scroller->BeginView(ps.hdc, ps);
    Paint(ps.hdc, ps);
    if (Scroller != nullptr) Scroller->EndView();
    EndPaint(HWindow, &ps);
    msg.Result = 0;
}

void TWindow::WMSize(TMessage& msg) {
    // A minimized window has no useful client area, so the page keeps its last size.
    if (Scroller != nullptr && msg.WParam != SIZE_MINIMIZED) Scroller->SetPageSize();
    DefWndProc(msg);
}

namespace {
// The scroll code is the low word of wParam; the thumb position sits in the
// high word of wParam or, as Windows 3.1 had it, the low word of lParam.
WORD ScrollCode(const TMessage& msg) { return LOWORD(static_cast<DWORD>(msg.WParam)); }
// A wParam of 0x00280005 gives position 40. A high word of 0 falls through to lParam, which gives
// 0 again when lParam is 0.
int ThumbPos(const TMessage& msg) {
    const WORD high = HIWORD(static_cast<DWORD>(msg.WParam));
    return static_cast<INT16>(high != 0 ? high : LOWORD(static_cast<DWORD>(msg.LParam)));
}
}  // namespace

void TWindow::WMHScroll(TMessage& msg) {
    if (Scroller != nullptr)
        Scroller->HScroll(ScrollCode(msg), ThumbPos(msg));
    else
        DefWndProc(msg);
}

void TWindow::WMVScroll(TMessage& msg) {
    if (Scroller != nullptr)
        Scroller->VScroll(ScrollCode(msg), ThumbPos(msg));
    else
        DefWndProc(msg);
}

void TWindow::WMMove(TMessage& msg) {
    // Remember where the user put the window, so a new system window made
    // from these attributes appears there.
    if (HWindow != nullptr && !IsIconic(HWindow)) {
        RECT r{};
        GetWindowRect(HWindow, &r);
        Attr.X = r.left;
        Attr.Y = r.top;
    }
    DefWndProc(msg);
}

void TWindow::WMDestroy(TMessage& msg) {
    TApplication* app = GetApplication();
    // Covers the main window being destroyed while its object lives on; when the object is deleted
    // first, its handlers are cleared and ReleaseObject posts the quit.
    if (app != nullptr && app->MainWindow == this) PostQuitMessage(0);
    DefWndProc(msg);
}

// CloseWindow asks CanClose first and may delete this object, so nothing may touch it afterwards.
// Default handling would destroy the window without asking.
void TWindow::WMClose(TMessage&) { CloseWindow(); }

void TWindow::WMMouseMove(TMessage& msg) {
    // The casts keep the sign of a captured mouse left of or above the client area: 0xFFFB is -5,
    // not 65531, which would scroll the wrong way.
    if (Scroller != nullptr && Scroller->AutoMode && (msg.WParam & MK_LBUTTON))
        Scroller->AutoScroll(static_cast<INT16>(LOWORD(static_cast<DWORD>(msg.LParam))),
                             static_cast<INT16>(HIWORD(static_cast<DWORD>(msg.LParam))));
    DefWndProc(msg);
}
