// Profile files: GetPrivateProfileString and friends with Windows semantics,
// on files replaced atomically so that a crash never leaves half an INI.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "base/journal.h"
#include "base/atomic_file.h"
#include "kernel/kernel.h"
#include "kernel/kernel_internal.h"
#include "kernel/profile_file.h"

using namespace kv::kernel;

namespace {

constexpr const char* kWinIni = "WIN.INI";

// A name without a folder lies in the Windows directory.
std::string HostProfilePath(LPCSTR file) {
    std::string name = file;
    if (name.find_first_of("\\/:") == std::string::npos) name = "C:\\WINDOWS\\" + name;
    return kv::DosToHost(name);
}

std::string ReadProfile(LPCSTR file) {
    if (!file || !*file) return {};
    std::string host = HostProfilePath(file);
    if (host.empty()) return {};
    return ReadSmallFile(host).value_or(std::string());
}

int CopyOut(const std::string& text, LPSTR buffer, int size) {
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// A list of names, each ended by a NUL, and one more NUL; when it does not
// fit, Windows gives size - 2 characters and two NULs.
int CopyList(const std::vector<std::string>& names, LPSTR buffer, int size) {
    std::string all;
    for (const auto& n : names) {
        all += n;
        all += '\0';
    }
    if (all.size() + 1 <= static_cast<std::size_t>(size)) {
        std::memcpy(buffer, all.data(), all.size());
        buffer[all.size()] = '\0';
        return static_cast<int>(all.size());
    }
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, all.data(), static_cast<std::size_t>(size - 2));
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

UINT LeadingDigits(const std::string& v) {
    UINT n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') break;
        n = n * 10u + static_cast<UINT>(c - '0');
    }
    return n;
}

bool HasLineBreak(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

}  // namespace

namespace kv::kernel {

// Larger than any INI a person keeps; a bigger file is not a profile.
constexpr off_t kProfileLimit = 1 << 20;

// The whole file; nullopt when it exists but is no profile we can use (not
// a regular file, too large, unreadable), so that a write never replaces
// what it could not see. A FIFO or a device is opened without waiting and
// never read.
std::optional<std::string> ReadSmallFile(const std::string& host) {
    int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::string();
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kProfileLimit) {
        ::close(fd);
        return std::nullopt;
    }
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || text.size() + static_cast<std::size_t>(n) > static_cast<std::size_t>(kProfileLimit)) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

std::string ProfileJournalName(const std::string& file) {
    std::size_t cut = file.find_last_of("\\/:");
    return UpperAscii(cut == std::string::npos ? file : file.substr(cut + 1));
}

bool WriteKernelFile(const std::string& hostPath, const std::string& bytes) {
    kv::atomic::Options options;
    options.mode = 0644;
    options.exactMode = true;
    options.keepMode = true;
    return kv::atomic::WriteFile(hostPath, bytes.data(), bytes.size(), options);
}

}  // namespace kv::kernel

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR file) {
    if (!section || !key) return static_cast<UINT>(defaultValue);
    std::lock_guard<std::recursive_mutex> lock(StateMutex());
    ProfileFile profile(ReadProfile(file));
    auto value = profile.Get(section, key);
    if (!value) return static_cast<UINT>(defaultValue);
    return LeadingDigits(*value);
}

int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size, LPCSTR file) {
    if (!buffer || size <= 0) return 0;
    std::lock_guard<std::recursive_mutex> lock(StateMutex());
    ProfileFile profile(ReadProfile(file));
    if (!section) return CopyList(profile.Sections(), buffer, size);
    if (!key) return CopyList(profile.Keys(section), buffer, size);
    auto value = profile.Get(section, key);
    return CopyOut(value ? *value : std::string(defaultValue ? defaultValue : ""), buffer, size);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    kv::journal::Emit("profile", {{"file", file ? ProfileJournalName(file) : std::string()},
                                  {"section", section},
                                  {"key", key},
                                  {"value", value}});
    return kv::WriteProfileQuietly(section, key, value, file);
}

BOOL kv::WriteProfileQuietly(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    if (!section || !file || !*file) return FALSE;
    // A line break would let a value start sections and keys of its own.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return FALSE;
    if (std::strchr(section, ']') || (key && std::strchr(key, '='))) return FALSE;
    // A key read back as a header or a comment would be lost.
    if (key) {
        const char* k = key + std::strspn(key, " \t");
        if (*k == '\0' || *k == '[' || *k == ';') return FALSE;
    }
    std::lock_guard<std::recursive_mutex> lock(StateMutex());
    std::string host = HostProfilePath(file);
    if (host.empty()) return FALSE;
    struct stat st;
    if (::stat(host.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) return FALSE;  // read-only
    auto before = ReadSmallFile(host);
    if (!before) return FALSE;
    ProfileFile profile(*before);
    if (!key)
        profile.DeleteSection(section);
    else if (!value)
        profile.DeleteKey(section, key);
    else
        profile.Set(section, key, value);
    std::string after = profile.Serialize();
    bool exists = ::stat(host.c_str(), &st) == 0;
    if (exists && after == *before) return TRUE;
    return WriteKernelFile(host, after) ? TRUE : FALSE;
}

std::vector<std::pair<std::string, std::string>> kv::ReadProfileSection(LPCSTR section, LPCSTR file) {
    if (!section) return {};
    std::lock_guard<std::recursive_mutex> lock(StateMutex());
    return ProfileFile(ReadProfile(file)).Entries(section);
}

UINT GetProfileInt(LPCSTR section, LPCSTR key, int defaultValue) {
    return GetPrivateProfileInt(section, key, defaultValue, kWinIni);
}

int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size) {
    return GetPrivateProfileString(section, key, defaultValue, buffer, size, kWinIni);
}

BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) {
    return WritePrivateProfileString(section, key, value, kWinIni);
}
