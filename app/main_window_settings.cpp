// The main window's settings: KORVALEN.INI [options] and [number], WIN.INI
// [Desktop] TileWallpaper, the Options record and the copies the actions
// consult, and the Options command that edits them.
#include <cstring>

#include "app/globals.h"
#include "app/main_window.h"
#include "kernel/kernel.h"
#include "settings/options_dialog.h"
#include "settings/settings_keys.h"

void TMainWindow::LoadSettings() {
    SaveCompressed = false;
    ViewMode = false;
    CompressMode = false;
    std::memset(&Options, 0, sizeof Options);

    // At most 143 characters of either, as the record's reader always took.
    constexpr int directoryRead = 144;
    char windowsDirectory[directoryRead] = {};
    GetWindowsDirectory(windowsDirectory, sizeof windowsDirectory);
    std::memcpy(Options.Directory, windowsDirectory, sizeof windowsDirectory);
    GetPrivateProfileString(OptionsSection, KeyDirectory, windowsDirectory, Options.Directory, directoryRead,
                            ProgramIni);

    if (static_cast<int>(GetProfileInt(DesktopSection, KeyTileWallpaper, 1)) == 1)
        Options.Tiled = 1;
    else
        Options.Centered = 1;

    switch (static_cast<int>(GetPrivateProfileInt(OptionsSection, KeyCompression, 1, ProgramIni))) {
    case 0: Options.Tiff = 1; break;
    case 1: Options.Gif = 1; break;
    case 2: Options.Jpeg = 1; break;
    default: break;  // no compression type chosen
    }

    switch (static_cast<int>(GetPrivateProfileInt(OptionsSection, KeyPreview, 0, ProgramIni))) {
    case 1:
        Options.View = 1;
        ViewMode = true;
        CompressMode = false;
        break;
    case 2:
        Options.Compress = 1;
        CompressMode = true;
        ViewMode = false;
        break;
    default:
        Options.Wallpaper = 1;
        ViewMode = false;
        CompressMode = false;
        break;
    }

    if (static_cast<int>(GetPrivateProfileInt(OptionsSection, KeyDeleteTemp, 1, ProgramIni)) == 1) {
        Options.DeleteTemporary = 1;
        DeleteTempFlag = true;
    }

    if (static_cast<int>(GetPrivateProfileInt(OptionsSection, KeySaveCompressed, 0, ProgramIni)) == 1) {
        Options.Replace = 1;
        SaveCompressed = true;
    } else {
        SaveCompressed = false;
    }

    if (static_cast<int>(GetPrivateProfileInt(OptionsSection, KeyConvert24to8, 0, ProgramIni)) == 1) {
        Options.Reduce24 = 1;
        Reduce24Flag = true;
    } else {
        Reduce24Flag = false;
    }

    LastUsed = static_cast<WORD>(GetPrivateProfileInt(NumberSection, KeyLastUsed, 0, ProgramIni));
}

void TMainWindow::SaveOptions() {
    WritePrivateProfileString(OptionsSection, KeyDirectory, Options.Directory, ProgramIni);

    // The Wallpaper button is not looked at: neither View nor Compress means
    // Wallpaper mode.
    if (Options.View == 1) {
        WritePrivateProfileString(OptionsSection, KeyPreview, "1", ProgramIni);
        ViewMode = true;
        CompressMode = false;
    } else if (Options.Compress == 1) {
        WritePrivateProfileString(OptionsSection, KeyPreview, "2", ProgramIni);
        CompressMode = true;
        ViewMode = false;
    } else {
        WritePrivateProfileString(OptionsSection, KeyPreview, "0", ProgramIni);
        ViewMode = false;
        CompressMode = false;
    }

    // Only the key: the desktop shows the style at the next installation.
    // Choosing the other of the two buttons also leaves a scaling style
    // (--style) for plain tile or centre; confirming the dialog for another
    // setting keeps it.
    const bool wasTiled = static_cast<int>(GetProfileInt(DesktopSection, KeyTileWallpaper, 1)) == 1;
    if (wasTiled != (Options.Tiled == 1) && GetProfileInt(DesktopSection, KeyWallpaperStyle, 0) != 0)
        WriteProfileString(DesktopSection, KeyWallpaperStyle, "0");
    WriteProfileString(DesktopSection, KeyTileWallpaper, Options.Tiled == 1 ? "1" : "0");

    if (Options.Gif == 1)
        WritePrivateProfileString(OptionsSection, KeyCompression, "1", ProgramIni);
    else if (Options.Jpeg == 1)
        WritePrivateProfileString(OptionsSection, KeyCompression, "2", ProgramIni);
    else if (Options.Tiff == 1)
        WritePrivateProfileString(OptionsSection, KeyCompression, "0", ProgramIni);

    const bool deleteTemporary = Options.DeleteTemporary == 1;
    WritePrivateProfileString(OptionsSection, KeyDeleteTemp, deleteTemporary ? "1" : "0", ProgramIni);
    DeleteTempFlag = deleteTemporary;

    const bool replace = Options.Replace == 1;
    WritePrivateProfileString(OptionsSection, KeySaveCompressed, replace ? "1" : "0", ProgramIni);
    SaveCompressed = replace;

    const bool reduce = Options.Reduce24 == 1;
    WritePrivateProfileString(OptionsSection, KeyConvert24to8, reduce ? "1" : "0", ProgramIni);
    Reduce24Flag = reduce;
}

void TMainWindow::ShowOptions() {
    // The record changes only on OK; Cancel or a failed dialog writes nothing.
    const int result = GetApplication()->ExecDialog(new TOptionsDialog(this, "OPTIONS", &Options));
    if (result != IDOK) return;
    SaveOptions();
}
