// Windows 3.1 shaped types and constants shared by every platform module.
// Values are the documented Windows ones where the program depends on them.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using INT16 = std::int16_t;
using UINT16 = std::uint16_t;
using LONG = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LPSTR = char*;
using LPCSTR = const char*;

// BOOL is a plain int, so other non-zero values also count as true; test against FALSE rather than
// comparing with TRUE.
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Handles are opaque, non-zero when valid. They are small integers in the
// platform's tables, so a stale handle is detected instead of dereferenced.
#define KV_DECLARE_HANDLE(name) \
    struct name##__ {           \
        int unused;             \
    };                          \
    using name = name##__*
// Each line makes a pointer to its own struct type, so the compiler rejects an HDC where an HWND
// is wanted. The struct is only a tag: the pointer holds a table number and must never be
// dereferenced.
KV_DECLARE_HANDLE(HWND);
KV_DECLARE_HANDLE(HDC);
KV_DECLARE_HANDLE(HMENU);
KV_DECLARE_HANDLE(HBITMAP);
KV_DECLARE_HANDLE(HPALETTE);
KV_DECLARE_HANDLE(HCURSOR);
KV_DECLARE_HANDLE(HICON);
KV_DECLARE_HANDLE(HACCEL);
KV_DECLARE_HANDLE(HINSTANCE);
KV_DECLARE_HANDLE(HGLOBAL);
KV_DECLARE_HANDLE(HDROP);
KV_DECLARE_HANDLE(HBRUSH);
KV_DECLARE_HANDLE(HGDIOBJ);
#undef KV_DECLARE_HANDLE
using HMODULE = HINSTANCE;

struct POINT {
    int x;
    int y;
};
// right and bottom lie just outside the area, so the width is right - left: {10, 10, 210, 160} is
// 200 by 150.
struct RECT {
    int left;
    int top;
    int right;
    int bottom;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);
using ABORTPROC = BOOL (*)(HDC, int);

