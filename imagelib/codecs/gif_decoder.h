// GIF reader: GIF87a and GIF89a, the first image of the file on its logical
// screen. Entry points sniffGif and decodeGif in codecs.h.
#pragma once
