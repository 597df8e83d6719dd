/*
 * Drives dialog boxes, message boxes and list boxes through the same calls a program makes, and
 * checks the results against templates built in the code. A fixture registers the templates and
 * turns the session's end into a C++ exception, so a script that does not fit the dialog comes
 * back to the test as a number. Modal tests must install their script before DialogBoxParam, since
 * the call returns only when the dialog has ended. The others create the dialog modeless, send
 * messages to its controls and destroy it. The list box tests also start a kernel on a folder of
 * their own, so LB_DIR reads real files.
 */
#include <cstring>
#include <filesystem>
#include <fstream>

#include "automation/script_runner.h"
#include "automation/window_names.h"
#include "kernel/kernel.h"
#include <unistd.h>
#include "user_fixture.h"

namespace kv::test {
namespace {

// Ends a dialog on any push button; records nothing else.
BOOL CALLBACKish(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return TRUE;
    // The id that ended the dialog becomes the result of DialogBoxParam, so tests compare that
    // result with IDOK or IDCANCEL. Commands from other controls, such as the radio buttons, fall
    // through and leave the dialog open.
    if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) {
        EndDialog(dialog, static_cast<int>(wParam));
        return TRUE;
    }
    return FALSE;
}

DialogTemplate OneButton() {
    DialogTemplate t;
    t.name = "ONE";
    t.caption = "One";
    t.cx = 100;
    t.cy = 50;
    // IDOK is 1, which is why the scripts say "press 1". Position and size are in dialog units,
    // not pixels.
    t.items = {{"BUTTON", "OK", IDOK, 10, 10, 40, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON}};
    return t;
}

// Two groups of automatic radio buttons, a check box and an edit.
DialogTemplate Groups() {
    DialogTemplate t;
    t.name = "GROUPS";
    t.caption = "Groups";
    t.cx = 200;
    t.cy = 120;
    // WS_GROUP is left out here and added to A1 and B1 alone, because a group runs from one
    // control with that style up to the next. The check box has it too, which closes the B group
    // after B2.
    const DWORD radio = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
    t.items = {
        {"BUTTON", "A1", 11, 0, 0, 40, 10, radio | WS_GROUP},
        {"BUTTON", "A2", 12, 0, 12, 40, 10, radio},
        {"BUTTON", "A3", 13, 0, 24, 40, 10, radio},
        {"BUTTON", "B1", 21, 50, 0, 40, 10, radio | WS_GROUP},
        {"BUTTON", "B2", 22, 50, 12, 40, 10, radio},
        {"BUTTON", "Box", 30, 0, 40, 40, 10, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_GROUP},
        {"EDIT", "", 40, 0, 60, 80, 12, WS_CHILD | WS_VISIBLE | WS_BORDER},
        {"BUTTON", "OK", IDOK, 0, 80, 40, 14, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON},
        {"BUTTON", "Cancel", IDCANCEL, 50, 80, 40, 14, WS_CHILD | WS_VISIBLE},
    };
    return t;
}

class DialogTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        RegisterDialogResource(OneButton());
        RegisterDialogResource(Groups());
        // Throwing unwinds out of the modal call that is still running, so a test can catch the
        // exit code as an int instead of losing the whole test process.
        kv::automation::ScriptRunner::SetEndSession([](int code) { throw code; });
    }
    // The text must parse: a syntax error fails here, before a dialog opens. A line that parses
    // but does not suit the dialog shows up later, while the dialog runs.
    void Script(const std::string& text) {
        kv::automation::Script s;
        kv::automation::ScriptError error;
        ASSERT_TRUE(kv::automation::ParseScript(text, &s, &error)) << error.message;
        runner = std::make_unique<kv::automation::ScriptRunner>(std::move(s));
        kv::SetScriptedUser(runner.get());
    }
    // Owned by the fixture because SetScriptedUser gets a bare pointer, and the runner has to live
    // for as long as the dialog asks it for input.
    std::unique_ptr<kv::automation::ScriptRunner> runner;
};

