// FindWindow, and the single instance across processes. The first process
// on a data folder holds a write lock on korvalen.lock for its whole life
// and keeps korvalen.windows listing its top-level windows: a "pid\tN" line,
// then "class\ttitle" lines. A later process finds the lock's holder with
// F_GETLK, reads that list, and raises the holder's main window by sending
// it SIGUSR1, which the holder's loop turns into BringWindowToTop; SIGUSR2
// asks it for Load Next Image. A list written by any other process (one
// that crashed, or whose pid now names another program) is stale: it
// names no window, and nobody is signalled on its word.
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "base/journal.h"
#include "base/atomic_file.h"
#include "user/instance.h"
#include "user/user_internal.h"

namespace kv::user {
namespace {

std::string dataFolder;
int lockFd = -1;
bool holdLock = false;
bool otherInstance = false;
bool pretend = false;
bool pretendWindow = false;
// The list changes with every window made, named or destroyed; it is
// written when the program next waits for input, and only when it differs
// from what is on disk: each rewrite costs a flush on ext4.
bool listDirty = false;
std::string listWritten;

// The earlier instance's main window, as a handle of its own that no local
// window can have.
const HWND remoteHandle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x11));

pid_t LockHolder() {
    if (dataFolder.empty()) return 0;
    const std::string path = dataFolder + "/korvalen.lock";
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return 0;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    pid_t holder = 0;
    if (fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) holder = probe.l_pid;
    close(fd);
    return holder;
}

bool RemoteHasWindow(const std::string& className, const std::string& windowName, bool anyName) {
    std::ifstream in(dataFolder + "/korvalen.windows");
    std::string line;
    const pid_t holder = LockHolder();
    if (holder <= 0 || !std::getline(in, line) || line != "pid\t" + std::to_string(holder)) return false;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string cls = line.substr(0, tab), title = line.substr(tab + 1);
        if ((className.empty() || SameName(cls, className)) && (anyName || title == windowName)) return true;
    }
    return false;
}

}  // namespace

bool IsRemoteWindow(HWND hwnd) { return hwnd == remoteHandle; }

BOOL RaiseRemoteWindow(HWND hwnd) {
    if (hwnd != remoteHandle) return FALSE;
    kv::journal::Emit("raise", {{"window", "previnstance"}});
    if (pretend) return TRUE;
    const pid_t holder = LockHolder();
    if (holder <= 0 || holder == getpid() || !RemoteHasWindow("", "", true)) return FALSE;
    return kill(holder, SIGUSR1) == 0 ? TRUE : FALSE;
}

void RegisterInstanceWindows() {
    if (holdLock) listDirty = true;
}

// Rewrites the list of this process's top-level windows, atomically.
void FlushInstanceWindows() {
    if (!holdLock || !listDirty) return;
    listDirty = false;
    std::ostringstream text;
    text << "pid\t" << getpid() << '\n';
    for (Window* w : AllWindows())
        if (!(w->style & WS_CHILD) && !w->isDialog && !w->destroying)
            text << w->className << '\t' << w->caption << '\n';
    std::string bytes = text.str();
    if (bytes == listWritten) return;
    const std::string path = dataFolder + "/korvalen.windows";
    // Read by the next start only while this process lives: no flush.
    kv::atomic::Options options;
    options.mode = 0644;
    options.flush = false;
    if (kv::atomic::WriteFile(path, bytes.data(), bytes.size(), options)) listWritten = std::move(bytes);
}

}  // namespace kv::user

using namespace kv::user;

namespace kv {

bool AcquireInstanceLock(const std::string& folder, std::string* error) {
    dataFolder = folder;
    const std::string path = folder + "/korvalen.lock";
    lockFd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) {
        if (error) *error = "cannot open " + path;
        return true;  // no lock to be had: run, as a lone instance would
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(lockFd, F_SETLK, &lock) == 0) {
        holdLock = true;
        otherInstance = false;
        listWritten.clear();
        RegisterInstanceWindows();
        return true;
    }
    close(lockFd);
    lockFd = -1;
    otherInstance = true;
    return false;
}

// At the end the list goes, while the lock is still held so that it can
// never remove a later holder's; the next start then writes a new file
// instead of replacing one.
void WithdrawInstanceWindows() {
    if (!holdLock) return;
    unlink((dataFolder + "/korvalen.windows").c_str());
    holdLock = false;
    listDirty = false;
    listWritten.clear();
}

void PretendPreviousInstance(bool withWindow) {
    pretend = true;
    pretendWindow = withWindow;
}

bool PreviousInstanceRunning() { return otherInstance || pretend; }

NextAnswer SendNextToRunningInstance(int timeoutMs) {
    const pid_t holder = LockHolder();
    if (holder <= 0 || holder == getpid()) return NextAnswer::NoAnswer;  // the lock is free now
    return kv::user::SendNextRequest(dataFolder, holder, timeoutMs);
}

}  // namespace kv

HWND FindWindow(LPCSTR className, LPCSTR windowName) {
    const std::string cls = (className && !IS_INTRESOURCE(className)) ? className : "";
    for (Window* w : AllWindows()) {
        if ((w->style & WS_CHILD) || w->destroying) continue;
        if (!cls.empty() && !SameName(w->className, cls)) continue;
        if (windowName && w->caption != windowName) continue;
        return w->hwnd;
    }
    if (pretend) return pretendWindow ? remoteHandle : nullptr;
    if (otherInstance && !cls.empty() && RemoteHasWindow(cls, windowName ? windowName : "", windowName == nullptr))
        return remoteHandle;
    return nullptr;
}
