// The scripted user.
#include "automation/script_runner.h"

#include <strings.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "automation/window_names.h"
#include "base/journal.h"
#include "shells/driver/shell_driver.h"
#include "kernel/kernel.h"
#include "user/host_input.h"
#include "user/menu_journal.h"
#include "user/user.h"
#include "user/window_model.h"

namespace kv::automation {
namespace {

// A number word of a script line; the parser has checked its digits, so a
// word that is not one (0) can only come from a line it let through.
int WordNumber(const std::string& word) {
    // A word with no leading digits, or one too large for int, leaves value at 0. Reading is
    // decimal and stops at the first other character, so "0x10" also gives 0.
    int value = 0;
    std::from_chars(word.data(), word.data() + word.size(), value);
    return value;
}

// The handler is a local static returned by reference, so SetEndSession replaces it in place for
// all runners, and it is built on first use whatever the order of static initialisation.
ScriptRunner::EndSession& EndHandler() {
    static ScriptRunner::EndSession handler = [](int code) {
        kv::journal::Emit("exit", {{"code", code}});
        // _Exit runs no exit handlers and need not flush stdio, so buffered output has to be
        // pushed out first or the last lines may be lost.
        std::fflush(nullptr);
        // The program is stopped mid-action: nothing of its state is worth
        // unwinding, and its destructors could act on a session gone wrong.
        std::_Exit(code);
    };
    return handler;
}

// Words match in upper case only. Any other word gives -1, which is none of the ids above and so
// cannot pass as one of these buttons.
int AnswerId(const std::string& word) {
    static const std::pair<const char*, int> ids[] = {{"OK", IDOK},        {"CANCEL", IDCANCEL}, {"YES", IDYES},
                                                      {"NO", IDNO},        {"ABORT", IDABORT},   {"RETRY", IDRETRY},
                                                      {"IGNORE", IDIGNORE}};
    for (const auto& [name, id] : ids)
        if (word == name) return id;
    return -1;
}

// A leading slash marks a host path, which passes unchanged; everything else, the empty string
// included, is taken as a DOS path and converted.
std::string HostPathOf(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    return kv::DosToHost(path);
}

// The reverse of HostPathOf: only a host path is converted. The result can be empty, which the
// "drop" action reports as a path that no drive holds.
std::string DosPathOf(const std::string& path) {
    if (!path.empty() && path[0] == '/') return kv::HostToDos(path);
    return path;
}

// The control of the dialog as the model shows it; null when it has none.
const kv::model::ControlView* ControlOf(const kv::model::WindowView& dialog, HWND control) {
    // A missing dialog item arrives here as a null handle. The pointer returned below points into
    // dialog.controls, so it is valid only as long as the caller keeps that view.
    if (!control) return nullptr;
    for (const kv::model::ControlView& c : dialog.controls)
        if (c.hwnd == control) return &c;
    return nullptr;
}

}  // namespace

void ScriptRunner::SetEndSession(EndSession end) { EndHandler() = std::move(end); }

// The lines are not changed after this, so a pointer from Peek stays valid when next moves on;
// several methods advance first and then use the line.
ScriptRunner::ScriptRunner(Script s, bool isLenient) : script(std::move(s)), lenient(isLenient) {}

std::string ScriptRunner::Describe(const ScriptLine* line) const {
    if (!line) return "the script has ended";
    return "line " + std::to_string(line->number) + " is \"" + line->text + "\"";
}

// A null line means the script had ended, and is journaled as an empty value instead of a number.
// Since this never returns, callers use what they checked without a further test.
void ScriptRunner::Fail(const ScriptLine* line, const std::string& message) {
    kv::journal::Emit("script-error",
                      {{"message", message}, {"line", line ? kv::journal::Value(line->number) : kv::journal::Value()}});
    std::fprintf(stderr, "korvalen: script error: %s\n", message.c_str());
    EndHandler()(3);
    std::abort();  // an end handler must not return
}

// "main" and "view" are looked up afresh on each use, so "view" means whichever view is newest at
// that moment, while a name such as "view2" stays with one window. The caller gets an open window
// or the session ends.
HWND ScriptRunner::ResolveWindow(const ScriptLine& line, const std::string& word) {
    HWND hwnd = nullptr;
    if (word == "main")
        hwnd = kv::MainWindow();
    else if (word == "view")
        hwnd = kv::journal::NewestView();
    else
        hwnd = kv::journal::WindowNamed(word);
    if (!hwnd || !IsWindow(hwnd))
        Fail(&line, "line " + std::to_string(line.number) + ": no window " + word + " is open");
    return hwnd;
}

bool ScriptRunner::StillSleeping(int* waitMs) {
    if (!sleeping) return false;
    const auto now = std::chrono::steady_clock::now();
    // The cast drops fractions of a millisecond, so one is added: 2.7 ms left gives 3, and 0.4 ms
    // gives 1 instead of a wait of 0. The caller thus does not wake just before wakeAt and ask
    // again.
    if (now < wakeAt) {
        *waitMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - now).count()) + 1;
        return true;
    }
    sleeping = false;
    return false;
}

