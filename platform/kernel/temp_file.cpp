// GetTempFileName: "~<prefix><hex>.TMP" names in the TEMP directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/temp_file.h"

#include "kernel/kernel.h"
#include "kernel/kernel_internal.h"

namespace {
constexpr BYTE TF_FORCEDRIVE = 0x80;

std::string TempDirectory(BYTE driveLetter) {
    if (driveLetter & TF_FORCEDRIVE) {
        char letter = static_cast<char>(driveLetter & 0x7F);
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        return std::string(1, letter) + ":\\";
    }
    return "C:\\WINDOWS\\TEMP";
}

// Our own marks whose file the program has deleted since.
void RemoveSpentMarks(const std::string& hostDir) {
    DIR* dir = ::opendir(hostDir.c_str());
    if (!dir) return;
    std::vector<std::string> spent;
    while (const dirent* e = ::readdir(dir)) {
        auto p = kv::temp::Parse(e->d_name);
        if (!p || p->pid != ::getpid() || p->tag != kv::temp::kMarkTag) continue;
        struct stat st;
        if (::lstat(kv::kernel::JoinHost(hostDir, p->target).c_str(), &st) != 0) spent.emplace_back(e->d_name);
    }
    ::closedir(dir);
    for (const auto& name : spent) ::unlink(kv::kernel::JoinHost(hostDir, name).c_str());
}

std::string MakeName(const std::string& dir, LPCSTR prefix, UINT number) {
    std::string p = prefix ? std::string(prefix).substr(0, 3) : std::string();
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", number & 0xFFFF);
    std::string sep = (!dir.empty() && (dir.back() == '\\' || dir.back() == ':')) ? "" : "\\";
    return dir + sep + "~" + kv::kernel::UpperAscii(p) + hex + ".TMP";
}
}  // namespace

int GetTempFileName(BYTE driveLetter, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
    if (!tempFileName) return 0;
    tempFileName[0] = '\0';
    std::string dir = TempDirectory(driveLetter);
    if (unique != 0) {
        std::string name = MakeName(dir, prefix, unique);
        std::strcpy(tempFileName, name.c_str());
        return static_cast<int>(unique & 0xFFFF);
    }
    std::string hostDir = kv::DosToHost(dir);
    if (hostDir.empty()) return 0;
    // Start somewhere different in every process and go on until a number
    // is free; the file is created exclusively so two callers never share it.
    // An 8.3 name has no room for our process id, so a hidden mark beside
    // it says whose it is; the next start removes it if we were killed.
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    UINT start = static_cast<UINT>((now ^ (static_cast<long long>(::getpid()) << 4)) & 0xFFFF);
    RemoveSpentMarks(hostDir);
    for (UINT i = 0; i < 0x10000; ++i) {
        UINT number = ((start + i) & 0xFFFF);
        if (number == 0) continue;
        std::string name = MakeName(dir, prefix, number);
        std::string file = name.substr(name.rfind('\\') + 1);
        std::string host = kv::kernel::JoinHost(hostDir, file);
        // A name in use is passed over cheaply; the exclusive create below
        // still decides between two callers.
        struct stat taken;
        if (::lstat(host.c_str(), &taken) == 0) continue;
        if (!kv::temp::CreateMark(hostDir, file)) {
            if (errno == EEXIST) continue;
            return 0;
        }
        int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            std::strcpy(tempFileName, name.c_str());
            return static_cast<int>(number);
        }
        const int err = errno;
        ::unlink(kv::kernel::JoinHost(hostDir, kv::temp::NameFor(file, ::getpid(), kv::temp::kMarkTag)).c_str());
        if (err != EEXIST) return 0;
    }
    return 0;
}
