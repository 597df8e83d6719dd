// The application object: the "Application Error" box and its answers,
// MakeWindow and ExecDialog on failure, Run and the message loop.
#include "owl_fixture.h"
#include "user/host_input.h"

namespace {

using owltest::Item;
using owltest::OwlTest;
using owltest::RegisterDialog;

// The third row expects no quit straight after the second caused one, so a posted quit must not
// linger from row to row. Its code is the lowest 16-bit integer, which checks that the sign and
// all digits reach the text.
TEST_F(OwlTest, TheErrorBoxAsksAndNoEndsTheProgram) {
    TApplication app("Test", nullptr, nullptr, nullptr, SW_SHOW);
    struct Case {
        int code;
        int answer;
        const char* text;
        bool quits;
    };
    const Case cases[] = {
        {EM_INVALIDMAINWINDOW, IDYES, "Error code = -5. Continue?", false},
        {EM_INVALIDWINDOW, IDNO, "Error code = -1. Continue?", true},
        {-32768, IDYES, "Error code = -32768. Continue?", false},
    };
    int row = 0;
    for (const Case& c : cases) {
        ++row;
        // Emptied for each row so that the size check below counts this row's box alone.
        user.boxes.clear();
        user.boxAnswers = {c.answer};
        app.Error(c.code);
        ASSERT_EQ(user.boxes.size(), 1u) << "row " << row;
        EXPECT_EQ(user.boxes[0].text, c.text) << "row " << row;
        EXPECT_EQ(user.boxes[0].caption, "Application Error") << "row " << row;
        EXPECT_EQ(user.boxes[0].style, MB_YESNO | MB_ICONHAND) << "row " << row;
        EXPECT_EQ(user.boxes[0].owner, nullptr) << "row " << row;
        EXPECT_EQ(QuitPosted(), c.quits) << "row " << row;
    }
}

// A window that can fail in two ways: with an error status already set by its constructor, or with
// Create returning FALSE. The destructor writes through gone, so that flag must outlive the
// window.
struct Doomed : TWindow {
    Doomed(bool* gone, int status = 0, bool failCreate = false)
        : TWindow(nullptr, "Doomed"), gone(gone), failCreate(failCreate) {
        // Assigned in the body because Status is inherited and cannot appear in this constructor's
        // initialiser list.
        Status = status;
    }
    ~Doomed() override { *gone = true; }
    BOOL Create() override {
        if (failCreate) {
            Status = EM_INVALIDWINDOW;
            return FALSE;
        }
        return TWindow::Create();
    }
    bool* gone;
    bool failCreate;
};

// In the first row Create itself would not refuse, so the status set beforehand has to be enough
// to reject the window. In the second the status starts at 0 and becomes -1 only inside Create.
TEST_F(OwlTest, MakeWindowReportsAndDeletesWhatCannotBeMade) {
    TApplication app("Test", nullptr, nullptr, nullptr, SW_SHOW);
    struct Case {
        int status;
        bool failCreate;
        const char* text;
    };
    const Case cases[] = {
        {EM_INVALIDCHILD, false, "Error code = -4. Continue?"},
        {0, true, "Error code = -1. Continue?"},
    };
    for (const Case& c : cases) {
        user.boxes.clear();
        user.boxAnswers = {IDYES};
        bool gone = false;
        // On failure MakeWindow deletes the object it was given, so the test keeps no pointer and
        // learns of the deletion through gone.
        EXPECT_EQ(app.MakeWindow(new Doomed(&gone, c.status, c.failCreate)), nullptr) << c.text;
        EXPECT_TRUE(gone) << c.text;
        ASSERT_EQ(user.boxes.size(), 1u) << c.text;
        EXPECT_EQ(user.boxes[0].text, c.text);
    }
    bool gone = false;
    auto* fine = new Doomed(&gone);
    // The box left by the last row is still in the list, so the check compares with this count and
    // not with zero.
    const std::size_t boxes = user.boxes.size();
    EXPECT_EQ(app.MakeWindow(fine), fine);
    EXPECT_NE(fine->HWindow, nullptr);
    EXPECT_EQ(user.boxes.size(), boxes) << "no box for a window that was made";
    // A window that was made still belongs to the caller.
    delete fine;
}

// No dialog is registered under this name, so creation fails. The answer decides only whether the
// program quits; the result is negative for both.
TEST_F(OwlTest, ADialogThatCannotBeMadeGivesTheBoxAndANegativeResult) {
    TApplication app("Test", nullptr, nullptr, nullptr, SW_SHOW);
    for (int answer : {IDYES, IDNO}) {
        user.boxes.clear();
        user.boxAnswers = {answer};
        const int result = app.ExecDialog(new TDialog(nullptr, "NOSUCHDIALOG"));
        EXPECT_LT(result, 0);
        ASSERT_EQ(user.boxes.size(), 1u);
        EXPECT_EQ(user.boxes[0].text, "Error code = -1. Continue?");
        EXPECT_EQ(QuitPosted(), answer == IDNO);
    }
}

// Its main window always refuses creation, which drives Run down its failure path.
struct FailingApp : TApplication {
    FailingApp(bool* gone) : TApplication("Test", nullptr, nullptr, nullptr, SW_SHOW), gone(gone) {}
    void InitMainWindow() override { MainWindow = new Doomed(gone, 0, true); }
    bool* gone;
};

// The window's own status is -1, yet the single box reports -5: the application turns the failure
// into its main window error and does not show a box for each. Answering Yes still does not start
// the loop.
TEST_F(OwlTest, AMainWindowThatCannotBeMadeGivesOneBoxAndNoLoop) {
    bool gone = false;
    FailingApp app(&gone);
    bool loopRan = false;
    // Queued input acts run when the loop waits for input, so this flag stays false if Run returns
    // before looping.
    user.inputActs.push_back([&] { loopRan = true; });
    user.boxAnswers = {IDYES};
    app.Run();
    EXPECT_TRUE(gone);
    EXPECT_EQ(app.MainWindow, nullptr);
    EXPECT_EQ(app.Status, EM_INVALIDMAINWINDOW);
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, "Error code = -5. Continue?");
    EXPECT_FALSE(loopRan);
}

