// The module object: the "Application Error" box and the checks every new
// window and dialog passes before it is created or run.
#include <cstdio>
#include <cstring>

#include "owl/owl.h"

TModule::TModule(LPCSTR name, HINSTANCE instance) : hInstance(instance) {
    const char* text = name != nullptr ? name : "";
    const std::size_t length = std::strlen(text);
    Name = new char[length + 1];
    std::memcpy(Name, text, length + 1);
}

TModule::~TModule() { delete[] Name; }

void TModule::Error(int errorCode) {
    char text[48];
    std::snprintf(text, sizeof text, "Error code = %d. Continue?", errorCode);
    if (MessageBox(nullptr, text, "Application Error", MB_YESNO | MB_ICONHAND) == IDNO) {
        // An orderly end: the message loop takes the quit message, and the
        // application object then closes the main window as usual.
        PostQuitMessage(0);
    }
}

TWindowsObject* TModule::ValidWindow(TWindowsObject* object) {
    if (object == nullptr) {
        Error(EM_OUTOFMEMORY);
        return nullptr;
    }
    if (object->Status != 0) {
        Error(object->Status);
        delete object;
        return nullptr;
    }
    return object;
}

TWindowsObject* TModule::MakeWindow(TWindowsObject* object) {
    if (ValidWindow(object) == nullptr) return nullptr;
    if (!object->Create()) {
        Error(object->Status != 0 ? object->Status : EM_INVALIDWINDOW);
        delete object;
        return nullptr;
    }
    return object;
}

int TModule::ExecDialog(TWindowsObject* dialog) {
    if (ValidWindow(dialog) == nullptr) return EM_INVALIDWINDOW;
    auto* modal = dynamic_cast<TDialog*>(dialog);
    if (modal == nullptr) {
        Error(EM_INVALIDWINDOW);
        delete dialog;
        return EM_INVALIDWINDOW;
    }
    int result = modal->Execute();
    if (result < 0) {
        result = modal->Status != 0 ? modal->Status : EM_INVALIDWINDOW;
        Error(result);
    }
    delete modal;
    return result;
}
