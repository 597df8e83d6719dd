// How OpenImageFile and Load Next Image class a file: by the nine
// extension patterns, and, for a name those refuse, by its content as the
// [imaging] Formats setting of KORVALEN.INI allows.
#pragma once

#include "wintypes.h"

enum class ImageClass { Uncompressed, Other, Unsupported };

// modern (also for a missing or unknown value): today's formats by content;
// all: the nine formats by content too; classic: the extension alone.
enum class FormatsSetting { Modern, All, Classic };
FormatsSetting ReadFormatsSetting();

// The first of the nine patterns found in the extension decides.
ImageClass ClassifyExtension(LPCSTR extension);
// The extension of a bare file name as OpenImageFile cuts it: from the
// first dot, four characters at most, upper case.
void CutExtension(LPCSTR name, char (&extension)[5]);
// For a file the patterns refuse: the class its content gives under the
// setting (today's formats and every format let in by content are of the
// already compressed class, BMP, PCX and TGA excepted).
ImageClass ClassifyContent(LPCSTR path, FormatsSetting setting);
// Once a run, on standard error: the refused file is a picture that
// another value of the setting would open.
void HintAtFormatsSetting(LPCSTR path, FormatsSetting setting);
