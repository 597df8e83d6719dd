// libjpeg's error plumbing, shared by the JPEG reader and writer.
#pragma once

#include <csetjmp>
#include <string>

#include "core/image.h"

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
    // What kind of failure message is (from libjpeg's code, or set by the
    // codec for its own refusals).
    ErrorKind kind = ErrorKind::BadData;
};

// Installs the handlers on cinfo's error manager: no exit(), no stderr.
jpeg_error_mgr* installErrorManager(ErrorManager& manager);

// Runs body with libjpeg's fatal errors caught, its error manager installed
// on err first. libjpeg leaves by longjmp, so the jump buffer is set here, in
// a frame that outlives body; whatever body keeps across the jump must live
// outside its own frame. False, with the message in why, when libjpeg gave
// up; else what body returns.
template <typename Body>
bool guarded(ErrorManager& manager, jpeg_error_mgr*& err, std::string& why, Body&& body) {
    if (setjmp(manager.jump)) {
        why = manager.message;
        return false;
    }
    err = installErrorManager(manager);
    return body();
}

}  // namespace img::jpeg