// Takes a DWORD, so a 64-bit WPARAM or LPARAM loses its upper half on the way in. For 0x00C80140
// LOWORD gives 0x0140 (320) and HIWORD 0x00C8 (200).
inline WORD LOWORD(DWORD v) { return static_cast<WORD>(v & 0xFFFF); }
inline WORD HIWORD(DWORD v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline BYTE LOBYTE(WORD v) { return static_cast<BYTE>(v & 0xFF); }
inline BYTE HIBYTE(WORD v) { return static_cast<BYTE>(v >> 8); }
// Packs 320 and 200 as 0x00C80140. The high word is widened to DWORD before the shift, since a
// WORD would be promoted to signed int and could overflow. A coordinate of -5 travels as 0xFFFB,
// so the receiver must cast the word to INT16 to get the sign back.
inline LPARAM MAKELPARAM(WORD lo, WORD hi) {
    return static_cast<LPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}

// Window messages.
constexpr UINT WM_NULL = 0x0000;
// A result of -1 makes CreateWindow destroy the window and return null.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
// lParam carries the left and top of the outer rectangle, packed with MAKELPARAM.
constexpr UINT WM_MOVE = 0x0003;
// wParam is one of the SIZE_ values and lParam the client width and height, both 0 for an icon.
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
// wParam names the window losing the focus; for WM_KILLFOCUS it names the one gaining it. Either
// may be null.
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_QUERYOPEN = 0x0013;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
// The last message a window gets; its children are already destroyed by then.
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_DROPFILES = 0x0233;
// Numbers from here up belong to each window class, and the control messages below are counted
// from it.
constexpr UINT WM_USER = 0x0400;

// WM_SIZE types.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// System commands.
constexpr UINT SC_SIZE = 0xF000;
// The low four bits of these codes are zero. Windows may use them internally in WM_SYSCOMMAND, so
// mask wParam with 0xFFF0 before comparing.
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_NEXTWINDOW = 0xF040;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;
constexpr UINT SC_TASKLIST = 0xF130;

// Scroll bar messages and codes.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;
constexpr WPARAM SB_LINEUP = 0;
constexpr WPARAM SB_LINEDOWN = 1;
constexpr WPARAM SB_PAGEUP = 2;
constexpr WPARAM SB_PAGEDOWN = 3;
constexpr WPARAM SB_THUMBPOSITION = 4;
// Tracking codes come repeatedly during a drag, SB_THUMBPOSITION once when the thumb is let go.
constexpr WPARAM SB_THUMBTRACK = 5;
constexpr WPARAM SB_TOP = 6;
constexpr WPARAM SB_BOTTOM = 7;
constexpr WPARAM SB_ENDSCROLL = 8;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
// Changes how CreateWindow reads its arguments: the parent must exist, and the menu argument
// becomes the control id.
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
// Two bits, WS_BORDER and WS_DLGFRAME together. Test with (style & WS_CAPTION) == WS_CAPTION, or a
// window with only a border passes as captioned.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP: the group and tab meanings
// are for controls, the box meanings for framed windows.
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// Comes to 0x00CF0000; WS_OVERLAPPED adds nothing because it is zero, so it can't be tested as a
// bit.
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;
constexpr DWORD DS_SETFONT = 0x40;
// The low 16 bits mean something different for each kind of window: 0x80 is also ES_AUTOHSCROLL on
// an edit control.
constexpr DWORD DS_MODALFRAME = 0x80;
// The lowest int, -2147483648. Replace it before doing arithmetic with it, as a sum or difference
// may overflow.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;

// Control styles.
constexpr DWORD BS_PUSHBUTTON = 0x0;
// Button types are numbers, not flags: BS_AUTOCHECKBOX (3) contains the bits of both 1 and 2. Mask
// with BS_TYPEMASK and compare for equality.
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_3STATE = 0x5;
constexpr DWORD BS_AUTO3STATE = 0x6;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_BLACKFRAME = 0x7;
constexpr DWORD SS_TYPEMASK = 0xF;
constexpr DWORD ES_LEFT = 0x0;
constexpr DWORD ES_AUTOHSCROLL = 0x80;
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
// Made of WS_BORDER, WS_VSCROLL, LBS_SORT and LBS_NOTIFY: 0x00800000 + 0x00200000 + 2 + 1.
constexpr DWORD LBS_STANDARD = 0x00A00003;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;

// Control messages.
constexpr UINT BM_GETCHECK = WM_USER + 0;
// Numbers repeat between control classes: WM_USER + 1 is BM_SETCHECK for a button but LB_ADDSTRING
// for a list box. The receiver's class decides, so a message sent to the wrong kind of control
// does something else instead of failing.
constexpr UINT BM_SETCHECK = WM_USER + 1;
constexpr UINT BM_GETSTATE = WM_USER + 2;
constexpr UINT BM_SETSTATE = WM_USER + 3;
constexpr UINT BM_SETSTYLE = WM_USER + 4;
constexpr UINT BM_CLICK = WM_USER + 5;  // Win32's 0x00F5; ours lives in the WM_USER range
constexpr UINT EM_LIMITTEXT = WM_USER + 21;
constexpr UINT LB_ADDSTRING = WM_USER + 1;
constexpr UINT LB_INSERTSTRING = WM_USER + 2;
constexpr UINT LB_DELETESTRING = WM_USER + 3;
constexpr UINT LB_RESETCONTENT = WM_USER + 5;
constexpr UINT LB_SETCURSEL = WM_USER + 7;
constexpr UINT LB_GETCURSEL = WM_USER + 9;
constexpr UINT LB_GETTEXT = WM_USER + 10;
constexpr UINT LB_GETTEXTLEN = WM_USER + 11;
constexpr UINT LB_GETCOUNT = WM_USER + 12;
constexpr UINT LB_DIR = WM_USER + 14;
// The same number as LB_SETCURSEL: sent to a list box by mistake, this query would change the
// selection.
constexpr UINT CB_GETCURSEL = WM_USER + 7;
constexpr UINT CB_ADDSTRING = WM_USER + 3;
constexpr UINT CB_SETCURSEL = WM_USER + 14;
constexpr UINT CB_GETLBTEXT = WM_USER + 8;
constexpr UINT CB_GETCOUNT = WM_USER + 6;
constexpr UINT CB_RESETCONTENT = WM_USER + 11;
// Negative because 0 is a valid index; keep results in a signed type when comparing.
constexpr LRESULT LB_ERR = -1;
constexpr LRESULT CB_ERR = -1;
constexpr UINT DDL_READWRITE = 0x0000;
constexpr UINT DDL_READONLY = 0x0001;
constexpr UINT DDL_HIDDEN = 0x0002;
constexpr UINT DDL_SYSTEM = 0x0004;
constexpr UINT DDL_DIRECTORY = 0x0010;
constexpr UINT DDL_ARCHIVE = 0x0020;
constexpr UINT DDL_DRIVES = 0x4000;
constexpr UINT DDL_EXCLUSIVE = 0x8000;

// Notification codes carried in WM_COMMAND (HIWORD of lParam in Win16).
constexpr WORD BN_CLICKED = 0;
constexpr WORD EN_CHANGE = 0x0300;

// Dialog button ids.
constexpr int IDOK = 1;
// Also what the Escape key and closing a dialog conventionally report.
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Message box styles.
constexpr UINT MB_OK = 0x0000;
// The button sets are numbers in the low four bits, to be read through MB_TYPEMASK; MB_RETRYCANCEL
// (5) is not MB_YESNO plus MB_OKCANCEL.
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x0020;
// 0x30 holds the bits of both MB_ICONHAND and MB_ICONQUESTION, so mask with MB_ICONMASK and
// compare the whole value.
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
// Ours, above the 16 bits Windows 3.1 has: OK on this question deletes or
// overwrites a file. When nobody can answer (no screen, no script) it is
// answered Cancel. USER strips the bit: shells and the journal never see it.
constexpr UINT MB_OKLOSESFILE = 0x00010000;

// Show commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
// Shows a window without changing its minimized or maximized state, unlike SW_SHOWNORMAL and
// SW_RESTORE, which clear both.
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// Menu flags.
constexpr UINT MF_BYCOMMAND = 0x0000;
// Without this bit an item number is taken as a command id, because MF_BYCOMMAND is zero.
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_SEPARATOR = 0x0800;
// Marks the last item of a level in a menu template; it says nothing about the item's state.
constexpr UINT MF_END = 0x0080;

// Cursors, as the integer resource ids LoadCursor takes.
constexpr UINT IDC_ARROW = 0x7F00;
constexpr UINT IDC_IBEAM = 0x7F01;
constexpr UINT IDC_WAIT = 0x7F02;
// Puts a small number where a string pointer is expected. The result must never be read as text;
// check with IS_INTRESOURCE first.
inline LPCSTR MAKEINTRESOURCE(UINT id) { return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id)); }
// True for any value that fits in 16 bits: 0x7F00 >> 16 is 0. A null pointer passes too, so test
// for null separately where it matters.
inline bool IS_INTRESOURCE(LPCSTR p) { return (reinterpret_cast<std::uintptr_t>(p) >> 16) == 0; }

