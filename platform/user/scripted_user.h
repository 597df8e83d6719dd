// The scripted user as USER sees it: the source of input when the queue is
// empty, and the answerer of boxes and dialogs. The script runner
// (platform/automation) implements it; without one, input comes only from
// the shell.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shells/driver/shell_driver.h"
#include "wintypes.h"

namespace kv {

class ScriptedUser {
public:
    virtual ~ScriptedUser() = default;
    enum class Step {
        Acted,  // an action was performed (messages may be queued)
        Wait,   // the user waits: call again after *waitMs
        Done,   // nothing more will come from the script
    };
    // The program waits with nothing queued: the next input action.
    virtual Step NextInputAction(int* waitMs) = 0;
    // A box opened: the button the script presses (the session ends when
    // the next line is not a fitting answer).
    virtual int AnswerMessageBox(const MessageBoxRequest& request) = 0;
    // A modal dialog opened; the next line must name it.
    virtual void DialogOpened(HWND dialog, const std::string& name) = 0;
    // The dialog waits with nothing queued: its next control line.
    virtual Step NextDialogAction(HWND dialog, int* waitMs) = 0;
    // An open or save dialog: the typed answer, or nullopt for `file cancel`.
    virtual std::optional<FileDialogAnswer> AnswerFileDialog(const FileDialogRequest& request) = 0;
    // The print-abort dialog opened: true when the next line is `abort`.
    virtual bool TakePrintAbort() = 0;
};

ScriptedUser* CurrentScriptedUser();
void SetScriptedUser(ScriptedUser* user);

}  // namespace kv

namespace kv {
// The buttons of a message box style, left to right, and the default one.
std::vector<int> MessageBoxButtons(UINT style);
int MessageBoxDefault(UINT style);
int MessageBoxCancelAnswer(UINT style);
// A box nobody can answer: printed on stderr and answered with its default
// button, or Cancel when OK would delete or overwrite a file.
int UnansweredBox(const MessageBoxRequest& request);
// How many failure reports this process showed: boxes with one button or
// with the stop or exclamation icon.
unsigned ReportBoxesShown();
}  // namespace kv
