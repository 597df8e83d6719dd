// The printer support's own dialog templates.
#include <mutex>

#include "owl/owl.h"

namespace {
// Builds the two printer dialogs' templates in code and registers them under the names
// PRINTERSETUP and ABORTDIALOG. RegisterPrinterResources is the way in: both dialog constructors
// call it, and the item ids here must match the ones those dialogs use.
DialogItemTemplate Item(const char* className, const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
    return DialogItem(className, text, id, x, y, cx, cy, WS_CHILD | WS_VISIBLE | style);
}

void RegisterPrinterSetup() {
    DialogTemplate d;
    d.name = "PRINTERSETUP";
    d.caption = "Select Printer";
    d.x = 20;
    d.y = 20;
    d.cx = 206;
    d.cy = 62;
    d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    // The combo box's height of 80 includes its dropped list, which is why it may reach past the
    // dialog's own height of 62.
    d.items = {
        Item("STATIC", "&Printer and port", -1, 6, 6, 194, 8, SS_LEFT),
        Item("COMBOBOX", "", 100, 6, 16, 194, 80, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP),
        Item("BUTTON", "OK", IDOK, 6, 40, 60, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP),
        Item("BUTTON", "&Setup...", 101, 73, 40, 60, 14, BS_PUSHBUTTON | WS_TABSTOP),
        Item("BUTTON", "Cancel", IDCANCEL, 140, 40, 60, 14, BS_PUSHBUTTON | WS_TABSTOP),
    };
    RegisterDialogResource(d);
}

void RegisterAbortDialog() {
    DialogTemplate d;
    d.name = "ABORTDIALOG";
    d.caption = "Print";
    d.x = 84;
    d.y = 51;
    d.cx = 143;
    d.cy = 64;
    // Modeless: visible as soon as it is made.
    d.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    d.fontSize = 8;
    d.fontName = "Helv";
    // The abort dialog's SetupWindow walks ids 101, 102 and 103 and puts document, device and port
    // in place of each "%s", so the ids must keep this order.
    d.items = {
        Item("STATIC", "Printing", -1, 0, 6, 143, 8, SS_CENTER),
        Item("STATIC", "%s", 101, 0, 15, 143, 8, SS_CENTER),
        Item("STATIC", "on the %s Printer", 102, 0, 24, 143, 8, SS_CENTER),
        Item("STATIC", "connected to %s", 103, 0, 33, 143, 8, SS_CENTER),
        Item("BUTTON", "Cancel", IDCANCEL, 48, 45, 47, 14, BS_PUSHBUTTON | WS_TABSTOP),
    };
    RegisterDialogResource(d);
}
}  // namespace

void RegisterPrinterResources() {
    static std::once_flag once;
    // Every printer dialog constructor comes through here; calls after the first do nothing.
    std::call_once(once, [] {
        RegisterPrinterSetup();
        RegisterAbortDialog();
    });
}
