// The wallpaper on the desktops, as USER's SystemParametersInfo asks for
// it: the virtual desktop ($KORVALEN_HOME/desktop.png, always) and the host
// desktop. Without a display there is no host and the virtual desktop is
// all; with one, a host that has no way to show it, or whose way fails,
// makes the change fail.
// This module is the program's reach into the host's desktop; it knows
// nothing of windows.
#pragma once

#include <cstdint>
#include <string>

#include "core/image.h"

namespace kv::desktop {

// What a wallpaper is drawn on, as USER knows it at the moment.
struct Screen {
    bool tile = true;              // WIN.INI [Desktop] TileWallpaper is 1
    int wallpaperStyle = 0;        // WIN.INI [Desktop] WallpaperStyle: 0 tile or centre as TileWallpaper says,
                                   // 2 stretch, 6 fit, 10 fill, 22 span
    std::uint32_t background = 0;  // 0x00RRGGBB
    int width = 0, height = 0;
    std::string dataFolder;  // holds desktop.png and the host's pictures
};

// How a wallpaper made ahead of its call (desktop/written_bitmap.h) learns
// the screen as it is now. USER installs it.
void SetScreenSource(Screen (*source)());

// The BMP at hostPath, or null when it is not one we can decode; *why then
// says why. The file this process has just written is not read again: its
// image is still open, and that one is returned.
const img::Image* ReadWallpaperBmp(const std::string& hostPath, img::Image* decodedHere, std::string* why);

// The name of the style the screen's keys choose: tile, center, stretch, fit, fill or span.
const char* StyleName(const Screen& screen);

// Shows image (null: no wallpaper), read from hostPath, in the screen's
// style on the virtual desktop and the host's. False, with nothing changed,
// when the virtual desktop cannot be written; false too, the virtual
// desktop drawn, when the host did not show it; stderr then says why.
// *desktopPath names the virtual desktop either way. justWritten: the
// image is the bitmap this process has just written. On the X root the
// wallpaper then follows the monitors while the process lives, hostPath
// read again at each change.
bool SetWallpaper(const img::Image* image, const std::string& hostPath, const Screen& screen, bool justWritten,
                  std::string* desktopPath);

}  // namespace kv::desktop
