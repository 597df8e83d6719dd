// StartKernel: the data folder, drive C: with the Windows directory, the
// drive table and the DOS current directory (the environment is built when
// first asked for).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/background.h"
#include "base/temp_file.h"
#include "kernel/kernel.h"
#include "kernel/kernel_internal.h"

#ifndef KV_SOURCE_DIR
#define KV_SOURCE_DIR ""
#endif
#ifndef KV_INSTALL_DATADIR
#define KV_INSTALL_DATADIR "share"
#endif

using namespace kv::kernel;

namespace {

bool MakeFolder(const std::string& path, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error)
            *error = "Cannot create the folder " + path + ": " + (ec ? ec.message() : std::string("not a folder"));
        return false;
    }
    return true;
}

// A folder that exists can still refuse new files (read-only, full).
bool ProbeWritable(const std::string& folder, std::string* error) {
    int err = 0;
    auto probe = kv::temp::Create(folder, "korvalen-probe", 0600, &err);
    if (!probe) {
        if (error) *error = "Cannot write in the folder " + folder + ": " + std::strerror(err);
        return false;
    }
    ::close(probe->fd);
    ::unlink(probe->path.c_str());
    return true;
}

// The folders below the data folder, on its file system as a rule, are
// asked rather than probed: a probe file would mark the Windows directory
// as just changed, and a folder changed that recently is listed afresh on
// every path that names it.
bool AllowsNewFiles(const std::string& folder, std::string* error) {
    if (::access(folder.c_str(), W_OK | X_OK) == 0) return true;
    if (error) *error = "Cannot write in the folder " + folder + ": " + std::strerror(errno);
    return false;
}

std::string DefaultDataFolder() {
    if (const char* home = std::getenv("KORVALEN_HOME"); home && *home) return home;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/') return JoinHost(xdg, "korvalen");
    if (const char* home = std::getenv("HOME"); home && *home)
        return JoinHost(JoinHost(home, ".local/share"), "korvalen");
    return {};
}

const char kWinIniText[] =
    "; WIN.INI of Korvalen's DOS view: what Windows programs keep in the\n"
    "; system's settings file (the wallpaper, its tiling, the printers).\n"
    "[windows]\n"
    "\n"
    "[Desktop]\n"
    "Wallpaper=(None)\n";

// Our own wallpapers go into a new Windows directory; one the user deleted
// later stays deleted.
void CopyWallpapers(const std::string& windowsDir) {
    std::vector<std::string> sources;
    std::string exeDir = ExecutableDirectory();
    if (!exeDir.empty())
        sources.push_back(JoinHost(JoinHost(exeDir, std::string("../") + KV_INSTALL_DATADIR), "korvalen/wallpapers"));
    if (*KV_SOURCE_DIR) sources.push_back(JoinHost(KV_SOURCE_DIR, "resources/wallpapers"));
    for (const auto& src : sources) {
        std::error_code ec;
        if (!std::filesystem::is_directory(src, ec)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(src, ec)) {
            std::string name = entry.path().filename().string();
            if (!entry.is_regular_file(ec) || name.size() < 5 || !EqualNoCase(name.substr(name.size() - 4), ".BMP"))
                continue;
            std::string target = JoinHost(windowsDir, UpperAscii(name));
            if (::access(target.c_str(), F_OK) == 0) continue;
            std::filesystem::copy_file(entry.path(), target, ec);
        }
        return;
    }
}

}  // namespace

namespace kv {

bool StartKernel(const KernelConfig& config, std::string* error) {
    // Made now, the clean-up worker is waiting, and quick to wake, by the
    // time the first picture is read.
    kv::background::Start();
    std::string folder = config.dataFolder.empty() ? DefaultDataFolder() : config.dataFolder;
    if (folder.empty()) {
        if (error) *error = "No data folder: neither KORVALEN_HOME nor HOME is set";
        return false;
    }
    if (folder[0] != '/') {
        std::error_code ec;
        folder = JoinHost(std::filesystem::current_path(ec).string(), folder);
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!MakeFolder(folder, error) || !ProbeWritable(folder, error)) return false;
    // What a killed run was writing: its temporary files and marks.
    kv::temp::RemoveStaleBelow(folder);

    std::vector<Drive> drives;
    if (!LoadDriveTable(folder, &drives, error)) return false;
    std::string driveC;
    for (const auto& d : drives)
        if (d.letter == 'C') driveC = d.hostRoot;
    const std::string windowsDir = JoinHost(driveC, "WINDOWS");
    const std::string tempDir = JoinHost(windowsDir, "TEMP");

    {
        std::lock_guard<std::recursive_mutex> lock(StateMutex());
        KernelState& st = State();
        st = KernelState{};
        st.dataFolder = folder;
        st.drives = drives;
        st.versionMajor = config.versionMajor;
        st.versionMinor = config.versionMinor;
        st.currentDrive = 'C';
        st.currentDirs['C' - 'A'] = "\\WINDOWS";
        if (const char* path = std::getenv("PATH")) st.hostPath = path;
        ResetDosNames();
    }
    // The Windows directory may already exist under another case on C:.
    std::string hostWindows = HostWindowsDirectory();
    if (hostWindows.empty() || ::access(hostWindows.c_str(), F_OK) != 0) hostWindows = windowsDir;
    std::string hostTemp = DosToHost("C:\\WINDOWS\\TEMP");
    if (hostTemp.empty() || ::access(hostTemp.c_str(), F_OK) != 0) hostTemp = JoinHost(hostWindows, "TEMP");
    const bool freshWindows = ::access(hostWindows.c_str(), F_OK) != 0;
    if (!MakeFolder(hostWindows, error) || !MakeFolder(hostTemp, error) || !AllowsNewFiles(hostWindows, error) ||
        !AllowsNewFiles(hostTemp, error))
        return false;

    std::string winIni = DosToHost("C:\\WINDOWS\\WIN.INI");
    if (::access(winIni.c_str(), F_OK) != 0 && !WriteKernelFile(winIni, kWinIniText)) {
        if (error) *error = "Cannot write " + winIni + ": " + std::strerror(errno);
        return false;
    }
    if (freshWindows) CopyWallpapers(hostWindows);

    // The DOS current directory follows the host's when a drive holds it.
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    std::string dosCwd = ec ? std::string() : HostToDos(cwd);
    if (dosCwd.empty() || DosSetCurrentDirectory(dosCwd.c_str()) != 0) DosSetCurrentDirectory("C:\\WINDOWS");
    return true;
}

}  // namespace kv
