// TGA reader: colour-mapped, true-colour and grey images, raw or
// run-length coded, from any origin. Entry points sniffTga and decodeTga in
// codecs.h.
#pragma once
