#include "startup/run_modes.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/kernel.h"
#include "user/scripted_user.h"
#include "user/window_model.h"
#include "user/user.h"

namespace kv::startup {

int RestoreRecordedWallpaper() {
    char recorded[256] = {0};
    GetProfileString("Desktop", "Wallpaper", "(None)", recorded, sizeof recorded);
    std::string path = recorded;
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.pop_back();
    if (path.empty() || strcasecmp(path.c_str(), "(None)") == 0) {
        SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, const_cast<char*>("(None)"), 0);
        return 0;
    }
    const std::string host = kv::DosToHost(path);
    struct stat st {};
    if (host.empty() || stat(host.c_str(), &st) != 0) {
        std::fprintf(stderr, "korvalen: the wallpaper WIN.INI records, %s, does not exist%s%s\n", path.c_str(),
                     host.empty() ? "" : " at ", host.c_str());
        return 1;
    }
    // Recorded, not changed: WIN.INI stays as it is.
    if (!SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(path.c_str()), 0)) {
        std::fprintf(stderr, "korvalen: the wallpaper WIN.INI records, %s (%s), is not a BMP that can be read\n",
                     path.c_str(), host.c_str());
        return 1;
    }
    return 0;
}

automation::Script NextImageScript() {
    automation::Script script;
    automation::ScriptError error;
    // The key itself, so the accelerator table decides as for a person.
    automation::ParseScript("key alt+n\n", &script, &error);
    return script;
}

int NextImageStatus(int programCode) {
    if (programCode != 0) return programCode;
    // Every file the step takes is shown in the main window's title while it
    // is opened; a step that changed no title took nothing.
    return kv::ReportBoxesShown() > 0 || kv::MainTitleChanges() == 0 ? 1 : 0;
}

}  // namespace kv::startup
