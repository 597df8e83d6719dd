#include "startup/run_modes.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <chrono>
#include <thread>
#include <string>

#include "kernel/kernel.h"
#include "user/instance.h"
#include "user/scripted_user.h"
#include "user/wallpaper_restore.h"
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
        // A temporary bitmap, deleted since: made again from its picture.
        std::string why;
        if (kv::ShowWallpaperFromSource(path, &why)) return 0;
        std::fprintf(stderr, "korvalen: the wallpaper WIN.INI records, %s, does not exist%s%s, and %s\n", path.c_str(),
                     host.empty() ? "" : " at ", host.c_str(), why.c_str());
        return 1;
    }
    // Recorded, not changed: WIN.INI stays as it is.
    if (!SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(path.c_str()), 0)) {
        const kv::WallpaperFailure failure = kv::LastWallpaperFailure();
        if (failure == kv::WallpaperFailure::DesktopNotWritten)
            std::fprintf(stderr,
                         "korvalen: the wallpaper WIN.INI records, %s, could not be shown: the picture of the "
                         "desktop, %s/desktop.png, could not be written\n",
                         path.c_str(), kv::DataFolder().c_str());
        else if (failure == kv::WallpaperFailure::HostNotShown)
            std::fprintf(stderr, "korvalen: the wallpaper WIN.INI records, %s, was not shown on the host's desktop\n",
                         path.c_str());
        else
            std::fprintf(stderr, "korvalen: the wallpaper WIN.INI records, %s (%s), is not a BMP that can be read\n",
                         path.c_str(), host.c_str());
        return 1;
    }
    return 0;
}

automation::Script NextImageScript() {
    // No input: the step is this process's own request (QueueOwnNextRequest),
    // run as the requests of later copies are, Alt+N on the main window.
    return {};
}

int NextImageStatus(int programCode) {
    if (programCode != 0) return programCode;
    return kv::OwnNextRequestStatus() == 0 ? 0 : 1;
}

int HandNextToRunningCopy(bool* previous) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(NextAnswerSeconds);
    // A holder that never listens (it could not make its socket) is not
    // waited for long: it starts listening within moments of taking the lock.
    auto listenBy = Clock::now() + std::chrono::seconds(NextListenSeconds);
    while (*previous) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        kv::NextAnswer answer = kv::NextAnswer::TimedOut;
        if (left > 0) answer = kv::SendNextToRunningInstance(static_cast<int>(left));
        switch (answer) {
        case kv::NextAnswer::Taken: return 0;
        case kv::NextAnswer::Failed:
            std::fprintf(stderr, "korvalen: the running copy's step took no file or reported a failure\n");
            return 1;
        case kv::NextAnswer::Refused:
            std::fprintf(stderr,
                         "korvalen: the running copy has a box, a dialog or a print job open; "
                         "the step was not taken\n");
            return 1;
        case kv::NextAnswer::TimedOut:
            std::fprintf(stderr, "korvalen: the copy running on %s did not take the step within %d seconds\n",
                         kv::DataFolder().c_str(), NextAnswerSeconds);
            return 1;
        case kv::NextAnswer::NotListening:
            if (Clock::now() < listenBy) break;
            std::fprintf(stderr, "korvalen: the copy running on %s takes no requests\n", kv::DataFolder().c_str());
            return 1;
        case kv::NextAnswer::NoAnswer: listenBy = Clock::now() + std::chrono::seconds(NextListenSeconds); break;
        }
        // The holder is starting or ending: a moment, then ask again, or
        // take the lock and the step here.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::string error;
        *previous = !kv::AcquireInstanceLock(kv::DataFolder(), &error);
    }
    return -1;
}

}  // namespace kv::startup