ScriptedUser::Step ScriptRunner::NextInputAction(int* waitMs) {
    if (StillSleeping(waitMs)) return Step::Wait;
    const ScriptLine* line = Peek();
    if (!line) {
        // When the lines run out the main window is closed once, as a user would do it. The flag
        // is set before the close, so if the program stays open, or asks again during the close,
        // the answer is Done and not a second close.
        if (!closedMain) {
            closedMain = true;
            if (HWND main = kv::MainWindow()) {
                kv::host::UserClosed(main);
                return Step::Acted;
            }
        }
        return Step::Done;
    }
    // "close" has two forms: with a window name it is an input action, and without one it closes
    // the open dialog, so here the bare form is an error.
    if (!IsInputAction(line->keyword) || (line->keyword == "close" && line->args.empty()))
        Fail(line, Describe(line) + ", an answer, but no box or dialog is open");
    // The line is consumed before it is performed, so that a box or dialog opened by the action
    // finds the following line as its answer, not this one again.
    ++next;
    Perform(*line);
    return Step::Acted;
}

void ScriptRunner::Perform(const ScriptLine& line) {
    const std::string& k = line.keyword;
    const auto& a = line.args;
    unsigned id = 0;
    // The message is posted, not sent: it waits in the queue until the program fetches it, so the
    // command runs from the program's own message loop after this call has returned.
    if (k == "sys" || k == "cmd") {
        ParseId(a[0], &id);
        HWND main = ResolveWindow(line, "main");
        PostMessage(main, k == "sys" ? WM_SYSCOMMAND : WM_COMMAND, id, 0);
    } else if (k == "key") {
        // With two words the first names the window and the last is the key; a single word is a
        // key for the main window.
        HWND target = ResolveWindow(line, a.size() == 2 ? a[0] : "main");
        kv::host::Key key;
        kv::host::ParseKey(a.back(), &key);
        kv::host::UserTypedKey(target, key);
    } else if (k == "drop") {
        HWND main = ResolveWindow(line, "main");
        std::vector<std::string> dos;
        // All paths are converted before anything is delivered, so one bad path ends the session
        // without the window seeing part of the drop.
        for (const std::string& p : a) {
            const std::string d = DosPathOf(p);
            if (d.empty()) Fail(&line, "line " + std::to_string(line.number) + ": no drive holds " + p);
            dos.push_back(d);
        }
        kv::model::WindowView view;
        if (!kv::model::Describe(main, &view) || !view.acceptsFiles)
            Fail(&line, "line " + std::to_string(line.number) + ": main does not accept dropped files");
        kv::host::UserDroppedDosFiles(main, dos);
    } else if (k == "open-icon") {
        HWND main = ResolveWindow(line, "main");
        kv::host::UserOpenedIcon(main);
    } else if (k == "menu") {
        HWND w = ResolveWindow(line, a[0]);
        ParseId(a[1], &id);
        if (!GetMenu(w)) Fail(&line, "line " + std::to_string(line.number) + ": " + a[0] + " has no menu");
        // A refused choice is only journaled and the script goes on, whereas a window without a
        // menu is a script error.
        if (!kv::host::UserChoseMenuItem(w, id))
            kv::journal::Emit("menu-refused", {{"window", kv::journal::WindowName(w)}, {"id", id}});
    } else if (k == "initmenu") {
        HWND w = ResolveWindow(line, a[0]);
        if (!GetMenu(w)) Fail(&line, "line " + std::to_string(line.number) + ": " + a[0] + " has no menu");
        kv::host::UserActivatedMenu(w);
        kv::model::WindowView view;
        // Activating the menu lets the program react, and it may have changed the menu or closed
        // the window by now. Both are checked again, and the items journaled are those left after
        // the activation.
        if (IsWindow(w) && GetMenu(w) && kv::model::Describe(w, &view))
            kv::journal::Emit(
                "menu", {{"window", kv::journal::WindowName(w)}, {"items", kv::model::JournalMenuItems(view.menuBar)}});
    } else if (k == "focus") {
        kv::host::UserFocused(ResolveWindow(line, a[0]));
    } else if (k == "resize") {
        kv::host::UserResized(ResolveWindow(line, a[0]), WordNumber(a[1]), WordNumber(a[2]));
    } else if (k == "minimize") {
        kv::host::UserMinimized(ResolveWindow(line, a[0]));
    } else if (k == "close") {
        kv::host::UserClosed(ResolveWindow(line, a[0]));
    } else if (k == "clipboard") {
        PerformClipboard(line);
    } else if (k == "sleep") {
        // Nothing blocks here. Only the deadline is set, and NextInputAction and NextDialogAction
        // answer Wait until it has passed, so a sleep begun outside a dialog also holds back the
        // lines inside it.
        sleeping = true;
        wakeAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(WordNumber(a[0]));
    }
}

