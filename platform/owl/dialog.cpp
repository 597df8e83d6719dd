// Dialogs from resource templates: modal (Execute) and modeless (Create),
// the binding of control objects, the transfer on set-up and on OK.
#include <algorithm>
#include <cstring>

#include "owl/owl.h"
#include "owl/owl_internal.h"

namespace kv::owl {
namespace {
std::vector<TDialog*>& Modeless() {
    static std::vector<TDialog*> dialogs;
    return dialogs;
}
}  // namespace

void AddModeless(TDialog* dialog) {
    if (std::find(Modeless().begin(), Modeless().end(), dialog) == Modeless().end()) Modeless().push_back(dialog);
}

void RemoveModeless(TWindowsObject* dialog) {
    auto& list = Modeless();
    list.erase(std::remove(list.begin(), list.end(), dialog), list.end());
}

std::vector<TDialog*> ModelessDialogs() { return Modeless(); }
}  // namespace kv::owl

namespace {
char* CopyName(LPCSTR name) {
    if (name == nullptr) return nullptr;
    // An integer resource id travels as it is.
    if (IS_INTRESOURCE(name)) return const_cast<char*>(name);
    const std::size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    return copy;
}
}  // namespace

TDialog::TDialog(TWindowsObject* parent, LPCSTR resourceName, HINSTANCE module)
    : TWindowsObject(parent, module), resourceName(CopyName(resourceName)) {
    RespondToCommand(IDOK, [this](TMessage& m) { Ok(m); });
    RespondToCommand(IDCANCEL, [this](TMessage& m) { Cancel(m); });
    // Close on the system menu is Cancel, through the command so that a
    // derived dialog's own IDCANCEL handling applies.
    RespondToMessage(WM_CLOSE, [this](TMessage& m) {
        TMessage command{m.Receiver, WM_COMMAND, static_cast<WPARAM>(IDCANCEL), 0, 0};
        // The close itself is handled, whatever the command's handler does.
        kv::owl::DialogFrame frame;
        frame.outer = kv::owl::currentDialogFrame;
        kv::owl::currentDialogFrame = &frame;
        HandleMessage(command);
        kv::owl::currentDialogFrame = frame.outer;
        m.Result = 0;
    });
}

TDialog::~TDialog() {
    ReleaseObject();
    if (resourceName != nullptr && !IS_INTRESOURCE(resourceName)) delete[] resourceName;
}

BOOL TDialog::Create() {
    if (HWindow != nullptr) return TRUE;
    IsModal = FALSE;
    HWND parent = Parent != nullptr ? Parent->HWindow : nullptr;
    TWindowsObject* outer = kv::owl::creatingObject;
    kv::owl::creatingObject = this;
    HWND hwnd = CreateDialogParam(Module, resourceName, parent, StdDlgProc, reinterpret_cast<LPARAM>(this));
    kv::owl::creatingObject = outer;
    if (hwnd == nullptr) {
        if (HWindow != nullptr) DetachHandle();
        Status = EM_INVALIDWINDOW;
        return FALSE;
    }
    if (HWindow != hwnd) {
        AttachHandle(hwnd);
        RunSetupOnce();
    }
    kv::owl::AddModeless(this);
    return TRUE;
}

int TDialog::Execute() {
    if (HWindow != nullptr) return -1;
    IsModal = TRUE;
    Result = 0;
    HWND parent = Parent != nullptr ? Parent->HWindow : nullptr;
    TWindowsObject* outer = kv::owl::creatingObject;
    kv::owl::creatingObject = this;
    const int result = DialogBoxParam(Module, resourceName, parent, StdDlgProc, reinterpret_cast<LPARAM>(this));
    kv::owl::creatingObject = outer;
    // The system window is gone: forget its handle and the controls'.
    if (HWindow != nullptr) DetachHandle();
    for (TWindowsObject* kid : children) kid->HWindow = nullptr;
    IsModal = FALSE;
    if (result < 0) {
        Status = EM_INVALIDWINDOW;
        return result;
    }
    Result = result;
    return result;
}

