// The scripted user: takes the script's input actions when the program
// waits with nothing queued, and answers boxes and dialogs with its answer
// lines. A line that does not fit ends the session (script-error, exit 3).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "automation/script_parser.h"
#include "user/scripted_user.h"

namespace kv::automation {

class ScriptRunner final : public kv::ScriptedUser {
public:
    // Without a script (lenient): no input but closing the main window at
    // the end; boxes take their default button, dialogs are closed, file
    // dialogs cancelled.
    explicit ScriptRunner(Script script, bool lenient = false);

    Step NextInputAction(int* waitMs) override;
    int AnswerMessageBox(const MessageBoxRequest& request) override;
    void DialogOpened(HWND dialog, const std::string& name) override;
    Step NextDialogAction(HWND dialog, int* waitMs) override;
    std::optional<FileDialogAnswer> AnswerFileDialog(const FileDialogRequest& request) override;
    bool TakePrintAbort() override;

    // How the session ends on a script error: by default the exit event and
    // the process's exit with that code. Tests replace it.
    using EndSession = std::function<void(int code)>;
    static void SetEndSession(EndSession end);

    std::size_t NextLineIndex() const { return next; }

private:
    [[noreturn]] void Fail(const ScriptLine* line, const std::string& message);
    const ScriptLine* Peek() const { return next < script.lines.size() ? &script.lines[next] : nullptr; }
    HWND ResolveWindow(const ScriptLine& line, const std::string& word);
    void Perform(const ScriptLine& line);
    void PerformClipboard(const ScriptLine& line);
    void PerformDialogLine(HWND dialog, const ScriptLine& line);
    std::string Describe(const ScriptLine* line) const;

    Script script;
    bool lenient;
    std::size_t next = 0;
    bool closedMain = false;
    // A `sleep` still running: true with the time left in *waitMs.
    bool StillSleeping(int* waitMs);
    bool sleeping = false;
    std::chrono::steady_clock::time_point wakeAt;
};

// The print-abort dialog asks whether the user cancels at once.
bool ScriptAbortsPrint();

}  // namespace kv::automation
