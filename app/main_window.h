// The main window: the icon on the desktop, its system menu and every
// command it dispatches, the settings it holds, and the image actions.
#pragma once

#include "owl/owl.h"
#include "settings/options_record.h"

class TMainWindow : public TWindow {
public:
    TMainWindow(TWindowsObject* parent, LPCSTR title);
    ~TMainWindow() override;
    LPCSTR GetClassName() override;
    void GetWindowClass(WNDCLASS& wc) override;
    void SetupWindow() override;
    virtual void OpenImageFile(LPCSTR path);

    // Message handlers.
    void WMQueryOpen(TMessage& msg);
    void WMDropFiles(TMessage& msg);
    void WMSysCommand(TMessage& msg);
    void WMCommand(TMessage& msg);

    // Commands (app/).
    void ShowHelp();
    void UnloadWallpaper();
    void ShowAbout();
    void LoadNextImage();
    void PasteFromClipboard();
    // Settings (settings/).
    void LoadSettings();
    void ShowOptions();
    void SaveOptions();
    // Image actions (actions/).
    INT16 InstallWallpaper(LPCSTR path);
    void ChangeWallpaper(LPCSTR path);
    BOOL ApplyWallpaper(LPCSTR path);
    void DeleteWallpaperBitmap(LPCSTR path);
    void ReleaseTempBitmap();
    INT16 InstallUncompressedWallpaper(LPCSTR path);
    INT16 CompressImageFile(LPCSTR path);
    void LoadNextCompress();
    void LoadNextView();
    void LoadNextWallpaper();
    void PasteClipboardImage();
    void CloseViewWindows();
    void RestoreTitle();

    char FileDir[68] = {};
    char FileName[9] = {};
    char FileExt[5] = {};
    TOptionsRecord Options = {};
    bool SaveCompressed = false;
    bool ViewMode = false;
    bool CompressMode = false;
    WORD LastUsed = 0;
};
