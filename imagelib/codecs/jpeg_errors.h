// libjpeg's error plumbing, shared by the JPEG reader and writer.
#pragma once

#include <csetjmp>
#include <string>

#include <cstdio>
#include <jpeglib.h>

namespace img::jpeg {

// libjpeg reports fatal errors by calling error_exit, which must not return:
// we longjmp back to the codec with the formatted message kept here.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    std::string message;
    // A warning that means libjpeg filled in pixels it never read (data cut
    // short or corrupt), and whether it came before one row of the first
    // scan was whole: then nothing of the picture is real.
    bool corruptData = false;
    bool nothingDecoded = false;
};

// Installs the handlers on cinfo's error manager: no exit(), no stderr.
jpeg_error_mgr* installErrorManager(ErrorManager& manager);

}  // namespace img::jpeg