// The template was registered as "ONE" and is asked for as "one", so this also checks that names
// are matched without regard to case.
TEST_F(DialogTest, OneButtonDialogEndsWithThePressedButton) {
    HWND main = MakeWindow();
    Script("dialog ONE\npress 1\n");
    EXPECT_EQ(DialogBoxParam(nullptr, "one", main, CALLBACKish, 0), IDOK);
    EXPECT_TRUE(IsWindowEnabled(main));  // the owner is enabled again
}

// This template has no Cancel button, so IDCANCEL can come only from the close line.
TEST_F(DialogTest, CloseOnTheSystemMenuIsCancel) {
    Script("dialog ONE\nclose\n");
    EXPECT_EQ(DialogBoxParam(nullptr, "ONE", nullptr, CALLBACKish, 0), IDCANCEL);
}

TEST_F(DialogTest, MissingTemplateGivesMinusOne) {
    EXPECT_EQ(DialogBoxParam(nullptr, "NOSUCH", nullptr, CALLBACKish, 0), -1);
}

// The button at 10,10 sized 40 by 14 units must come out at 20,20 and 80 by 28 pixels, and the 100
// by 50 client area as 200 by 100. GetWindowRect gives screen coordinates, so the 20,20 also needs
// the client area to start at the screen's corner.
TEST_F(DialogTest, GeometryIsTwoPixelsADialogUnit) {
    HWND d = CreateDialogParam(nullptr, "ONE", nullptr, CALLBACKish, 0);
    ASSERT_NE(d, nullptr);
    RECT button;
    GetWindowRect(GetDlgItem(d, IDOK), &button);
    EXPECT_EQ(button.left, 20);
    EXPECT_EQ(button.top, 20);
    EXPECT_EQ(button.right - button.left, 80);
    EXPECT_EQ(button.bottom - button.top, 28);
    RECT client;
    GetClientRect(d, &client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 100);
    DestroyWindow(d);
}

// A control serializes under its dialog's name but does not count as named itself; that is for the
// dialog alone. After DestroyWindow the old handle serves only as a lookup key, and must no longer
// lead to a name.
TEST_F(DialogTest, ADialogIsNamedByItsTemplateAndItsControlsByIt) {
    HWND d = CreateDialogParam(nullptr, "one", nullptr, CALLBACKish, 0);
    ASSERT_NE(d, nullptr);
    HWND ok = GetDlgItem(d, IDOK);
    EXPECT_EQ(kv::journal::WindowName(d).Serialize(), "\"ONE\"");
    EXPECT_EQ(kv::journal::WindowName(ok).Serialize(), "\"ONE\"");
    EXPECT_TRUE(kv::journal::IsNamed(d));
    EXPECT_FALSE(kv::journal::IsNamed(ok));
    EXPECT_EQ(kv::journal::WindowNamed("ONE"), d);
    DestroyWindow(d);
    EXPECT_EQ(kv::journal::WindowNamed("ONE"), nullptr);
    EXPECT_EQ(kv::journal::WindowName(d).Serialize(), "null");
}

TEST_F(DialogTest, AutoRadioClickClearsOnlyItsOwnGroup) {
    HWND d = CreateDialogParam(nullptr, "GROUPS", nullptr, CALLBACKish, 0);
    ASSERT_NE(d, nullptr);
    CheckDlgButton(d, 11, 1);
    CheckDlgButton(d, 21, 1);
    SendDlgItemMessage(d, 13, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(d, 11), 0u);
    EXPECT_EQ(IsDlgButtonChecked(d, 12), 0u);
    EXPECT_EQ(IsDlgButtonChecked(d, 13), 1u);
    EXPECT_EQ(IsDlgButtonChecked(d, 21), 1u);  // the other group keeps its choice
    // Three clicks go on, off, on. A box that only ever set itself would pass after one click, and
    // one that ignored clicks would stay at 0.
    SendDlgItemMessage(d, 30, BM_CLICK, 0, 0);
    SendDlgItemMessage(d, 30, BM_CLICK, 0, 0);
    SendDlgItemMessage(d, 30, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(d, 30), 1u);
    DestroyWindow(d);
}

