// GDI: device contexts, bitmaps, palettes, device capabilities, printer
// device contexts and the printing escapes, and the printer drivers.
#pragma once

#include <string>
#include <vector>

#include "wintypes.h"

// ---- Device contexts ---------------------------------------------------------

// A printer DC: driver "PDFPRINT" (the built-in PDF printer) or "CUPS" (a
// printer of the host), device the printer's name, port where it goes.
// devMode may be null (the driver's defaults). Null when it cannot be made.
struct DEVMODE;
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODE* devMode);
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
int GetDeviceCaps(HDC hdc, int index);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
inline HGDIOBJ ToObject(HBITMAP b) { return reinterpret_cast<HGDIOBJ>(b); }
// Win16 returned the old origin packed in a DWORD.
DWORD SetViewportOrg(HDC hdc, int x, int y);
DWORD GetViewportOrg(HDC hdc);
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
HBRUSH CreateSolidBrush(DWORD rgb);
// The brush of a system colour (COLOR_WINDOW ...), as class backgrounds give it.
HBRUSH GetSysColorBrush(int index);
inline DWORD RGB(BYTE r, BYTE g, BYTE b) { return r | (g << 8) | (static_cast<DWORD>(b) << 16); }

// ---- Bitmaps --------------------------------------------------------------

// A device-independent bitmap whose bits the caller fills. 1, 4, 8, 24 and 32
// bits, bottom-up for a positive height, top-down for a negative one, rows
// padded to 4 bytes.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset);
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};
int GetObject(HGDIOBJ object, int size, void* out);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
int StretchDIBits(HDC hdc, int destX, int destY, int destWidth, int destHeight, int srcX, int srcY, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
int SetDIBitsToDevice(HDC hdc, int destX, int destY, int width, int height, int srcX, int srcY, UINT startScan,
                      UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage);

// ---- Palettes ---------------------------------------------------------------

struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};
struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};
HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC hdc);

// ---- Printing -------------------------------------------------------------

struct DEVMODE {
    char dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    short dmOrientation;  // DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE
    short dmPaperSize;    // DMPAPER_LETTER, DMPAPER_A4, ...
    short dmPaperLength;  // tenths of a millimetre
    short dmPaperWidth;
    short dmScale;
    short dmCopies;
    short dmDefaultSource;
    short dmPrintQuality;  // dots per inch when positive
};
constexpr short DMORIENT_PORTRAIT = 1;
constexpr short DMORIENT_LANDSCAPE = 2;
constexpr short DMPAPER_LETTER = 1;
constexpr short DMPAPER_LEGAL = 5;
constexpr short DMPAPER_A4 = 9;
constexpr WORD DM_UPDATE = 1;
constexpr WORD DM_COPY = 2;
constexpr WORD DM_PROMPT = 4;
constexpr WORD DM_MODIFY = 8;

// Escape: SETABORTPROC (inData: the ABORTPROC), STARTDOC (inData: the
// document name), NEWFRAME, ENDDOC, ABORTDOC. The abort procedure is called
// while a page is produced; when it returns FALSE the job is abandoned and
// leaves no output. Returns > 0 on success, SP_* on failure.
int Escape(HDC hdc, int escape, int inCount, const void* inData, void* outData);

// Printer drivers are the only modules: "PDFPRINT.DRV" and "CUPS.DRV".
// GetProcAddress knows "ExtDeviceMode" and "DeviceMode".
HMODULE LoadLibrary(LPCSTR fileName);  // < 32 (as a number) on failure
void FreeLibrary(HMODULE module);
using FARPROC = void (*)();
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
using EXTDEVICEMODEPROC = int (*)(HWND parent, HMODULE driver, DEVMODE* out, LPCSTR device, LPCSTR port,
                                  const DEVMODE* in, LPCSTR profile, WORD mode);
using DEVICEMODEPROC = void (*)(HWND parent, HMODULE driver, LPCSTR device, LPCSTR port);
// Win16's MakeProcInstance for the abort procedure: the procedure itself here.
inline ABORTPROC MakeProcInstance(ABORTPROC proc, HINSTANCE) { return proc; }
inline void FreeProcInstance(ABORTPROC) {}

// ---- Additions ------------------------------------------------------------

// System colours beyond COLOR_WINDOW, as SysColor and the stock brushes know them.
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;

// More device capabilities.
constexpr int DRIVERVERSION = 0;
constexpr int TECHNOLOGY = 2;
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_BITMAP64 = 0x0008;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_DIBTODEV = 0x0200;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_STRETCHDIB = 0x2000;

// DEVMODE fields.
constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_PRINTQUALITY = 0x00000400;
constexpr WORD DM_SPECVERSION = 0x0300;
constexpr int DM_IN_BUFFER = DM_MODIFY;
constexpr int DM_OUT_BUFFER = DM_COPY;

constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Writes the built-in PDF printer into WIN.INI when [windows] device is
// missing (it becomes the default), lists it in [devices], and adds each
// printer of the printer backend to [devices] as NAME=CUPS,NAME. Call once
// at start, after the kernel and the shell (which sets the backend).
void InitPrinterProfile();
