// Control objects: bound to a dialog's control by id (or, for a list box,
// made as a child window), and their parts in the transfer.
#include <algorithm>
#include <cstring>
#include <vector>

#include "owl/owl.h"

TControl::TControl(TWindowsObject* parent, int resourceId, HINSTANCE module) : TWindow(parent, nullptr, module) {
    Attr.Id = resourceId;
    Attr.Style = WS_CHILD | WS_VISIBLE;
    // Controls stay out of the transfer unless a derived constructor enables it again, as
    // TCheckBox and TStatic do.
    DisableTransfer();
}

TControl::~TControl() {
    // The dialog owns a template's control and destroys it with itself.
    if (fromResource) HWindow = nullptr;
}

// Binds to a template's control or makes a new window, depending on fromResource. A repeated call
// returns at once and does not run SetupWindow again. Either way HWindow is set before
// SetupWindow, which may send messages to it.
BOOL TControl::Create() {
    if (HWindow != nullptr) return TRUE;
    if (fromResource) {
        HWND dialog = Parent != nullptr ? Parent->HWindow : nullptr;
        // The dialog's window must exist by now, since the control is looked up inside it by id.
        HWindow = dialog != nullptr ? GetDlgItem(dialog, Attr.Id) : nullptr;
        if (HWindow == nullptr) {
            Status = EM_INVALIDCHILD;
            return FALSE;
        }
        SetupWindow();
        return TRUE;
    }
    // USER's own control classes: no framework window procedure, so the
    // object keeps the handle without claiming the window's data slot.
    HWND parent = Parent != nullptr ? Parent->HWindow : nullptr;
    // For a child window the menu argument carries the control id, hence the cast of Attr.Id.
    HWindow = CreateWindow(GetClassName(), Title != nullptr ? Title : "", Attr.Style, Attr.X, Attr.Y, Attr.W, Attr.H,
                           parent, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(Attr.Id)), Module, nullptr);
    if (HWindow == nullptr) {
        Status = EM_INVALIDCHILD;
        return FALSE;
    }
    SetupWindow();
    return TRUE;
}

TButton::TButton(TWindowsObject* parent, int resourceId, HINSTANCE module) : TControl(parent, resourceId, module) {}

LPCSTR TButton::GetClassName() { return "BUTTON"; }

TGroupBox::TGroupBox(TWindowsObject* parent, int resourceId, HINSTANCE module) : TControl(parent, resourceId, module) {}

TCheckBox::TCheckBox(TWindowsObject* parent, int resourceId, TGroupBox* group, HINSTANCE module)
    : TButton(parent, resourceId, module), Group(group) {
    EnableTransfer();
}

WORD TCheckBox::GetCheck() { return static_cast<WORD>(SendMessage(HWindow, BM_GETCHECK, 0, 0)); }

void TCheckBox::SetCheck(WORD state) { SendMessage(HWindow, BM_SETCHECK, state, 0); }

// Any state other than BF_CHECKED, a grayed one included, turns into checked.
void TCheckBox::Toggle() { SetCheck(GetCheck() == BF_CHECKED ? BF_UNCHECKED : BF_CHECKED); }

// The size is returned whatever the direction, and data is touched only for TF_GETDATA and
// TF_SETDATA, so another direction just asks for the size.
WORD TCheckBox::Transfer(void* data, WORD direction) {
    // The record may be packed: copy the word rather than cast the pointer.
    if (direction == TF_GETDATA) {
        const WORD state = GetCheck();
        std::memcpy(data, &state, sizeof state);
    } else if (direction == TF_SETDATA) {
        WORD state;
        std::memcpy(&state, data, sizeof state);
        SetCheck(state);
    }
    return sizeof(WORD);
}

TRadioButton::TRadioButton(TWindowsObject* parent, int resourceId, TGroupBox* group, HINSTANCE module)
    : TCheckBox(parent, resourceId, group, module) {}

// TextLen counts the terminator: a field of 21 holds 20 characters.
TStatic::TStatic(TWindowsObject* parent, int resourceId, WORD textLen, HINSTANCE module)
    : TControl(parent, resourceId, module), TextLen(textLen) {
    EnableTransfer();
}

LPCSTR TStatic::GetClassName() { return "STATIC"; }

