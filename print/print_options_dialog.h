// The print options dialog (PRINTOPTIONS): print size and number of copies.
#pragma once

#include "owl/owl.h"

// The dialog's transfer record, in the order of the transferring controls.
#pragma pack(push, 1)
struct TPrintOptionsRecord {
    INT16 SizeId;  // 120 quarter, 121 half, 122 three quarters, 123 full page
    INT16 Copies;
};
#pragma pack(pop)
static_assert(sizeof(TPrintOptionsRecord) == 4);

// Size button ids.
constexpr int ID_QUARTERPAGE = 120;
constexpr int ID_HALFPAGE = 121;
constexpr int ID_THREEQUARTERPAGE = 122;
constexpr int ID_FULLPAGE = 123;
constexpr int ID_PRINTSIZEGROUP = 124;
constexpr int ID_COPIES = 125;

class TPrintOptionsDialog : public TDialog {
public:
    TPrintOptionsDialog(TWindowsObject* parent, LPCSTR resourceName, TPrintOptionsRecord* record);
};