void ScriptRunner::PerformClipboard(const ScriptLine& line) {
    const std::string& what = line.args[0];
    // Starting from the present content lets "busy" and "free" change the flag alone. Without a
    // shell the content is blank and the check at the end fails the line.
    kv::HostClipboardContent content = kv::HasShell() ? kv::Shell().ReadClipboard() : kv::HostClipboardContent{};
    if (what == "busy" || what == "free") {
        content.busy = what == "busy";
        content.keepData = true;
    } else {
        // New content replaces the old entirely but keeps the busy flag, so a clipboard made busy
        // stays so until a "free" line. A word that matches none of the cases below leaves it
        // empty.
        const bool busy = content.busy;
        content = kv::HostClipboardContent{};
        content.busy = busy;
        if (what == "text") {
            content.hasText = true;
            content.text = line.args[1];
        } else if (what == "dib" || what == "bitmap") {
            const std::string host = HostPathOf(line.args[1]);
            std::ifstream in(host, std::ios::binary);
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // A BMP file is a 14-byte file header before the packed DIB.
            if (!in.good() && !in.eof()) bytes.clear();
            // The smallest file accepted is 14 + 40 = 54 bytes. A file that could not be opened
            // yields no bytes and is refused here as well.
            if (bytes.size() < 14 + sizeof(BITMAPINFOHEADER) || bytes[0] != 'B' || bytes[1] != 'M')
                Fail(&line,
                     "line " + std::to_string(line.number) + ": " + line.args[1] + " is not a readable BMP file");
            content.hasImage = true;
            content.offersDib = what == "dib";
            // Only the packed DIB is kept, so a file of 1078 bytes gives 1064 bytes of image data.
            content.dib.assign(bytes.begin() + 14, bytes.end());
        }
    }
    if (!kv::HasShell() || !kv::Shell().SetHostClipboard(content))
        Fail(&line, "line " + std::to_string(line.number) + ": this shell cannot set the clipboard");
}

int ScriptRunner::AnswerMessageBox(const MessageBoxRequest& request) {
    const std::vector<int> buttons = kv::MessageBoxButtons(request.style);
    // Without a script the box gets its default answer before any line is looked at, so Fail is
    // not reached.
    if (lenient) return kv::UnansweredBox(request);
    const ScriptLine* line = Peek();
    const std::string box = "a message box opened (caption \"" + request.caption + "\", text \"" + request.text + "\")";
    if (!line || line->keyword != "answer") Fail(line, box + " but " + Describe(line));
    const int id = AnswerId(line->args[0]);
    bool fits = false;
    // The answer must be a button this box shows: for a Yes/No box, "answer OK" gives IDOK, which
    // is not among IDYES and IDNO, and the session ends.
    for (int b : buttons)
        if (b == id) fits = true;
    if (!fits) Fail(line, Describe(line) + ", but the box " + request.caption + " has no " + line->args[0] + " button");
    ++next;
    return id;
}

