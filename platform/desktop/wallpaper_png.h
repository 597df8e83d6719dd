// The PNG files of the wallpaper (the virtual desktop and the pictures the
// host desktops are given); they reach the disk through base/atomic_file.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kv::wallpaper {

// The row source: width R G B byte triples of row y, top row first, valid
// until the next call.
using RgbRowSource = std::function<const std::uint8_t*(int y)>;

// Writes an 8-bit RGB PNG to fd. It is written at every wallpaper change, so
// it is compressed for speed: the Up filter and run-length matches, on
// several threads, which keep flat colour and repeated tiles small and cost
// a few milliseconds where zlib's default settings cost most of a second.
bool WritePngRows(int fd, int width, int height, const RgbRowSource& row);

}  // namespace kv::wallpaper
