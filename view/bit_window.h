// The image view window: shows the current image, sizes itself to it,
// scrolls, and carries the File, Load and Compress commands.
//
// Its methods live in view/, one part a file:
//   bit_window.cpp            the window class, loading, placing, painting
//   bit_window_close.cpp      Exit and the close steps
//   bit_window_file_open.cpp  File Open
//   info_dialog.cpp           File Info, beside its dialog
//   bit_window_print.cpp      Print and Printer Setup
//   bit_window_load.cpp       Load (the image as wallpaper), owed deletions
//   bit_window_compress.cpp   Compress and Save As
#pragma once

#include "owl/owl.h"

class TImagePrinter;

class TBitWindow : public TWindow {
public:
    TBitWindow(TWindowsObject* parent, LPCSTR path);
    ~TBitWindow() override;  // the close steps
    LPCSTR GetClassName() override;
    void GetWindowClass(WNDCLASS& wc) override;
    void Paint(HDC paintDC, PAINTSTRUCT& info) override;
    // False when the image did not load at construction: the user has been
    // told and the caller deletes the object without creating it.
    bool Loaded() const { return loaded; }

    bool LoadImageFile(LPCSTR name);
    void PlaceWindow();
    void AdjustScrollBars();

    // Message handlers.
    void WMSize(TMessage& msg);
    void WMSetFocus(TMessage& msg);
    void WMInitMenu(TMessage& msg);

    // Menu commands (bit_window_file_open/info_dialog/bit_window_print/_close.cpp).
    void CmFileOpen();
    void CmFileInfo();
    void CmPrinterSetup();
    void CmPrint();
    void CmExit();
    // Menu commands and their steps (bit_window_load/_compress.cpp).
    void CmLoad();
    void CmCompress();
    void ChangeViewWallpaper(INT16 tile);
    BOOL ApplyWallpaper(LPCSTR path);
    void DeleteViewOriginal(LPCSTR path);
    void DeleteViewTemp();
    void CompressViewImage(LPCSTR path);
    void SaveImageAs();

    // Title and TempName are new[] copies; these release the old value.
    void ReplaceTitle(LPCSTR name);
    void ReplaceTempName(LPCSTR name);
    // The close steps, run once: before the system window goes (so their
    // boxes still have an owner), or from the destructor.
    void Destroy() override;

    bool IsClipboard = false;
    bool DeleteOriginal = false;
    UINT OriginalFile = 0;  // the file Path named when DeleteOriginal was set; 0: none
    bool LoadDone = false;
    bool CompressDone = false;
    char Path[256] = {};
    INT16 Width = 0;
    INT16 Height = 0;
    INT16 BitsPerPixel = 0;
    INT16 LoadedHeight = 0;
    INT16 LoadedWidth = 0;
    INT16 DrawHeight = 0;
    INT16 DrawWidth = 0;
    INT16 CaptionHeight = 0;
    INT16 FrameWidth = 0;
    INT16 IconSpacing = 0;
    INT16 MenuHeight = 0;
    char* Title = nullptr;     // owned; not the base's caption
    char* TempName = nullptr;  // owned
    INT16 ScreenBits = 0;
    TImagePrinter* Printer = nullptr;  // owned

private:
    void RunCloseSteps();
    void RunPendingDeletions(bool originalFirst);
    bool loaded = false;
    bool closed = false;
};

// Menu command ids of BITMENU.
constexpr UINT CM_FILEOPEN = 24330;
constexpr UINT CM_SAVEAS = 131;
constexpr UINT CM_FILEINFO = 101;
constexpr UINT CM_PRINTERSETUP = 108;
constexpr UINT CM_PRINT = 109;
constexpr UINT CM_EXIT = 122;
constexpr UINT CM_LOAD = 106;
constexpr UINT CM_COMPRESS = 107;
