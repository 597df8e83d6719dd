// The process entry: parses the host arguments (startup/command_line.h),
// picks the shell, starts the kernel and the session, and calls the
// program's WinMain, or runs one of the modes without a user.
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/img_reasons.h"
#include "base/journal.h"
#include "automation/script_runner.h"
#include "shells/driver/shell_driver.h"
#include "gdi/gdi.h"
#include "kernel/kernel.h"
#include "startup/command_line.h"
#include "startup/qt_shell_module.h"
#include "startup/run_modes.h"
#include "startup/style_option.h"
#include "startup/winmain.h"
#include "user/host_input.h"
#include "user/instance.h"
#include "user/metrics.h"
#include "user/user.h"

namespace kv::user {
void RequestCloseFromSignal();
void RequestRaiseFromSignal();
void RequestNextFromSignal();
}  // namespace kv::user

namespace {

// Existing host files and folders become DOS paths, so a name with blanks
// survives the program's blank-separated split.
std::string BuildCommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) {
        std::string word = a;
        struct stat st {};
        if (stat(a.c_str(), &st) == 0) {
            char* real = realpath(a.c_str(), nullptr);
            const std::string dos = kv::HostToDos(real ? real : a);
            std::free(real);
            if (!dos.empty()) word = dos;
        }
        if (!line.empty()) line += ' ';
        line += word;
    }
    return line;
}

void OnCloseSignal(int) { kv::user::RequestCloseFromSignal(); }
void OnRaiseSignal(int) { kv::user::RequestRaiseFromSignal(); }
void OnNextSignal(int) { kv::user::RequestNextFromSignal(); }

void InstallSignals() {
    kv::host::WakeFd();  // the pipe must exist before a handler writes to it
    struct sigaction sa {};
    sa.sa_handler = OnCloseSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sa.sa_handler = OnRaiseSignal;
    sigaction(SIGUSR1, &sa, nullptr);
    sa.sa_handler = OnNextSignal;
    sigaction(SIGUSR2, &sa, nullptr);
}

int Finish(int code) {
    kv::journal::Emit("exit", {{"code", code}});
    return code;
}

int PrintDosPath(const std::string& hostPath) {
    kv::KernelConfig config;
    std::string error;
    if (!kv::StartKernel(config, &error)) {
        std::fprintf(stderr, "korvalen: %s\n", error.c_str());
        return 1;
    }
    char* real = realpath(hostPath.c_str(), nullptr);
    const std::string dos = kv::HostToDos(real ? real : hostPath);
    std::free(real);
    if (dos.empty()) {
        std::fprintf(stderr, "korvalen: no drive holds %s\n", hostPath.c_str());
        return 1;
    }
    std::printf("%s\n", dos.c_str());
    return 0;
}

// The imaging library's reasons for a refused open or a failed save: the
// program shows only a bare box, so the person can still learn why here.
// A "note" is about a picture shown anyway (a colour profile ignored).
void PrintImagingReason(const char* operation, const char* path, const img::Error& error) {
    if (std::strcmp(operation, "note") == 0)
        std::fprintf(stderr, "korvalen: %s: %s\n", path, error.message.c_str());
    else
        std::fprintf(stderr, "korvalen: cannot %s %s: %s\n", operation, path, error.message.c_str());
}

bool HaveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

}  // namespace

