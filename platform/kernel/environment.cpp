// The DOS environment block. PATH holds the host PATH's folders that the DOS
// view can reach, the executable's own folder first so that files installed
// beside it (the help file) are found; TEMP and TMP name C:\WINDOWS\TEMP.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "kernel/kernel.h"
#include "kernel/kernel_internal.h"

namespace kv::kernel {

std::string ExecutableDirectory() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string exe(buf, static_cast<std::size_t>(n));
    std::size_t cut = exe.rfind('/');
    return cut == std::string::npos ? std::string() : (cut == 0 ? "/" : exe.substr(0, cut));
}

void BuildEnvironment() {
    std::lock_guard<std::recursive_mutex> lock(StateMutex());
    std::vector<std::string> hostDirs;
    std::string exeDir = ExecutableDirectory();
    if (!exeDir.empty()) hostDirs.push_back(exeDir);
    {
        const std::string all = State().hostPath;
        std::size_t pos = 0;
        while (pos <= all.size()) {
            std::size_t next = all.find(':', pos);
            std::string dir = all.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
            // Empty and relative entries name the host's current folder, not a place.
            if (!dir.empty() && dir[0] == '/') hostDirs.push_back(dir);
            if (next == std::string::npos) break;
            pos = next + 1;
        }
    }
    std::vector<std::string> dosDirs;
    for (const auto& dir : hostDirs) {
        struct stat st;
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        std::string dos = kv::HostToDos(dir);
        if (dos.empty() || dos.find(';') != std::string::npos) continue;
        if (std::find(dosDirs.begin(), dosDirs.end(), dos) == dosDirs.end()) dosDirs.push_back(dos);
    }
    std::string pathValue;
    for (const auto& d : dosDirs) {
        if (!pathValue.empty()) pathValue += ';';
        pathValue += d;
    }
    std::string block;
    auto add = [&block](const std::string& entry) {
        block += entry;
        block += '\0';
    };
    add("PATH=" + pathValue);
    add("TEMP=C:\\WINDOWS\\TEMP");
    add("TMP=C:\\WINDOWS\\TEMP");
    block += '\0';
    State().environment = std::move(block);
}

}  // namespace kv::kernel

// Built when first asked for: naming PATH's folders in the DOS view lists
// every folder on the way to them, a cost no other start-up step needs.
LPCSTR GetDOSEnvironment() {
    using namespace kv::kernel;
    std::lock_guard<std::recursive_mutex> lock(StateMutex());
    // Never empty once built: TEMP and TMP are always there.
    if (State().environment.empty()) BuildEnvironment();
    return State().environment.c_str();
}
