// Message dispatch, attachment during creation, set-up and the window class.
#include <cstdio>

#include "owl_fixture.h"

namespace {

using owltest::OwlTest;

// Sends messages to a window that logs who receives them, and checks how windows are created,
// styled and given menus and children. The probe registers its handlers in its constructor; what
// they do not take falls through to the default procedures, which it overrides to write a line and
// then call the base. The log belongs to the test and must outlive the probe. Because SendMessage
// returns after the handling is done, the log can be compared right after each call.
constexpr UINT WM_PROBE = WM_USER + 7;
constexpr UINT WM_UNHANDLED = WM_USER + 8;
constexpr UINT CM_HANDLED = 300;
constexpr UINT CM_UNHANDLED = 301;

// Gives lowercase hex with its prefix, so WM_USER + 8 becomes "0x408". The buffer has room for the
// ten characters of a full 32-bit value and the terminator.
std::string Hex(UINT v) {
    char text[16];
    std::snprintf(text, sizeof text, "%#x", v);
    return text;
}

class Probe : public TWindow {
public:
    Probe(TWindowsObject* parent, std::vector<std::string>* log) : TWindow(parent, "Probe"), log(log) {
        // Result is what SendMessage returns to the sender, so 42 shows that the answer travels
        // back too.
        RespondToMessage(WM_PROBE, [this](TMessage& m) {
            this->log->push_back("probe");
            m.Result = 42;
        });
        RespondToCommand(CM_HANDLED, [this](TMessage& m) {
            this->log->push_back("cmd");
            m.Result = 0;
        });
        // 112 is a decimal item id, not to be confused with the message number 0x112. Item 112
        // stops here; for 999 the call reaches the override below, so "sys:999" is followed by
        // "def:0x112".
        RespondToMessage(WM_SYSCOMMAND, [this](TMessage& m) {
            this->log->push_back("sys:" + std::to_string(m.WParam));
            if (m.WParam != 112) DefWndProc(m);
        });
        // Notes the handle as WM_CREATE sees it, then passes the message on so that the default
        // handling still takes place.
        RespondToMessage(WM_CREATE, [this](TMessage& m) {
            handleAtCreate = HWindow;
            DefWndProc(m);
        });
    }
    void SetupWindow() override {
        // The base goes first, since it creates the children; the notes below describe the window
        // after that.
        TWindow::SetupWindow();
        ++setups;
        visibleAtSetup = IsWindowVisible(HWindow);
        handleAtSetup = HWindow;
    }
    void DefWndProc(TMessage& m) override {
        // Logs two chosen messages; the many others a window gets would bury the lines the tests
        // compare.
        if (m.Message == WM_UNHANDLED || m.Message == WM_SYSCOMMAND) log->push_back("def:" + Hex(m.Message));
        TWindow::DefWndProc(m);
    }
    void DefCommandProc(TMessage& m) override {
        // The command id is the low word of WParam, so the high word is left out of the line.
        log->push_back("defcmd:" + std::to_string(LOWORD(static_cast<DWORD>(m.WParam))));
        TWindow::DefCommandProc(m);
    }
    // Takes unhandled commands that carry a control's handle in lParam; those from menus and
    // accelerators go to DefCommandProc instead.
    void DefChildProc(TMessage& m) override {
        log->push_back("defchild:" + std::to_string(LOWORD(static_cast<DWORD>(m.WParam))));
        TWindow::DefChildProc(m);
    }

