// The program's entry, called by the platform after its start-up.
#include "app/globals.h"
#include "app/korvalen_app.h"
#include "kernel/kernel.h"
#include "resources/resources.h"
#include "user/user.h"

#include "startup/winmain.h"

int WinMain(HINSTANCE instance, HINSTANCE prevInstance, LPSTR cmdLine, int cmdShow) {
    ProgramInstance = instance;
    RegisterProgramResources();

    // Windows 3.0 reports major 3, minor 0 in the low word.
    if (LOWORD(GetVersion()) == 0x0003) {
        MessageBox(nullptr, "This program requires Windows 3.1 or higher", "ERROR", MB_ICONHAND | MB_OK);
        return 0;
    }

    // One copy at a time. An earlier copy still opening its command-line
    // file has no window yet; then this one ends without a word.
    if (prevInstance != nullptr) {
        HWND running = FindWindow(AppName, nullptr);
        if (running != nullptr) {
            MessageBox(nullptr, "    Only one instance of \r\nKorvalen can run at any time", "Korvalen Already Loaded",
                       MB_ICONHAND | MB_OK);
            BringWindowToTop(running);
        }
        return 0;
    }

    // The program lives as an icon, whatever the launcher asked for.
    cmdShow = SW_MINIMIZE;
    {
        TKorvalenApp app(AppName, instance, prevInstance, cmdLine, cmdShow);
        app.Run();
    }
    return 0;
}
