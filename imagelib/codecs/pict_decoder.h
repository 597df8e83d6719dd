// PICT reader: QuickDraw pictures, versions 1 and 2, with or without the
// 512-byte file header. Entry points sniffPict and decodePict in codecs.h.
#pragma once
