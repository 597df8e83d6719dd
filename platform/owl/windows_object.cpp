// The framework's base object: children, the transfer walk, and the window
// procedure that turns a message into a call of the object's handler.
#include <algorithm>
#include <cstring>

#include "owl/owl.h"
#include "owl/owl_internal.h"

namespace kv::owl {
TWindowsObject* creatingObject = nullptr;
DialogFrame* currentDialogFrame = nullptr;
}  // namespace kv::owl

TWindowsObject::TWindowsObject(TWindowsObject* parent, HINSTANCE module) : Parent(parent) {
    if (module == nullptr) {
        if (parent != nullptr)
            module = parent->Module;
        else if (TApplication* app = GetApplicationObject())
            module = app->hInstance;
    }
    Module = module;
    if (parent != nullptr) parent->AddChild(this);
}

TWindowsObject::~TWindowsObject() { ReleaseObject(); }

void TWindowsObject::ReleaseObject() {
    if (released) return;
    released = true;
    // The derived parts of this object are gone or going: no handler may run
    // again, and messages for the handle go to DefWindowProc from now on.
    messageHandlers.clear();
    commandHandlers.clear();

    // Children first, so each closes (and shows its boxes) while its owner
    // still exists. They remove themselves from a list we no longer hold.
    std::vector<TWindowsObject*> kids;
    kids.swap(children);
    for (TWindowsObject* kid : kids) delete kid;

    HWND own = HWindow;
    DetachHandle();
    const bool destroyed = own != nullptr && IsWindow(own) && DestroyWindow(own);
    kv::owl::RemoveModeless(this);
    if (TApplication* app = GetApplicationObject()) {
        if (app->MainWindow == this) {
            app->MainWindow = nullptr;
            // WM_DESTROY no longer reaches a handler, so post the quit here.
            if (destroyed) PostQuitMessage(0);
        }
        if (app->KBHandlerWnd == this) app->KBHandlerWnd = nullptr;
    }
    if (Parent != nullptr) Parent->RemoveChild(this);
    Parent = nullptr;
    delete[] Title;
    Title = nullptr;
}

LPCSTR TWindowsObject::GetClassName() { return "KvWindowsObject"; }

void TWindowsObject::GetWindowClass(WNDCLASS& wc) {
    wc.lpfnWndProc = StdWndProc;
    wc.hInstance = Module;
}

void TWindowsObject::SetupWindow() {
    // Children made before this window existed get their system windows now.
    const std::vector<TWindowsObject*> kids = children;
    for (TWindowsObject* kid : kids) {
        if (kid->HWindow == nullptr && kid->Status == 0 && !kid->Create()) Status = EM_INVALIDCHILD;
    }
}

void TWindowsObject::RunSetupOnce() {
    if (setupDone) return;
    setupDone = true;
    SetupWindow();
}

BOOL TWindowsObject::CanClose() {
    for (TWindowsObject* kid : children) {
        if (kid->HWindow != nullptr && !kid->CanClose()) return FALSE;
    }
    return TRUE;
}

void TWindowsObject::Destroy() {
    HWND own = HWindow;
    if (own == nullptr) return;
    if (IsWindow(own)) DestroyWindow(own);
    // WM_NCDESTROY normally detached us; make sure even when it did not come.
    if (HWindow == own) DetachHandle();
    // Controls and child windows went with their parent.
    for (TWindowsObject* kid : children) {
        if (kid->HWindow != nullptr && !IsWindow(kid->HWindow)) kid->DetachHandle();
    }
}

void TWindowsObject::CloseWindow() {
    TApplication* app = GetApplicationObject();
    const BOOL may = (app != nullptr && app->MainWindow == this) ? app->CanClose() : CanClose();
    if (may) ShutDownWindow();
}

void TWindowsObject::ShutDownWindow() {
    Destroy();
    delete this;
}

void TWindowsObject::Show(int showCommand) {
    if (HWindow != nullptr) ShowWindow(HWindow, showCommand);
}

WORD TWindowsObject::Transfer(void*, WORD) { return 0; }

void TWindowsObject::TransferData(WORD direction) {
    if (TransferBuffer == nullptr) return;
    auto* cursor = static_cast<char*>(TransferBuffer);
    for (TWindowsObject* kid : children) {
        if (kid->IsTransferEnabled()) cursor += kid->Transfer(cursor, direction);
    }
}

void TWindowsObject::EnableTransfer() { transferEnabled = true; }

void TWindowsObject::DisableTransfer() { transferEnabled = false; }

