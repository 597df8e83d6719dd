// What the framework's files share: the object being created, the open
// modeless dialogs and the dialog procedure's "not handled" mark.
#pragma once

// Private to platform/owl: other modules use its public headers.
#ifndef KV_MODULE_OWL
#error "owl_internal.h is private to platform/owl"
#endif

#include <vector>

#include "owl/owl.h"

namespace kv::owl {

// The object whose system window CreateWindow or a dialog call is making:
// the first message for the new handle attaches it, whatever that message is.
extern TWindowsObject* creatingObject;

// Modeless dialogs that exist, for the message loop's IsDialogMessage.
void AddModeless(TDialog* dialog);
void RemoveModeless(TWindowsObject* dialog);
std::vector<TDialog*> ModelessDialogs();

// A dialog procedure answers FALSE (let USER's dialog manager act) when the
// object left the message to its default processing. Each call of the
// dialog procedure has its own mark, so a nested SendMessage cannot mix them.
struct DialogFrame {
    bool defaulted = false;
    DialogFrame* outer = nullptr;
};
extern DialogFrame* currentDialogFrame;

}  // namespace kv::owl