    std::vector<std::string>* log;
    int setups = 0;
    // Starts as TRUE, the opposite of what is expected, so the check also fails if set-up never
    // ran.
    BOOL visibleAtSetup = TRUE;
    HWND handleAtSetup = nullptr;
    HWND handleAtCreate = nullptr;
};

TEST_F(OwlTest, CreationAttachesTheObjectAndSetsItUpBeforeItShows) {
    std::vector<std::string> log;
    Probe* probe = new Probe(nullptr, &log);
    // Without this bit the window would stay hidden anyway, and being hidden during set-up would
    // prove nothing.
    probe->Attr.Style |= WS_VISIBLE;
    ASSERT_TRUE(probe->Create());
    ASSERT_NE(probe->HWindow, nullptr);
    EXPECT_EQ(probe->handleAtCreate, probe->HWindow) << "the object must be attached by WM_CREATE";
    EXPECT_EQ(probe->handleAtSetup, probe->HWindow);
    EXPECT_EQ(probe->setups, 1);
    EXPECT_FALSE(probe->visibleAtSetup) << "set-up runs before the window is shown";
    EXPECT_TRUE(IsWindowVisible(probe->HWindow));
    EXPECT_EQ(TWindowsObject::FromHandle(probe->HWindow), probe);

    // The class was registered once, with the framework's procedure and defaults.
    WNDCLASS wc;
    // Looks the class up under the probe's own module and class name, as it was registered.
    ASSERT_TRUE(GetClassInfo(probe->Module, probe->GetClassName(), &wc));
    EXPECT_EQ(wc.lpfnWndProc, &TWindowsObject::StdWndProc);
    EXPECT_EQ(wc.style, CS_HREDRAW | CS_VREDRAW);
    // The class exists by now, so creation has to accept that instead of failing.
    Probe* second = new Probe(nullptr, &log);
    EXPECT_TRUE(second->Create()) << "a second window of a registered class";
    delete second;
    delete probe;
}

TEST_F(OwlTest, StyleDefaultsFollowTheParent) {
    std::vector<std::string> log;
    Probe* top = new Probe(nullptr, &log);
    Probe* owned = new Probe(top, &log);
    EXPECT_EQ(top->Attr.Style, WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(owned->Attr.Style, WS_VISIBLE);
    // The view window's style: the bits it adds to a parented window's.
    owned->Attr.Style |= WS_VSCROLL | WS_HSCROLL | WS_POPUP | WS_VISIBLE | WS_OVERLAPPEDWINDOW;
    // Popup 0x80000000, visible 0x10000000, overlapped window 0x00CF0000 and the scroll bars
    // 0x00300000 combine to this value.
    EXPECT_EQ(owned->Attr.Style, 0x90FF0000u);
    EXPECT_EQ(top->Children().size(), 1u);
    EXPECT_EQ(owned->Parent, top);
    // Neither window was created; deleting the parent object deletes the owned one too.
    delete top;
}

TEST_F(OwlTest, EachMessageAndCommandReachesItsHandler) {
    std::vector<std::string> log;
    Probe* probe = new Probe(nullptr, &log);
    ASSERT_TRUE(probe->Create());
    // For a child window the menu argument carries the control id. This button is a bare system
    // window without a framework object, so commands in its name must work without one.
    HWND control = CreateWindow("BUTTON", "x", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, probe->HWindow,
                                reinterpret_cast<HMENU>(static_cast<std::intptr_t>(CM_HANDLED)), nullptr, nullptr);
    ASSERT_NE(control, nullptr);
    const LPARAM fromControl = reinterpret_cast<LPARAM>(control);

    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::vector<std::string> expected;
        LRESULT result;
    };
    const Case cases[] = {
        {WM_PROBE, 0, 0, {"probe"}, 42},
        // Menus, accelerators (1 in the high word of lParam) and controls
        // all reach the handler of the id; only the defaults differ.
        {WM_COMMAND, CM_HANDLED, 0, {"cmd"}, 0},
        {WM_COMMAND, CM_HANDLED, MAKELPARAM(0, 1), {"cmd"}, 0},
        {WM_COMMAND, CM_HANDLED, fromControl, {"cmd"}, 0},
        {WM_COMMAND, CM_UNHANDLED, 0, {"defcmd:301"}, 0},
        {WM_COMMAND, CM_UNHANDLED, MAKELPARAM(0, 1), {"defcmd:301"}, 0},
        {WM_COMMAND, CM_UNHANDLED, fromControl, {"defchild:301"}, 0},
        {WM_UNHANDLED, 0, 0, {"def:0x408"}, 0},
        // The system menu: a handled item stops there, others go on to the default.
        {WM_SYSCOMMAND, 112, 0, {"sys:112"}, 0},
        {WM_SYSCOMMAND, 999, 0, {"sys:999", "def:0x112"}, 0},
    };
    int row = 0;
    for (const Case& c : cases) {
        ++row;
        // Each row starts from an empty log, whatever the rows before it wrote.
        log.clear();
        const LRESULT result = SendMessage(probe->HWindow, c.message, c.wParam, c.lParam);
        EXPECT_EQ(log, c.expected) << "row " << row;
        EXPECT_EQ(result, c.result) << "row " << row;
    }
    delete probe;
}

TEST_F(OwlTest, AReplacedHandlerWinsAndCanCallTheBase) {
    std::vector<std::string> log;
    Probe* probe = new Probe(nullptr, &log);
    // Registering a message again puts this handler in place of the one from the constructor, so
    // "probe" must not appear and the result is 7, not 42.
    probe->RespondToMessage(WM_PROBE, [&](TMessage& m) {
        log.push_back("replaced");
        m.Result = 7;
    });
    ASSERT_TRUE(probe->Create());
    EXPECT_EQ(SendMessage(probe->HWindow, WM_PROBE, 0, 0), 7);
    // The whole log is compared, so creation must not have written to it either.
    EXPECT_EQ(log, std::vector<std::string>{"replaced"});
    delete probe;
}

TEST_F(OwlTest, AMenuGivenToAWindowBeforeItExistsIsItsMenu) {
    MenuTemplate menu;
    menu.name = "TESTMENU";
    menu.items = {{"&Go", 500, MF_STRING, {}}};
    RegisterMenuResource(menu);
    std::vector<std::string> log;
    Probe* probe = new Probe(nullptr, &log);
    // An unknown name is reported as failure, before any window is involved.
    EXPECT_FALSE(probe->AssignMenu("NoSuchMenu"));
    ASSERT_TRUE(probe->AssignMenu("TestMenu")) << "menu names match without regard to case";
    // The menu is loaded at once and waits in Attr.Menu until Create hands it to the window.
    ASSERT_NE(probe->Attr.Menu, nullptr);
    ASSERT_TRUE(probe->Create());
    EXPECT_EQ(GetMenu(probe->HWindow), probe->Attr.Menu);
    delete probe;
}

}  // namespace

