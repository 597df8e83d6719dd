// WriteCompressedCopy: the step the main window's compression and the view
// window's Compress share.
#pragma once

#include "wintypes.h"

// The three users differ in their boxes' wording and in what OK leads to.
enum class CompressVariant { InstallWallpaper, CompressFile, View };

// Writes the current image (ImageHandle) as the compressed copy of `source`
// in the format KORVALEN.INI's Compression names (read again each time) and
// asks whether the source may go. True when the user pressed OK: the caller
// then marks or deletes the source. False after a refusal, a failure,
// Cancel, an unknown format, or a copy that has taken the source's own
// place (a GIF compressed to GIF): there is no old file left to delete.
// A copy that would re-encode the source in place with loss (a JPEG to
// JPEG) is not written; the "File already in compressed format" box says so.
bool WriteCompressedCopy(HWND owner, LPCSTR source, INT16 bitsPerPixel, CompressVariant variant);
