#include "print/range_edit.h"

#include <cstdio>
#include <cstring>

TRangeEdit::TRangeEdit(TWindowsObject* parent, int resourceId, WORD textLen, LONG minimum, LONG maximum,
                       HINSTANCE module)
    : TEdit(parent, resourceId, textLen, module), Minimum(minimum), Maximum(maximum)
{
    EnableTransfer();
}

bool ConvertRangeText(LPCSTR text, long long* value)
{
    *value = 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    if (*p < '0' || *p > '9')
        return false;
    long long magnitude = 0;
    // Callers read at most 15 characters, so the value cannot overflow; a
    // longer text is refused rather than wrapped.
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (++digits > 18)
            return false;
        magnitude = magnitude * 10 + (*p - '0');
    }
    if (*p != '\0')
        return false;
    *value = negative ? -magnitude : magnitude;
    return true;
}

INT16 RangeTextToInt16(LPCSTR text)
{
    long long value;
    if (!ConvertRangeText(text, &value))
        return 0;
    return static_cast<INT16>(static_cast<WORD>(static_cast<unsigned long long>(value) & 0xFFFF));
}

WORD TRangeEdit::Transfer(void* data, WORD direction)
{
    if (direction == TF_GETDATA) {
        char text[16] = "";
        GetText(text, sizeof text);   // at most 15 characters
        const INT16 value = RangeTextToInt16(text);
        std::memcpy(data, &value, sizeof value);
    } else if (direction == TF_SETDATA) {
        INT16 value;
        std::memcpy(&value, data, sizeof value);
        char text[8];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
        SetText(text);
    }
    return 2;
}

BOOL TRangeEdit::CanClose()
{
    if (!TEdit::CanClose())
        return FALSE;
    char text[16] = "";
    GetText(text, sizeof text);
    long long value;
    if (ConvertRangeText(text, &value) && value >= Minimum && value <= Maximum)
        return TRUE;
    char message[80];
    std::snprintf(message, sizeof message, "Number of copies must be from %ld to %ld", static_cast<long>(Minimum),
                  static_cast<long>(Maximum));
    MessageBox(Parent ? Parent->HWindow : nullptr, message, "Print Options", MB_ICONEXCLAMATION | MB_OK);
    SetFocus(HWindow);
    return FALSE;
}
