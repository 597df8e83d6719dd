// A radio button that transfers its own control id, so a group of them
// shares one 16-bit field of the transfer record.
#pragma once

#include "owl/owl.h"

class TIdRadioButton : public TRadioButton {
public:
    TIdRadioButton(TWindowsObject* parent, int resourceId, HINSTANCE module = nullptr);
    // Get: the checked button writes its id (2 bytes), the others nothing.
    // Set: only the button whose id is stored checks itself and takes the
    // field. Size: 0, the group's field is not this button's alone.
    WORD Transfer(void* data, WORD direction) override;

    INT16 ButtonId;
};
