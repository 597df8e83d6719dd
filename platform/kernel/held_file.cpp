// Files held for a later deletion: the DOS path names a file now, and the
// hold keeps which file that was (device, inode, birth time and where it
// lay on the host), so that a file taking over the name meanwhile is never the one
// deleted. The name goes at once. Freeing a big file's blocks can wait on
// the disk (one that discards what is freed), so the last reference to the
// file is closed by a short-lived process of its own, which neither this
// program nor its end waits for; without one, the background worker closes
// it and the program's end waits for that.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <vector>

#include "base/journal.h"
#include "base/background.h"
#include "base/temp_file.h"
#include "kernel/kernel.h"
#include "kernel/kernel_internal.h"

namespace {

// Which file an entry is. A freed inode number is soon given to a new file,
// so the birth time (else the status change time) is part of it.
struct Identity {
    std::uint64_t device = 0, inode = 0;
    std::int64_t bornSeconds = 0;
    std::uint32_t bornNanoseconds = 0;
    bool operator==(const Identity&) const = default;
};

Identity FromStatx(const struct statx& sx) {
    Identity id;
    id.device = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    id.inode = sx.stx_ino;
    const struct statx_timestamp& born = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
    id.bornSeconds = born.tv_sec;
    id.bornNanoseconds = born.tv_nsec;
    return id;
}

// The identity of the entry itself (a link, not its target); false when
// nothing but a folder or nothing at all lies there.
bool IdentityOf(const std::string& hostPath, Identity* id) {
    struct statx sx;
    if (::statx(AT_FDCWD, hostPath.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME | STATX_CTIME,
                &sx) != 0)
        return false;
    if (S_ISDIR(sx.stx_mode)) return false;
    *id = FromStatx(sx);
    return true;
}

struct HeldFile {
    std::string dosPath;  // as the program named it, for the journal
    std::string hostPath;
    Identity identity;
};

std::map<UINT, HeldFile>& Holds() {
    static std::map<UINT, HeldFile> holds;
    return holds;
}

// The held file, when it still lies where it lay.
const HeldFile* StillThere(UINT hold) {
    auto it = Holds().find(hold);
    if (it == Holds().end()) return nullptr;
    Identity now;
    if (!IdentityOf(it->second.hostPath, &now) || !(now == it->second.identity)) return nullptr;
    return &it->second;
}

}  // namespace

UINT DosHoldFile(LPCSTR path) {
    if (!path || !*path) return 0;
    std::lock_guard<std::recursive_mutex> lock(kv::kernel::StateMutex());
    std::string host = kv::DosToHost(path);
    if (host.empty()) return 0;
    // A file this process has just written is held as the file it wrote,
    // whatever lies at its name by now; another is held as found there.
    Identity id;
    struct statx written {};
    if (kv::temp::TakeWritten(host, &written))
        id = FromStatx(written);
    else if (!IdentityOf(host, &id))
        return 0;
    static UINT next = 0;
    do ++next;
    while (next == 0 || Holds().count(next));
    Holds()[next] = {path, host, id};
    // Awake by the time the file is deleted.
    kv::background::Start();
    return next;
}

BOOL DosHeldFileExists(UINT hold) {
    std::lock_guard<std::recursive_mutex> lock(kv::kernel::StateMutex());
    return StillThere(hold) != nullptr;
}

namespace {

// Closers that have ended are reaped, by their own pids only: other
// children (print jobs) are waited for by those who started them.
std::vector<pid_t>& Closers() {
    static auto* closers = new std::vector<pid_t>;
    return *closers;
}

// Gives the descriptor to a process that ends at once, closing it.
bool CloseElsewhere(int fd) {
    auto& closers = Closers();
    std::erase_if(closers, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    bool ready = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
                 posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
                 posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
                 posix_spawn_file_actions_adddup2(&actions, fd, 3) == 0;
    pid_t pid = 0;
    char name[] = "true";
    char* argv[] = {name, nullptr};
    char* envp[] = {nullptr};
    for (const char* program : {"/usr/bin/true", "/bin/true"}) {
        if (!ready) break;
        if (posix_spawn(&pid, program, &actions, nullptr, argv, envp) == 0) {
            closers.push_back(pid);
            posix_spawn_file_actions_destroy(&actions);
            ::close(fd);
            return true;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return false;
}

}  // namespace

int DosUnlinkHeld(UINT hold) {
    std::lock_guard<std::recursive_mutex> lock(kv::kernel::StateMutex());
    auto it = Holds().find(hold);
    if (it == Holds().end()) return -1;
    bool ok = false;
    if (const HeldFile* held = StillThere(hold)) {
        struct stat st;
        // Read-only goes first, as the program's deletions clear attributes;
        // a link is deleted itself, its target's mode left alone.
        if (::lstat(held->hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
            ::chmod(held->hostPath.c_str(), (st.st_mode & 07777) | S_IWUSR);
        // A reference to the file itself, not a way to read it: the last
        // one to go frees the blocks.
        const int last = ::open(held->hostPath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        ok = ::unlink(held->hostPath.c_str()) == 0;
        if (last >= 0 && !(ok && CloseElsewhere(last))) kv::background::Run([last] { ::close(last); });
    }
    kv::journal::Emit("delete", {{"path", it->second.dosPath}, {"ok", ok}});
    return ok ? 0 : -1;
}

void DosReleaseHold(UINT hold) {
    std::lock_guard<std::recursive_mutex> lock(kv::kernel::StateMutex());
    Holds().erase(hold);
}
