// The view window's Load command: its image becomes the wallpaper, and the
// deletions the window owes when it closes or opens another file.
#include <cstring>
#include <string>

#include "actions/file_ops.h"
#include "app/globals.h"
#include "imaging/imaging_library.h"
#include "kernel/kernel.h"
#include "settings/settings_keys.h"
#include "view/bit_window.h"

BOOL TBitWindow::ApplyWallpaper(LPCSTR path) {
    return SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(path), SPIF_UPDATEINIFILE) != 0;
}

void TBitWindow::CmLoad() {
    // A pasted image has no file of its own; Save As may give it one.
    // Cancelling the dialog does not stop the command.
    if (IsClipboard) SaveImageAs();
    const INT16 tile = static_cast<INT16>(GetProfileInt(DesktopSection, KeyTileWallpaper, 1));
    ChangeViewWallpaper(tile);
    LoadDone = true;
}

void TBitWindow::ChangeViewWallpaper(INT16 tile) {
    ShowWaitCursor();
    if (DeleteTempFlag && TempPending && TempBitmapName != nullptr) DeleteViewTemp();

    LPCSTR tileText = tile == 1 ? "1" : "0";
    const std::string title = Title ? Title : "";

    if (std::strstr(title.c_str(), "bmp") != nullptr) {
        WriteProfileString(DesktopSection, KeyTileWallpaper, tileText);
        if (!ApplyWallpaper(title.c_str()))
            MessageBox(HWindow, title.c_str(), "Bitmap not suitable for wallpaper!", MB_ICONHAND | MB_OK);
        ShowArrowCursor();
        return;
    }

    // Title is only a name part after File Open. The bitmap is named whole,
    // so it is still the same file, and the one deleted later, after another
    // dialog has moved the current directory.
    ReplaceTempName(AbsoluteDosPath(SiblingBitmapName(title.c_str()).c_str()).c_str());

    if (FileExists(TempName)) {
        WriteProfileString(DesktopSection, KeyTileWallpaper, tileText);
        if (!ApplyWallpaper(TempName)) MessageBox(HWindow, "Error", "Unable to change wallpaper", MB_ICONHAND | MB_OK);
        ShowArrowCursor();
        return;
    }

    ReplaceString(TempBitmapName, TempName);
    HoldPendingFile(nullptr);
    if (ImgSave(ImageHandle, TempBitmapName, IMG_FORMAT_BY_EXTENSION) < 0) {
        ShowArrowCursor();
        MessageBox(HWindow, "Unable to create bitmap from this file", TempName, MB_ICONEXCLAMATION | MB_OK);
        return;
    }
    // From now on the bitmap is deleted when this window closes or opens
    // another file, whatever the DeleteTemp setting says.
    DeleteTempFlag = true;
    HoldPendingFile(TempBitmapName);
    ShowArrowCursor();
    WriteProfileString(DesktopSection, KeyTileWallpaper, tileText);
    if (!ApplyWallpaper(TempBitmapName))
        MessageBox(HWindow, "Error", "Unable to change wallpaper", MB_ICONHAND | MB_OK);
}

void TBitWindow::DeleteViewOriginal(LPCSTR path) {
    const std::string copy = path;
    if (PendingFileExists(copy.c_str(), OriginalFile))
        DeletePendingFile(copy.c_str(), OriginalFile);
    else
        MessageBox(HWindow, copy.c_str(), "Unable to delete bitmap", MB_ICONHAND | MB_OK);
    DeleteOriginal = false;
    HoldFile(OriginalFile, nullptr);
}

void TBitWindow::DeleteViewTemp() {
    TempPending = false;
    if (TempBitmapName == nullptr) return;
    if (PendingFileExists(TempBitmapName, TempBitmapFile)) {
        DeletePendingFile(TempBitmapName, TempBitmapFile);
        delete[] TempBitmapName;
        TempBitmapName = nullptr;
        HoldPendingFile(nullptr);
    } else {
        MessageBox(HWindow, TempBitmapName, "Unable to delete temporary bitmap", MB_ICONHAND | MB_OK);
    }
}
