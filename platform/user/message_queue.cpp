// The message queue and loop. One thread: posted messages wait in one
// queue; when it is empty WM_QUIT, then WM_PAINT for windows with an update
// region, then the script's next input action or the host's input.
#include <chrono>
#include <atomic>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <unistd.h>

#include "base/journal.h"
#include "shells/driver/shell_driver.h"
#include "user/host_input.h"
#include "user/scripted_user.h"
#include "user/user_internal.h"

namespace kv {
namespace {
ScriptedUser* scriptedUser = nullptr;
}
ScriptedUser* CurrentScriptedUser() { return scriptedUser; }
void SetScriptedUser(ScriptedUser* user) { scriptedUser = user; }
}  // namespace kv

namespace kv::user {
namespace {

std::deque<MSG> queue;
bool quitPosted = false;
int quitCode = 0;
DWORD messageTime = 0;

int wakePipe[2] = {-1, -1};
volatile std::sig_atomic_t closeRequested = 0;
volatile std::sig_atomic_t raiseRequested = 0;
volatile std::sig_atomic_t nextRequested = 0;
// Every close or step asked for from outside, counted (lock-free: a signal handler adds).
std::atomic<unsigned> outsideArrivals{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);
// Set once a close came from outside: every modal loop still running, and
// every box or dialog opened after, ends as cancelled.
bool closing = false;

DWORD Now() {
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool Matches(const MSG& m, HWND filter, UINT minMsg, UINT maxMsg) {
    if (filter && m.hwnd != filter) return false;
    if (minMsg == 0 && maxMsg == 0) return true;
    return m.message >= minMsg && m.message <= maxMsg;
}

// Work that came in from outside the loop (signals, a later instance).
// mainLoop: called from the application's own loop, where a close may be
// posted; inside a modal loop it would destroy the main window under the
// dialog, so the close waits until every modal loop has unwound.
void HandleOutsideRequests(bool mainLoop) {
    if (wakePipe[0] >= 0) {
        char buf[64];
        while (read(wakePipe[0], buf, sizeof buf) > 0) {}
    }
    if (closeRequested) {
        closing = true;
        if (mainLoop) {
            closeRequested = 0;
            if (HWND main = kv::MainWindow())
                PostMessage(main, WM_SYSCOMMAND, SC_CLOSE, 0);
            else
                PostQuitMessage(0);
        }
    }
    if (raiseRequested) {
        raiseRequested = 0;
        if (HWND main = kv::MainWindow()) BringWindowToTop(main);
    }
    // Later copies' `korvalen --next`, one at a time from this loop; inside
    // a modal loop they are refused. Before the main window exists they wait.
    const bool woken = nextRequested != 0;
    nextRequested = 0;
    TakeNextRequests(mainLoop && !kv::host::InModalState(), closing || closeRequested, woken);
}

// A request's marker is the application loop's alone (markers: true).
bool TakeQueued(MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, bool remove, bool markers = false) {
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (it->message == NextRequestMarker && it->hwnd == nullptr && !markers) continue;
        if (!Matches(*it, filter, minMsg, maxMsg)) continue;
        *msg = *it;
        if (remove) queue.erase(it);
        return true;
    }
    return false;
}

bool TakeQuit(MSG* msg, bool remove) {
    if (!quitPosted) return false;
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0, Now(), {0, 0}};
    if (remove) quitPosted = false;
    return true;
}

}  // namespace

void PostInternal(const MSG& msg) { queue.push_back(msg); }

void ResetQueueForTest() {
    queue.clear();
    quitPosted = false;
    quitCode = 0;
    closing = false;
    closeRequested = 0;
    raiseRequested = 0;
    nextRequested = 0;
    ResetNextRequestsForTest();
}

// Waits until something may have arrived. False when nothing can come.
bool WaitForMessage(HWND filter) {
    (void)filter;
    HandleOutsideRequests(true);
    if (!queue.empty() || quitPosted) return true;
    FlushInstanceWindows();
    if (ScriptedUser* user = CurrentScriptedUser()) {
        int waitMs = 0;
        switch (user->NextInputAction(&waitMs)) {
        case ScriptedUser::Step::Acted: return true;
        case ScriptedUser::Step::Wait:
            if (kv::HasShell()) kv::Shell().WaitForInput(waitMs);
            return true;
        case ScriptedUser::Step::Done: break;
        }
    }
    if (!kv::HasShell()) return false;
    // Block: the loop must not spin while nothing happens.
    return kv::Shell().WaitForInput(-1);
}

}  // namespace kv::user

