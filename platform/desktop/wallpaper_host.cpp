// Helper programs for the host desktops, and the PNG files they are given.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "base/atomic_file.h"
#include "core/xrgb_rows.h"
#include "desktop/wallpaper_host.h"
#include "desktop/wallpaper_png.h"

// Helper programs are looked up on PATH, started directly and waited for under one deadline, and
// the values they are handed are built here: file URIs, colours and PNG files. RunHelper asks
// FindHelper for the file first, so a missing program gives -1 before anything is started.
// WritePng feeds image rows to the PNG writer inside an atomic write, and ShowOnHost sends a
// request to the way that fits the desktop.
extern char** environ;

namespace kv::wallpaper {

namespace {
// One allowance for both reading the output and waiting for the exit, not one for each.
constexpr int kHelperTimeoutMs = 10000;

// Monotonic, so setting the wall clock neither shortens nor stretches a helper's time.
long long NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
}  // namespace

// An empty or relative PATH entry would run whatever lies in the current folder.
std::string FindHelper(const std::string& name) {
    // Returned unchecked: if no such file exists, that shows only when RunHelper tries to start
    // it.
    if (name.find('/') != std::string::npos) return name;
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    // With "/a:/b" (size 5) the entries are 0 to 2 and 3 to 5, then start is 6 and the loop ends.
    // The min turns npos into the end of the string for the last entry.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        const std::string dir = path.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir[0] != '/') continue;
        std::string candidate = dir;
        candidate += '/';
        candidate += name;
        struct stat st {};
        // A folder can pass the X_OK test too, so the file type is checked as well.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

int RunHelper(const std::vector<std::string>& argv, std::string* output) {
    if (argv.empty()) return -1;
    const std::string program = FindHelper(argv[0]);
    if (program.empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers borrow argv's strings, which outlive the spawn. The helper sees argv[0] as the
    // caller wrote it, not the path that was found.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    // Close-on-exec on both ends leaves the helper only the copy dup2 makes on descriptor 1. When
    // no output is wanted there is no such copy, so the read loop meets end of output as soon as
    // the helper has started.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, read would never report end of output.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return -1;
    }
    // Read what it says until it closes its output or runs out of time.
    const long long deadline = NowMs() + kHelperTimeoutMs;
    bool killed = false;
    for (;;) {
        const long long left = deadline - NowMs();
        if (left <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        // A timeout or a failed poll goes back to the top, where the deadline decides.
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(pipeFds[0], buffer, sizeof(buffer));
        if (n > 0) {
            // The size is tested before appending, so the text can pass 1 MiB by up to one buffer.
            // Beyond that the bytes are still read and dropped, or the helper would block on a
            // full pipe.
            if (output && output->size() < (1u << 20)) output->append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;  // end of output
    }
    close(pipeFds[0]);
    int status = 0;
    for (;;) {
        // After SIGKILL the end is certain and the wait may block; before it, WNOHANG lets the
        // deadline still be checked. Either way the child is reaped.
        const pid_t done = waitpid(pid, &status, killed ? 0 : WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return -1;
        if (done == 0) {
            if (NowMs() >= deadline) {
                kill(pid, SIGKILL);
                killed = true;
                continue;
            }
            // It closed its output but has not ended yet: wait a moment.
            pollfd none{-1, 0, 0};
            poll(&none, 0, 10);
        }
    }
    // Whatever was read before the kill stays in *output.
    if (killed) return -1;
    // A helper that cannot run its own program may end with status 127.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

std::string FileUri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

std::string HexColour(std::uint32_t rgb) {
    // Exactly '#', six digits and the terminator; the mask below keeps a set top byte from needing
    // more.
    char text[8];
    std::snprintf(text, sizeof(text), "#%06x", rgb & 0xFFFFFF);
    return text;
}

bool WritePng(const img::Image& image, const std::string& path) {
    if (image.width <= 0 || image.height <= 0) return false;
    const img::XrgbRows rows(image);
    // One row is enough, since WritePngRows filters and copies each row before it asks for the
    // next.
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(image.width) * 3);
    // Its name is kept by the host across a restart: flushed before it counts.
    return kv::atomic::WriteFile(path, [&](int fd) {
        return WritePngRows(fd, image.width, image.height,
                            [&](int y) { return rows.rgb(y, 0, image.width, scratch.data()); });
    });
}

// Only the swaybg way is handed why; a false from the others leaves it as it was.
bool ShowOnHost(HostKind kind, const Request& request, std::string* why) {
    switch (kind) {
    case HostKind::None: return true;  // no display: the virtual desktop is all there is
    case HostKind::X11: return ShowOnX11(request);
    case HostKind::Wayland: return ShowWithSwaybg(request, why);
    case HostKind::Gnome:
    case HostKind::Cinnamon:
    case HostKind::Mate: return ShowWithGsettings(kind, request);
    case HostKind::Kde: return ShowOnKde(request);
    case HostKind::Xfce: return ShowOnXfce(request);
    case HostKind::Sway: return ShowOnSway(request);
    }
    // Reached only by a value outside the enum. Without a default label the compiler can warn when
    // a new host has no case.
    return false;
}

}  // namespace kv::wallpaper
