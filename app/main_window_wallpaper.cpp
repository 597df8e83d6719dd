// Wallpaper installation from the main window and the bookkeeping of the
// temporary bitmaps it writes.
#include <cstring>
#include <string>

#include "actions/file_ops.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "imaging/imaging_library.h"
#include "kernel/kernel.h"
#include "settings/settings_keys.h"

BOOL TMainWindow::ApplyWallpaper(LPCSTR path) {
    return SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(path), SPIF_UPDATEINIFILE) != 0;
}

INT16 TMainWindow::InstallWallpaper(LPCSTR path) {
    const std::string copy = path;
    ImageHandle = ImgOpen(copy.c_str(), 0);
    const INT16 opened = ImageHandle;
    if (opened != IMG_NONE) {
        if (Reduce24Flag) {
            INT16 width = 0, height = 0, bits = 0;
            ImgGetInfo(ImageHandle, &width, &height, &bits);
            if (bits == 24) ImgReduceTo8Bit(ImageHandle);
        }
        ChangeWallpaper(copy.c_str());
        ImgClose(ImageHandle);
    }
    ImageHandle = IMG_NONE;
    return opened;
}

void TMainWindow::ChangeWallpaper(LPCSTR path) {
    ShowWaitCursor();
    ReleaseTempBitmap();

    // Rewritten before every change, so the system shows the style that
    // the profile holds at this moment.
    const int tile = static_cast<int>(GetProfileInt(DesktopSection, KeyTileWallpaper, 1));
    LPCSTR tileText = tile == 1 ? "1" : "0";

    // Case-sensitive on purpose: only a name typed in lower case takes the
    // direct route; OpenImageFile's upper-case paths never do.
    if (std::strstr(path, "bmp") != nullptr) {
        WriteProfileString(DesktopSection, KeyTileWallpaper, tileText);
        if (!ApplyWallpaper(path)) MessageBox(HWindow, path, "Bitmap not suitable for wallpaper!", MB_ICONHAND | MB_OK);
        ShowArrowCursor();
        return;
    }

    const std::string sibling = SiblingBitmapName(path);

    // A bitmap already beside the image is used as it is and never deleted.
    if (FileExists(sibling.c_str())) {
        WriteProfileString(DesktopSection, KeyTileWallpaper, tileText);
        if (!ApplyWallpaper(sibling.c_str()))
            MessageBox(HWindow, "Error", "Unable to change wallpaper", MB_ICONHAND | MB_OK);
        ShowArrowCursor();
        return;
    }

    ReplaceString(TempBitmapName, sibling.c_str());
    HoldPendingFile(nullptr);
    if (ImgSave(ImageHandle, TempBitmapName, IMG_FORMAT_BY_EXTENSION) < 0) {
        ShowArrowCursor();
        MessageBox(HWindow, "Unable to create bitmap from this file", sibling.c_str(), MB_ICONEXCLAMATION | MB_OK);
        return;
    }
    TempPending = true;
    HoldPendingFile(TempBitmapName);
    ShowArrowCursor();
    WriteProfileString(DesktopSection, KeyTileWallpaper, tileText);
    if (!ApplyWallpaper(TempBitmapName))
        MessageBox(HWindow, "Error", "Unable to change wallpaper", MB_ICONHAND | MB_OK);
}

void TMainWindow::ReleaseTempBitmap() {
    if (DeleteTempFlag && TempPending) {
        if (TempBitmapName != nullptr) DeleteWallpaperBitmap(TempBitmapName, TempBitmapFile);
        TempPending = false;
    }
}

void TMainWindow::DeleteWallpaperBitmap(LPCSTR path, UINT held) {
    // A failure of the erase itself is not reported.
    if (PendingFileExists(path, held))
        DeletePendingFile(path, held);
    else
        MessageBox(HWindow, path, "Unable to delete Wallpaper Bitmap", MB_OK);
}
