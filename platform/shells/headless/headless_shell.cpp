// The headless shell: no windows and no person. It shows nothing, holds the
// virtual clipboard the script fills, and waits only for the wake-up pipe
// (signals, a later instance asking to raise the main window).
#include <poll.h>

#include <cerrno>

#include "shells/driver/shell_driver.h"
#include "user/host_input.h"
#include "user/scripted_user.h"

namespace kv {
namespace {

class HeadlessShell final : public ShellDriver {
public:
    const char* Name() const override { return "headless"; }

    bool WaitForInput(int timeoutMs) override {
        // Without a timeout nothing can come but the wake-up pipe; a session
        // with nothing left to do ends instead of hanging.
        if (timeoutMs < 0) return false;
        pollfd fd{kv::host::WakeFd(), POLLIN, 0};
        if (fd.fd < 0) return false;
        int r;
        do {
            r = poll(&fd, 1, timeoutMs);
        } while (r < 0 && errno == EINTR);
        return true;
    }

    int RunMessageBox(const MessageBoxRequest& request, int scriptedAnswer) override {
        return scriptedAnswer >= 0 ? scriptedAnswer : MessageBoxDefault(request.style);
    }

    HostClipboardContent ReadClipboard() override { return clipboard; }

    bool SetHostClipboard(const HostClipboardContent& content) override {
        clipboard = content;
        return true;
    }

private:
    HostClipboardContent clipboard;
};

}  // namespace

ShellDriver* CreateHeadlessShell() { return new HeadlessShell(); }

}  // namespace kv
