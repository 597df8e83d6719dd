// The copies entry's conversion, kept apart from the control so it can be
// checked without a dialog.
#include "print/range_edit.h"

bool ConvertRangeText(LPCSTR text, long long* value) {
    *value = 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    if (*p < '0' || *p > '9') return false;
    long long magnitude = 0;
    // Callers read at most 15 characters, so the value cannot overflow; a
    // longer text is refused rather than wrapped.
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (++digits > 18) return false;
        magnitude = magnitude * 10 + (*p - '0');
    }
    if (*p != '\0') return false;
    *value = negative ? -magnitude : magnitude;
    return true;
}

INT16 RangeTextToInt16(LPCSTR text) {
    long long value;
    if (!ConvertRangeText(text, &value)) return 0;
    return static_cast<INT16>(static_cast<WORD>(static_cast<unsigned long long>(value) & 0xFFFF));
}
