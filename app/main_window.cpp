// The main window: creation, its system menu, the messages it answers and
// its end.
#include "app/main_window.h"

#include "app/globals.h"
#include "shell/shell.h"

TMainWindow::TMainWindow(TWindowsObject* parent, LPCSTR title) : TWindow(parent, title, ProgramInstance) {
    RespondToMessage(WM_QUERYOPEN, [this](TMessage& m) { WMQueryOpen(m); });
    RespondToMessage(WM_DROPFILES, [this](TMessage& m) { WMDropFiles(m); });
    RespondToMessage(WM_SYSCOMMAND, [this](TMessage& m) { WMSysCommand(m); });
    for (UINT id : {CM_ACC_NEXTIMAGE, CM_ACC_HELP, CM_ACC_OPTIONS})
        RespondToCommand(id, [this](TMessage& m) { WMCommand(m); });
    LoadSettings();
}

TMainWindow::~TMainWindow() { RunEndSteps(); }

LPCSTR TMainWindow::GetClassName() { return AppName; }

void TMainWindow::GetWindowClass(WNDCLASS& wc) {
    TWindow::GetWindowClass(wc);
    wc.hIcon = LoadIcon(ProgramInstance, AppName);
}

void TMainWindow::SetupWindow() {
    TWindow::SetupWindow();
    DragAcceptFiles(HWindow, TRUE);

    // The icon is never opened: without these items it cannot be restored,
    // sized or maximized from its menu.
    HMENU menu = GetSystemMenu(HWindow, FALSE);
    DeleteMenu(menu, SC_RESTORE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_MINIMIZE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);

    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING | MF_ENABLED, CM_SYS_OPTIONS, "Options-Alt+O");
    AppendMenu(menu, MF_STRING | MF_ENABLED, CM_SYS_CLIPBOARD, "Clipboard");
    AppendMenu(menu, MF_STRING | MF_ENABLED, CM_SYS_UNLOAD, "Unload Wallpaper");
    AppendMenu(menu, MF_STRING | MF_ENABLED, CM_SYS_NEXTIMAGE, "Load Next Image-Alt+N");
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING | MF_ENABLED, CM_SYS_HELP, "Help - F1");
    AppendMenu(menu, MF_STRING | MF_ENABLED, CM_SYS_ABOUT, "About");
}

// The temporary bitmap is dealt with before the view windows run their own
// close steps, so those find it already gone.
void TMainWindow::RunEndSteps() {
    if (ended) return;
    ended = true;
    if (HWindow != nullptr) DragAcceptFiles(HWindow, FALSE);
    ReleaseTempBitmap();
}

void TMainWindow::Destroy() {
    RunEndSteps();
    // Each view window runs its close steps while its system window still
    // stands, so that the boxes they show have the view as their owner.
    CloseViewWindows();
    TWindow::Destroy();
}

void TMainWindow::WMQueryOpen(TMessage& msg) { msg.Result = 0; }

void TMainWindow::WMDropFiles(TMessage& msg) {
    HDROP drop = reinterpret_cast<HDROP>(msg.WParam);
    msg.Result = 0;
    const UINT count = DragQueryFile(drop, 0xFFFF, nullptr, 0);
    for (UINT index = 0; index < count; ++index) {
        // Compress mode takes every file; the other modes only the last,
        // since each would replace the one before.
        if (CompressMode || index == count - 1) {
            char path[256] = {};
            DragQueryFile(drop, index, path, sizeof path);
            OpenImageFile(path);
        }
    }
    DragFinish(drop);
}

void TMainWindow::WMSysCommand(TMessage& msg) {
    // Compared whole: the low four bits are part of our ids.
    switch (msg.WParam) {
    case CM_SYS_HELP: ShowHelp(); break;
    case CM_SYS_UNLOAD: UnloadWallpaper(); break;
    case CM_SYS_OPTIONS: ShowOptions(); break;
    case CM_SYS_NEXTIMAGE: LoadNextImage(); break;
    case CM_SYS_CLIPBOARD: PasteFromClipboard(); break;
    case CM_SYS_ABOUT: ShowAbout(); break;
    default: DefWndProc(msg); break;
    }
}

void TMainWindow::WMCommand(TMessage& msg) {
    switch (LOWORD(static_cast<DWORD>(msg.WParam))) {
    case CM_ACC_NEXTIMAGE: LoadNextImage(); break;
    case CM_ACC_HELP: ShowHelp(); break;
    case CM_ACC_OPTIONS: ShowOptions(); break;
    default: DefCommandProc(msg); break;
    }
}
