#include "app/korvalen_app.h"

#include <string>

#include "app/globals.h"
#include "app/main_window.h"

std::string FirstCommandLineArgument(LPCSTR cmdLine) {
    std::string argument;
    if (cmdLine == nullptr) return argument;
    // Unsigned, so that letters beyond ASCII are not taken for blanks.
    auto isSeparator = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    LPCSTR p = cmdLine;
    while (*p != '\0' && isSeparator(*p)) ++p;
    while (*p != '\0' && !isSeparator(*p) && argument.size() < 254) argument += *p++;
    return argument;
}

TKorvalenApp::TKorvalenApp(LPCSTR name, HINSTANCE instance, HINSTANCE prevInstance, LPSTR cmdLine, int cmdShow)
    : TApplication(name, instance, prevInstance, cmdLine, cmdShow) {}

void TKorvalenApp::InitMainWindow() {
    MainWindow = new TMainWindow(nullptr, AppName);
    CommandLineOpen();
}

void TKorvalenApp::InitInstance() {
    TApplication::InitInstance();
    if (Status == 0) HAccTable = LoadAccelerators(hInstance, AppName);
}

// Runs before the main window's system window exists: boxes it shows and
// windows it makes have no owner.
void TKorvalenApp::CommandLineOpen() {
    const std::string argument = FirstCommandLineArgument(lpCmdLine);
    if (argument.empty()) return;
    static_cast<TMainWindow*>(MainWindow)->OpenImageFile(argument.c_str());
}
