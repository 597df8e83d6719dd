/*
 * Finds this process's threads by name under /proc/self/task and later polls until their entries
 * are gone. Note replaces the stored ids on each call, and the destructor waits on that list. With
 * no ids stored it returns at once.
 */
#include "shells/qt/pooled_threads.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kv::qt {

namespace {

// The name QThreadPool gives its threads (pthread_setname_np).
constexpr const char kPooledName[] = "Thread (pooled)";
// Their exit takes microseconds; the bound only keeps a thread that is not
// ending after all from holding the exit up.
constexpr long kWaitLimitMs = 2000;

std::string TaskPath(pid_t tid) { return "/proc/self/task/" + std::to_string(tid); }

bool Named(pid_t tid, const char* name) {
    FILE* f = std::fopen((TaskPath(tid) + "/comm").c_str(), "re");
    if (!f) return false;
    char comm[32] = {};
    const bool read = std::fgets(comm, sizeof comm, f) != nullptr;
    std::fclose(f);
    if (!read) return false;
    // The kernel ends comm with a newline, which would defeat the exact match. Its 15-character
    // limit just fits "Thread (pooled)".
    comm[std::strcspn(comm, "\n")] = '\0';
    return std::strcmp(comm, name) == 0;
}

bool Present(pid_t tid) {
    struct stat st {};
    return stat(TaskPath(tid).c_str(), &st) == 0;
}

}  // namespace

void PooledThreadsGone::Note() {
    noted_.clear();
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return;
    while (const dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long tid = std::strtol(e->d_name, &end, 10);
        // Skips "." and "..", where strtol consumes no digits.
        if (end == e->d_name || *end != '\0') continue;
        if (Named(static_cast<pid_t>(tid), kPooledName)) noted_.push_back(static_cast<pid_t>(tid));
    }
    closedir(dir);
}

PooledThreadsGone::~PooledThreadsGone() {
    // One deadline covers the whole list: three stuck threads still cost about 2000 ms together,
    // not 6000.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitLimitMs);
    const timespec pause{0, 200 * 1000};
    for (pid_t tid : noted_)
        while (Present(tid) && std::chrono::steady_clock::now() < deadline) nanosleep(&pause, nullptr);
}

}  // namespace kv::qt
