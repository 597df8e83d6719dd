// The program's one current image (ImageHandle) changes hands here.
#pragma once

#include "imaging/imaging_library.h"

// Closes the current image, if any, and leaves ImageHandle at -1. Whoever
// is about to open a new current image calls this first: the handle is
// shared by every view window, and an overwritten one is never closed.
void ReleaseCurrentImage();
