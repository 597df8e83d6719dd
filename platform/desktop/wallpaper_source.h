// What a later --restore needs when the wallpaper's BMP is gone: a bitmap
// written beside a JPEG, GIF or TIFF is a temporary one, deleted once it is
// superseded or the program ends. Whenever WIN.INI gets a wallpaper, the
// data folder's wallpaper-source.ini says which picture that bitmap was
// made from (host path, device, inode, size, modification time), or is
// removed when it was made from none.
#pragma once

#include <string>

namespace kv::desktop {

// recordedPath: what WIN.INI now names ("" for none); bmpHost: its file.
void RecordWallpaperSource(const std::string& dataFolder, const std::string& recordedPath, const std::string& bmpHost);
// The picture the wallpaper WIN.INI names as recordedPath was made from,
// while it is the very file it was and unchanged; false with *why else.
bool RecordedSource(const std::string& dataFolder, const std::string& recordedPath, std::string* sourceHost,
                    std::string* why);

}  // namespace kv::desktop