// System metrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CYMENU = 15;
// The frame of a window with WS_THICKFRAME; SM_CXDLGFRAME and SM_CXBORDER serve the thinner kinds.
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXICONSPACING = 38;
constexpr int SM_CYICONSPACING = 39;

// Colours for class backgrounds.
constexpr int COLOR_WINDOW = 5;

// Clipboard formats.
constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
// One memory block with the header, the colour table and the pixels in a row, while CF_BITMAP is a
// bitmap handle.
constexpr UINT CF_DIB = 8;

// SystemParametersInfo.
constexpr UINT SPI_SETDESKWALLPAPER = 20;
constexpr UINT SPIF_UPDATEINIFILE = 1;
constexpr UINT SPIF_SENDWININICHANGE = 2;

// Device capabilities.
constexpr int HORZSIZE = 4;
// Millimetres, where HORZRES and VERTRES are in pixels.
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
// Colour depth is BITSPIXEL times PLANES: 1 bit in each of 4 planes makes 16 colours.
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
// Means something only when RASTERCAPS includes RC_PALETTE.
constexpr int SIZEPALETTE = 104;
constexpr int RC_PALETTE = 0x0100;

// Printer escapes.
constexpr int NEWFRAME = 1;
constexpr int ABORTDOC = 2;
constexpr int SETABORTPROC = 9;
constexpr int STARTDOC = 10;
constexpr int ENDDOC = 11;
// Failures are negative, so a caller can test the result of an escape for being below zero.
constexpr int SP_ERROR = -1;
constexpr int SP_APPABORT = -2;
constexpr int SP_USERABORT = -3;

// Raster operations.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr UINT DIB_RGB_COLORS = 0;

// Help.
constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_INDEX = 0x0003;

// Drives for GetTempFileName.
constexpr BYTE TF_FORCEDRIVE = 0x80;

// PeekMessage.
constexpr UINT PM_NOREMOVE = 0x0000;
// Without it PeekMessage leaves the message in the queue, and the next call finds the same one
// again.
constexpr UINT PM_REMOVE = 0x0001;

// Virtual keys.
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F4 = 0x73;

// Accelerator flags.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
// The modifier flags combine with each other and with FVIRTKEY: Ctrl+Shift with a virtual key is
// 0x01 + 0x04 + 0x08 = 0x0D.
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

// Bitmap headers, as they lie in a packed DIB (CF_DIB, .BMP files).
#pragma pack(push, 1)
struct BITMAPINFOHEADER {
    // Size of this header in bytes, 40; it tells a reader which header layout follows.
    DWORD biSize;
    LONG biWidth;
    // Positive means the rows are stored from the bottom up, negative from the top down, so take
    // the absolute value for the height.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    // May be 0 for uncompressed pixels. The size then follows from the rows, each padded to 4
    // bytes: 10 pixels at 24 bits are 30 bytes, stored as 32.
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // For 8 bits or fewer, 0 means the full table: 256 entries at 8 bits, 16 at 4.
    DWORD biClrUsed;
    DWORD biClrImportant;
};
// Blue comes first in memory, the reverse of the usual red, green, blue order.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Only the first entry of a table whose real length depends on the header, so
    // sizeof(BITMAPINFO) doesn't give the size of a header with its colours.
    RGBQUAD bmiColors[1];
};
#pragma pack(pop)
// Breaks the build if packing or a field type changes, since the structure is laid directly over
// file and clipboard bytes.
static_assert(sizeof(BITMAPINFOHEADER) == 40);
constexpr DWORD BI_RGB = 0;
// Run-length coding for 8-bit pixels; BI_RLE4 is the 4-bit form. Rows then vary in length, so a
// row can't be found by multiplying.
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
// Colour masks follow the header in place of a palette, and they shift where the pixels start.
constexpr DWORD BI_BITFIELDS = 3;
