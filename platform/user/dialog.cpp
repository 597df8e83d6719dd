// Dialogs built from templates. Geometry: dialog units of the system font,
// whose base units are 8 x 16 pixels, so a horizontal unit is 8/4 = 2 pixels
// and a vertical unit 16/8 = 2 pixels.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/journal.h"
#include "shells/driver/shell_driver.h"
#include "user/host_input.h"
#include "user/scripted_user.h"
#include "user/user_internal.h"

namespace kv::user {

bool SelectListItem(HWND control, int index);
void TypeText(HWND control, const std::string& text);

namespace {

int PxX(int units) { return kv::model::DialogUnitsToPixelsX(units); }
int PxY(int units) { return kv::model::DialogUnitsToPixelsY(units); }

// Builds the frame and its controls, then runs WM_INITDIALOG and returns the dialog still hidden;
// showing it is left to the caller. Null when the template or procedure is missing, the parent is
// no window, a window cannot be made, or the dialog was destroyed while it was being set up.
HWND MakeDialog(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM initParam, bool modal) {
    const DialogTemplate* t = FindDialogResource(templateName);
    if (!t || !proc) return nullptr;
    if (parent && !IsWindow(parent)) return nullptr;
    // Visibility is taken off so that the dialog appears only after its controls exist and
    // WM_INITDIALOG has run.
    DWORD style = t->style & ~WS_VISIBLE;
    style &= ~WS_CHILD;
    // The outer frame holds the template's client size.
    int cx = PxX(t->cx), cy = PxY(t->cy);
    int fx = 0, fy = 0;
    // WS_CAPTION includes the WS_DLGFRAME bit, so a dialog with a caption takes this branch too.
    // The frame counts on both sides: 100 units wide is 200 pixels, and a 4-pixel frame makes it
    // 208.
    if ((style & DS_MODALFRAME) || (style & WS_DLGFRAME)) {
        fx = GetSystemMetrics(SM_CXDLGFRAME);
        fy = GetSystemMetrics(SM_CYDLGFRAME);
    } else if (style & WS_BORDER) {
        fx = GetSystemMetrics(SM_CXBORDER);
        fy = GetSystemMetrics(SM_CYBORDER);
    }
    cx += 2 * fx;
    cy += 2 * fy;
    // WS_CAPTION is two bits, so the whole mask is compared; a plain border alone must not add a
    // caption's height.
    if ((style & WS_CAPTION) == WS_CAPTION) cy += GetSystemMetrics(SM_CYCAPTION);
    int x = PxX(t->x), y = PxY(t->y);
    // Template positions count from the parent's client area. Without a parent, or with a
    // minimized one, they are used as they are.
    if (Window* p = Find(parent); p && !p->minimized) {
        RECT c = ClientArea(*p);
        x += p->rect.left + c.left;
        y += p->rect.top + c.top;
    }
    // Must come before CreateWindow, which has no argument for the template name or the dialog
    // procedure.
    PrepareDialogCreation(ResourceName(templateName), proc);
    HWND dialog = CreateWindow("#32770", t->caption.c_str(), style, x, y, cx, cy, parent, nullptr, instance, nullptr);
    if (!dialog) return nullptr;
    HWND firstTab = nullptr;
    for (const DialogItemTemplate& item : t->items) {
        const DWORD itemStyle = (item.style | WS_CHILD) & ~WS_POPUP;
        // For a child window the menu argument carries the control's id, which GetDlgItem later
        // searches for.
        HWND control = CreateWindow(item.className.c_str(), item.text.c_str(), itemStyle, PxX(item.x), PxY(item.y),
                                    PxX(item.cx), PxY(item.cy), dialog,
                                    reinterpret_cast<HMENU>(static_cast<std::intptr_t>(item.id)), instance, nullptr);
        if (!control) {
            DestroyWindow(dialog);
            return nullptr;
        }
        if (!firstTab && (itemStyle & WS_TABSTOP)) firstTab = control;
    }
    Window* w = Find(dialog);
    if (!w) return nullptr;
    (void)modal;
    // The procedure returns nonzero to have the first tab stop focused, and 0 when it has set the
    // focus itself. It may also have destroyed the control or the whole dialog, hence the fresh
    // checks here and below.
    if (proc(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), initParam) && firstTab && IsWindow(firstTab))
        SetFocus(firstTab);
    return IsWindow(dialog) ? dialog : nullptr;
}

}  // namespace