void TDialog::SetupWindow() {
    // Bind each control object to the template's control with its id;
    // other children are windows of their own and are created.
    for (TWindowsObject* kid : children) {
        if (auto* control = dynamic_cast<TControl*>(kid); control != nullptr && control->IsFromResource()) {
            control->HWindow = GetDlgItem(HWindow, control->ResourceId());
            if (control->HWindow == nullptr) Status = EM_INVALIDCHILD;
        }
    }
    for (TWindowsObject* kid : children) {
        auto* control = dynamic_cast<TControl*>(kid);
        if (control != nullptr && control->IsFromResource()) {
            if (control->HWindow != nullptr) control->SetupWindow();
        } else if (kid->HWindow == nullptr && kid->Status == 0 && !kid->Create()) {
            Status = EM_INVALIDCHILD;
        }
    }
    if (TransferBuffer != nullptr) TransferData(TF_SETDATA);
}

void TDialog::Ok(TMessage&) { CloseWindow(IDOK); }

void TDialog::Cancel(TMessage&) { ShutDownWindow(IDCANCEL); }

void TDialog::CloseWindow(int result) {
    if (!CanClose()) return;
    TransferData(TF_GETDATA);
    ShutDownWindow(result);
}

void TDialog::CloseWindow() { CloseWindow(IDCANCEL); }

void TDialog::ShutDownWindow(int result) {
    const bool modal = IsModal;
    Destroy(result);
    // A modal dialog belongs to whoever ran Execute; a modeless one ends here.
    if (!modal) delete this;
}

void TDialog::ShutDownWindow() { ShutDownWindow(IDCANCEL); }

void TDialog::Destroy(int result) {
    if (HWindow == nullptr) return;
    if (IsModal) {
        Result = result;
        EndDialog(HWindow, result);
        return;
    }
    kv::owl::RemoveModeless(this);
    TWindowsObject::Destroy();
    for (TWindowsObject* kid : children)
        if (dynamic_cast<TControl*>(kid) != nullptr) kid->HWindow = nullptr;
}

void TDialog::Destroy() { Destroy(IDCANCEL); }

HWND TDialog::GetItemHandle(int id) { return HWindow != nullptr ? GetDlgItem(HWindow, id) : nullptr; }

LRESULT TDialog::SendDlgItemMsg(int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return HWindow != nullptr ? SendDlgItemMessage(HWindow, id, message, wParam, lParam) : 0;
}

void TDialog::DefWndProc(TMessage& msg) {
    // USER's dialog manager does a dialog's default processing when the
    // dialog procedure answers FALSE.
    if (kv::owl::currentDialogFrame != nullptr) kv::owl::currentDialogFrame->defaulted = true;
    msg.Result = 0;
}

BOOL TDialog::StdDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    TWindowsObject* object = FromHandle(hwnd);
    if (object == nullptr) {
        if (kv::owl::creatingObject != nullptr) {
            object = kv::owl::creatingObject;
            kv::owl::creatingObject = nullptr;
        } else if (message == WM_INITDIALOG) {
            object = reinterpret_cast<TWindowsObject*>(lParam);
        }
        if (object == nullptr) return FALSE;
        object->AttachHandle(hwnd);
    }
    if (message == WM_INITDIALOG) {
        object->RunSetupOnce();
        TMessage msg{hwnd, message, wParam, lParam, 0};
        kv::owl::DialogFrame frame;
        frame.outer = kv::owl::currentDialogFrame;
        kv::owl::currentDialogFrame = &frame;
        object->HandleMessage(msg);
        kv::owl::currentDialogFrame = frame.outer;
        // TRUE: USER puts the focus on the first tab stop.
        return TRUE;
    }

    TMessage msg{hwnd, message, wParam, lParam, 0};
    kv::owl::DialogFrame frame;
    frame.outer = kv::owl::currentDialogFrame;
    kv::owl::currentDialogFrame = &frame;
    object->HandleMessage(msg);
    kv::owl::currentDialogFrame = frame.outer;
    if (message == WM_NCDESTROY && FromHandle(hwnd) == object) object->DetachHandle();
    return frame.defaulted ? FALSE : TRUE;
}
