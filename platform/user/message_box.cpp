// Message boxes. The style's button set decides which answers exist; the
// script (or the person at the qt screen) presses one, and the journal
// records the box with the answer.
#include <algorithm>
#include <cstdio>

#include "base/journal.h"
#include "shells/driver/shell_driver.h"
#include "user/host_input.h"
#include "user/scripted_user.h"
#include "user/user_internal.h"

namespace kv {

std::vector<int> MessageBoxButtons(UINT style) {
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

int MessageBoxDefault(UINT style) {
    const std::vector<int> buttons = MessageBoxButtons(style);
    std::size_t index = 0;
    if ((style & 0x0F00) == MB_DEFBUTTON2) index = 1;
    if ((style & 0x0F00) == MB_DEFBUTTON3) index = 2;
    return buttons[std::min(index, buttons.size() - 1)];
}

// The answer of a box that is closed without a choice: Cancel where it has
// one, else the answer that changes nothing (No, Abort), else OK.
int MessageBoxCancelAnswer(UINT style) {
    const std::vector<int> buttons = MessageBoxButtons(style);
    for (int id : {IDCANCEL, IDNO, IDABORT, IDOK})
        if (std::find(buttons.begin(), buttons.end(), id) != buttons.end()) return id;
    return buttons.front();
}

// A box nobody is there to read goes to the error stream. Its default
// button answers it, unless that would cost a file: a person's file is
// never deleted or overwritten on nobody's word.
int UnansweredBox(const MessageBoxRequest& request) {
    std::fprintf(stderr, "korvalen: %s: %s\n", request.caption.c_str(), request.text.c_str());
    if (!request.okLosesFile) return MessageBoxDefault(request.style);
    const int answer = MessageBoxCancelAnswer(request.style);
    std::fprintf(stderr,
                 "korvalen: nobody is there to answer, so this is answered Cancel: every file is kept as it is\n");
    return answer;
}

namespace {
unsigned reportBoxes = 0;
}

unsigned ReportBoxesShown() { return reportBoxes; }

}  // namespace kv

namespace {

int CheckedAnswer(const kv::MessageBoxRequest& request, const std::vector<int>& buttons, int scripted, int answer) {
    if (std::find(buttons.begin(), buttons.end(), answer) != buttons.end()) return answer;
    // Nobody could answer (no script, no person): the default button,
    // and the box is not lost, it goes to the error stream.
    if (scripted < 0 && (!kv::HasShell() || std::string(kv::Shell().Name()) == "headless"))
        return kv::UnansweredBox(request);
    return kv::MessageBoxDefault(request.style);
}

}  // namespace

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    kv::MessageBoxRequest request;
    request.owner = IsWindow(owner) ? owner : nullptr;
    request.text = text ? text : "";
    // Windows 3.1 captions a box without one "Error".
    request.caption = caption ? caption : "Error";
    request.style = style & ~MB_OKLOSESFILE;
    request.okLosesFile = (style & MB_OKLOSESFILE) != 0;
    style = request.style;
    const std::vector<int> buttons = kv::MessageBoxButtons(style);

    // The program shows every failure in a box: one with a single button,
    // or with the stop or exclamation icon. Its questions are neither.
    const UINT icon = style & MB_ICONMASK;
    if (buttons.size() == 1 || icon == MB_ICONHAND || icon == MB_ICONEXCLAMATION) ++kv::reportBoxes;

    int answer = -1;
    if (kv::host::CloseUnderway()) {
        // The program is closing: the box is not shown, and it is as if closed.
        answer = kv::MessageBoxCancelAnswer(style);
    } else {
        const kv::host::ModalScope modal;
        int scripted = -1;
        if (kv::ScriptedUser* user = kv::CurrentScriptedUser()) scripted = user->AnswerMessageBox(request);
        answer = kv::HasShell() ? kv::Shell().RunMessageBox(request, scripted) : scripted;
        // A close that came while the box was up closed it.
        if (kv::host::CloseUnderway()) answer = kv::MessageBoxCancelAnswer(style);
        answer = CheckedAnswer(request, buttons, scripted, answer);
    }
    kv::journal::Emit("messagebox", {{"owner", kv::journal::WindowName(request.owner)},
                                     {"caption", request.caption},
                                     {"text", request.text},
                                     {"style", static_cast<unsigned long>(style)},
                                     {"answer", answer}});
    return answer;
}
