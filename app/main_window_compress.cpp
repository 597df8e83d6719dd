// Compression from the main window: Compress mode, and the compressed copy
// that wallpaper installation writes when SaveCompressed is on.
#include <string>

#include "actions/compressed_copy.h"
#include "actions/file_ops.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "imaging/current_image.h"
#include "imaging/imaging_library.h"

namespace {

// The two operations differ only in whether the image also becomes the
// wallpaper and in what OK does with the source.
INT16 OpenAndCompress(TMainWindow& window, LPCSTR path, CompressVariant variant) {
    // The source's name may outlive this call in TempBitmapName.
    const std::string source = path;
    // A view window left open beside Wallpaper or Compress mode (a paste)
    // loses its image to this one either way; close it rather than lose it.
    ReleaseCurrentImage();
    ImageHandle = ImgOpen(source.c_str(), 0);
    const INT16 opened = ImageHandle;
    if (opened == IMG_NONE) {
        ImageHandle = IMG_NONE;
        return IMG_NONE;
    }

    // The depth before any reduction decides the GIF refusal.
    INT16 width = 0, height = 0, bits = 0;
    ImgGetInfo(ImageHandle, &width, &height, &bits);
    if (Reduce24Flag && bits == 24) ImgReduceTo8Bit(ImageHandle);

    const bool install = variant == CompressVariant::InstallWallpaper;
    if (install) window.ChangeWallpaper(source.c_str());

    if (!install || window.SaveCompressed) {
        if (WriteCompressedCopy(window.HWindow, source.c_str(), bits, variant)) {
            if (install) {
                // Deleted like a temporary bitmap by the next release.
                TempPending = true;
                ReplaceString(TempBitmapName, source.c_str());
                HoldPendingFile(source.c_str());
            } else {
                window.DeleteWallpaperBitmap(source.c_str());
            }
        }
    }

    ImgClose(ImageHandle);
    ImageHandle = IMG_NONE;
    return opened;
}

}  // namespace

INT16 TMainWindow::InstallUncompressedWallpaper(LPCSTR path) {
    return OpenAndCompress(*this, path, CompressVariant::InstallWallpaper);
}

INT16 TMainWindow::CompressImageFile(LPCSTR path) {
    return OpenAndCompress(*this, path, CompressVariant::CompressFile);
}