TEST_F(DialogTest, TypedTextObeysTheLimitButSetTextDoesNot) {
    HWND d = CreateDialogParam(nullptr, "GROUPS", nullptr, CALLBACKish, 0);
    SendDlgItemMessage(d, 40, EM_LIMITTEXT, 5, 0);
    kv::host::UserEditedText(GetDlgItem(d, 40), "abcdefgh");
    char text[32];
    GetDlgItemText(d, 40, text, sizeof text);
    EXPECT_STREQ(text, "abcde");
    // Seven digits pass a limit of 5, since the limit binds what the user types and not what the
    // program sets.
    SetDlgItemText(d, 40, "1234567");
    BOOL ok = FALSE;
    EXPECT_EQ(GetDlgItemInt(d, 40, &ok, FALSE), 1234567u);
    EXPECT_TRUE(ok);
    SetDlgItemText(d, 40, "12x");
    // The flag still holds TRUE from the call before, so FALSE here shows that the failed
    // conversion wrote it.
    GetDlgItemInt(d, 40, &ok, FALSE);
    EXPECT_FALSE(ok);
    DestroyWindow(d);
}

TEST_F(DialogTest, ScriptedControlLinesReachTheControls) {
    Script("dialog GROUPS\ncheck 12\ncheck 22\ncheck 30\ntext 40 \"hello world\"\npress 1\n");
    HWND seen = nullptr;
    // The dialog procedure must be a plain function pointer, so the lambda cannot capture; it
    // reaches the local variable through this static.
    static HWND* seenPtr;
    seenPtr = &seen;
    auto proc = [](HWND d, UINT m, WPARAM wp, LPARAM) -> BOOL {
        // The controls are read here, while they still exist: the press is the script's last line,
        // so the checks and the text have been applied, and the dialog is gone once DialogBoxParam
        // returns.
        if (m == WM_COMMAND && wp == IDOK) {
            *seenPtr = d;
            EXPECT_EQ(IsDlgButtonChecked(d, 12), 1u);
            EXPECT_EQ(IsDlgButtonChecked(d, 22), 1u);
            EXPECT_EQ(IsDlgButtonChecked(d, 30), 1u);
            char t[32];
            GetDlgItemText(d, 40, t, sizeof t);
            EXPECT_STREQ(t, "hello world");
            EndDialog(d, IDOK);
            return TRUE;
        }
        return m == WM_INITDIALOG;
    };
    EXPECT_EQ(DialogBoxParam(nullptr, "GROUPS", nullptr, proc, 0), IDOK);
    // Shows that the OK branch ran, and with it the checks inside the procedure.
    EXPECT_NE(seen, nullptr);
}

struct MisfitCase {
    const char* script;
    const char* why;
};

// DialogTest is a plain fixture, so the parameter comes in through WithParamInterface rather than
// TestWithParam.
class DialogMisfitTest : public DialogTest, public ::testing::WithParamInterface<MisfitCase> {};

TEST_P(DialogMisfitTest, ALineThatDoesNotFitEndsWithCodeThree) {
    Script(GetParam().script);
    // Stays 0 if the dialog ends normally, so a misfit that goes unnoticed fails the comparison
    // with 3.
    int code = 0;
    try {
        DialogBoxParam(nullptr, "GROUPS", nullptr, CALLBACKish, 0);
    } catch (int c) {
        code = c;
    }
    EXPECT_EQ(code, 3) << GetParam().why;
}

// Each script is valid on its own and goes wrong only against GROUPS. Even the empty text has to
// parse, and then fail when the dialog finds no line for it.
INSTANTIATE_TEST_SUITE_P(Lines, DialogMisfitTest,
                         ::testing::Values(MisfitCase{"dialog OPTIONS\npress 1\n", "another dialog's name"},
                                           MisfitCase{"answer OK\n", "a box answer for a dialog"},
                                           MisfitCase{"dialog GROUPS\npress 99\n", "no such control"},
                                           MisfitCase{"dialog GROUPS\ntext 11 \"x\"\n", "text into a button"},
                                           MisfitCase{"dialog GROUPS\nuncheck 11\n", "unchecking a radio button"},
                                           MisfitCase{"dialog GROUPS\ncheck 30\n", "the script ends inside the dialog"},
                                           MisfitCase{"", "no dialog line at all"}));

