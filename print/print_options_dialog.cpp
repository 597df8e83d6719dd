#include "print/print_options_dialog.h"

#include "app/globals.h"
#include "print/id_radio_button.h"
#include "print/range_edit.h"

TPrintOptionsDialog::TPrintOptionsDialog(TWindowsObject* parent, LPCSTR resourceName, TPrintOptionsRecord* record)
    : TDialog(parent, resourceName, ProgramInstance) {
    // Creation order is transfer order: the four size buttons share SizeId,
    // the group box takes no part, the copies entry fills Copies.
    new TIdRadioButton(this, ID_QUARTERPAGE, ProgramInstance);
    new TIdRadioButton(this, ID_HALFPAGE, ProgramInstance);
    new TIdRadioButton(this, ID_THREEQUARTERPAGE, ProgramInstance);
    new TIdRadioButton(this, ID_FULLPAGE, ProgramInstance);
    TGroupBox* group = new TGroupBox(this, ID_PRINTSIZEGROUP, ProgramInstance);
    group->DisableTransfer();
    new TRangeEdit(this, ID_COPIES, 6, 1, 20, ProgramInstance);
    TransferBuffer = record;
}
