// The BMP file this process wrote last and the image it holds, so that
// handing that file to SystemParametersInfo right after writing it does not
// read six bytes a pixel back from the disk. The file counts as the same
// only while its device, inode, size and modification time are those seen
// just after it was written; anything else reads the file.
#pragma once

#include <sys/stat.h>

#include <string>

#include "core/image.h"

namespace kv {

// The image was just written, complete, as the BMP at hostPath; the image
// must stay unchanged until ForgetWrittenBitmap names it.
void NoteWrittenBitmap(const std::string& hostPath, const img::Image* image);
// The image is about to be written as the BMP at hostPath: its wallpaper
// may be made ready meanwhile (desktop/wallpaper_ahead.h). A failed write
// calls DropBitmapComing.
void NoteBitmapComing(const std::string& hostPath, const img::Image* image);
void DropBitmapComing(const img::Image* image);
// The image is about to change or go away.
void ForgetWrittenBitmap(const img::Image* image);
// The BMP at hostPath was just written from the picture at sourceHost ("":
// from none, a paste). Kept apart from the image: it outlives its close.
void NoteBitmapSource(const std::string& hostPath, const std::string& sourceHost);
// The picture the BMP at hostPath was written from, while that BMP is the
// one noted and unchanged (st, its stat now); "" otherwise.
std::string BitmapSource(const std::string& hostPath, const struct stat& st);
// The image the file at hostPath holds, when it is the file written last
// and st (its stat now) shows it unchanged; null otherwise.
const img::Image* WrittenBitmap(const std::string& hostPath, const struct stat& st);

}  // namespace kv
