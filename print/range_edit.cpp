/*
 * Moves a number between an edit control and a 16-bit record field. CanClose checks the full
 * converted value against the range, while Transfer keeps only its low 16 bits, so the check has
 * to come before the data is fetched.
 */
#include "print/range_edit.h"

#include <cstdio>
#include <cstring>

TRangeEdit::TRangeEdit(TWindowsObject* parent, int resourceId, WORD textLen, LONG minimum, LONG maximum,
                       HINSTANCE module)
    : TEdit(parent, resourceId, textLen, module), Minimum(minimum), Maximum(maximum) {
    EnableTransfer();
}

WORD TRangeEdit::Transfer(void* data, WORD direction) {
    if (direction == TF_GETDATA) {
        char text[16] = "";
        GetText(text, sizeof text);  // at most 15 characters
        // Without that check 65537 would be stored as 1.
        const INT16 value = RangeTextToInt16(text);
        std::memcpy(data, &value, sizeof value);
    } else if (direction == TF_SETDATA) {
        INT16 value;
        std::memcpy(&value, data, sizeof value);
        // The longest value, -32768, needs 7 bytes with its terminator.
        char text[8];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
        SetText(text);
    }
    return 2;
}

BOOL TRangeEdit::CanClose() {
    // The base class may refuse first, and then no range message appears.
    if (!TEdit::CanClose()) return FALSE;
    char text[16] = "";
    GetText(text, sizeof text);
    long long value;
    if (ConvertRangeText(text, &value) && value >= Minimum && value <= Maximum) return TRUE;
    char message[80];
    std::snprintf(message, sizeof message, "Number of copies must be from %ld to %ld", static_cast<long>(Minimum),
                  static_cast<long>(Maximum));
    MessageBox(Parent ? Parent->HWindow : nullptr, message, "Print Options", MB_ICONEXCLAMATION | MB_OK);
    // Focus returns to the entry once the box is closed.
    SetFocus(HWindow);
    return FALSE;
}
