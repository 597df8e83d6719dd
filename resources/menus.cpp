// BITMENU: the image view window's menu bar.
#include "resources/resources.h"

#include "view/bit_window.h"

// The single entry point for all four kinds of resource; a new Register function takes effect only
// once it is called from here.
void RegisterProgramResources() {
    RegisterProgramMenus();
    RegisterProgramDialogs();
    RegisterProgramAccelerators();
    RegisterProgramIcon();
}

void RegisterProgramMenus() {
    MenuTemplate menu;
    menu.name = "BITMENU";

    // A popup entry has no command of its own: its children carry the CM_ ids, and separators use
    // id 0.
    MenuItemTemplate file;
    file.text = "&File";
    file.flags = MF_POPUP;
    file.popup = {
        {"&Open", CM_FILEOPEN, MF_STRING, {}},
        {"Save &As", CM_SAVEAS, MF_STRING, {}},
        {"&File Info", CM_FILEINFO, MF_STRING, {}},
        {"", 0, MF_SEPARATOR, {}},
        {"P&rinter Setup", CM_PRINTERSETUP, MF_STRING, {}},
        {"&Print", CM_PRINT, MF_STRING, {}},
        {"", 0, MF_SEPARATOR, {}},
        {"E&xit", CM_EXIT, MF_STRING, {}},
    };
    // This copies file, so its popup list has to be complete by now.
    menu.items.push_back(file);
    menu.items.push_back({"&Load", CM_LOAD, MF_STRING, {}});
    menu.items.push_back({"&Compress", CM_COMPRESS, MF_STRING, {}});
    RegisterMenuResource(menu);
}
