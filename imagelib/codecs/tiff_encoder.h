// TIFF writer: one page, strips, uncompressed or LZW. Entry point encodeTiff
// in codecs.h.
#pragma once