// Records the low word of WParam for each WM_COMMAND in arrival order. The vector belongs to the
// test and must outlive the window.
struct MainWithCommands : TWindow {
    MainWithCommands(std::vector<UINT>* commands) : TWindow(nullptr, "Main") {
        RespondToMessage(WM_COMMAND,
                         [commands](TMessage& m) { commands->push_back(LOWORD(static_cast<DWORD>(m.WParam))); });
    }
};

// Starts minimised, so that an iconic main window proves the show command was passed on.
struct LoopApp : TApplication {
    LoopApp(std::vector<UINT>* commands)
        : TApplication("Test", nullptr, nullptr, nullptr, SW_MINIMIZE), commands(commands) {}
    void InitMainWindow() override { MainWindow = new MainWithCommands(commands); }
    std::vector<UINT>* commands;
};

// The acts run in order from inside Run: the first types Alt+N and gives 103, the second types F1
// and gives 104, and the third closes the main window, which ends the loop.
TEST_F(OwlTest, RunShowsTheMainWindowAndLoopsUntilItCloses) {
    AcceleratorTemplate table;
    // Registered in capitals but loaded below as TestKeys, so the lookup has to ignore case.
    table.name = "TESTKEYS";
    table.entries = {{FALT, 'n', 103}, {FVIRTKEY, VK_F1, 104}};
    RegisterAcceleratorResource(table);

    std::vector<UINT> commands;
    LoopApp app(&commands);
    HWND mainHandle = nullptr;
    bool iconic = false, markedMain = false;
    TWindow* other = nullptr;
    user.inputActs.push_back([&] {
        // Saved now because MainWindow is null once Run returns, while the handle is still needed
        // to close the window and to check that it is gone.
        mainHandle = app.MainWindow->HWindow;
        iconic = IsIconic(mainHandle);
        markedMain = kv::MainWindow() == mainHandle;
        app.HAccTable = LoadAccelerators(nullptr, "TestKeys");
        // A key typed into another window still reaches the main window.
        other = new TWindow(app.MainWindow, "Other");
        other->Attr.Style = WS_POPUP | WS_VISIBLE;
        other->Create();
        kv::host::Key key;
        ASSERT_TRUE(kv::host::ParseKey("alt+n", &key));
        kv::host::UserTypedKey(other->HWindow, key);
    });
    user.inputActs.push_back([&] {
        kv::host::Key key;
        ASSERT_TRUE(kv::host::ParseKey("F1", &key));
        kv::host::UserTypedKey(other->HWindow, key);
    });
    // Has to come last: closing the main window is what lets Run return.
    user.inputActs.push_back([&] { kv::host::UserClosed(mainHandle); });
    app.Run();
    EXPECT_TRUE(iconic) << "shown with nCmdShow";
    EXPECT_TRUE(markedMain);
    EXPECT_EQ(commands, (std::vector<UINT>{103, 104}));
    EXPECT_EQ(app.MainWindow, nullptr);
    EXPECT_FALSE(IsWindow(mainHandle));
    EXPECT_EQ(app.ExitCode, 0);
    EXPECT_EQ(app.Status, 0);
}

TEST_F(OwlTest, TheLoopOffersMessagesToModelessDialogsFirst) {
    RegisterDialog("MODELESS", {Item("EDIT", "", 106, WS_BORDER | WS_TABSTOP),
                                Item("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP)});
    TApplication app("Test", nullptr, nullptr, nullptr, SW_SHOW);
    struct Watch : TDialog {
        Watch(int* cancels) : TDialog(nullptr, "MODELESS"), cancels(cancels) {
            // Counts the command in place of the usual Cancel handling, so the dialog stays open
            // for the second message and the delete at the end.
            RespondToCommand(IDCANCEL, [this](TMessage&) { ++*this->cancels; });
        }
        int* cancels;
    };
    int cancels = 0;
    auto* dialog = new Watch(&cancels);
    ASSERT_NE(app.MakeWindow(dialog), nullptr);
    // Esc in the dialog's edit is the dialog's Cancel, through IsDialogMessage.
    MSG msg{GetDlgItem(dialog->HWindow, 106), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    EXPECT_TRUE(app.ProcessAppMsg(&msg));
    EXPECT_EQ(cancels, 1);
    // Has no window, so no dialog claims it, and false leaves it to the loop's ordinary handling.
    MSG elsewhere{nullptr, WM_USER, 0, 0, 0, {0, 0}};
    EXPECT_FALSE(app.ProcessAppMsg(&elsewhere));
    delete dialog;
}

}  // namespace
