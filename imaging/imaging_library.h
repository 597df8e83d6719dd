// The imaging library's ten operations, as the program imports them, and
// ImgFileFormat, which tells a file's format by its content. It
// lives with the program, not in imagelib/, because it is the program's
// side of the boundary: the import header a program keeps for a library it
// links, and all of imagelib/ the program sees. imagelib/api
// implements it.
// Handles are signed 16-bit, -1 for none; a dead or unknown handle makes any
// operation fail (or do nothing), never crash.
#pragma once

#include "wintypes.h"

using IMGHANDLE = INT16;
constexpr IMGHANDLE IMG_NONE = -1;
// Save format codes.
constexpr INT16 IMG_FORMAT_BY_EXTENSION = -1;  // .BMP, .GIF, .JPG, .TIF
constexpr INT16 IMG_FORMAT_COMPRESSED_TIFF = 9;

// Opens and decodes the file (a DOS path); -1 when it cannot be read.
IMGHANDLE ImgOpen(LPCSTR path, INT16 option);
INT16 ImgClose(IMGHANDLE handle);
// Width, height and bits per pixel (1, 4, 8 or 24). Negative on a bad handle.
INT16 ImgGetInfo(IMGHANDLE handle, INT16* width, INT16* height, INT16* bitsPerPixel);
// A 24-bit image becomes 8 bits (quantized, dithered); others are unchanged.
INT16 ImgReduceTo8Bit(IMGHANDLE handle);
// 0 when written (complete, flushed, renamed into place), negative otherwise;
// a failure leaves no file and any earlier file of that name untouched.
INT16 ImgSave(IMGHANDLE handle, LPCSTR path, INT16 formatCode);
// Writes the clipboard's CF_DIB (else CF_BITMAP) to the file as a BMP.
// The clipboard must be open. Negative on failure.
INT16 ImgClipboardToFile(LPCSTR path, HWND window);
// Selects and realizes the image's palette in the DC when the DC has one.
INT16 ImgPrepareDC(IMGHANDLE handle, HDC hdc);
// A GDI bitmap of the image at that size (scaled when it differs); the
// caller deletes it. Null on failure.
HBITMAP ImgMakeBitmap(IMGHANDLE handle, INT16 width, INT16 height);
INT16 ImgDrawBitmap(HBITMAP bitmap, HDC hdc, INT16 x, INT16 y);
// Draws the image into that rectangle of the page at the device's resolution.
INT16 ImgPrint(IMGHANDLE handle, HDC printerDC, INT16 x, INT16 y, INT16 width, INT16 height);

// What a file's first bytes show it to be, whatever its name (ImgFileFormat).
constexpr INT16 IMG_CONTENT_NONE = 0;  // no picture the library reads, or no file
constexpr INT16 IMG_CONTENT_BMP = 1;
constexpr INT16 IMG_CONTENT_GIF = 2;
constexpr INT16 IMG_CONTENT_TIFF = 3;
constexpr INT16 IMG_CONTENT_PCX = 4;
constexpr INT16 IMG_CONTENT_TGA = 5;
constexpr INT16 IMG_CONTENT_JPEG = 6;
constexpr INT16 IMG_CONTENT_WMF = 7;
constexpr INT16 IMG_CONTENT_WPG = 8;
constexpr INT16 IMG_CONTENT_PICT = 9;
constexpr INT16 IMG_CONTENT_PNG = 10;
constexpr INT16 IMG_CONTENT_WEBP = 11;
constexpr INT16 IMG_CONTENT_AVIF = 12;
constexpr INT16 IMG_CONTENT_HEIF = 13;
constexpr INT16 IMG_CONTENT_JXL = 14;
// Reads the head of the file (a DOS path) only, never the pixels.
INT16 ImgFileFormat(LPCSTR path);