// The journal's picture of a dialog's controls: check boxes and radio
// buttons by check state, texts of edits, statics and combo boxes, the
// selected entry of a list box.
kv::journal::Value ControlsValue(HWND dialog) {
    kv::journal::Fields fields;
    Window* d = Find(dialog);
    if (!d) return kv::journal::Value::Object({});
    for (HWND h : d->controls) {
        Window* c = Find(h);
        // Both values are the "no id" of labels and frames, -1 in full and cut to 16 bits; such
        // controls cannot be told apart by key.
        if (!c || c->id == -1 || c->id == 0xFFFF) continue;
        const std::string key = std::to_string(c->id);
        bool seen = false;
        for (auto& f : fields)
            if (f.first == key) seen = true;
        // When several controls share an id the first one in the list is reported, which keeps the
        // keys unique.
        if (seen) continue;
        switch (c->kind) {
        case model::ControlKind::Button: {
            const DWORD type = c->style & BS_TYPEMASK;
            // Push buttons and group boxes have no check state worth recording.
            if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_GROUPBOX) continue;
            fields.emplace_back(key, c->check);
            break;
        }
        case model::ControlKind::ListBox:
            if (c->selection >= 0)
                fields.emplace_back(key, c->items[static_cast<std::size_t>(c->selection)]);
            else
                fields.emplace_back(key, nullptr);
            break;
        case model::ControlKind::Edit:
        case model::ControlKind::Static:
        case model::ControlKind::ComboBox: fields.emplace_back(key, c->caption); break;
        default: break;
        }
    }
    return kv::journal::Value::Object(std::move(fields));
}

LRESULT DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    // The dialog procedure sees messages before the default handling. WM_INITDIALOG is left out
    // because MakeDialog calls the procedure with it directly.
    if (w->dlgProc && message != WM_CREATE && message != WM_INITDIALOG) {
        // A nonzero return means the message was handled. The procedure may have destroyed the
        // window, so it is looked up again before its stored result is read.
        if (w->dlgProc(hwnd, message, wParam, lParam)) return (w = Find(hwnd)) ? w->dialogMsgResult : TRUE;
    }
    switch (message) {
    case WM_CLOSE: {
        // Close on a dialog's system menu is its Cancel.
        HWND cancel = GetDlgItem(hwnd, IDCANCEL);
        // The low word of lParam carries the button's handle and the high word the notification,
        // as in Win16. The dialog closes only if its procedure acts on the command.
        SendMessage(hwnd, WM_COMMAND, IDCANCEL,
                    MAKELPARAM(static_cast<WORD>(reinterpret_cast<std::uintptr_t>(cancel)), BN_CLICKED));
        return 0;
    }
    case WM_ERASEBKGND:
    case WM_PAINT: return DefWindowProc(hwnd, message, wParam, lParam);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// Performs one of the script's control lines on an open dialog.
bool ClickControl(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    if (!c || !IsWindowEnabled(c)) return false;
    SendMessage(c, BM_CLICK, 0, 0);
    return true;
}

}  // namespace kv::user

using namespace kv::user;
namespace journal = kv::journal;

