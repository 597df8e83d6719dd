// JPEG writer: baseline YCbCr 4:2:0 (grey when every colour is grey),
// optimised Huffman tables. Entry point encodeJpeg in codecs.h.
#pragma once
