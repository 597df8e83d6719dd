/*
 * Closes the shared image handle if valid and resets it, so a second call closes nothing.
 */
#include "imaging/current_image.h"

#include "app/globals.h"

void ReleaseCurrentImage() {
    if (ImageHandle >= 0) ImgClose(ImageHandle);
    ImageHandle = IMG_NONE;
}
