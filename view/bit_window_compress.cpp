// The view window's Compress and Save As commands.
#include <cstring>
#include <string>

#include "actions/compressed_copy.h"
#include "actions/file_ops.h"
#include "app/globals.h"
#include "commdlg/commdlg.h"
#include "imaging/imaging_library.h"
#include "view/bit_window.h"

namespace {

// Filter indexes of the save dialog, from 1.
constexpr DWORD SaveFilterGif = 2;
constexpr DWORD SaveFilterCompressedTiff = 4;

// Keeps the window's caption while a progress text stands in its place.
class ProgressCaption {
public:
    ProgressCaption(HWND window, LPCSTR text) : window(window) {
        GetWindowText(window, saved, sizeof saved);
        SetWindowText(window, text);
    }
    ~ProgressCaption() {
        ShowArrowCursor();
        SetWindowText(window, saved);
    }
    ProgressCaption(const ProgressCaption&) = delete;
    ProgressCaption& operator=(const ProgressCaption&) = delete;

private:
    HWND window;
    char saved[256] = {};
};

}  // namespace

void TBitWindow::CmCompress() {
    if (IsClipboard) {
        SaveImageAs();
    } else {
        char path[256];
        std::memcpy(path, Path, sizeof path);
        CompressViewImage(path);
    }
    CompressDone = true;
}

void TBitWindow::CompressViewImage(LPCSTR pathArgument) {
    const std::string path = pathArgument;
    ShowWaitCursor();
    ProgressCaption progress(HWindow, "Compressing Image...");
    if (ImageHandle == IMG_NONE) return;
    // BitsPerPixel stays as loaded, so the GIF refusal still applies to a
    // reduced image.
    if (Reduce24Flag && BitsPerPixel == 24) ImgReduceTo8Bit(ImageHandle);
    if (WriteCompressedCopy(HWindow, path.c_str(), BitsPerPixel, CompressVariant::View)) {
        DeleteOriginal = true;
        HoldFile(OriginalFile, path.c_str());
    }
}

void TBitWindow::SaveImageAs() {
    char fullPath[256] = {};
    char namePart[256] = {};
    OPENFILENAME ofn;
    ofn.hwndOwner = HWindow;
    ofn.lpstrFilter = "BMP\0*.bmp\0GIF\0*.gif\0JPEG\0*.jpg\0TIF COMPRESSED\0*.tif\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = fullPath;
    ofn.nMaxFile = sizeof fullPath;
    ofn.lpstrFileTitle = namePart;
    ofn.nMaxFileTitle = sizeof namePart;
    ofn.lpstrInitialDir = nullptr;
    ofn.lpstrTitle = nullptr;
    ofn.lpstrDefExt = "bmp";
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    if (!GetSaveFileName(&ofn)) return;

    ShowWaitCursor();
    ProgressCaption progress(HWindow, "Writing Image...");

    // The dialog has made the file's directory current, so the name part
    // names the chosen file.
    if (IsClipboard) ReplaceTitle(namePart);

    INT16 result = 0;
    if (ofn.nFilterIndex == SaveFilterGif && (BitsPerPixel == 1 || BitsPerPixel == 24)) {
        MessageBox(HWindow, "Unable to save file in this format", "Error", MB_ICONHAND | MB_OK);
        return;
    }
    if (ofn.nFilterIndex == SaveFilterCompressedTiff)
        result = ImgSave(ImageHandle, namePart, IMG_FORMAT_COMPRESSED_TIFF);
    else
        result = ImgSave(ImageHandle, namePart, IMG_FORMAT_BY_EXTENSION);
    if (result < 0) {
        ShowArrowCursor();
        MessageBox(HWindow, "Unable to Save File", "File I/O Error", MB_ICONHAND | MB_OK);
    }
}
