// The image view window: construction, loading, placement, scroll bars,
// painting and the messages it handles itself.
#include "view/bit_window.h"

#include <cstring>

#include "app/globals.h"
#include "imaging/current_image.h"
#include "imaging/imaging_library.h"
#include "print/image_printer.h"
#include "view/view_geometry.h"

namespace {

// The window's arithmetic is 16-bit and wraps as it did on the original
// machine; every intermediate result goes through this.
INT16 W16(int value) { return static_cast<INT16>(value); }

void ShowCursorShape(UINT id) { SetCursor(LoadCursor(nullptr, MAKEINTRESOURCE(id))); }

char* CopyText(LPCSTR text) {
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace

TBitWindow::TBitWindow(TWindowsObject* parent, LPCSTR path) : TWindow(parent, path, ProgramInstance) {
    // The path arrives by value: keep a copy, the caller's buffer may change.
    char pathCopy[256];
    std::strncpy(pathCopy, path ? path : "", sizeof pathCopy - 1);
    pathCopy[sizeof pathCopy - 1] = '\0';

    IsClipboard = false;
    DeleteOriginal = false;
    DeleteTempFlag = false;  // a new view window starts with no temporary bitmap of its own
    LoadDone = false;
    CompressDone = false;

    Attr.Style |= WS_VSCROLL | WS_HSCROLL | WS_POPUP | WS_VISIBLE | WS_OVERLAPPEDWINDOW;
    // Loaded now, before the window exists, so construction can set the
    // Compress item on it.
    Attr.Menu = LoadMenu(ProgramInstance, "BitMenu");
    Scroller = new TScroller(this, 1, 1, 200, 200);

    Title = CopyText(pathCopy);

    HDC screen = GetDC(nullptr);
    ScreenBits = W16(GetDeviceCaps(screen, BITSPIXEL));
    ReleaseDC(nullptr, screen);

    FrameWidth = W16(GetSystemMetrics(SM_CXFRAME));
    CaptionHeight = W16(GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME));
    IconSpacing = W16(GetSystemMetrics(SM_CYICONSPACING));
    MenuHeight = W16(GetSystemMetrics(SM_CYMENU));

    RespondToMessage(WM_SIZE, [this](TMessage& m) { WMSize(m); });
    RespondToMessage(WM_SETFOCUS, [this](TMessage& m) { WMSetFocus(m); });
    RespondToMessage(WM_INITMENU, [this](TMessage& m) { WMInitMenu(m); });
    RespondToCommand(CM_FILEOPEN, [this](TMessage&) { CmFileOpen(); });
    RespondToCommand(CM_SAVEAS, [this](TMessage&) { SaveImageAs(); });
    RespondToCommand(CM_FILEINFO, [this](TMessage&) { CmFileInfo(); });
    RespondToCommand(CM_PRINTERSETUP, [this](TMessage&) { CmPrinterSetup(); });
    RespondToCommand(CM_PRINT, [this](TMessage&) { CmPrint(); });
    RespondToCommand(CM_EXIT, [this](TMessage&) { CmExit(); });
    RespondToCommand(CM_LOAD, [this](TMessage&) { CmLoad(); });
    RespondToCommand(CM_COMPRESS, [this](TMessage&) { CmCompress(); });

    if (!LoadImageFile(pathCopy)) {
        MessageBox(nullptr, "Unable to load file..", pathCopy, MB_ICONEXCLAMATION | MB_OK);
        // No window will own the menu: release it with the discarded object.
        DestroyMenu(Attr.Menu);
        Attr.Menu = nullptr;
        return;
    }

    // These are searches anywhere in the whole path, case-sensitive: the
    // paths OpenImageFile hands in are upper case, and the clipboard's
    // temporary file ends in ".TMP".
    if (std::strstr(pathCopy, ".TMP") != nullptr) {
        IsClipboard = true;
        ReplaceTitle("Untitled.bmp");
    } else {
        static const char* const compressible[] = {".BMP", ".TGA", ".PCX", ".WPG", ".WMF", ".PCT"};
        bool found = false;
        for (const char* ext : compressible) {
            if (std::strstr(pathCopy, ext) != nullptr) {
                found = true;
                break;
            }
        }
        EnableMenuItem(Attr.Menu, CM_COMPRESS, MF_BYCOMMAND | (found ? MF_ENABLED : MF_GRAYED));
    }

    PlaceWindow();
    std::memcpy(Path, pathCopy, sizeof Path);
    Printer = new TImagePrinter();
    loaded = true;
}

LPCSTR TBitWindow::GetClassName() { return "BitWindow"; }

void TBitWindow::GetWindowClass(WNDCLASS& wc) {
    TWindow::GetWindowClass(wc);
    // No class icon: a minimized view window paints itself.
    wc.hIcon = nullptr;
}

void TBitWindow::ReplaceTitle(LPCSTR name) {
    char* copy = CopyText(name ? name : "");
    delete[] Title;
    Title = copy;
}

void TBitWindow::ReplaceTempName(LPCSTR name) {
    char* copy = name ? CopyText(name) : nullptr;
    delete[] TempName;
    TempName = copy;
}

bool TBitWindow::LoadImageFile(LPCSTR name) {
    ShowCursorShape(IDC_WAIT);
    // Another view window's image (a paste beside it) is let go first; that
    // window then shows the new one, as every view shows the current image.
    ReleaseCurrentImage();
    ImageHandle = ImgOpen(Title, 0);
    if (ImageHandle == -1) {
        ShowCursorShape(IDC_ARROW);
        return false;
    }
    if (ScreenBits == 8 && std::strstr(name, ".JPG") != nullptr) ImgReduceTo8Bit(ImageHandle);
    ImgGetInfo(ImageHandle, &Width, &Height, &BitsPerPixel);
    LoadedWidth = Width;
    LoadedHeight = Height;
    DrawWidth = LoadedWidth;
    DrawHeight = LoadedHeight;
    ShowCursorShape(IDC_ARROW);
    return true;
}

void TBitWindow::PlaceWindow() {
    const INT16 n = ViewCount;
    ViewMetrics m{};
    m.screenWidth = W16(GetSystemMetrics(SM_CXSCREEN));
    m.screenHeight = W16(GetSystemMetrics(SM_CYSCREEN));
    m.frameWidth = FrameWidth;
    m.frameHeight = W16(GetSystemMetrics(SM_CYFRAME));
    m.captionHeight = CaptionHeight;
    m.menuHeight = MenuHeight;
    m.iconSpacing = IconSpacing;
    const ViewRect r = PlaceViewWindow(m, n, LoadedWidth, LoadedHeight);
    Attr.X = r.x;
    Attr.Y = r.y;
    Attr.W = r.width;
    Attr.H = r.height;
    ViewCount = W16(n + 1);
}

void TBitWindow::AdjustScrollBars() {
    RECT client;
    GetClientRect(HWindow, &client);
    const INT16 a = W16(DrawHeight - GetSystemMetrics(SM_CYMENU));
    bool hidden = false;
    if (client.bottom > a) {
        ShowScrollBar(HWindow, SB_VERT, FALSE);
        hidden = true;
    }
    if (client.right > DrawWidth) {
        ShowScrollBar(HWindow, SB_HORZ, FALSE);
        hidden = true;
    }
    // A hidden bar gives its room to the client area (and its WM_SIZE has
    // already set the ranges from the new size): ranges taken from the
    // rectangle read before would let the image scroll past its edge.
    if (hidden) GetClientRect(HWindow, &client);
    const INT16 clientWidth = W16(client.right - client.left);
    const INT16 clientHeight = W16(client.bottom - client.top);
    Scroller->SetRange(W16(DrawWidth - clientWidth), W16(a - clientHeight));
    InvalidateRect(HWindow, nullptr, TRUE);
}

void TBitWindow::Paint(HDC paintDC, PAINTSTRUCT&) {
    // With no current image (a failed File Open, or another window closed
    // it) only the background shows.
    if (ImageHandle < 0) return;
    ImgPrepareDC(ImageHandle, paintDC);
    HBITMAP bitmap = ImgMakeBitmap(ImageHandle, DrawWidth, DrawHeight);
    if (bitmap == nullptr) return;
    ImgDrawBitmap(bitmap, paintDC, 0, 0);
    DeleteObject(ToObject(bitmap));
}

void TBitWindow::WMSize(TMessage& msg) {
    TWindow::WMSize(msg);
    if (msg.WParam != SIZE_MINIMIZED) AdjustScrollBars();
}

void TBitWindow::WMSetFocus(TMessage& msg) {
    InvalidateRect(HWindow, nullptr, TRUE);
    if (IsClipboard) SetCaption("Clipboard");
    msg.Result = 0;
}

void TBitWindow::WMInitMenu(TMessage& msg) {
    HMENU menu = reinterpret_cast<HMENU>(msg.WParam);
    if (menu != nullptr && menu == GetMenu(HWindow)) {
        EnableMenuItem(menu, CM_LOAD, MF_BYCOMMAND | (LoadDone ? MF_GRAYED : MF_ENABLED));
        EnableMenuItem(menu, CM_COMPRESS, MF_BYCOMMAND | (CompressDone ? MF_GRAYED : MF_ENABLED));
    }
    DefWndProc(msg);
}
