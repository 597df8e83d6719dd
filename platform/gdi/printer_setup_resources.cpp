// The printer drivers' settings dialog, PRINTERSETTINGS: paper size,
// orientation and resolution, as three radio groups.
#include "printer_internal.h"
#include "user/user.h"

namespace kv::gdi {

namespace {

// Lets a person edit a PrintSettings through a modal dialog built from a template in code.
// RunSettingsDialog makes sure the template is registered, then hands SettingsProc a pointer to a
// scratch copy; the procedure sets the radio buttons from it at WM_INITDIALOG and writes the
// choices back on OK. The ids within a group must stay consecutive, since CheckRadioButton clears
// the whole range from first to last.
constexpr int kLetter = 200, kLegal = 201, kA4 = 202;
constexpr int kPortrait = 210, kLandscape = 211;
constexpr int kDpi75 = 220, kDpi150 = 221, kDpi300 = 222, kDpi600 = 223;
constexpr const char* kTemplate = "PRINTERSETTINGS";

DialogItemTemplate Item(const char* cls, const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
    return DialogItem(cls, text, id, x, y, cx, cy, WS_CHILD | WS_VISIBLE | style);
}

BOOL SettingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* settings = reinterpret_cast<PrintSettings*>(lParam);
        // Kept for the OK handler, which arrives as a separate message; the pointed-to settings
        // must outlive the dialog.
        SetWindowUserData(dialog, settings);
        CheckRadioButton(dialog, kLetter, kA4,
                         settings->paper == DMPAPER_LEGAL ? kLegal
                         : settings->paper == DMPAPER_A4  ? kA4
                                                          : kLetter);
        CheckRadioButton(dialog, kPortrait, kLandscape,
                         settings->orientation == DMORIENT_LANDSCAPE ? kLandscape : kPortrait);
        // A resolution outside the four choices shows as 300 dpi, and pressing OK then stores 300.
        const int dpi = settings->dpi == 75    ? kDpi75
                        : settings->dpi == 150 ? kDpi150
                        : settings->dpi == 600 ? kDpi600
                                               : kDpi300;
        CheckRadioButton(dialog, kDpi75, kDpi600, dpi);
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = static_cast<int>(LOWORD(static_cast<DWORD>(wParam)));
        if (id == IDOK) {
            auto* settings = static_cast<PrintSettings*>(GetWindowUserData(dialog));
            if (settings) {
                // The last choice of each group is the fallback, so with neither Legal nor A4
                // checked the paper becomes Letter.
                settings->paper = IsDlgButtonChecked(dialog, kLegal) ? DMPAPER_LEGAL
                                  : IsDlgButtonChecked(dialog, kA4)  ? DMPAPER_A4
                                                                     : DMPAPER_LETTER;
                settings->orientation = IsDlgButtonChecked(dialog, kLandscape) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
                settings->dpi = IsDlgButtonChecked(dialog, kDpi75)    ? 75
                                : IsDlgButtonChecked(dialog, kDpi150) ? 150
                                : IsDlgButtonChecked(dialog, kDpi600) ? 600
                                                                      : 300;
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

}  // namespace

void RegisterSettingsDialog() {
    // InitPrinterProfile and each RunSettingsDialog call come here, so a template already
    // registered under this name is kept.
    if (FindDialogResource(kTemplate)) return;
    DialogTemplate t;
    t.name = kTemplate;
    t.caption = "Printer Settings";
    t.x = 40;
    t.y = 30;
    t.cx = 196;
    t.cy = 124;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.fontSize = 8;
    t.fontName = "Helv";
    // WS_GROUP on the first radio button of each set, and on OK after the last set, marks where a
    // group ends. Without it, BS_AUTORADIOBUTTON would clear choices in a neighbouring group:
    // picking Landscape could uncheck Letter. The frames take id -1 because nothing looks them up.
    t.items = {
        Item("BUTTON", "Paper", -1, 6, 4, 80, 56, BS_GROUPBOX),
        Item("BUTTON", "&Letter", kLetter, 12, 16, 64, 12, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP),
        Item("BUTTON", "Le&gal", kLegal, 12, 30, 64, 12, BS_AUTORADIOBUTTON),
        Item("BUTTON", "A&4", kA4, 12, 44, 64, 12, BS_AUTORADIOBUTTON),
        Item("BUTTON", "Orientation", -1, 6, 64, 80, 42, BS_GROUPBOX),
        Item("BUTTON", "&Portrait", kPortrait, 12, 76, 64, 12, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP),
        Item("BUTTON", "La&ndscape", kLandscape, 12, 90, 64, 12, BS_AUTORADIOBUTTON),
        Item("BUTTON", "Resolution", -1, 92, 4, 56, 70, BS_GROUPBOX),
        Item("BUTTON", "&75 dpi", kDpi75, 98, 16, 46, 12, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP),
        Item("BUTTON", "&150 dpi", kDpi150, 98, 30, 46, 12, BS_AUTORADIOBUTTON),
        Item("BUTTON", "&300 dpi", kDpi300, 98, 44, 46, 12, BS_AUTORADIOBUTTON),
        Item("BUTTON", "&600 dpi", kDpi600, 98, 58, 46, 12, BS_AUTORADIOBUTTON),
        Item("BUTTON", "OK", IDOK, 154, 6, 36, 14, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP),
        Item("BUTTON", "Cancel", IDCANCEL, 154, 24, 36, 14, BS_PUSHBUTTON | WS_TABSTOP),
    };
    RegisterDialogResource(t);
}

bool RunSettingsDialog(HWND parent, PrintSettings* settings) {
    RegisterSettingsDialog();
    // The dialog edits this copy, which stays alive because DialogBoxParam returns only after the
    // dialog has ended.
    PrintSettings edited = *settings;
    const int result = DialogBoxParam(nullptr, kTemplate, parent, &SettingsProc, reinterpret_cast<LPARAM>(&edited));
    // Anything but IDOK, a dialog that could not be created included, leaves the caller's settings
    // untouched.
    if (result != IDOK) return false;
    *settings = edited;
    return true;
}

}  // namespace kv::gdi
