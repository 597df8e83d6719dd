// WinHelp: the help file is an HTML document of ours, shown by the shell's
// help viewer at its start (the index topic).
#include <sys/stat.h>

#include "base/journal.h"
#include "shells/driver/shell_driver.h"
#include "help/help.h"
#include "kernel/kernel.h"

BOOL WinHelp(HWND hwnd, LPCSTR helpFile, UINT command, DWORD data) {
    kv::journal::Emit("help", {{"path", helpFile}, {"command", command}, {"data", static_cast<unsigned long>(data)}});
    // Our viewer is a window of its own that the user closes.
    if (command == HELP_QUIT) return TRUE;
    if (!helpFile) return FALSE;
    std::string host = kv::DosToHost(helpFile);
    struct stat st;
    if (host.empty() || ::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return FALSE;
    // Every topic request opens the index: the document has no numbered topics.
    if (command == HELP_INDEX || command == HELP_CONTEXT) kv::Shell().ShowHelp(host);
    return TRUE;
}
