// --restore's needs beyond SystemParametersInfo: why the last call failed,
// and the wallpaper made again from the picture its BMP was made from.
#pragma once

#include <string>

namespace kv {

enum class WallpaperFailure {
    None,
    NotABitmap,         // the file is no BMP that can be read
    DesktopNotWritten,  // the picture of the desktop could not be written
    HostNotShown,       // drawn on the virtual desktop, but the host's did not show it
};
WallpaperFailure LastWallpaperFailure();

// The wallpaper WIN.INI records as recordedPath, whose BMP is gone, shown
// from the picture it was made from (desktop/wallpaper_source.h), tiled or
// centred as WIN.INI says; WIN.INI is not written. False with *why.
bool ShowWallpaperFromSource(const std::string& recordedPath, std::string* why);

}  // namespace kv
