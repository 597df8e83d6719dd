/*
 * Parses a style name and records it in WIN.INI as the two [Desktop] values, writing neither when
 * the name does not parse.
 */
#include "startup/style_option.h"

#include "kernel/kernel.h"
#include "desktop/wallpaper_host.h"

namespace kv::startup {

void WriteWallpaperStyle(const std::string& name) {
    namespace wp = kv::wallpaper;
    wp::Style style = wp::Style::Tile;
    if (!wp::ParseStyleName(name, &style)) return;
    WriteProfileString("Desktop", "WallpaperStyle", std::to_string(wp::StyleValue(style)).c_str());
    WriteProfileString("Desktop", "TileWallpaper", style == wp::Style::Tile ? "1" : "0");
}

}  // namespace kv::startup
