// Modal and modeless dialogs: results, the transfer on set-up and on OK,
// Cancel that copies nothing back, and the controls' parts in it.
#include <cstring>

#include "owl_fixture.h"
#include "user/host_input.h"

namespace {

using owltest::Click;
using owltest::Item;
using owltest::OwlTest;
using owltest::RegisterDialog;

// Runs dialogs made from two registered templates and checks their results and the data they move
// between a record and the controls. A test queues its acts in user.dialogActs before it opens the
// dialog, and the dialog takes them one at a time, each with its own window handle. At set-up the
// transfer buffer is written into the controls; an accepted OK writes the controls back, while
// Cancel leaves the buffer alone. The controls take their parts of the buffer in the order their
// objects were constructed.
constexpr DWORD AUTORADIO = BS_AUTORADIOBUTTON | WS_TABSTOP;

class DialogTest : public OwlTest {
protected:
    void SetUp() override {
        OwlTest::SetUp();
        RegisterDialog("ONEBUTTON", {Item("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP)});
        // WS_GROUP on 107 and again on 110 makes 107 and 108 one radio group, so checking one
        // clears the other. The template lists 110 before 109 and need not follow the transfer
        // order, which comes from the objects.
        RegisterDialog("RECORD", {
                                     Item("EDIT", "", 106, WS_BORDER | WS_TABSTOP),
                                     Item("BUTTON", "Left", 107, AUTORADIO | WS_GROUP),
                                     Item("BUTTON", "Right", 108, AUTORADIO),
                                     Item("BUTTON", "Box", 110, BS_GROUPBOX | WS_GROUP),
                                     Item("BUTTON", "Keep", 109, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP),
                                     Item("STATIC", "", 111, SS_LEFT),
                                     Item("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP),
                                     Item("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP),
                                 });
    }
};

#pragma pack(push, 1)
// The transfer walks this record by byte counts, so the fields must follow each other without
// gaps: offsets 0, 10, 12, 14 and 16, 24 bytes in all.
struct Record {
    char text[10];
    WORD left;
    WORD right;
    WORD keep;
    char label[8];
};
#pragma pack(pop)

// The record dialog's objects, in transfer order; the group box takes no part.
struct RecordDialog : TDialog {
    // The order of these lines is the order of the record's fields; swapping two of them would
    // send a control to the wrong bytes. The group box has to exist before the check box that is
    // given it. TransferBuffer keeps a pointer to the caller's record, which must therefore
    // outlive the dialog's run.
    RecordDialog(Record* record) : TDialog(nullptr, "record") {
        // The size of 10 includes the terminator, so at most nine characters can be typed.
        edit = new TEdit(this, 106, sizeof record->text);
        left = new TRadioButton(this, 107, nullptr);
        right = new TRadioButton(this, 108, nullptr);
        group = new TGroupBox(this, 110);
        keep = new TCheckBox(this, 109, group);
        label = new TStatic(this, 111, sizeof record->label);
        TransferBuffer = record;
    }
    // These pointers are for the tests to reach the controls; nothing here deletes through them.
    TEdit* edit;
    TRadioButton* left;
    TRadioButton* right;
    TGroupBox* group;
    TCheckBox* keep;
    TStatic* label;
};

// Returns at most 63 characters, and an empty string if the call writes nothing.
std::string DlgText(HWND dialog, int id) {
    char text[64] = "";
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

TEST_F(DialogTest, TheWayADialogEndsIsItsResult) {
    struct Case {
        const char* how;
        std::function<void(HWND)> act;
        int result;
    };
    const Case cases[] = {
        {"OK button", [](HWND d) { Click(d, IDOK); }, IDOK},
        {"Close on the system menu", [](HWND d) { kv::host::UserClosed(d); }, IDCANCEL},
        {"WM_CLOSE", [](HWND d) { SendMessage(d, WM_CLOSE, 0, 0); }, IDCANCEL},
        {"Cancel command", [](HWND d) { SendMessage(d, WM_COMMAND, IDCANCEL, 0); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        // One act per run, queued first because Execute does not return until the dialog has
        // ended.
        user.dialogActs.push_back(c.act);
        // Resource names match without regard to case.
        TDialog dialog(nullptr, "OneButton");
        EXPECT_EQ(dialog.Execute(), c.result) << c.how;
        // The dialog object is on the stack and outlives its window, so its cleared handle can be
        // checked.
        EXPECT_EQ(dialog.HWindow, nullptr) << c.how;
        // An empty queue proves that the act really ran and the dialog did not end by itself.
        EXPECT_TRUE(user.dialogActs.empty()) << c.how;
    }
}

TEST_F(DialogTest, SetUpFillsTheControlsAndOkCopiesThemBack) {
    Record record{};
    std::strcpy(record.text, "old");
    record.left = 1;
    record.right = 0;
    record.keep = 0;
    std::strcpy(record.label, "label");
    const Record initial = record;

    RecordDialog* dialog = new RecordDialog(&record);
    std::string shownText, shownLabel;
    // 9 is no check state, so a value that was never read cannot pass for a right one.
    UINT shownLeft = 9, shownRight = 9, shownKeep = 9;
    int limit = -1;
    Record whileOpen{};
    // The first act just looks, before the next one changes anything; the third presses OK.
    user.dialogActs.push_back([&](HWND d) {
        shownText = DlgText(d, 106);
        shownLabel = DlgText(d, 111);
        shownLeft = IsDlgButtonChecked(d, 107);
        shownRight = IsDlgButtonChecked(d, 108);
        shownKeep = IsDlgButtonChecked(d, 109);
        // The pointer leads into the temporary view, so it is used within the same expression.
        limit = Control(Describe(d), 106)->textLimit;
        whileOpen = record;
    });
    user.dialogActs.push_back([](HWND d) {
        // Checking 108 clears 107 because both are automatic buttons of one group.
        Click(d, 108);
        Click(d, 109);
        kv::host::UserEditedText(GetDlgItem(d, 106), "a longer text");
        SetDlgItemText(d, 111, "new");
    });
    user.dialogActs.push_back([](HWND d) { Click(d, IDOK); });
    // The dialog object above was made without an application object; one is needed only for
    // ExecDialog below.
    EXPECT_EQ(GetApplicationObject(), nullptr);
    TApplication app("Test", nullptr, nullptr, nullptr, SW_SHOW);
    // The test does not delete the dialog after this call, unlike those that call Execute on their
    // own object.
    EXPECT_EQ(app.ExecDialog(dialog), IDOK);

    EXPECT_EQ(shownText, "old");
    EXPECT_EQ(shownLabel, "label");
    EXPECT_EQ(shownLeft, 1u);
    EXPECT_EQ(shownRight, 0u);
    EXPECT_EQ(shownKeep, 0u);
    EXPECT_EQ(limit, 9) << "an edit takes its text length less the terminator";
    // The record has no padding and the copy was taken whole, so comparing bytes is exact.
    EXPECT_EQ(std::memcmp(&whileOpen, &initial, sizeof record), 0) << "the record is not touched while the dialog runs";

    // "a longer text" is cut after nine characters, which leaves the blank at the end; with the
    // terminator it fills all ten bytes.
    EXPECT_STREQ(record.text, "a longer ") << "nine characters were typed at most";
    EXPECT_EQ(record.left, 0);
    EXPECT_EQ(record.right, 1);
    EXPECT_EQ(record.keep, 1);
    EXPECT_STREQ(record.label, "new");
}

TEST_F(DialogTest, CancelLeavesTheRecordAsItWas) {
    Record record{};
    std::strcpy(record.text, "keep me");
    record.right = 1;
    const Record before = record;
    RecordDialog* dialog = new RecordDialog(&record);
    user.dialogActs.push_back([](HWND d) {
        // Changes a radio button, the check box and the edit, so a copy back of any of these would
        // show in the record.
        Click(d, 107);
        Click(d, 109);
        kv::host::UserEditedText(GetDlgItem(d, 106), "changed");
    });
    user.dialogActs.push_back([](HWND d) { Click(d, IDCANCEL); });
    TApplication app("Test", nullptr, nullptr, nullptr, SW_SHOW);
    EXPECT_EQ(app.ExecDialog(dialog), IDCANCEL);
    EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);
}

TEST_F(DialogTest, EachControlAnswersItsByteCount) {
    Record record{};
    // This dialog is never executed: the controls must answer their sizes without a window.
    RecordDialog dialog(&record);
    struct Case {
        const char* control;
        TWindowsObject* object;
        WORD bytes;
        bool transfers;
    };
    const Case cases[] = {
        {"edit", dialog.edit, 10, true},   {"radio", dialog.left, 2, true},       {"check box", dialog.keep, 2, true},
        {"static", dialog.label, 8, true}, {"group box", dialog.group, 0, false},
    };
    for (const Case& c : cases) {
        // Asking for the size passes no buffer, so a control must not touch the pointer for
        // TF_SIZEDATA. With the second radio button's 2 bytes the answers add up to 10 + 2 + 2 + 2
        // + 8 = 24, the size of Record.
        EXPECT_EQ(c.object->Transfer(nullptr, TF_SIZEDATA), c.bytes) << c.control;
        EXPECT_EQ(c.object->IsTransferEnabled(), c.transfers) << c.control;
    }
    // A plain push button has no state to store and stays out of the transfer.
    TButton plain(&dialog, IDOK);
    EXPECT_FALSE(plain.IsTransferEnabled());
}

// A radio button that writes its id only when checked: the walk must move
// by what each control answers, not by a fixed size.
struct IdRadio : TRadioButton {
    IdRadio(TWindowsObject* parent, int id) : TRadioButton(parent, id, nullptr) {}
    // The answer tells the walk how far to move. With 108 stored, the button 107 answers 0, so 108
    // sees the same two bytes, matches and answers 2, and the check box reads the next field. If
    // no id matched, both would answer 0 and the check box would read the id field instead.
    WORD Transfer(void* data, WORD direction) override {
        const WORD id = static_cast<WORD>(ResourceId());
        if (direction == TF_GETDATA && GetCheck() == BF_CHECKED) {
            // Copied bytewise, since data is an untyped position in the buffer that need not be
            // aligned for a WORD.
            std::memcpy(data, &id, 2);
            return 2;
        }
        if (direction == TF_SETDATA) {
            WORD stored;
            std::memcpy(&stored, data, 2);
            if (stored == id) {
                Check();
                return 2;
            }
        }
        // Also the answer for TF_SIZEDATA, so this class reports no fixed size.
        return 0;
    }
};

TEST_F(DialogTest, TheTransferMovesByTheAnsweredCount) {
#pragma pack(push, 1)
    struct Shared {
        WORD chosen;
        WORD keep;
    } record{108, 1};
#pragma pack(pop)
    auto* dialog = new TDialog(nullptr, "RECORD");
    // The two radio buttons share the first field, so they must both come before the check box.
    new IdRadio(dialog, 107);
    new IdRadio(dialog, 108);
    new TCheckBox(dialog, 109, nullptr);
    dialog->TransferBuffer = &record;
    UINT leftShown = 9, rightShown = 9, keepShown = 9;
    user.dialogActs.push_back([&](HWND d) {
        leftShown = IsDlgButtonChecked(d, 107);
        rightShown = IsDlgButtonChecked(d, 108);
        keepShown = IsDlgButtonChecked(d, 109);
        // Moves the choice from 108 to 107 and clears the check box, so both fields have to change
        // on OK.
        Click(d, 107);
        Click(d, 109);
        Click(d, IDOK);
    });
    TApplication app("Test", nullptr, nullptr, nullptr, SW_SHOW);
    EXPECT_EQ(app.ExecDialog(dialog), IDOK);
    EXPECT_EQ(leftShown, 0u);
    EXPECT_EQ(rightShown, 1u);
    EXPECT_EQ(keepShown, 1u) << "the check box read the second field";
    EXPECT_EQ(record.chosen, 107);
    EXPECT_EQ(record.keep, 0);
}

TEST_F(DialogTest, OkWaitsUntilEveryControlMayClose) {
    struct Picky : TEdit {
        Picky(TWindowsObject* parent) : TEdit(parent, 106, 10) {}
        // Refuses the first time it is asked and agrees from the second on.
        BOOL CanClose() override { return ++asked > 1; }
        int asked = 0;
    };
    char record[10] = "first";
    auto* dialog = new TDialog(nullptr, "RECORD");
    auto* picky = new Picky(dialog);
    // The edit is the one object here that transfers, so a bare array of its size serves as the
    // buffer.
    dialog->TransferBuffer = record;
    std::string afterRefusal;
    bool openAfterRefusal = false;
    // The refused OK leaves the dialog open, and that is why the second act gets its turn.
    user.dialogActs.push_back([](HWND d) {
        kv::host::UserEditedText(GetDlgItem(d, 106), "second");
        Click(d, IDOK);
    });
    user.dialogActs.push_back([&](HWND d) {
        // Copies the buffer while the dialog is still open, before the OK that succeeds overwrites
        // it.
        afterRefusal = record;
        openAfterRefusal = IsWindow(d);
        Click(d, IDOK);
    });
    EXPECT_EQ(dialog->Execute(), IDOK);
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(afterRefusal, "first") << "a refused OK transfers nothing";
    EXPECT_STREQ(record, "second");
    // Read before the delete, because the dialog owns this object.
    EXPECT_EQ(picky->asked, 2);
    delete dialog;
}

TEST_F(DialogTest, AModelessDialogLivesUntilItIsShutDown) {
    TApplication app("Test", nullptr, nullptr, nullptr, SW_SHOW);
    struct Counted : TDialog {
        Counted(bool* gone) : TDialog(nullptr, "ONEBUTTON"), gone(gone) {}
        ~Counted() override { *gone = true; }
        // Points to a flag in the test, which can still be read once the object has deleted
        // itself.
        bool* gone;
    };
    bool gone = false;
    auto* dialog = new Counted(&gone);
    ASSERT_NE(app.MakeWindow(dialog), nullptr);
    // Copied because the object, and its HWindow with it, is gone after the click.
    HWND handle = dialog->HWindow;
    ASSERT_TRUE(IsWindow(handle));
    EXPECT_FALSE(dialog->IsModal);
    // OK on a modeless dialog ends and deletes it.
    Click(handle, IDOK);
    EXPECT_TRUE(gone);
    EXPECT_FALSE(IsWindow(handle));
}

}  // namespace
