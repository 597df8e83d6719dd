// The process entry: parses the host arguments, picks the shell, starts the
// kernel and the session, and calls the program's WinMain.
//   korvalen [--shell=qt|headless] [--script=FILE] [--journal=FILE]
//            [--dos-path HOSTPATH] [--] [ARGS...]
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "automation/journal.h"
#include "automation/script_runner.h"
#include "driver/shell_driver.h"
#include "gdi/gdi.h"
#include "kernel/kernel.h"
#include "startup/qt_shell_module.h"
#include "startup/winmain.h"
#include "user/host_input.h"
#include "user/instance.h"
#include "user/metrics.h"
#include "user/user.h"

namespace kv::user {
void RequestCloseFromSignal();
void RequestRaiseFromSignal();
}

namespace {

struct Options {
    std::string shell;
    std::string script;
    std::string journal;
    bool dosPath = false;
    std::string dosPathArg;
    std::vector<std::string> args;
};

int Usage(const char* message) {
    std::fprintf(stderr, "korvalen: %s\nusage: korvalen [--shell=qt|headless] [--script=FILE] [--journal=FILE] "
                         "[--dos-path HOSTPATH] [--] [ARGS...]\n", message);
    return 2;
}

bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (optionsEnded || a.rfind("--", 0) != 0) {
            o->args.push_back(a);
            continue;
        }
        if (a == "--") { optionsEnded = true; continue; }
        if (a.rfind("--shell=", 0) == 0) {
            o->shell = a.substr(8);
            if (o->shell != "qt" && o->shell != "headless") { *error = "unknown shell " + o->shell; return false; }
        } else if (a.rfind("--script=", 0) == 0) {
            o->script = a.substr(9);
        } else if (a.rfind("--journal=", 0) == 0) {
            o->journal = a.substr(10);
        } else if (a == "--dos-path") {
            if (i + 1 >= argc) { *error = "--dos-path needs a host path"; return false; }
            o->dosPath = true;
            o->dosPathArg = argv[++i];
        } else {
            *error = "unknown option " + a;
            return false;
        }
    }
    return true;
}

// Existing host files and folders become DOS paths, so a name with blanks
// survives the program's blank-separated split.
std::string BuildCommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) {
        std::string word = a;
        struct stat st{};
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

void InstallSignals() {
    kv::host::WakeFd();   // the pipe must exist before a handler writes to it
    struct sigaction sa{};
    sa.sa_handler = OnCloseSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sa.sa_handler = OnRaiseSignal;
    sigaction(SIGUSR1, &sa, nullptr);
}

int Finish(int code) {
    kv::journal::Emit("exit", {{"code", code}});
    return code;
}

bool HaveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, &options, &error)) return Usage(error.c_str());

    if (options.dosPath) {
        kv::KernelConfig config;
        if (!kv::StartKernel(config, &error)) {
            std::fprintf(stderr, "korvalen: %s\n", error.c_str());
            return 1;
        }
        char* real = realpath(options.dosPathArg.c_str(), nullptr);
        const std::string dos = kv::HostToDos(real ? real : options.dosPathArg);
        std::free(real);
        if (dos.empty()) {
            std::fprintf(stderr, "korvalen: no drive holds %s\n", options.dosPathArg.c_str());
            return 1;
        }
        std::printf("%s\n", dos.c_str());
        return 0;
    }

    if (!options.journal.empty() && !kv::journal::Open(options.journal)) {
        std::fprintf(stderr, "korvalen: cannot write the journal %s\n", options.journal.c_str());
        return 1;
    }

    kv::automation::Script script;
    const bool scripted = !options.script.empty();
    if (scripted) {
        kv::automation::ScriptError scriptError;
        if (!kv::automation::ReadScriptFile(options.script, &script, &scriptError)) {
            kv::journal::Emit("script-error", {{"message", scriptError.message},
                                               {"line", scriptError.line ? kv::journal::Value(scriptError.line) : kv::journal::Value()}});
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
    if (shellName.empty()) shellName = (!scripted && HaveDisplay()) ? "qt" : "headless";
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
        MessageBox(nullptr, error.c_str(), "Korvalen", MB_OK | MB_ICONHAND);
        kv::SetShell(nullptr);
        return Finish(1);
    }
    // The printers go into WIN.INI once the kernel and the shell's backend exist.
    InitPrinterProfile();

    bool previous = !kv::AcquireInstanceLock(kv::DataFolder(), &error);
    if (script.header.prevInstanceWindow) {
        kv::PretendPreviousInstance(*script.header.prevInstanceWindow);
        previous = true;
    }
    InstallSignals();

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
    kv::SetScriptedUser(nullptr);
    // Without a display and a script nobody saw anything: say where the
    // picture of the virtual desktop is.
    if (!scripted && shellName == "headless")
        std::printf("korvalen: no display; the virtual desktop is %s/desktop.png\n", kv::DataFolder().c_str());
    Finish(code);
    kv::SetShell(nullptr);
    return code;
}
