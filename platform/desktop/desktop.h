// The wallpaper on the desktops, as USER's SystemParametersInfo asks for
// it: the virtual desktop ($KORVALEN_HOME/desktop.png, always) and the host
// desktop (when it has a way to show it; a missing way is not a failure).
// This module is the program's reach into the host's desktop; it knows
// nothing of windows.
#pragma once

#include <cstdint>
#include <string>

#include "core/image.h"

namespace kv::desktop {

// What a wallpaper is drawn on, as USER knows it at the moment.
struct Screen {
    bool tile = true;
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

// Shows image (null: no wallpaper) tiled or centred on the virtual desktop
// and the host's. False, with nothing changed, when the virtual desktop
// cannot be written; *desktopPath names it either way. justWritten: the
// image is the bitmap this process has just written.
bool SetWallpaper(const img::Image* image, const Screen& screen, bool justWritten, std::string* desktopPath);

}  // namespace kv::desktop
