// WMF reader: placeable and plain Windows 3 metafiles, played with Cairo
// onto a white raster (96 pixels an inch for placeable files, one pixel a
// logical unit otherwise). Entry points sniffWmf and decodeWmf in codecs.h.
#pragma once