namespace {

TEST_F(OwlTest, ChildrenMadeBeforeTheirParentAreCreatedWithIt) {
    TWindow* parent = new TWindow(nullptr, "Parent");
    // Making the object registers it with its parent but creates no system window yet.
    TListBox* list = new TListBox(parent, 300, 4, 4, 120, 80);
    EXPECT_EQ(list->HWindow, nullptr);
    ASSERT_TRUE(parent->Create());
    ASSERT_NE(list->HWindow, nullptr) << "set-up creates the children that have no window yet";
    EXPECT_EQ(GetParent(list->HWindow), parent->HWindow);
    EXPECT_EQ(GetDlgCtrlID(list->HWindow), 300);
    EXPECT_EQ(parent->ChildWithId(300), list);

    // The list answers the index of the new entry, counted from 0.
    EXPECT_EQ(list->AddString("first"), 0);
    EXPECT_EQ(list->AddString("second"), 1);
    EXPECT_EQ(list->GetCount(), 2);
    char text[32] = "";
    // The buffer comes first and the index second; the text must fit the buffer, as no size is
    // passed.
    list->GetString(text, 1);
    EXPECT_STREQ(text, "second");
    // With nothing selected the answer is LB_ERR, not index 0.
    EXPECT_EQ(list->GetSelIndex(), LB_ERR);
    list->SetSelIndex(1);
    EXPECT_EQ(list->GetSelIndex(), 1);
    list->ClearList();
    EXPECT_EQ(list->GetCount(), 0);
    // Takes the list box with it, so that object is not deleted here.
    delete parent;
}

}  // namespace
