// The shells behind USER and GDI: what a shell shows and what it feeds in.
// The window model, the message order and every rule live above the shells,
// in platform/user; a shell only presents the model and turns the host's
// input into calls of platform/user's host-input entry points (host_input.h).
// A concern a shell cannot serve returns its "nothing happened" result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "user/window_model.h"
#include "wintypes.h"

namespace kv {

// What changed about a window, for WindowChanged.
enum WindowChange : unsigned {
    ChangeCaption = 1u << 0,
    ChangeGeometry = 1u << 1,
    ChangeVisibility = 1u << 2,  // shown, hidden, minimized, restored
    ChangeEnabled = 1u << 3,
    ChangeMenu = 1u << 4,  // menu bar or its items' states
    ChangeScrollBars = 1u << 5,
    ChangeControl = 1u << 6,  // a control's text, check state or list
    ChangeSurface = 1u << 7,  // new pixels painted into the client surface
    ChangeZOrder = 1u << 8,
};

struct MessageBoxRequest {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT style = 0;
    // OK deletes or overwrites a file (MB_OKLOSESFILE, stripped from style).
    bool okLosesFile = false;
};

struct FileDialogRequest {
    bool save = false;
    HWND owner = nullptr;
    std::vector<std::pair<std::string, std::string>> filters;  // description, pattern
    int index = 1;
    std::string defaultExtension;
    DWORD flags = 0;
    std::string initialDirectory;  // DOS path
    std::string title;
};
struct FileDialogAnswer {
    std::string typedName;  // as the user typed or chose it (DOS or host path)
    int index = 1;
};

// A clipboard image offered by the host, as a packed DIB.
struct HostClipboardContent {
    bool reachable = true;  // false: the owner did not answer in time
    bool busy = false;      // another program holds it open
    bool hasImage = false;
    bool offersDib = true;  // false: the image is offered as CF_BITMAP only
    bool keepData = false;  // SetHostClipboard: only the busy state changes
    bool hasText = false;
    std::vector<std::uint8_t> dib;  // BITMAPINFOHEADER, colours, bits
    std::string text;
};

// The model tells the shell of every change (model::Observer), last of its
// observers; the shell shows it.
class ShellDriver : public model::Observer {
public:
    virtual ~ShellDriver() = default;
    virtual const char* Name() const = 0;  // "qt" or "headless"

    // The real screen, when the shell has one: false keeps the session's
    // header values (screen W H BITS, metrics).
    virtual bool RealScreen(int* width, int* height, int* bitsPerPixel) {
        (void)width;
        (void)height;
        (void)bitsPerPixel;
        return false;
    }

    // Waits up to timeoutMs (-1: without end) for host input and feeds it in
    // through host_input.h. Returns false when no input can ever come.
    virtual bool WaitForInput(int timeoutMs) = 0;
    // Handles what the host has pending without waiting.
    virtual void ProcessPending() {}

    virtual void CursorChanged(bool wait) { (void)wait; }

    // A message box. scriptedAnswer >= 0: show it and press that button;
    // -1: the person at the screen answers. Returns the button id.
    virtual int RunMessageBox(const MessageBoxRequest& request, int scriptedAnswer) = 0;

    // The open and save dialogs for the person at the screen; nullopt when
    // cancelled or when the shell has no person (headless).
    virtual std::optional<FileDialogAnswer> RunFileDialog(const FileDialogRequest& request) {
        (void)request;
        return std::nullopt;
    }

    // The host clipboard; the headless shell holds the virtual one.
    virtual HostClipboardContent ReadClipboard() { return {}; }
    // The script's `clipboard` actions: another program puts this on the
    // clipboard (or holds it busy). The headless shell fills its virtual
    // clipboard; the qt shell sets the host's. False when it cannot.
    virtual bool SetHostClipboard(const HostClipboardContent& content) {
        (void)content;
        return false;
    }

    // Shows a help document (host path of the HTML) at its index topic.
    virtual bool ShowHelp(const std::string& hostPath) {
        (void)hostPath;
        return false;
    }

    // A dialog's controls were set up, or the dialog ends (for the shell's widgets).
    virtual void DialogOpened(HWND dialog) { (void)dialog; }
    virtual void DialogClosed(HWND dialog) { (void)dialog; }

    // A script's control line (check, text, select, press), done on the
    // shell's real widget so that its signals feed the model as a person's
    // act would. False when the shell has no widget for the control: the
    // caller then feeds host_input.h itself.
    virtual bool ScriptClickControl(HWND control) {
        (void)control;
        return false;
    }
    virtual bool ScriptTypeText(HWND control, const std::string& text) {
        (void)control;
        (void)text;
        return false;
    }
    virtual bool ScriptSelectItem(HWND control, int index) {
        (void)control;
        (void)index;
        return false;
    }
};

// The shell of this process, set at start.
ShellDriver& Shell();
void SetShell(ShellDriver* shell);
bool HasShell();

// The qt shell (platform/shells/qt): real windows on the user's display. Null when
// no display can be opened. Qt may take its own options out of argv.
ShellDriver* CreateQtShell(int& argc, char** argv);
// The headless shell (platform/shells/headless): no windows; the virtual clipboard.
ShellDriver* CreateHeadlessShell();

}  // namespace kv
