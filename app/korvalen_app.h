// The application object: builds the main window, hands it the first
// command-line argument, creates it as an icon and loads the accelerators.
#pragma once

#include <string>

#include "owl/owl.h"

class TKorvalenApp : public TApplication {
public:
    TKorvalenApp(LPCSTR name, HINSTANCE instance, HINSTANCE prevInstance, LPSTR cmdLine, int cmdShow);
    void InitInstance() override;
    void InitMainWindow() override;

private:
    void CommandLineOpen();
};

// The first blank-separated argument of a command line (no quoting; any
// character of code 32 or less separates), at most 254 characters; empty
// when there is none.
std::string FirstCommandLineArgument(LPCSTR cmdLine);
