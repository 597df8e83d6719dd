// The destruction chain: children first, the system window, the quit
// message for the main window, and closing that asks CanClose first.
#include <algorithm>

#include "owl_fixture.h"

namespace {

using owltest::OwlTest;

// Builds small trees of windows, takes them down by delete or by WM_CLOSE, and compares what
// happened with an expected order of events. A traced window adds a line to the shared log when
// its WM_DESTROY handler runs and another when its destructor runs. The tests then check that log
// together with the window handles, app.MainWindow and the quit message. The log belongs to the
// test and has to outlive the windows, because destructors still write to it.
struct Trace {
    std::vector<std::string> events;
};

class Traced : public TWindow {
public:
    Traced(TWindowsObject* parent, const char* name, Trace* trace) : TWindow(parent, name), name(name), trace(trace) {
        // Replaces the style the base constructor chose, so a window with a parent becomes an
        // owned popup.
        if (parent != nullptr) Attr.Style = WS_POPUP | WS_VISIBLE;
        // The this-> is needed because the constructor's parameters hide the members of the same
        // name. The line is logged before WMDestroy runs, so it comes ahead of any destructor that
        // call sets off.
        RespondToMessage(WM_DESTROY, [this](TMessage& m) {
            this->trace->events.push_back(this->name + ":WM_DESTROY");
            WMDestroy(m);
        });
    }
    ~Traced() override {
        // What a view window's clean-up sees: its own and its owner's windows.
        const bool ownAlive = HWindow != nullptr && IsWindow(HWindow);
        // This body runs before the base destructor, so both handles are still as they were when
        // the delete began. A child deleted along with its owner logs "own owner", a window
        // without a parent just "own".
        const bool ownerAlive = Parent != nullptr && Parent->HWindow != nullptr && IsWindow(Parent->HWindow);
        trace->events.push_back(name + ":dtor" + (ownAlive ? " own" : "") + (ownerAlive ? " owner" : ""));
    }
    // A false mayClose answers at once; otherwise the base decides, and it also asks the children.
    BOOL CanClose() override { return mayClose && TWindow::CanClose(); }

    std::string name;
    Trace* trace;
    bool mayClose = true;
};

TEST_F(OwlTest, DeletingTheMainWindowClosesChildrenThenPostsQuit) {
    TApplication app("Test", nullptr, nullptr, nullptr, SW_SHOW);
    Trace trace;
    Traced* main = new Traced(nullptr, "main", &trace);
    Traced* first = new Traced(main, "first", &trace);
    Traced* second = new Traced(main, "second", &trace);
    app.MainWindow = main;
    ASSERT_TRUE(main->Create());
    ASSERT_TRUE(first->Create());
    ASSERT_TRUE(second->Create());
    // Copied now, because the objects that hold these handles are gone after the delete.
    HWND mainHandle = main->HWindow, firstHandle = first->HWindow;
    EXPECT_FALSE(QuitPosted());

    delete main;
    // There is no WM_DESTROY line here: the handler uses members that are destroyed before the
    // base destructor runs, so it must not be called from there.
    const std::vector<std::string> expected = {"main:dtor own", "first:dtor own owner", "second:dtor own owner"};
    EXPECT_EQ(trace.events, expected);
    EXPECT_FALSE(IsWindow(mainHandle));
    EXPECT_FALSE(IsWindow(firstHandle));
    EXPECT_EQ(app.MainWindow, nullptr);
    EXPECT_TRUE(QuitPosted());
}

TEST_F(OwlTest, ClosingTheMainWindowDestroysItAndEndsTheLoop) {
    TApplication app("Test", nullptr, nullptr, nullptr, SW_SHOW);
    Trace trace;
    Traced* main = new Traced(nullptr, "main", &trace);
    Traced* view = new Traced(main, "view", &trace);
    app.MainWindow = main;
    ASSERT_TRUE(main->Create());
    ASSERT_TRUE(view->Create());
    HWND mainHandle = main->HWindow;

    // Close on the system menu arrives as WM_CLOSE.
    SendMessage(mainHandle, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(mainHandle));
    EXPECT_EQ(app.MainWindow, nullptr) << "the object deleted itself";
    ASSERT_FALSE(trace.events.empty());
    EXPECT_NE(std::find(trace.events.begin(), trace.events.end(), "main:WM_DESTROY"), trace.events.end());
    // rfind at position 0 is a "starts with" test; it leaves open which windows were still alive.
    EXPECT_EQ(trace.events.back().rfind("view:dtor", 0), 0u) << "the view object goes with its owner";
    EXPECT_TRUE(QuitPosted());
}

TEST_F(OwlTest, AWindowThatMayNotCloseStays) {
    TApplication app("Test", nullptr, nullptr, nullptr, SW_SHOW);
    Trace trace;
    Traced* main = new Traced(nullptr, "main", &trace);
    app.MainWindow = main;
    ASSERT_TRUE(main->Create());
    main->mayClose = false;
    SendMessage(main->HWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.MainWindow, main);
    EXPECT_TRUE(IsWindow(main->HWindow));
    // An empty log shows that the refusal came before both WM_DESTROY and the destructor.
    EXPECT_TRUE(trace.events.empty());
    EXPECT_FALSE(QuitPosted());
    // The main window asks its children too.
    main->mayClose = true;
    Traced* child = new Traced(main, "child", &trace);
    ASSERT_TRUE(child->Create());
    child->mayClose = false;
    SendMessage(main->HWindow, WM_CLOSE, 0, 0);
    // The main window now agrees, so it is the child's refusal that keeps it open.
    EXPECT_EQ(app.MainWindow, main);
    child->mayClose = true;
    delete main;
}

TEST_F(OwlTest, AChildThatClosesLeavesItsParentAndTheLoopAlone) {
    TApplication app("Test", nullptr, nullptr, nullptr, SW_SHOW);
    Trace trace;
    Traced* main = new Traced(nullptr, "main", &trace);
    Traced* view = new Traced(main, "view", &trace);
    app.MainWindow = main;
    ASSERT_TRUE(main->Create());
    ASSERT_TRUE(view->Create());
    HWND viewHandle = view->HWindow;
    SendMessage(viewHandle, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(viewHandle));
    EXPECT_TRUE(main->Children().empty());
    EXPECT_TRUE(IsWindow(main->HWindow));
    EXPECT_EQ(app.MainWindow, main);
    EXPECT_FALSE(QuitPosted());
    // The system window goes first and the object after it, hence "owner" without "own" in the
    // second line.
    const std::vector<std::string> expected = {"view:WM_DESTROY", "view:dtor owner"};
    EXPECT_EQ(trace.events, expected);
    delete main;
}

TEST_F(OwlTest, AnObjectWhoseWindowWasNeverMadeIsDeletedQuietly) {
    TApplication app("Test", nullptr, nullptr, nullptr, SW_SHOW);
    Trace trace;
    Traced* main = new Traced(nullptr, "main", &trace);
    // The pointer is not kept: the parent owns the object and deletes it.
    new Traced(main, "orphan", &trace);
    app.MainWindow = main;
    delete main;
    // Neither object ever had a handle, so both lines carry no suffix.
    const std::vector<std::string> expected = {"main:dtor", "orphan:dtor"};
    EXPECT_EQ(trace.events, expected);
    EXPECT_FALSE(QuitPosted()) << "no system window was destroyed";
}

}  // namespace