using namespace kv::user;

namespace kv::host {

bool CloseUnderway() { return closing || closeRequested; }

unsigned OutsideArrivals() { return outsideArrivals.load(); }

void HandleOutsideRequestsInModal() {
    if (!InModalState() || !nextRequested) return;
    nextRequested = 0;
    TakeNextRequests(false, CloseUnderway(), true);
}

int WakeFd() {
    if (wakePipe[0] < 0) {
        if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
    }
    return wakePipe[0];
}

}  // namespace kv::host

namespace kv::user {
// Async-signal-safe: only flags and a write to the pipe.
void RequestCloseFromSignal() {
    closeRequested = 1;
    outsideArrivals.fetch_add(1);
    if (wakePipe[1] >= 0) {
        [[maybe_unused]] ssize_t n = write(wakePipe[1], "c", 1);
    }
}
void RequestRaiseFromSignal() {
    raiseRequested = 1;
    if (wakePipe[1] >= 0) {
        [[maybe_unused]] ssize_t n = write(wakePipe[1], "r", 1);
    }
}
void RequestNextFromSignal() {
    nextRequested = 1;
    outsideArrivals.fetch_add(1);
    if (wakePipe[1] >= 0) {
        [[maybe_unused]] ssize_t n = write(wakePipe[1], "n", 1);
    }
}
}  // namespace kv::user

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w || !w->proc) return 0;
    return w->proc(hwnd, message, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd && !Find(hwnd)) return FALSE;
    PostInternal(MSG{hwnd, message, wParam, lParam, Now(), {0, 0}});
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    quitPosted = true;
    quitCode = exitCode;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) return FALSE;
    for (;;) {
        HandleOutsideRequests(true);
        if (TakeQueued(msg, hwnd, filterMin, filterMax, true, true)) {
            if (msg->message == NextRequestMarker && msg->hwnd == nullptr) {
                CompleteNextRequest();
                continue;
            }
            messageTime = msg->time;
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        if (TakeQuit(msg, true)) return FALSE;
        if (NextPaint(msg, hwnd)) return TRUE;
        if (!WaitForMessage(hwnd)) {
            // Nothing can ever arrive: end the loop rather than hang.
            *msg = MSG{nullptr, WM_QUIT, 0, 0, Now(), {0, 0}};
            return FALSE;
        }
    }
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    if (kv::HasShell()) kv::Shell().ProcessPending();
    HandleOutsideRequests(false);
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    if (TakeQueued(msg, hwnd, filterMin, filterMax, remove)) return TRUE;
    if (TakeQuit(msg, remove)) return TRUE;
    // WM_PAINT is made, not queued: only when the filter asks for it.
    const bool wantsPaint = (filterMin == 0 && filterMax == 0) || (filterMin <= WM_PAINT && WM_PAINT <= filterMax);
    return wantsPaint && NextPaint(msg, hwnd) ? TRUE : FALSE;
}

// Characters come from the host together with their key, so there is
// nothing to translate; this keeps the Windows loop shape.
BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    return msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    switch (message) {
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); break;
        case SC_RESTORE:
            if (!w->minimized || SendMessage(hwnd, WM_QUERYOPEN, 0, 0)) ShowWindow(hwnd, SW_RESTORE);
            break;
        default: break;  // Move, Size and Switch To are the host's business
        }
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4 && (lParam & (1L << 29))) PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_QUERYOPEN:
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ERASEBKGND: FillBackground(*w, w->update); return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETTEXT: DefSetText(hwnd, reinterpret_cast<LPCSTR>(lParam)); return TRUE;
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<char*>(lParam);
        const std::size_t size = wParam;
        if (!buffer || size == 0) return 0;
        const std::size_t n = std::min(size - 1, w->caption.size());
        w->caption.copy(buffer, n);
        buffer[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->caption.size());
    default: return 0;
    }
}