int TStatic::GetText(LPSTR buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    // Emptied first, so the caller gets a valid string even when there is no window.
    buffer[0] = '\0';
    return HWindow != nullptr ? GetWindowText(HWindow, buffer, size) : 0;
}

void TStatic::SetText(LPCSTR text) {
    if (HWindow != nullptr) SetWindowText(HWindow, text != nullptr ? text : "");
}

int TStatic::GetTextLen() { return HWindow != nullptr ? GetWindowTextLength(HWindow) : 0; }

void TStatic::Clear() { SetText(""); }

WORD TStatic::Transfer(void* data, WORD direction) {
    // A control with no text length takes no room in the record. This return also guarantees that
    // the vectors below are not empty, which text.back() needs.
    if (TextLen == 0) return 0;
    auto* field = static_cast<char*>(data);
    if (direction == TF_GETDATA) {
        // The whole field is written, so no stale bytes follow the text.
        std::vector<char> text(TextLen, '\0');
        // GetWindowText stops at TextLen - 1 characters: with TextLen 5, "abcdefg" is stored as
        // "abcd" and a NUL.
        GetText(text.data(), TextLen);
        std::memcpy(field, text.data(), TextLen);
    } else if (direction == TF_SETDATA) {
        // A field that lacks its terminator is cut at its last byte.
        std::vector<char> text(field, field + TextLen);
        text.back() = '\0';
        SetText(text.data());
    }
    return TextLen;
}

TEdit::TEdit(TWindowsObject* parent, int resourceId, WORD textLen, HINSTANCE module)
    : TStatic(parent, resourceId, textLen, module) {}

LPCSTR TEdit::GetClassName() { return "EDIT"; }

void TEdit::SetupWindow() {
    TStatic::SetupWindow();
    // The limit leaves room for the terminator, so what is typed fits the transfer field. A
    // TextLen of 1 is skipped because EM_LIMITTEXT takes 0 as the largest limit, not as no text.
    if (HWindow != nullptr && TextLen > 1) SendMessage(HWindow, EM_LIMITTEXT, TextLen - 1, 0);
}

BOOL TEdit::CanClose() { return TRUE; }

TListBox::TListBox(TWindowsObject* parent, int resourceId, HINSTANCE module) : TControl(parent, resourceId, module) {}

TListBox::TListBox(TWindowsObject* parent, int id, int x, int y, int w, int h, HINSTANCE module)
    : TControl(parent, id, module) {
    // This sends Create down the CreateWindow path, so it must be set before Create runs. The
    // style is replaced as a whole, hence the repeated child and visible bits.
    fromResource = false;
    Attr.Style = WS_CHILD | WS_VISIBLE | LBS_STANDARD;
    Attr.X = x;
    Attr.Y = y;
    Attr.W = w;
    Attr.H = h;
}

LPCSTR TListBox::GetClassName() { return "LISTBOX"; }

// LBS_STANDARD includes sorting, so the index returned is where the item landed, not necessarily
// the end.
int TListBox::AddString(LPCSTR text) {
    return static_cast<int>(
        SendMessage(HWindow, comboMessages ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

int TListBox::GetCount() {
    return static_cast<int>(SendMessage(HWindow, comboMessages ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
}

// No size is passed along, so the buffer must hold the whole item and its terminator.
int TListBox::GetString(LPSTR buffer, int index) {
    return static_cast<int>(SendMessage(HWindow, comboMessages ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(index),
                                        reinterpret_cast<LPARAM>(buffer)));
}

// Gives -1 (LB_ERR or CB_ERR) when nothing is selected.
int TListBox::GetSelIndex() {
    return static_cast<int>(SendMessage(HWindow, comboMessages ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
}

// An index of -1 clears the selection; the message then returns -1 as well, so that result alone
// does not mean failure.
int TListBox::SetSelIndex(int index) {
    return static_cast<int>(
        SendMessage(HWindow, comboMessages ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0));
}

void TListBox::ClearList() { SendMessage(HWindow, comboMessages ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0); }

TComboBox::TComboBox(TWindowsObject* parent, int resourceId, WORD textLen, HINSTANCE module)
    : TListBox(parent, resourceId, module), TextLen(textLen) {
    // The inherited list methods choose CB_ over LB_ messages by this flag; a combo box does not
    // answer the LB_ numbers.
    comboMessages = true;
}

LPCSTR TComboBox::GetClassName() { return "COMBOBOX"; }