// Runs a modal dialog: creates it, disables the owner, pumps messages until EndDialog marks it,
// then cleans up. Returns the EndDialog result, or -1 when the dialog could not be made or was
// destroyed without its result being read.
int DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM initParam) {
    HWND dialog = MakeDialog(instance, templateName, parent, proc, initParam, true);
    if (!dialog) return -1;
    // Taken now because the window may be gone when the closing journal entry needs the name.
    const std::string name = kv::model::DialogName(dialog);
    // A modal dialog disables its owner until it ends, as Windows does.
    const bool disableOwner = parent && IsWindowEnabled(parent);
    if (disableOwner) EnableWindow(parent, FALSE);
    // WM_INITDIALOG may already have called EndDialog; such a dialog is never shown and the loop
    // below stops at once.
    if (Window* w = Find(dialog); w && !w->dialogEnded) ShowWindow(dialog, SW_SHOW);
    journal::Emit("dialog", {{"name", name}, {"op", "open"}, {"controls", ControlsValue(dialog)}});
    if (kv::HasShell()) kv::Shell().DialogOpened(dialog);
    kv::ScriptedUser* user = kv::CurrentScriptedUser();
    if (user && IsWindow(dialog)) user->DialogOpened(dialog, name);

    const kv::host::ModalScope modal;
    for (;;) {
        // Looked up on every pass, since any message handled below can destroy the window.
        Window* w = Find(dialog);
        if (!w || w->dialogEnded) break;
        if (kv::host::CloseUnderway()) {
            // The program is closing: the dialog gets its Cancel, and ends
            // as cancelled even when it would not.
            SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
            if ((w = Find(dialog)) && !w->dialogEnded) EndDialog(dialog, IDCANCEL);
            continue;
        }
        MSG msg;
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The quit message is posted again so that the outer message loop also sees it
                // after this one ends.
                PostQuitMessage(static_cast<int>(msg.wParam));
                EndDialog(dialog, IDCANCEL);
                break;
            }
            if (!IsDialogMessage(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            continue;
        }
        FlushInstanceWindows();
        if (user) {
            int waitMs = 0;
            // The script acts only when the queue is empty, so each step finds the effects of the
            // one before it already handled.
            const auto step = user->NextDialogAction(dialog, &waitMs);
            // The action may have posted messages or ended the dialog, so the loop starts over
            // before anything waits.
            if (step == kv::ScriptedUser::Step::Acted) continue;
            if (step == kv::ScriptedUser::Step::Wait) {
                if (kv::HasShell()) kv::Shell().WaitForInput(waitMs);
                continue;
            }
        }
        if (!kv::HasShell() || !kv::Shell().WaitForInput(-1)) {
            // Nobody can ever answer: the dialog ends as cancelled.
            EndDialog(dialog, IDCANCEL);
        }
    }
    // Stays -1 when the window was destroyed without passing through EndDialog and this loop.
    int result = -1;
    if (Window* w = Find(dialog)) {
        result = w->dialogResult;
        journal::Emit("dialog",
                      {{"name", name}, {"op", "end"}, {"result", result}, {"controls", ControlsValue(dialog)}});
        if (kv::HasShell()) kv::Shell().DialogClosed(dialog);
    }
    // The owner is enabled before the dialog is destroyed, so that it can take activation back, as
    // in Windows. An owner that was already disabled, say by an outer dialog, stays so.
    if (disableOwner && IsWindow(parent)) EnableWindow(parent, TRUE);
    if (IsWindow(dialog)) DestroyWindow(dialog);
    return result;
}

// A modeless dialog has no loop of its own and leaves its owner enabled; the caller's message loop
// must serve it.
HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM initParam) {
    HWND dialog = MakeDialog(instance, templateName, parent, proc, initParam, false);
    if (!dialog) return nullptr;
    // The template is asked again because MakeDialog took WS_VISIBLE off the window's own style.
    const DialogTemplate* t = FindDialogResource(templateName);
    if (t && (t->style & WS_VISIBLE)) ShowWindow(dialog, SW_SHOW);
    journal::Emit("dialog",
                  {{"name", kv::model::DialogName(dialog)}, {"op", "open"}, {"controls", ControlsValue(dialog)}});
    if (kv::HasShell()) kv::Shell().DialogOpened(dialog);
    return dialog;
}

