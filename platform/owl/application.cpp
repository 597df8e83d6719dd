// The application object: builds and creates the main window, runs the
// message loop with the modeless dialogs and the accelerators first.
#include "owl/owl.h"
#include "owl/owl_internal.h"
#include "user/window_model.h"

namespace {
TApplication* theApplication = nullptr;
}

TApplication* GetApplicationObject() { return theApplication; }

TApplication::TApplication(LPCSTR name, HINSTANCE instance, HINSTANCE prevInstance, LPSTR cmdLine, int cmdShow)
    : TModule(name, instance), hPrevInstance(prevInstance), lpCmdLine(cmdLine), nCmdShow(cmdShow) {
    theApplication = this;
    kv::ExpectMainWindowMark();
}

TApplication::~TApplication() {
    // Deleting the main window runs its whole destruction chain.
    delete MainWindow;
    MainWindow = nullptr;
    if (theApplication == this) theApplication = nullptr;
}

void TApplication::InitApplication() {}

void TApplication::InitMainWindow() { MainWindow = new TWindow(nullptr, Name, hInstance); }

TWindowsObject* TApplication::MakeWindowQuietly(TWindowsObject* object) {
    // The main window's failure is reported once, by Run, as
    // EM_INVALIDMAINWINDOW.
    if (object == nullptr) return nullptr;
    if (object->Status == 0) {
        kv::MarkNextWindowAsMain();
        if (object->Create()) return object;
    }
    delete object;
    return nullptr;
}

void TApplication::InitInstance() {
    InitMainWindow();
    TWindowsObject* made = MakeWindowQuietly(MainWindow);
    // The object removed itself on deletion; keep the field right either way.
    MainWindow = made;
    if (MainWindow == nullptr) {
        Status = EM_INVALIDMAINWINDOW;
        return;
    }
    MainWindow->Show(nCmdShow);
}

void TApplication::Run() {
    if (hPrevInstance == nullptr) InitApplication();
    if (Status == 0) InitInstance();
    if (Status == 0)
        MessageLoop();
    else
        Error(Status);
}

void TApplication::MessageLoop() {
    MSG msg{};
    while (GetMessage(&msg, nullptr, 0, 0)) {
        if (!ProcessAppMsg(&msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    ExitCode = static_cast<int>(msg.wParam);
}

BOOL TApplication::ProcessAppMsg(MSG* msg) {
    if (ProcessDlgMsg(msg)) return TRUE;
    return ProcessAccels(msg);
}

BOOL TApplication::ProcessDlgMsg(MSG* msg) {
    if (KBHandlerWnd != nullptr && KBHandlerWnd->HWindow != nullptr) return IsDialogMessage(KBHandlerWnd->HWindow, msg);
    for (TDialog* dialog : kv::owl::ModelessDialogs()) {
        if (dialog->HWindow != nullptr && IsDialogMessage(dialog->HWindow, msg)) return TRUE;
    }
    return FALSE;
}

BOOL TApplication::ProcessAccels(MSG* msg) {
    if (HAccTable == nullptr || MainWindow == nullptr || MainWindow->HWindow == nullptr) return FALSE;
    return TranslateAccelerator(MainWindow->HWindow, HAccTable, msg) != 0;
}

BOOL TApplication::CanClose() { return MainWindow != nullptr ? MainWindow->CanClose() : TRUE; }
