// --style=STYLE: the wallpaper style written to WIN.INI [Desktop].
#pragma once

#include <string>

namespace kv::startup {

// WallpaperStyle (0 for tile and centre) and TileWallpaper ("1" for tile,
// else "0"), so that the Options dialog shows the nearer of its two
// buttons. The kernel must be started; the name must be one --style takes.
void WriteWallpaperStyle(const std::string& name);

}  // namespace kv::startup
