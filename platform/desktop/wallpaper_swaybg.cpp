// Any Wayland compositor with a background layer (wlr-layer-shell): swaybg
// shows the picture, started in a session of its own so that it outlives
// us, one for the data folder. Its pid and start time are kept in
// swaybg.pid there; a process is ended only while both still match, never
// one that has only taken the pid over. A change starts the new one and
// ends the old one once the new one is up, so the screen is never empty.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/atomic_file.h"
#include "desktop/wallpaper_host.h"

extern char** environ;

namespace kv::wallpaper {

namespace {

// How long a new swaybg is given to connect, find the outputs and draw:
// one that fails (no background layer, a picture it cannot read) ends
// within it.
constexpr int kSettleMs = 400;

struct Recorded {
    pid_t pid = 0;
    unsigned long long started = 0;
};

// The start time of a process in clock ticks since boot, from
// /proc/PID/stat; 0 when there is no such process.
unsigned long long StartTime(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return 0;
    // The name in parentheses may hold spaces: the fields after it count from its last ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // State is field 3 of the whole line, start time field 22.
    for (int i = 3; i < 22 && fields >> field; ++i) {}
    unsigned long long started = 0;
    fields >> started;
    return started;
}

std::string RecordPath(const std::string& folder) { return folder + "/swaybg.pid"; }

Recorded ReadRecord(const std::string& folder) {
    Recorded r;
    std::ifstream in(RecordPath(folder));
    long long pid = 0;
    if (in >> pid >> r.started && pid > 1) r.pid = static_cast<pid_t>(pid);
    return r;
}

bool WriteRecord(const std::string& folder, const Recorded& r) {
    const std::string text = std::to_string(r.pid) + ' ' + std::to_string(r.started) + '\n';
    return atomic::WriteFile(RecordPath(folder), text.data(), text.size());
}

bool StillOurs(const Recorded& r) { return r.pid > 1 && r.started != 0 && StartTime(r.pid) == r.started; }

void Pause(int ms) {
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

// Ends a recorded swaybg that is still the one recorded; reaps it when it
// was our own child.
void End(const Recorded& r) {
    if (!StillOurs(r)) return;
    kill(r.pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        const pid_t done = waitpid(r.pid, nullptr, WNOHANG);
        if (done == r.pid || (done < 0 && errno == ECHILD && StartTime(r.pid) != r.started)) return;
        Pause(5);
    }
}

// The last line a failed swaybg said, without its time and source line.
std::string Said(const std::string& log) {
    std::ifstream in(log);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    const std::size_t cut = last.find("] ");
    return cut == std::string::npos ? last : last.substr(cut + 2);
}

}  // namespace

bool ShowWithSwaybg(const Request& request, std::string* why) {
    const Recorded old = ReadRecord(request.folder);
    if (!request.image) {
        End(old);
        unlink(RecordPath(request.folder).c_str());
        return true;
    }
    const std::string log = request.folder + "/swaybg.log";
    unlink(log.c_str());  // the running one keeps writing to its own
    const std::vector<std::string> argv = {"swaybg",
                                           "-o",
                                           "*",
                                           "-i",
                                           request.png,
                                           "-m",
                                           BackgroundMode(request.style),
                                           "-c",
                                           HexColour(request.background)};
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: the terminal closing or our process group ending leaves it be.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    pid_t pid = -1;
    const std::string program = FindHelper("swaybg");
    const int spawned =
        program.empty() ? ENOENT : posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        *why = "no way to set the wallpaper on this Wayland compositor: swaybg is not installed";
        return false;
    }
    // Up once it has lived through its start; one that ends by then failed.
    int status = 0;
    for (int waited = 0; waited < kSettleMs; waited += 10) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            const std::string said = Said(log);
            if (said.find("Wayland interface") != std::string::npos || said.find("layer") != std::string::npos)
                *why = "no way to set the wallpaper on this Wayland compositor: it offers no background layer";
            else
                *why = "swaybg could not show it" + (said.empty() ? std::string() : ": " + said);
            return false;
        }
        Pause(10);
    }
    const Recorded now{pid, StartTime(pid)};
    WriteRecord(request.folder, now);
    End(old);
    return true;
}

}  // namespace kv::wallpaper
