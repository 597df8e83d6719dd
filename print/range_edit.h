// An edit control that transfers a signed 16-bit integer and holds its
// entry to a range when the dialog closes with OK.
#pragma once

#include "owl/owl.h"

class TRangeEdit : public TEdit {
public:
    // textLen counts the terminator: 6 lets five characters be typed.
    TRangeEdit(TWindowsObject* parent, int resourceId, WORD textLen, LONG minimum, LONG maximum,
               HINSTANCE module = nullptr);
    // Get: the text converted, its low 16 bits stored; Set: the stored
    // value as decimal text; Size: 2. Always 2 bytes.
    WORD Transfer(void* data, WORD direction) override;
    // Refuses OK, with a box owned by the dialog, while the entry does not
    // convert or lies outside Minimum..Maximum. The entry stays as typed.
    BOOL CanClose() override;

    LONG Minimum;
    LONG Maximum;
};

// The entry's conversion: leading blanks and a sign are accepted, the rest
// must be digits. False (value 0) for empty text or text that does not
// convert as a whole.
bool ConvertRangeText(LPCSTR text, long long* value);
// What the transfer stores: the low 16 bits of the conversion, 0 when it fails.
INT16 RangeTextToInt16(LPCSTR text);
