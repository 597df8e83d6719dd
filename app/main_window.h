// The main window: the icon on the desktop, its system menu and every
// command it dispatches, the settings it holds, and the image actions.
//
// Its methods live in app/, one part a file:
//   main_window.cpp            the window class, set-up, end steps, messages
//   main_window_commands.cpp   help, unload, About, Load Next Image, clipboard
//   main_window_open.cpp       OpenImageFile, view windows, the title
//   main_window_wallpaper.cpp  wallpaper installation, temporary bitmaps
//   main_window_compress.cpp   Compress mode, the compressed wallpaper copy
//   main_window_next_image.cpp the three Load Next variants
//   main_window_paste.cpp      the clipboard image into a view window
//   main_window_settings.cpp   the profile settings and the Options command
#pragma once

#include "owl/owl.h"
#include "settings/options_record.h"

// System menu and accelerator command ids of the main window.
constexpr UINT CM_SYS_HELP = 102;
constexpr UINT CM_SYS_OPTIONS = 112;
constexpr UINT CM_SYS_CLIPBOARD = 113;
constexpr UINT CM_SYS_NEXTIMAGE = 118;
constexpr UINT CM_SYS_ABOUT = 119;
constexpr UINT CM_SYS_UNLOAD = 120;
constexpr UINT CM_ACC_NEXTIMAGE = 103;
constexpr UINT CM_ACC_HELP = 104;
constexpr UINT CM_ACC_OPTIONS = 105;
// The hidden list box of Load Next Image.
constexpr int ID_NEXTIMAGE_LIST = 101;

class TMainWindow : public TWindow {
public:
    TMainWindow(TWindowsObject* parent, LPCSTR title);
    ~TMainWindow() override;
    LPCSTR GetClassName() override;
    void GetWindowClass(WNDCLASS& wc) override;
    void SetupWindow() override;
    // The end steps (drop off, pending temporary bitmap), run once before
    // the system window and the view windows go.
    void Destroy() override;
    virtual void OpenImageFile(LPCSTR path);

    // Message handlers.
    void WMQueryOpen(TMessage& msg);
    void WMDropFiles(TMessage& msg);
    void WMSysCommand(TMessage& msg);
    void WMCommand(TMessage& msg);

    // Commands (main_window_commands.cpp).
    void ShowHelp();
    void UnloadWallpaper();
    void ShowAbout();
    void LoadNextImage();
    void PasteFromClipboard();
    // Settings (main_window_settings.cpp).
    void LoadSettings();
    void ShowOptions();
    void SaveOptions();
    // Image actions (main_window_wallpaper/_compress/_next_image/_paste/_open.cpp).
    INT16 InstallWallpaper(LPCSTR path);
    void ChangeWallpaper(LPCSTR path);
    BOOL ApplyWallpaper(LPCSTR path);
    void DeleteWallpaperBitmap(LPCSTR path, UINT held = 0);
    void ReleaseTempBitmap();
    INT16 InstallUncompressedWallpaper(LPCSTR path);
    INT16 CompressImageFile(LPCSTR path);
    void LoadNextCompress();
    void LoadNextView();
    void LoadNextWallpaper();
    void PasteClipboardImage();
    void CloseViewWindows();
    void RestoreTitle();

    // The directory part is kept whole (up to 255 characters): DOS cut it
    // to 67, but a cut directory would name another folder here.
    char FileDir[256] = {};
    char FileName[9] = {};
    char FileExt[5] = {};
    TOptionsRecord Options = {};
    bool SaveCompressed = false;
    bool ViewMode = false;
    bool CompressMode = false;
    WORD LastUsed = 0;

private:
    void RunEndSteps();
    bool ended = false;
};
