// The options dialog: the resource OPTIONS with twelve control objects bound
// in the order of TOptionsRecord's fields, which the transfer fills in turn.
#pragma once

#include "owl/owl.h"
#include "settings/options_record.h"

class TOptionsDialog : public TDialog {
public:
    TOptionsDialog(TWindowsObject* parent, LPCSTR resourceName, TOptionsRecord* record);
};

// Control ids of the OPTIONS dialog.
constexpr int IDC_OPT_DIRECTORY = 106;
constexpr int IDC_OPT_TILED = 107;
constexpr int IDC_OPT_CENTERED = 108;
constexpr int IDC_OPT_GIF = 109;
constexpr int IDC_OPT_JPEG = 110;
constexpr int IDC_OPT_TIFF = 111;
constexpr int IDC_OPT_VIEW = 114;
constexpr int IDC_OPT_DELETETEMP = 115;
constexpr int IDC_OPT_REPLACE = 116;
constexpr int IDC_OPT_REDUCE24 = 117;
constexpr int IDC_OPT_COMPRESS = 118;
constexpr int IDC_OPT_WALLPAPER = 119;
