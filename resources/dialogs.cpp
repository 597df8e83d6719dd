// The dialog templates: OPTIONS, ABOUT, INFODLG and PRINTOPTIONS. Controls
// are listed in template order, which is also the tab order; positions are
// dialog units.
#include "resources/resources.h"

namespace {

// Equals 0x50000000. The PRINTOPTIONS items carry these bits inside their literal styles instead
// of using this constant.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Passes the style on untouched, so the caller must supply the child and visible bits itself, as
// the EDIT in OPTIONS does with kChild and PRINTOPTIONS does with full numbers.
DialogItemTemplate Item(const char* className, const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
    return DialogItem(className, text, id, x, y, cx, cy, style);
}

// Push buttons, radio buttons, check boxes and group boxes all share the BUTTON window class; the
// BS_ value in the style picks the kind, and kChild is added here so callers must not rely on
// passing it.
DialogItemTemplate Button(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
    return Item("BUTTON", text, id, x, y, cx, cy, kChild | style);
}

// Callers give -1 for text that is fixed in the template; the empty fields of INFODLG get real ids
// so that code can address them.
DialogItemTemplate Static(const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
    return Item("STATIC", text, id, x, y, cx, cy, kChild | style);
}

// A group start carries WS_GROUP; the next control with it ends the group.
DWORD Group(bool start) { return start ? WS_GROUP : 0; }

// The ids 106 to 111 and 114 to 119 are the same numbers as the IDC_OPT_ constants in
// options_dialog.h, through which TOptionsDialog attaches its control objects. Change an id in
// both places. The order here may differ from the record's order, because the binding goes by id.
void RegisterOptions() {
    DialogTemplate d;
    d.name = "OPTIONS";
    d.caption = "Korvalen Options";
    d.x = 18;
    d.y = 6;
    d.cx = 166;
    d.cy = 204;
    d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    // An auto radio button clears the others in its own group when chosen, so the placing of
    // Group(true) decides which buttons exclude each other.
    const DWORD radio = BS_AUTORADIOBUTTON | WS_TABSTOP;
    const DWORD check = BS_AUTOCHECKBOX | WS_TABSTOP;
    d.items = {
        Button("&Program Mode", -1, 7, 3, 151, 26, BS_GROUPBOX),
        Button("Wallpaper", 119, 14, 14, 48, 12, radio | Group(true)),
        Button("View", 114, 69, 15, 30, 10, radio),
        Button("Compress", 118, 108, 14, 43, 12, radio),
        Static("", -1, 7, 33, 151, 31, SS_BLACKFRAME),
        Static("&Image Directory:", -1, 14, 36, 77, 8, SS_LEFT | Group(true)),
        Item("EDIT", "", 106, 10, 47, 144, 12, kChild | WS_BORDER | ES_LEFT | WS_TABSTOP),
        Button("Paper &Style", -1, 8, 66, 49, 42, BS_GROUPBOX),
        Button("Tiled", 107, 12, 79, 44, 12, radio | Group(true)),
        Button("Centered", 108, 12, 93, 44, 12, radio),
        Button("&Delete Temporary Bitmaps", 115, 60, 76, 99, 10, check | Group(true)),
        Button("&Reduce 24 bit images to 8 bit", 117, 60, 92, 106, 12, check | Group(true)),
        Button("Compression Options", -1, 7, 110, 153, 60, BS_GROUPBOX),
        Button("&Replace Original with Compressed Image", 116, 12, 121, 146, 10, check | Group(true)),
        Button("&Compression Type", -1, 13, 135, 141, 30, BS_GROUPBOX),
        Button("Gif", 109, 16, 149, 23, 12, radio | Group(true)),
        Button("JPEG", 110, 45, 149, 32, 12, radio),
        Button("Compressed Tiff", 111, 84, 149, 66, 12, radio),
        Button("&OK", 1, 9, 180, 47, 14, BS_DEFPUSHBUTTON | WS_TABSTOP),
        Button("&Cancel", 2, 102, 180, 55, 14, BS_PUSHBUTTON | WS_TABSTOP),
    };
    RegisterDialogResource(d);
}

// The text lines span the full width of 160 units, so SS_CENTER centres them in the dialog. The
// button is centred by its numbers: 55 + 50 / 2 = 80.
void RegisterAbout() {
    DialogTemplate d;
    d.name = "ABOUT";
    d.caption = "About Korvalen";
    d.x = 40;
    d.y = 30;
    d.cx = 160;
    d.cy = 104;
    d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    d.items = {
        Static("Korvalen", -1, 0, 8, 160, 10, SS_CENTER),
        Static("Version 1.0", -1, 0, 20, 160, 8, SS_CENTER),
        Static("Desktop wallpaper and image utility", -1, 0, 32, 160, 8, SS_CENTER),
        Static("Korvalen developers", -1, 0, 50, 160, 8, SS_CENTER),
        Static("https://korvalen.example.org", -1, 0, 62, 160, 8, SS_CENTER),
        Button("OK", 1, 55, 82, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP),
    };
    RegisterDialogResource(d);
}

// Fields 101 to 105 start empty and have to be filled by id once the dialog exists. Labels end at
// 4 + 68 = 72 and values start at 75, on rows 12 units apart from 30 to 66.
void RegisterInfo() {
    DialogTemplate d;
    d.name = "INFODLG";
    d.caption = "Image Information";
    d.x = 18;
    d.y = 18;
    d.cx = 158;
    d.cy = 94;
    d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    // Only OK is a tab stop; the value fields come after their labels in
    // the template, the name and its box last.
    d.items = {
        Static("Width:", -1, 4, 30, 68, 8, SS_RIGHT),
        Static("Height:", -1, 4, 42, 68, 8, SS_RIGHT),
        Static("Bits per Pixel:", -1, 4, 54, 68, 8, SS_RIGHT),
        Static("", 102, 75, 30, 72, 8, SS_LEFT),
        Static("", 103, 75, 42, 72, 8, SS_LEFT),
        Static("", 104, 75, 54, 72, 8, SS_LEFT),
        Button("OK", 1, 42, 79, 77, 13, BS_DEFPUSHBUTTON | WS_TABSTOP),
        Static("", 101, 9, 14, 139, 9, SS_LEFT),
        Static("Palette Entries:", -1, 4, 66, 68, 8, SS_RIGHT),
        Static("", 105, 75, 66, 69, 8, SS_LEFT),
        Button("Name:", 106, 6, 3, 146, 23, BS_GROUPBOX),
    };
    RegisterDialogResource(d);
}

// Item is used directly here because each style is already complete: 0x50010009 is kChild,
// WS_TABSTOP and BS_AUTORADIOBUTTON together. Passing a style without the 0x50000000 part would
// leave the control neither child nor visible.
void RegisterPrintOptions() {
    DialogTemplate d;
    d.name = "PRINTOPTIONS";
    d.caption = "Print Options";
    d.x = 17;
    d.y = 18;
    d.cx = 109;
    d.cy = 97;
    d.style = 0x80C800C0;  // WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT
    // DS_SETFONT in the style announces this font. Dialog units scale with the dialog's font, so
    // another size or face changes the size of the whole dialog.
    d.fontSize = 8;
    d.fontName = "MS Sans Serif";
    // The first radio button opens the group and the group box, which
    // carries WS_GROUP, closes it.
    d.items = {
        Item("BUTTON", "&1/4 Page", 120, 10, 18, 44, 12, 0x50010009),
        Item("BUTTON", "1/&2 Page", 121, 55, 19, 41, 12, 0x50010009),
        Item("BUTTON", "&3/4 Page", 122, 10, 32, 40, 12, 0x50010009),
        Item("BUTTON", "&Full Page", 123, 55, 32, 45, 12, 0x50010009),
        Item("BUTTON", "Print Size", 124, 7, 4, 95, 48, 0x50020007),
        Item("EDIT", "", 125, 77, 59, 16, 12, 0x50810000),
        Item("STATIC", "Number of Copies:", -1, 14, 61, 60, 8, 0x50020000),
        Item("BUTTON", "&OK", 1, 7, 78, 42, 14, 0x50010001),
        Item("BUTTON", "Cancel", 2, 59, 78, 44, 14, 0x50010000),
    };
    RegisterDialogResource(d);
}

}  // namespace

// Must run before a dialog is created by name, as TMainWindow::ShowOptions does with OPTIONS.
void RegisterProgramDialogs() {
    RegisterOptions();
    RegisterAbout();
    RegisterInfo();
    RegisterPrintOptions();
}
