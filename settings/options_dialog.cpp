/*
 * Ties a control object to each setting in the dialog template, so that one record can carry the
 * settings into the dialog and back out.
 */
#include "settings/options_dialog.h"

#include "app/globals.h"

TOptionsDialog::TOptionsDialog(TWindowsObject* parent, LPCSTR resourceName, TOptionsRecord* record)
    : TDialog(parent, resourceName, ProgramInstance) {
    // The order of creation is the order of the record's fields.
    new TEdit(this, IDC_OPT_DIRECTORY, sizeof record->Directory);
    // From here on each control takes one INT16, so leaving one out would shift every later
    // setting into the wrong field.
    new TRadioButton(this, IDC_OPT_TILED, nullptr);
    new TRadioButton(this, IDC_OPT_CENTERED, nullptr);
    new TRadioButton(this, IDC_OPT_GIF, nullptr);
    new TRadioButton(this, IDC_OPT_JPEG, nullptr);
    new TRadioButton(this, IDC_OPT_TIFF, nullptr);
    new TRadioButton(this, IDC_OPT_VIEW, nullptr);
    new TCheckBox(this, IDC_OPT_DELETETEMP, nullptr);
    new TCheckBox(this, IDC_OPT_REPLACE, nullptr);
    new TCheckBox(this, IDC_OPT_REDUCE24, nullptr);
    new TRadioButton(this, IDC_OPT_COMPRESS, nullptr);
    new TRadioButton(this, IDC_OPT_WALLPAPER, nullptr);
    TransferBuffer = record;
}