BOOL EndDialog(HWND dialog, int result) {
    Window* w = Find(dialog);
    if (!w || !w->isDialog) return FALSE;
    // Only marks and hides the dialog. The procedure that called this can go on using its
    // controls, and DialogBoxParam destroys the window once its loop sees the mark. A second call
    // replaces the result.
    w->dialogEnded = true;
    w->dialogResult = result;
    if (w->visible) ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

BOOL IsDialogMessage(HWND dialog, MSG* msg) {
    Window* d = Find(dialog);
    if (!d || !msg || !msg->hwnd) return FALSE;
    Window* target = Find(msg->hwnd);
    if (!target) return FALSE;
    // Only the dialog and its direct children are served; other windows' messages go back to the
    // caller.
    if (msg->hwnd != dialog && !(target->parent == dialog && (target->style & WS_CHILD))) return FALSE;
    // Enter presses OK and Escape presses Cancel. Enter is swallowed when OK is missing or
    // disabled, while Escape sends IDCANCEL even without a button.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        const int id = msg->wParam == VK_RETURN ? IDOK : IDCANCEL;
        HWND button = GetDlgItem(dialog, id);
        if (button && IsWindowEnabled(button))
            SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id),
                        MAKELPARAM(static_cast<WORD>(reinterpret_cast<std::uintptr_t>(button)), BN_CLICKED));
        else if (id == IDCANCEL)
            SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    }
    // The characters belonging to those two keys are dropped, or a control would receive them
    // after the key had done its work.
    if (msg->message == WM_CHAR && (msg->wParam == '\r' || msg->wParam == 27)) return TRUE;
    // TRUE means the message is finished with; a caller that dispatched it again would deliver it
    // twice.
    DispatchMessage(msg);
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
    Window* d = Find(dialog);
    if (!d) return nullptr;
    for (HWND h : d->controls)
        if (Window* c = Find(h); c && c->id == id) return h;
    // Finds child windows that are not in the dialog's own control list.
    for (Window* c : AllWindows())
        if (c->parent == dialog && (c->style & WS_CHILD) && c->id == id) return c->hwnd;
    return nullptr;
}

int GetDlgCtrlID(HWND control) {
    Window* c = Find(control);
    return c ? c->id : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) return FALSE;
    SetWindowText(c, text);
    return TRUE;
}

int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) {
        // A missing control reads as an empty string, so the caller never sees old buffer
        // contents.
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    return GetWindowText(c, buffer, size);
}

void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // The longest text, "-2147483648", needs 12 bytes with its terminating zero.
    char text[16];
    if (isSigned)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    else
        std::snprintf(text, sizeof text, "%u", value);
    SetDlgItemText(dialog, id, text);
}

// Accepts digits with spaces around them, and a leading minus when signed. Since 0 is also a
// proper value, a caller must look at translated to notice a failure: "12a" gives 0 and FALSE.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    char text[64] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    const char* p = text;
    while (*p == ' ') ++p;
    bool negative = false;
    if (isSigned && *p == '-') {
        negative = true;
        ++p;
    }
    if (*p < '0' || *p > '9') {
        if (translated) *translated = FALSE;
        return 0;
    }
    unsigned long long value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + static_cast<unsigned>(*p - '0');
        // Tested after each digit, so the 64-bit value cannot overflow: 4294967295 passes and
        // 4294967296 is refused.
        if (value > 0xFFFFFFFFull) {
            if (translated) *translated = FALSE;
            return 0;
        }
        ++p;
    }
    while (*p == ' ') ++p;
    if (*p) {
        if (translated) *translated = FALSE;
        return 0;
    }
    if (translated) *translated = TRUE;
    // A negative number comes back in two's complement: "-12" gives 0xFFFFFFF4, which the caller
    // casts to int.
    return negative ? static_cast<UINT>(-static_cast<long long>(value)) : static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) return FALSE;
    SendMessage(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    return c ? static_cast<UINT>(SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
    // Ids in the range without a control are skipped. A checkId outside the range clears the whole
    // group.
    for (int id = firstId; id <= lastId; ++id)
        if (HWND c = GetDlgItem(dialog, id)) SendMessage(c, BM_SETCHECK, id == checkId ? 1 : 0, 0);
    return TRUE;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(dialog, id);
    return c ? SendMessage(c, message, wParam, lParam) : 0;
}

void MapDialogRect(HWND dialog, RECT* rect) {
    // The dialog handle is not consulted, because the same base units serve every dialog.
    if (!rect) return;
    rect->left = PxX(rect->left);
    rect->right = PxX(rect->right);
    rect->top = PxY(rect->top);
    rect->bottom = PxY(rect->bottom);
}
