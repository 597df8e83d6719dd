// Load Next Image asked for by later copies (`korvalen --next`). The lock
// holder listens on a socket in the data folder, korvalen.requests; each
// connection is one request. A later copy connects, wakes the holder with
// SIGUSR2 and waits for one byte: '0' the step was taken, '1' it took no
// file or reported a failure, 'm' it was refused because a box, a dialog
// or a print job was open, 'r' the holder is ending (the sender then takes
// the step itself). Requests are run one at a time, in the order they came,
// only from the application's own loop: each is Alt+N typed on the main
// window followed by a marker in the queue, and the answer is sent when the
// loop reaches the marker, so the step before it has ended.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <poll.h>
#include <string>

#include "user/host_input.h"
#include "user/instance.h"
#include "user/scripted_user.h"
#include "user/user_internal.h"
#include "user/window_model.h"

namespace kv::user {
namespace {

constexpr char SocketName[] = "korvalen.requests";

struct Request {
    int fd = -1;  // -1: this process's own step (a windowless --next)
};

std::string folder;
int listenFd = -1;
std::deque<Request> waiting;
bool running = false;
Request current;
unsigned boxesBefore = 0;
unsigned titlesBefore = 0;
int ownStatus = -1;
std::atomic<int> modalDepth{0};

// A data folder's path may be longer than a socket address holds; the
// folder is then reached through a descriptor of it.
bool Address(const std::string& dir, sockaddr_un* address, int* dirFd) {
    *dirFd = -1;
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::string path = dir + "/" + SocketName;
    if (path.size() >= sizeof address->sun_path) {
        *dirFd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (*dirFd < 0) return false;
        path = "/proc/self/fd/" + std::to_string(*dirFd) + "/" + SocketName;
    }
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size());
    return true;
}

void Answer(const Request& request, char answer) {
    if (request.fd < 0) {
        ownStatus = answer == '0' ? 0 : 1;
        return;
    }
    [[maybe_unused]] ssize_t n = send(request.fd, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    close(request.fd);
}

// A sender that gave up waiting has closed its end: its step is not run.
bool SenderGone(const Request& request) {
    if (request.fd < 0) return false;
    char byte = 0;
    const ssize_t n = recv(request.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

void AcceptWaiting() {
    if (listenFd < 0) return;
    for (;;) {
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        waiting.push_back(Request{fd});
    }
}

void RefuseWaiting(char answer) {
    while (!waiting.empty()) {
        Answer(waiting.front(), answer);
        waiting.pop_front();
    }
}

}  // namespace

void TakeNextRequests(bool mainLoop, bool closing, bool woken) {
    // Inside a box, a dialog or a print job the wake may have been taken by
    // another wait (a script's look at the abort dialog): a request there is
    // answered now, not run once the job is over.
    if (woken || modalDepth.load() > 0) AcceptWaiting();
    if (closing) {
        RefuseWaiting('r');
        return;
    }
    if (modalDepth.load() > 0) {
        RefuseWaiting('m');
        return;
    }
    if (!mainLoop || running) return;
    HWND main = kv::MainWindow();
    if (!main) return;
    while (!waiting.empty()) {
        current = waiting.front();
        waiting.pop_front();
        if (SenderGone(current)) {
            close(current.fd);
            continue;
        }
        running = true;
        boxesBefore = kv::ReportBoxesShown();
        titlesBefore = kv::MainTitleChanges();
        // The key itself, so the accelerator table decides as for a person.
        kv::host::Key key;
        kv::host::ParseKey("alt+n", &key);
        kv::host::UserTypedKey(main, key);
        PostInternal(MSG{nullptr, NextRequestMarker, 0, 0, 0, {0, 0}});
        return;
    }
}

bool NextRequestPending() { return running || !waiting.empty(); }

void CompleteNextRequest() {
    if (!running) return;
    running = false;
    char answer = '0';
    if (!kv::MainWindow())
        answer = 'r';
    else if (kv::ReportBoxesShown() != boxesBefore || kv::MainTitleChanges() == titlesBefore)
        // Every file a step takes is shown in the main window's title while
        // it is opened: no change, no file (or the key met a disabled window).
        answer = '1';
    Answer(current, answer);
}

kv::NextAnswer SendNextRequest(const std::string& dataFolder, int holder, int timeoutMs) {
    using kv::NextAnswer;
    sockaddr_un address{};
    int dirFd = -1;
    if (!Address(dataFolder, &address, &dirFd)) return NextAnswer::NotListening;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    NextAnswer result = NextAnswer::NotListening;
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        kill(holder, SIGUSR2) == 0) {
        result = NextAnswer::NoAnswer;
        pollfd p{fd, POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                result = NextAnswer::TimedOut;
                break;
            }
            const int ready = poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                result = NextAnswer::TimedOut;
                break;
            }
            char answer = 0;
            const ssize_t n = recv(fd, &answer, 1, 0);
            if (n == 1 && answer == '0')
                result = NextAnswer::Taken;
            else if (n == 1 && answer == '1')
                result = NextAnswer::Failed;
            else if (n == 1 && answer == 'm')
                result = NextAnswer::Refused;
            else
                result = NextAnswer::NoAnswer;
            break;
        }
    }
    if (fd >= 0) close(fd);
    if (dirFd >= 0) close(dirFd);
    return result;
}

void ResetNextRequestsForTest() {
    RefuseWaiting('r');
    if (running) Answer(current, 'r');
    running = false;
    ownStatus = -1;
    modalDepth.store(0);
}

}  // namespace kv::user

using namespace kv::user;

namespace kv::host {

ModalScope::ModalScope() { ++modalDepth; }
ModalScope::~ModalScope() { --modalDepth; }

bool InModalState() { return modalDepth.load() > 0; }

}  // namespace kv::host

namespace kv {

bool ListenForNextRequests(const std::string& dataFolder) {
    folder = dataFolder;
    sockaddr_un address{};
    int dirFd = -1;
    if (!Address(folder, &address, &dirFd)) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    bool ok = fd >= 0;
    if (ok) {
        // The lock is held: a socket left here belongs to a copy that is gone.
        unlink(address.sun_path);
        // Only this user may ask for steps; the process is still single-threaded.
        const mode_t old = umask(077);
        ok = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && listen(fd, SOMAXCONN) == 0;
        umask(old);
    }
    if (dirFd >= 0) close(dirFd);
    if (!ok) {
        if (fd >= 0) close(fd);
        return false;
    }
    listenFd = fd;
    return true;
}

void StopListeningForNextRequests() {
    if (listenFd < 0) return;
    sockaddr_un address{};
    int dirFd = -1;
    if (Address(folder, &address, &dirFd)) unlink(address.sun_path);
    if (dirFd >= 0) close(dirFd);
    // What came before the socket went is answered: the senders take the step.
    AcceptWaiting();
    close(listenFd);
    listenFd = -1;
    RefuseWaiting('r');
    if (running) Answer(current, 'r');
    running = false;
}

void QueueOwnNextRequest() { waiting.push_front(Request{-1}); }

int OwnNextRequestStatus() { return ownStatus; }

}  // namespace kv