// Consumes the "dialog" line that announces the dialog, comparing names without regard to case.
// The lines after it are then taken one by one by NextDialogAction.
void ScriptRunner::DialogOpened(HWND dialog, const std::string& name) {
    if (lenient) return;
    const ScriptLine* line = Peek();
    if (!line || line->keyword != "dialog") Fail(line, "dialog " + name + " opened but " + Describe(line));
    if (strcasecmp(line->args[0].c_str(), name.c_str()) != 0)
        Fail(line, Describe(line) + ", but the dialog that opened is " + name);
    ++next;
}

ScriptedUser::Step ScriptRunner::NextDialogAction(HWND dialog, int* waitMs) {
    if (lenient) {
        // The dialog is first asked to close, so its own cancel handling can run. If it is still
        // there and not ended, EndDialog forces it, otherwise a dialog that ignores the request
        // would stay open for good.
        SendMessage(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        kv::model::WindowView view;
        if (kv::model::Describe(dialog, &view) && !view.dialogEnded) EndDialog(dialog, IDCANCEL);
        return Step::Acted;
    }
    // The user may also wait with the dialog open.
    if (StillSleeping(waitMs)) return Step::Wait;
    const std::string name = kv::model::DialogName(dialog);
    const ScriptLine* line = Peek();
    // "sleep" is let through before the check for control lines, and goes to Perform since it
    // needs no dialog.
    if (line && line->keyword == "sleep") {
        ++next;
        Perform(*line);
        return Step::Acted;
    }
    if (!line || !IsDialogControlLine(line->keyword) || (line->keyword == "close" && !line->args.empty()))
        Fail(line, "dialog " + name + " is open but " + Describe(line));
    // SendMessage runs the dialog's code at once, and that code may open a message box; next must
    // already point at the line that answers it.
    ++next;
    PerformDialogLine(dialog, *line);
    return Step::Acted;
}

void ScriptRunner::PerformDialogLine(HWND dialog, const ScriptLine& line) {
    const std::string name = kv::model::DialogName(dialog);
    const std::string where = "line " + std::to_string(line.number) + ": ";
    if (line.keyword == "close") {
        SendMessage(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    unsigned id = 0;
    ParseId(line.args[0], &id);
    HWND control = GetDlgItem(dialog, static_cast<int>(id));
    kv::model::WindowView view;
    // c points into view, so view has to stay in scope and unchanged for the rest of the method.
    // It shows the state before the action, not after.
    const kv::model::ControlView* c = kv::model::Describe(dialog, &view) ? ControlOf(view, control) : nullptr;
    if (!c) Fail(&line, where + "dialog " + name + " has no control " + line.args[0]);
    // A person could not use a disabled control, so the script may not either; this holds for
    // every control line but "close".
    if (!c->enabled) Fail(&line, where + "control " + line.args[0] + " of " + name + " is disabled");
    // These low style bits tell button types apart only for buttons; on other controls they mean
    // something else, so type is used together with isButton.
    const DWORD type = c->style & BS_TYPEMASK;
    const bool isButton = c->kind == kv::model::ControlKind::Button;
    if (line.keyword == "press") {
        if (!isButton || type == BS_GROUPBOX)
            Fail(&line, where + "control " + line.args[0] + " of " + name + " is not a button");
        // A shell with real widgets clicks the widget, which feeds the model
        // as a person's click would; otherwise the model is clicked.
        if (!kv::Shell().ScriptClickControl(control)) SendMessage(control, BM_CLICK, 0, 0);
    } else if (line.keyword == "check" || line.keyword == "uncheck") {
        const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
        const bool box = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
        if (!isButton || (!radio && !box))
            Fail(&line, where + "control " + line.args[0] + " of " + name + " is not a check box or radio button");
        if (line.keyword == "uncheck" && radio)
            Fail(&line, where + "a radio button is unchecked by checking another of its group");
        const bool want = line.keyword == "check";
        // A click toggles a check box, so one already in the wanted state is left alone; any
        // nonzero state counts as checked. A radio button is clicked even when already set, so the
        // dialog still gets the click.
        if ((radio || (c->check != 0) != want) && !kv::Shell().ScriptClickControl(control))
            SendMessage(control, BM_CLICK, 0, 0);
    } else if (line.keyword == "text") {
        if (c->kind != kv::model::ControlKind::Edit && c->kind != kv::model::ControlKind::ComboBox)
            Fail(&line, where + "control " + line.args[0] + " of " + name + " is not an edit");
        if (!kv::Shell().ScriptTypeText(control, line.args[1])) kv::host::UserEditedText(control, line.args[1]);
    } else if (line.keyword == "select") {
        int found = -1;
        // The first entry that matches, ignoring case, wins, so later duplicates cannot be
        // selected by text. The index is zero-based.
        for (std::size_t i = 0; i < c->items.size(); ++i)
            if (strcasecmp(c->items[i].c_str(), line.args[1].c_str()) == 0) {
                found = static_cast<int>(i);
                break;
            }
        if (found < 0)
            Fail(&line, where + "control " + line.args[0] + " of " + name + " has no entry \"" + line.args[1] + "\"");
        // The shell's widget is tried first and the model only if the shell declines; the line
        // fails when both do.
        if (!kv::Shell().ScriptSelectItem(control, found) && !kv::host::UserSelectedListItem(control, found))
            Fail(&line, where + "control " + line.args[0] + " of " + name + " is not a list");
    }
}

std::optional<FileDialogAnswer> ScriptRunner::AnswerFileDialog(const FileDialogRequest& request) {
    if (lenient) return std::nullopt;
    const ScriptLine* line = Peek();
    const std::string kind = request.save ? "a save dialog" : "an open dialog";
    if (!line || line->keyword != "file") Fail(line, kind + " opened but " + Describe(line));
    ++next;
    // Only a lone "cancel" cancels. A file really called cancel can still be given with its filter
    // number, as in "file cancel 1".
    if (line->args.size() == 1 && line->args[0] == "cancel") return std::nullopt;
    FileDialogAnswer answer;
    answer.typedName = line->args[0];
    answer.index = line->args.size() == 2 ? WordNumber(line->args[1]) : 1;
    // Filter numbers start at 1, and 1 is the default. With three filters 1 to 3 pass and 4 fails;
    // a dialog without filters takes any number from 1 up. A word that is no number reads as 0 and
    // is refused.
    if (answer.index < 1 ||
        (static_cast<std::size_t>(answer.index) > request.filters.size() && !request.filters.empty()))
        Fail(line, Describe(line) + ", but the dialog has " + std::to_string(request.filters.size()) + " filters");
    return answer;
}

bool ScriptRunner::TakePrintAbort() {
    const ScriptLine* line = Peek();
    // Unlike a box or dialog, printing needs no answer: any other line is left in place for
    // whoever asks next, and the job goes on.
    if (lenient || !line || line->keyword != "abort") return false;
    ++next;
    if (line->args.empty()) return true;
    // `abort wait MS`: the user looks at the dialog before the job goes on;
    // whatever comes from outside (a signal, a later copy) ends the wait.
    // The shell's wait returns on anything at all (a wake left from before,
    // a paint): it is waited again until the time is up or one came.
    if (kv::HasShell()) {
        // The count is taken before the wait, so an arrival is noticed by the number having
        // changed. A close under way also ends the loop, and the time left is recomputed on each
        // pass, so early wakes do not lengthen the wait.
        const unsigned before = kv::host::OutsideArrivals();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stoi(line->args[1]));
        for (auto now = std::chrono::steady_clock::now();
             now < deadline && kv::host::OutsideArrivals() == before && !kv::host::CloseUnderway();
             now = std::chrono::steady_clock::now())
            kv::Shell().WaitForInput(
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1));
    }
    // "abort wait" only delays the job: once the wait is over, printing carries on.
    return false;
}

bool ScriptAbortsPrint() {
    // Without a scripted user the answer is false, so the print job is not aborted.
    kv::ScriptedUser* user = kv::CurrentScriptedUser();
    return user && user->TakePrintAbort();
}

}  // namespace kv::automation
