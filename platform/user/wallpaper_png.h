// The PNG files of the wallpaper (the virtual desktop and the pictures the
// host desktops are given), and the safe way they reach the disk.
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

// path written through a temporary file beside it, then renamed over it: a
// reader never sees half a picture. With flushed, the file is on the disk
// before the rename, for a picture whose name another program keeps across
// a restart. The virtual desktop, drawn anew at every change and named by
// nobody else, does without that wait, the longest of its steps.
bool WriteFileAtomically(const std::string& path, const std::function<bool(int fd)>& write, bool flushed = true);
// The same file written in full under a temporary name beside path, left
// for the caller to rename over path or to remove; *tempPath names it.
bool WriteTemporaryFile(const std::string& path, const std::function<bool(int fd)>& write, bool flushed,
                        std::string* tempPath);
// Renames such a temporary file over path; when that fails it is removed.
bool PutInPlace(const std::string& tempPath, const std::string& path);

}  // namespace kv::wallpaper
