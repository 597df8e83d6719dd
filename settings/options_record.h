// The settings record: the main window's Options and the options dialog's
// transfer record. Fields in transfer order, no gaps.
#pragma once

#include "wintypes.h"

#pragma pack(push, 1)
struct TOptionsRecord {
    char Directory[145];
    INT16 Tiled;
    INT16 Centered;
    INT16 Gif;
    INT16 Jpeg;
    INT16 Tiff;
    INT16 View;
    INT16 DeleteTemporary;
    INT16 Replace;
    INT16 Reduce24;
    INT16 Compress;
    INT16 Wallpaper;
};
#pragma pack(pop)
static_assert(sizeof(TOptionsRecord) == 145 + 11 * 2);
