/*
 * Each button decides alone, from its check state or the stored id, whether it handles the shared
 * field; the returned byte count, 2 or 0, tells the caller which happened.
 */
#include "print/id_radio_button.h"

#include <cstring>

TIdRadioButton::TIdRadioButton(TWindowsObject* parent, int resourceId, HINSTANCE module)
    : TRadioButton(parent, resourceId, nullptr, module), ButtonId(static_cast<INT16>(resourceId)) {
    EnableTransfer();
}

WORD TIdRadioButton::Transfer(void* data, WORD direction) {
    // The record is packed: copy rather than cast to an INT16 pointer.
    if (direction == TF_GETDATA) {
        if (SendMessage(HWindow, BM_GETCHECK, 0, 0) == 1) {
            std::memcpy(data, &ButtonId, sizeof ButtonId);
            return 2;
        }
        return 0;
    }
    if (direction == TF_SETDATA) {
        INT16 stored;
        std::memcpy(&stored, data, sizeof stored);
        // A button that does not match is left as it was, not unchecked.
        if (stored == ButtonId) {
            SendMessage(HWindow, BM_SETCHECK, 1, 0);
            return 2;
        }
        return 0;
    }
    return 0;
}
