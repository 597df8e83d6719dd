// Message boxes. The style's button set decides which answers exist; the
// script (or the person at the qt screen) presses one, and the journal
// records the box with the answer.
#include <algorithm>
#include <cstdio>

#include "automation/journal.h"
#include "shells/driver/shell_driver.h"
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

}  // namespace kv

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    kv::MessageBoxRequest request;
    request.owner = IsWindow(owner) ? owner : nullptr;
    request.text = text ? text : "";
    // Windows 3.1 captions a box without one "Error".
    request.caption = caption ? caption : "Error";
    request.style = style;
    const std::vector<int> buttons = kv::MessageBoxButtons(style);

    int scripted = -1;
    if (kv::ScriptedUser* user = kv::CurrentScriptedUser()) scripted = user->AnswerMessageBox(request);
    int answer = kv::HasShell() ? kv::Shell().RunMessageBox(request, scripted) : scripted;
    if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end()) {
        // Nobody could answer (no script, no person): the default button,
        // and the box is not lost, it goes to the error stream.
        answer = kv::MessageBoxDefault(style);
        if (scripted < 0 && (!kv::HasShell() || std::string(kv::Shell().Name()) == "headless"))
            std::fprintf(stderr, "korvalen: %s: %s\n", request.caption.c_str(), request.text.c_str());
    }
    kv::journal::Emit("messagebox", {{"owner", kv::journal::WindowName(request.owner)}, {"caption", request.caption},
                                     {"text", request.text}, {"style", static_cast<unsigned long>(style)},
                                     {"answer", answer}});
    return answer;
}
