/*
 * Names, creates, recognises and removes temporary files, and offers the helpers for writing them
 * out. NameFor and Parse are the two halves of one name format and must change together. Create
 * first has RemoveStale clear what ended processes left for the same target, then opens a new name
 * exclusively. RemoveStale decides by the process id and tag that Parse reads from each name, and
 * RemoveStaleBelow repeats it down a tree. NoteWritten and TakeWritten share one record under a
 * mutex, holding just the latest save.
 */
#include "base/temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace kv::temp {

namespace {

// Long enough for the name limit of 255 with the suffix added.
constexpr std::size_t kTargetLimit = 200;
// Parse skips this infix by a literal 3, its length, so the two must change together.
constexpr const char* kInfix = ".kv";

// The clock, a counter and the process id are mixed so that names rarely meet; the exclusive open
// in Create settles it when they do. Six characters can never spell the four-letter mark tag.
std::string RandomTag() {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t x = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    x ^= (counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull;
    x ^= static_cast<std::uint64_t>(::getpid()) << 32;
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string tag;
    for (int i = 0; i < 6; ++i) {
        x ^= x >> 29;
        x *= 0xBF58476D1CE4E5B9ull;
        tag += digits[x % 62];
    }
    return tag;
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Collects the names before anything is deleted, so no entry is unlinked while the folder is being
// read. This is only a coarse filter, and Parse decides. A folder that cannot be opened gives an
// empty list.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* e = ::readdir(dir))
        if (e->d_name[0] == '.' && std::strstr(e->d_name, kInfix)) names.emplace_back(e->d_name);
    ::closedir(dir);
    return names;
}

}  // namespace

// For "a.bmp", process 1234 and tag "Qx3f9Z" this gives ".a.bmp.kv1234-Qx3f9Z".
std::string NameFor(const std::string& target, pid_t pid, const std::string& tag) {
    return "." + target.substr(0, kTargetLimit) + kInfix + std::to_string(pid) + "-" + tag;
}

// Works from the right, so the target may itself hold a dash or the infix: ".my-a.kv.kv77-mark"
// gives target "my-a.kv", process 77 and tag "mark".
std::optional<Parsed> Parse(const std::string& name) {
    if (name.size() < 2 || name[0] != '.') return std::nullopt;
    const std::size_t dash = name.rfind('-');
    if (dash == std::string::npos || dash + 1 >= name.size()) return std::nullopt;
    const std::string tag = name.substr(dash + 1);
    for (char c : tag)
        if (!IsAlnum(c)) return std::nullopt;
    const std::size_t infix = name.rfind(kInfix, dash);
    // The infix must start at 2 or later, which leaves at least one character of target after the
    // leading dot.
    if (infix == std::string::npos || infix < 2) return std::nullopt;
    const std::string digits = name.substr(infix + 3, dash - infix - 3);
    // Nine digits are at most 999999999, so stol cannot throw and the value fits pid_t.
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    Parsed p;
    p.target = name.substr(1, infix - 1);
    p.pid = static_cast<pid_t>(std::stol(digits));
    p.tag = tag;
    if (p.pid <= 0) return std::nullopt;
    return p;
}

// Signal 0 only asks whether the process exists. A refusal with EPERM means it does, under another
// user, so it is not gone. An id since reused also counts as alive, and its files stay.
bool ProcessGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

// The caller owns the result: File has no destructor, so closing the descriptor and removing the
// path are left to it.
std::optional<File> Create(const std::string& folder, const std::string& target, mode_t mode, int* err) {
    RemoveStale(folder, target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        File file;
        file.path = Join(folder, NameFor(target, ::getpid(), RandomTag()));
        file.fd = ::open(file.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (file.fd >= 0) return file;
        // Only a name already taken is worth another tag; an error such as a missing folder would
        // come back each time.
        if (errno != EEXIST) break;
    }
    if (err) *err = errno;
    return std::nullopt;
}

// The tag is fixed, so a second mark by the same process for the same target fails while the first
// exists. The file stays empty, as its name says everything.
bool CreateMark(const std::string& folder, const std::string& target) {
    const std::string path = Join(folder, NameFor(target, ::getpid(), kMarkTag));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void RemoveStale(const std::string& folder, const std::string& target) {
    // NameFor cut the target the same way, so a long name must be cut before it is compared.
    const std::string cut = target.substr(0, kTargetLimit);
    const std::vector<std::string> names = Names(folder);
    // The targets some live process still marks as its own.
    std::set<std::string> liveMarks;
    // Live marks are gathered in a pass of their own, since a stale mark may be listed before the
    // live one that protects the same target.
    for (const auto& name : names)
        if (auto p = Parse(name); p && p->tag == kMarkTag && !ProcessGone(p->pid)) liveMarks.insert(p->target);
    for (const auto& name : names) {
        const auto p = Parse(name);
        if (!p || (!cut.empty() && p->target != cut) || !ProcessGone(p->pid)) continue;
        const std::string path = Join(folder, name);
        struct stat st {};
        // Only files this scheme made; a folder or a link of that name is someone else's.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (p->tag == kMarkTag && !liveMarks.count(p->target)) {
            const std::string owned = Join(folder, p->target);
            // The target goes before its mark: if this run is cut short between the two, the mark
            // is still there for the next one. A symbolic link is removed itself, not what it
            // leads to.
            if (::lstat(owned.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(owned.c_str());
        }
        ::unlink(path.c_str());
    }
}

void RemoveStaleBelow(const std::string& root) {
    RemoveStale(root, std::string());
    DIR* dir = ::opendir(root.c_str());
    if (!dir) return;
    // Subfolders are collected and the folder closed before descending, so a deep tree holds one
    // directory open at a time.
    std::vector<std::string> folders;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = Join(root, name);
        // The entry's type where the file system gives it: no stat per file.
        if (e->d_type == DT_DIR) {
            folders.push_back(path);
        } else if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) folders.push_back(path);
        }
    }
    ::closedir(dir);
    for (const auto& folder : folders) RemoveStaleBelow(folder);
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // A short write moves on by what was taken: of 10000 bytes with 4096 written, the next call
    // starts at 4096 with 5904 left.
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            // A write of nothing sets no errno, so one is supplied; trying again could loop for
            // ever.
            errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

namespace {
std::mutex writtenMutex;
std::string writtenPath;
struct statx writtenStatus {};
}  // namespace

// The empty path with AT_EMPTY_PATH asks about the descriptor itself. If that fails the earlier
// note is cleared too, so TakeWritten never hands out the record of an older save.
void NoteWritten(const std::string& hostPath, int fd) {
    struct statx sx {};
    const bool known = ::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_BTIME | STATX_CTIME, &sx) == 0;
    std::lock_guard<std::mutex> lock(writtenMutex);
    writtenPath = known ? hostPath : std::string();
    writtenStatus = sx;
}

// The path must match to the letter. A mismatch leaves the note for its own asker, and *written is
// untouched on false.
bool TakeWritten(const std::string& hostPath, struct statx* written) {
    std::lock_guard<std::mutex> lock(writtenMutex);
    if (writtenPath.empty() || writtenPath != hostPath) return false;
    *written = writtenStatus;
    writtenPath.clear();
    return true;
}

// Does its best and reports nothing. An empty folder means the current one, as in Join.
void SyncFolder(const std::string& folder) {
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

}  // namespace kv::temp
