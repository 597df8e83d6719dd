// Why an operation refused a file or failed. The program sees only a
// negative result, so the process that hosts the library chooses who else
// hears the reason; the library itself prints nothing.
#pragma once

#include "core/image.h"

namespace img::api {

// operation is "open" or "save", or "note" for a picture opened anyway
// whose colour profile was ignored; path is the name the program gave. Or
// "reduce", with "the image to 8 bits".
using ReasonSink = void (*)(const char* operation, const char* path, const Error& error);

// Installs the sink (null: nobody hears) and returns the one it replaces.
ReasonSink SetReasonSink(ReasonSink sink);

// Hands a reason to the sink, when one is installed.
void TellReason(const char* operation, const char* path, const Error& error);

}  // namespace img::api
