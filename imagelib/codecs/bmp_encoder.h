// BMP writer: a Windows 3.x bitmap at the image's own depth, bottom-up,
// uncompressed. Entry point encodeBmp in codecs.h.
#pragma once
