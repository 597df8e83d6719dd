// The main window's own commands: help, wallpaper removal, About, Load Next
// Image's choice of variant and the clipboard check.
#include <cstring>
#include <string>
#include <strings.h>

#include "actions/file_ops.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "help/help.h"
#include "kernel/kernel.h"

namespace {

constexpr char HelpFileName[] = "Korvalen.Hlp";

// The value of PATH in the DOS environment; the name matches in any case.
bool FindPathVariable(std::string& value) {
    LPCSTR entry = GetDOSEnvironment();
    if (entry == nullptr) return false;
    while (*entry != '\0') {
        const std::size_t length = std::strlen(entry);
        LPCSTR equals = std::strchr(entry, '=');
        if (equals != nullptr && equals - entry == 4 && strncasecmp(entry, "PATH", 4) == 0) {
            value = equals + 1;
            return true;
        }
        entry += length + 1;
    }
    return false;
}

// The help file under its bare name (the current directory), else in the
// first directory of PATH that holds it.
bool FindHelpFile(std::string& found) {
    if (FileExists(HelpFileName)) {
        found = HelpFileName;
        return true;
    }
    std::string path;
    if (!FindPathVariable(path)) return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(';', start);
        if (end == std::string::npos) end = path.size();
        std::string candidate = path.substr(start, end - start);
        if (candidate.empty() || (candidate.back() != '\\' && candidate.back() != ':')) candidate += '\\';
        candidate += HelpFileName;
        if (FileExists(candidate.c_str())) {
            found = candidate;
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

void TMainWindow::ShowHelp() {
    std::string helpFile;
    if (FindHelpFile(helpFile))
        WinHelp(HWindow, helpFile.c_str(), HELP_INDEX, 0);
    else
        MessageBox(HWindow, "Unable to find Help File", "Error", MB_ICONEXCLAMATION | MB_OK);
}

void TMainWindow::UnloadWallpaper() {
    ReleaseTempBitmap();
    static char none[] = "(None)";
    SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, none, SPIF_UPDATEINIFILE);
    InvalidateRect(GetDesktopWindow(), nullptr, TRUE);
}

void TMainWindow::ShowAbout() { GetApplication()->ExecDialog(new TDialog(this, "ABOUT", ProgramInstance)); }

void TMainWindow::LoadNextImage() {
    if (CompressMode)
        LoadNextCompress();
    else if (ViewMode)
        LoadNextView();
    else
        LoadNextWallpaper();
}

void TMainWindow::PasteFromClipboard() {
    if (!OpenClipboard(HWindow)) {
        MessageBox(HWindow, "Clipboard not available", "System Error", MB_ICONHAND | MB_OK);
        return;
    }
    if (IsClipboardFormatAvailable(CF_DIB) || IsClipboardFormatAvailable(CF_BITMAP))
        PasteClipboardImage();
    else
        MessageBox(HWindow, "Clipboard data not in DIB format", "Error", MB_ICONHAND | MB_OK);
    CloseClipboard();
}