// Message boxes: the style's buttons decide the answers.
TEST_F(DialogTest, MessageBoxTakesOnlyItsOwnButtons) {
    struct Row {
        UINT style;
        const char* answer;
        int expected;
    };
    const Row rows[] = {
        {MB_OK, "OK", IDOK},
        {MB_OKCANCEL, "CANCEL", IDCANCEL},
        {MB_YESNO | MB_ICONHAND, "NO", IDNO},
        {MB_YESNOCANCEL, "CANCEL", IDCANCEL},
        {MB_ABORTRETRYIGNORE, "IGNORE", IDIGNORE},
        {MB_RETRYCANCEL, "RETRY", IDRETRY},
        {MB_OK, "YES", 3},
        {MB_YESNO, "OK", 3},
        {MB_RETRYCANCEL, "ABORT", 3},
    };
    int row = 0;
    for (const Row& r : rows) {
        ++row;
        // A new runner for each row, so no line left over from one row can answer the next box.
        Script(std::string("answer ") + r.answer + "\n");
        int got = 0;
        try {
            got = MessageBox(nullptr, "text", "caption", r.style);
        } catch (int code) {
            got = code;  // the script-error end
        }
        EXPECT_EQ(got, r.expected) << "row " << row;
    }
}

TEST_F(DialogTest, UnansweredBoxTakesItsDefaultButton) {
    // With no scripted user the box must answer itself: the second button of Yes/No is No, and
    // without a default flag the first one, OK, is taken.
    kv::SetScriptedUser(nullptr);
    EXPECT_EQ(MessageBox(nullptr, "t", "c", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "t", "c", MB_OKCANCEL), IDOK);
}

// LB_DIR on the DOS view of a real folder.
class ListBoxDirTest : public DialogTest {
protected:
    void SetUp() override {
        // The base set-up runs first; the kernel is then started on this test's own folder, so
        // that C: shows the files made below.
        DialogTest::SetUp();
        // The process id keeps test programs running side by side apart, and the removal clears
        // what an earlier run with the same id left.
        home = std::filesystem::temp_directory_path() / ("kv_lbdir_" + std::to_string(::getpid()));
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        kv::KernelConfig config;
        config.dataFolder = home.string();
        std::string error;
        ASSERT_TRUE(kv::StartKernel(config, &error)) << error;
        const auto pics = home / "drive_c" / "PICS";
        std::filesystem::create_directories(pics / "subdir");
        // Mixed case tests the upper-casing and the sorting, the dot file must stay out of the
        // listing, and the text file must not match the picture patterns.
        for (const char* name : {"zeta.bmp", "Alpha.gif", "beta.BMP", ".hidden.bmp", "notes.txt"})
            std::ofstream(pics / name) << "x";
    }
    void TearDown() override {
        DialogTest::TearDown();
        std::filesystem::remove_all(home);
    }
    std::filesystem::path home;
};