void TWindowsObject::RespondToMessage(UINT message, Handler handler) { messageHandlers[message] = std::move(handler); }

void TWindowsObject::RespondToCommand(UINT commandId, Handler handler) {
    commandHandlers[commandId] = std::move(handler);
}

namespace {
// Menus send lParam 0 and accelerators 1 in the high word; a control sends
// its handle.
bool FromControl(const TMessage& msg) {
    if (msg.LParam == 0) return false;
    return LOWORD(static_cast<DWORD>(msg.LParam)) != 0 || IsWindow(reinterpret_cast<HWND>(msg.LParam));
}
}  // namespace

LRESULT TWindowsObject::HandleMessage(TMessage& msg) {
    // A handler may delete this object (Close, Exit): run a copy of it, and
    // touch nothing of the object afterwards.
    if (auto it = messageHandlers.find(msg.Message); it != messageHandlers.end()) {
        Handler handler = it->second;
        handler(msg);
        return msg.Result;
    }
    if (msg.Message == WM_COMMAND) {
        const UINT id = LOWORD(static_cast<DWORD>(msg.WParam));
        if (auto it = commandHandlers.find(id); it != commandHandlers.end()) {
            Handler handler = it->second;
            handler(msg);
            return msg.Result;
        }
        if (!FromControl(msg))
            DefCommandProc(msg);
        else
            DefChildProc(msg);
        return msg.Result;
    }
    DefWndProc(msg);
    return msg.Result;
}

void TWindowsObject::DefWndProc(TMessage& msg) {
    msg.Result = DefWindowProc(msg.Receiver, msg.Message, msg.WParam, msg.LParam);
}

void TWindowsObject::DefCommandProc(TMessage& msg) { DefWndProc(msg); }

void TWindowsObject::DefChildProc(TMessage& msg) { DefWndProc(msg); }

TApplication* TWindowsObject::GetApplication() const { return GetApplicationObject(); }

TWindowsObject* TWindowsObject::ChildWithId(int id) const {
    for (TWindowsObject* kid : children) {
        if (auto* window = dynamic_cast<TWindow*>(kid); window != nullptr && window->Attr.Id == id) return kid;
    }
    return nullptr;
}

void TWindowsObject::ForEach(const std::function<void(TWindowsObject*)>& action) const {
    const std::vector<TWindowsObject*> kids = children;
    for (TWindowsObject* kid : kids) action(kid);
}

void TWindowsObject::SetTitleText(LPCSTR text) {
    char* copy = nullptr;
    if (text != nullptr) {
        const std::size_t length = std::strlen(text);
        copy = new char[length + 1];
        std::memcpy(copy, text, length + 1);
    }
    delete[] Title;
    Title = copy;
}

void TWindowsObject::AddChild(TWindowsObject* child) {
    if (child != nullptr && std::find(children.begin(), children.end(), child) == children.end())
        children.push_back(child);
}

void TWindowsObject::RemoveChild(TWindowsObject* child) {
    children.erase(std::remove(children.begin(), children.end(), child), children.end());
}

void TWindowsObject::AttachHandle(HWND hwnd) {
    HWindow = hwnd;
    if (hwnd != nullptr) SetWindowUserData(hwnd, this);
}

void TWindowsObject::DetachHandle() {
    if (HWindow != nullptr && IsWindow(HWindow) && GetWindowUserData(HWindow) == this)
        SetWindowUserData(HWindow, nullptr);
    HWindow = nullptr;
    // A later system window (a dialog run again) is set up anew.
    setupDone = false;
}

TWindowsObject* TWindowsObject::FromHandle(HWND hwnd) {
    if (hwnd == nullptr) return nullptr;
    return static_cast<TWindowsObject*>(GetWindowUserData(hwnd));
}

LRESULT TWindowsObject::StdWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    TWindowsObject* object = FromHandle(hwnd);
    if (object == nullptr) {
        if (kv::owl::creatingObject != nullptr) {
            object = kv::owl::creatingObject;
            kv::owl::creatingObject = nullptr;
        } else if (message == WM_CREATE && lParam != 0) {
            object = static_cast<TWindowsObject*>(reinterpret_cast<CREATESTRUCT*>(lParam)->lpCreateParams);
        }
        if (object == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
        object->AttachHandle(hwnd);
    }
    if (message == WM_CREATE) object->RunSetupOnce();

    TMessage msg{hwnd, message, wParam, lParam, 0};
    object->HandleMessage(msg);
    if (message == WM_NCDESTROY && FromHandle(hwnd) == object) object->DetachHandle();
    return msg.Result;
}
