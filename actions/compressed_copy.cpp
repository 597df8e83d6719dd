#include "actions/compressed_copy.h"

#include <string>

#include "actions/file_ops.h"
#include "app/globals.h"
#include "imaging/imaging_library.h"
#include "kernel/kernel.h"
#include "settings/settings_keys.h"
#include "user/user.h"

namespace {

struct CompressedFormat {
    const char* extension;
    INT16 formatCode;
    bool isGif;
    // Rewriting a file in this format loses detail each time.
    bool isLossy;
};

// Indexed by the Compression value the options dialog writes.
constexpr CompressedFormat Formats[] = {
    {".TIF", IMG_FORMAT_COMPRESSED_TIFF, false, false},
    {".GIF", IMG_FORMAT_BY_EXTENSION, true, false},
    {".JPG", IMG_FORMAT_BY_EXTENSION, false, true},
};

constexpr char RefusalText[] =
    "To compress this image, change the COMPRESSION\r\nTYPE button in the OPTIONS dialog to Compresed Tif";
constexpr char ReplaceOldText[] =
    "Compressed file written to replace this image. Press OK\r\nto confirm deletion of the old file or CANCEL to save it.";
constexpr char ReplaceOriginalText[] =
    "Compressed file written to replace this image. Press OK\r\nto confirm deletion of original file or CANCEL to keep it.";

}  // namespace

bool WriteCompressedCopy(HWND owner, LPCSTR sourcePath, INT16 bitsPerPixel, CompressVariant variant) {
    const bool fromView = variant == CompressVariant::View;
    const std::string source = sourcePath;

    const int value = static_cast<int>(GetPrivateProfileInt(OptionsSection, KeyCompression, 1, ProgramIni));
    if (value < 0 || value > 2) return false;
    const CompressedFormat& format = Formats[value];

    if (format.isGif && (bitsPerPixel == 1 || bitsPerPixel == 24)) {
        MessageBox(owner, RefusalText,
                   fromView ? "Cannot Save 1 or 24 bit images in .gif format"
                            : "Cannot save 1 or 24 bit images in .GIF format",
                   MB_ICONHAND | MB_OK);
        return false;
    }

    const std::string output = ReplaceLastFour(source.c_str(), format.extension);
    // A JPEG compressed to JPEG would be re-encoded in place, a little worse
    // each time, with nothing gained: treat it as the main window treats a
    // compressed file. A lossless rewrite onto itself still goes ahead.
    const bool ontoSource = SameDosFile(output.c_str(), source.c_str());
    if (ontoSource && format.isLossy) {
        MessageBox(owner, "File already in compressed format", source.c_str(), MB_ICONHAND | MB_OK);
        return false;
    }
    if (ImgSave(ImageHandle, output.c_str(), format.formatCode) != 0) {
        if (fromView)
            MessageBox(owner, "Unable to Save File", "File I/O Error", MB_ICONHAND | MB_OK);
        else
            MessageBox(owner, "File I/O Error", "Unable to Save Compressed Image", MB_ICONHAND | MB_OK);
        return false;
    }

    // The copy went over the source itself: the compressed file is now the
    // only one, and offering to delete "the old file" would delete it.
    if (ontoSource) return false;

    LPCSTR caption = fromView ? output.c_str() : source.c_str();
    LPCSTR text = variant == CompressVariant::CompressFile ? ReplaceOriginalText : ReplaceOldText;
    return MessageBox(owner, text, caption, MB_OKCANCEL | MB_OKLOSESFILE) == IDOK;
}