TEST_F(ListBoxDirTest, OrdinaryFilesUpperCaseSortedWithoutCase) {
    DialogTemplate t;
    t.name = "LIST";
    t.items = {{"LISTBOX", "", 50, 0, 0, 80, 80, WS_CHILD | LBS_SORT}, {"LISTBOX", "", 51, 0, 0, 80, 80, WS_CHILD}};
    RegisterDialogResource(t);
    HWND d = CreateDialogParam(nullptr, "LIST", nullptr, CALLBACKish, 0);
    ASSERT_NE(d, nullptr);
    SendDlgItemMessage(d, 50, LB_DIR, 0, reinterpret_cast<LPARAM>("C:\\PICS\\*.BMP"));
    // ALPHA.GIF comes in second but has to land ahead of both bitmaps, so the sort must span
    // separate listings.
    SendDlgItemMessage(d, 50, LB_DIR, 0, reinterpret_cast<LPARAM>("C:\\PICS\\*.GIF"));
    std::vector<std::string> names;
    const auto count = SendDlgItemMessage(d, 50, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[64];
        SendDlgItemMessage(d, 50, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        names.push_back(text);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ALPHA.GIF", "BETA.BMP", "ZETA.BMP"}));
    char text[64];
    // Three entries have indexes 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(SendDlgItemMessage(d, 50, LB_GETTEXT, 3, reinterpret_cast<LPARAM>(text)), LB_ERR);
    // The exclusive flag leaves out ordinary files, so even the first entry of this unsorted box
    // must be a bracketed folder name.
    SendDlgItemMessage(d, 51, LB_DIR, DDL_DIRECTORY | DDL_EXCLUSIVE, reinterpret_cast<LPARAM>("C:\\PICS\\*.*"));
    ASSERT_GE(SendDlgItemMessage(d, 51, LB_GETCOUNT, 0, 0), 1);
    SendDlgItemMessage(d, 51, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::string(text).front(), '[');
    DestroyWindow(d);
}

// Each LB_DIR gives the box what adding its names one by one would: the
// same order, the same index back, the selection on the same entry, whether
// the names go after all the box holds, among them, or beside equal ones.
TEST_F(ListBoxDirTest, AListingIsWhatAddingItsNamesOneByOneGives) {
    DialogTemplate t;
    t.name = "LISTS";
    t.items = {{"LISTBOX", "", 60, 0, 0, 80, 80, WS_CHILD | LBS_SORT},
               {"LISTBOX", "", 61, 0, 0, 80, 80, WS_CHILD | LBS_SORT}};
    RegisterDialogResource(t);
    const std::vector<std::vector<const char*>> runs = {
        {"*.GIF", "*.BMP", "*.TXT"},           // after all, then among
        {"*.BMP", "*.GIF", "*.BMP", "*.TXT"},  // among, and beside equal names
        {"*.TXT", "*.*"},
    };
    for (const auto& run : runs) {
        HWND d = CreateDialogParam(nullptr, "LISTS", nullptr, CALLBACKish, 0);
        ASSERT_NE(d, nullptr);
        int step = 0;
        for (const char* pattern : run) {
            SCOPED_TRACE(std::string(run.front()) + " .. step " + std::to_string(step) + " " + pattern);
            const std::string path = std::string("C:\\PICS\\") + pattern;
            // The selection on the last entry so far: it must stay on it.
            const auto held = SendDlgItemMessage(d, 60, LB_GETCOUNT, 0, 0) - 1;
            // In an empty box the count less one is -1, which LB_SETCURSEL takes as no selection.
            // In the first run's last step it is 2, on ZETA.BMP; NOTES.TXT then goes in at 2, and
            // the selection must read 3.
            SendDlgItemMessage(d, 60, LB_SETCURSEL, static_cast<WPARAM>(held), 0);
            SendDlgItemMessage(d, 61, LB_SETCURSEL, static_cast<WPARAM>(held), 0);
            // Box 60 takes the listing in one message. Box 61 gets the same names through
            // LB_ADDSTRING and serves as the model to compare with.
            const LRESULT listed = SendDlgItemMessage(d, 60, LB_DIR, 0, reinterpret_cast<LPARAM>(path.c_str()));
            std::vector<std::string> names;
            kv::DosFindAllNames(
                path.c_str(), 0,
                [](const DosFindData& found, void* out) {
                    static_cast<std::vector<std::string>*>(out)->push_back(found.name);
                },
                &names);
            // With no names, nothing would be added and the comparison below would prove nothing.
            ASSERT_FALSE(names.empty());
            LRESULT added = LB_ERR;
            for (const auto& name : names)
                added = SendDlgItemMessage(d, 61, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
            // Both are the index of the last name added, in the order the search found it, which
            // need not be the last entry of the sorted box.
            EXPECT_EQ(listed, added);
            EXPECT_EQ(SendDlgItemMessage(d, 60, LB_GETCURSEL, 0, 0), SendDlgItemMessage(d, 61, LB_GETCURSEL, 0, 0));
            const auto count = SendDlgItemMessage(d, 60, LB_GETCOUNT, 0, 0);
            // Must hold before the loop, which reads both boxes by the same index.
            ASSERT_EQ(count, SendDlgItemMessage(d, 61, LB_GETCOUNT, 0, 0));
            for (LRESULT i = 0; i < count; ++i) {
                char a[64], b[64];
                SendDlgItemMessage(d, 60, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(a));
                SendDlgItemMessage(d, 61, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(b));
                EXPECT_STREQ(a, b) << "at " << i;
            }
            ++step;
        }
        DestroyWindow(d);
    }
}

}  // namespace
}  // namespace kv::test