int main(int argc, char** argv) {
    namespace su = kv::startup;
    su::CommandLine options;
    std::string error;
    if (!su::ParseCommandLine(argc, argv, &options, &error)) return su::UsageError(error);
    switch (options.mode) {
    case su::Mode::Help: su::PrintUsage(stdout); return 0;
    case su::Mode::Version: std::printf("%s\n", su::VersionText()); return 0;
    case su::Mode::DosPath: return PrintDosPath(options.dosPathArg);
    default: break;
    }
    const bool restore = options.mode == su::Mode::Restore;
    const bool next = options.mode == su::Mode::Next;
    // Before anything can signal this process: a later copy signals the
    // holder of the instance lock as soon as that lock is taken. --restore
    // takes no lock and keeps the default of ending at once.
    if (!restore) InstallSignals();
    img::api::SetReasonSink(PrintImagingReason);

    if (!options.journal.empty() && !kv::journal::Open(options.journal)) {
        std::fprintf(stderr, "korvalen: cannot write the journal %s\n", options.journal.c_str());
        return 1;
    }

    kv::automation::Script script;
    const bool scripted = !options.script.empty();
    if (next) script = su::NextImageScript();
    if (scripted) {
        kv::automation::ScriptError scriptError;
        if (!kv::automation::ReadScriptFile(options.script, &script, &scriptError)) {
            kv::journal::Emit("script-error", {{"message", scriptError.message},
                                               {"line", scriptError.line ? kv::journal::Value(scriptError.line)
                                                                         : kv::journal::Value()}});
            std::fprintf(stderr, "korvalen: %s\n", scriptError.message.c_str());
            return Finish(4);
        }
    }

    // Headers first: the kernel reports the version, metrics size windows.
    kv::ResetMetrics();
    if (script.header.screenWidth)
        kv::host::SetScreen(*script.header.screenWidth, *script.header.screenHeight, *script.header.screenBits);
    for (const auto& [name, value] : script.header.metrics) {
        if (!kv::SetMetric(name, value)) {
            const std::string message = "unknown metric " + name;
            kv::journal::Emit("script-error", {{"message", message}, {"line", nullptr}});
            std::fprintf(stderr, "korvalen: %s\n", message.c_str());
            return Finish(4);
        }
    }

    std::string shellName = options.shell;
    if (shellName.empty()) shellName = (!scripted && !restore && !next && HaveDisplay()) ? "qt" : "headless";
    std::unique_ptr<kv::ShellDriver> shell;
    if (shellName == "qt") {
        std::string why;
        shell.reset(kv::LoadQtShell(argc, argv, &why));
        if (!shell && !why.empty()) std::fprintf(stderr, "korvalen: %s; going on without windows\n", why.c_str());
        int w = 0, h = 0, bits = 0;
        if (shell && shell->RealScreen(&w, &h, &bits)) kv::host::SetScreen(w, h, bits);
        // No Qt platform can start here (the qt shell said why): the run goes
        // on as a headless one, so the wallpaper still reaches the host desktop.
        if (!shell) shellName = "headless";
    }
    if (!shell) shell.reset(kv::CreateHeadlessShell());
    kv::SetShell(shell.get());

    kv::KernelConfig config;
    if (script.header.versionMajor) {
        config.versionMajor = *script.header.versionMajor;
        config.versionMinor = *script.header.versionMinor;
    }
    if (!kv::StartKernel(config, &error)) {
        if (restore || next)
            std::fprintf(stderr, "korvalen: %s\n", error.c_str());
        else
            MessageBox(nullptr, error.c_str(), "Korvalen", MB_OK | MB_ICONHAND);
        kv::SetShell(nullptr);
        return Finish(1);
    }
    // Kept in WIN.INI, as the Options dialog keeps tile or centre, so every
    // later wallpaper and --restore use it too.
    if (!options.style.empty()) su::WriteWallpaperStyle(options.style);
    if (restore) {
        const int code = su::RestoreRecordedWallpaper();
        kv::SetShell(nullptr);
        return Finish(code);
    }
    // The printers go into WIN.INI once the kernel and the shell's backend exist.
    InitPrinterProfile();

    bool previous = !kv::AcquireInstanceLock(kv::DataFolder(), &error);
    if (next && previous) {
        // The running copy takes the step and says how it went; should it
        // be ending, this process takes the lock and the step itself.
        const int code = su::HandNextToRunningCopy(&previous);
        if (code >= 0) {
            kv::SetShell(nullptr);
            return Finish(code);
        }
    }
    if (!previous && !kv::ListenForNextRequests(kv::DataFolder()))
        std::fprintf(stderr, "korvalen: later copies cannot hand this one --next (no socket in %s)\n",
                     kv::DataFolder().c_str());
    if (next) kv::QueueOwnNextRequest();
    if (script.header.prevInstanceWindow) {
        kv::PretendPreviousInstance(*script.header.prevInstanceWindow);
        previous = true;
    }

    kv::automation::ScriptRunner runner(std::move(script), !scripted);
    // A person at a qt screen answers for themselves; otherwise the script
    // (or, with no script, the lenient user that only closes at the end).
    const bool personAnswers = !scripted && shellName == "qt";
    if (!personAnswers) kv::SetScriptedUser(&runner);

    std::string cmdLine = BuildCommandLine(options.args);
    kv::journal::Emit("start", {{"cmdline", cmdLine}});
    std::vector<char> buffer(cmdLine.begin(), cmdLine.end());
    buffer.push_back('\0');
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(1));
    HINSTANCE prev = previous ? reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(2)) : nullptr;
    const int code = WinMain(instance, prev, buffer.data(), SW_SHOWNORMAL);
    kv::StopListeningForNextRequests();
    kv::WithdrawInstanceWindows();
    kv::SetScriptedUser(nullptr);
    // Without a display and a script nobody saw anything: say where the
    // picture of the virtual desktop is.
    if (!scripted && !next && shellName == "headless")
        std::printf("korvalen: no display; the virtual desktop is %s/desktop.png\n", kv::DataFolder().c_str());
    const int status = next ? su::NextImageStatus(code) : code;
    Finish(status);
    kv::SetShell(nullptr);
    return status;
}
