// GIF writer: GIF87a from 1, 4 and 8 bit images; 24-bit images are reduced
// to 256 colours first. Entry point encodeGif in codecs.h.
#pragma once
