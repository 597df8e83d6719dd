// PCX reader: 1, 2, 4 and 8 bits in one to four planes, run-length coded or
// not, with the header's EGA palette or the trailing VGA one. Entry points
// sniffPcx and decodePcx in codecs.h.
#pragma once
