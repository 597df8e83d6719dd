/*
 * Checks what a program sees from USER when its windows are created, minimized, painted, resized,
 * closed or given dropped files. A test makes windows of a recording class, calls the API or plays
 * a user action through kv::host, then runs a message loop and looks at the outcome. Log() is
 * shared, so a test clears it after the setup messages it does not want to compare. ExpectSequence
 * compares one window's whole list, so an extra message fails just as a missing one does.
 */
#include "user_fixture.h"
#include "automation/window_names.h"

namespace kv::test {
namespace {

using QueueTest = UserTest;

TEST_F(QueueTest, CreateMinimizeDestroySendsWindowsOrder) {
    HWND main = MakeWindow();
    ASSERT_NE(main, nullptr);
    ShowWindow(main, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(main));
    RECT client;
    GetClientRect(main, &client);
    EXPECT_EQ(client.right, 0);
    DestroyWindow(main);
    // The log was not cleared after MakeWindow, so the list begins with the creation messages. The
    // destroyed handle is only compared with the recorded ones here.
    ExpectSequence(main, {WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_SIZE, WM_DESTROY, WM_NCDESTROY});
    EXPECT_FALSE(IsWindow(main));
}

TEST_F(QueueTest, PostedMessagesComeInOrderThenQuitThenNothing) {
    HWND w = MakeWindow();
    Log().clear();
    PostMessage(w, WM_USER + 1, 0, 0);
    PostQuitMessage(7);
    PostMessage(w, WM_USER + 2, 0, 0);
    MSG msg;
    std::vector<UINT> got;
    while (GetMessage(&msg, nullptr, 0, 0)) got.push_back(msg.message);
    // WM_QUIT waits until the posted messages are taken.
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    // GetMessage fills msg even when it returns 0 for WM_QUIT, so the exit code 7 is still there
    // after the loop.
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(QueueTest, PaintComesOnlyWhenQueueIsEmptyAndValidates) {
    HWND w = MakeWindow("view", nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    Drain();
    Log().clear();
    PostMessage(w, WM_USER, 0, 0);
    InvalidateRect(w, nullptr, TRUE);
    Drain();
    // RecordingProc logs a message before it calls DefWindowProc, so the WM_ERASEBKGND sent while
    // WM_PAINT is handled lands after it.
    ExpectSequence(w, {WM_USER, WM_PAINT, WM_ERASEBKGND});
    Log().clear();
    Drain();
    ExpectSequence(w, {});
}

TEST_F(QueueTest, PaintingReportsOnlyTheUpdateRectangle) {
    HWND w = MakeWindow("view", nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    Drain();
    // The result is dropped: the first full paint is taken here so that the later call reports the
    // small one alone.
    kv::model::TakePaintedRect(w);
    RECT part{10, 20, 30, 40};
    InvalidateRect(w, &part, FALSE);
    Drain();
    RECT painted = kv::model::TakePaintedRect(w);
    EXPECT_EQ(painted.left, 10);
    EXPECT_EQ(painted.top, 20);
    EXPECT_EQ(painted.right, 30);
    EXPECT_EQ(painted.bottom, 40);
}

TEST_F(QueueTest, ClientAreaLosesFrameCaptionAndShownScrollBars) {
    HWND w = CreateWindow("Recorder", "v", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    RECT c;
    GetClientRect(w, &c);
    // A frame of 4 on both sides and a caption of 20 leave 300 - 8 = 292 across and 200 - 28 = 172
    // down.
    EXPECT_EQ(c.right, 300 - 2 * 4);
    EXPECT_EQ(c.bottom, 200 - 2 * 4 - 20);
    Log().clear();
    SetScrollRange(w, SB_VERT, 0, 500, FALSE);
    GetClientRect(w, &c);
    EXPECT_EQ(c.right, 300 - 2 * 4 - GetSystemMetrics(SM_CXVSCROLL));
    ExpectSequence(w, {WM_SIZE});             // the client shrank
    SetScrollRange(w, SB_VERT, 0, 0, FALSE);  // a range of zero hides the bar
    GetClientRect(w, &c);
    EXPECT_EQ(c.right, 300 - 2 * 4);
}

TEST_F(QueueTest, SystemCloseGoesThroughCloseToDestroy) {
    HWND main = MakeWindow();
    Log().clear();
    // The loop below ends on the WM_QUIT that RecordingProc posts when the destroyed window is
    // kv::MainWindow().
    kv::host::UserClosed(main);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) DispatchMessage(&msg);
    ExpectSequence(main, {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY});
}

TEST_F(QueueTest, AltF4ClosesThroughTheSystemCommand) {
    HWND main = MakeWindow();
    kv::host::Key key;
    ASSERT_TRUE(kv::host::ParseKey("alt+F4", &key));
    kv::host::UserTypedKey(main, key);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) DispatchMessage(&msg);
    EXPECT_FALSE(IsWindow(main));
}

TEST_F(QueueTest, IconRefusingQueryOpenStaysAnIcon) {
    // The recorder answers WM_QUERYOPEN through DefWindowProc (open); a
    // class that answers 0 keeps its icon.
    static auto refuse = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_QUERYOPEN) return 0;
        return DefWindowProc(h, m, wp, lp);
    };
    WNDCLASS wc{};
    wc.lpfnWndProc = refuse;
    wc.lpszClassName = "Refuser";
    RegisterClass(&wc);
    HWND icon = CreateWindow("Refuser", "i", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND other = MakeWindow("o");
    ShowWindow(icon, SW_MINIMIZE);
    ShowWindow(other, SW_MINIMIZE);
    kv::host::UserOpenedIcon(icon);
    kv::host::UserOpenedIcon(other);
    EXPECT_TRUE(IsIconic(icon));
    EXPECT_FALSE(IsIconic(other));
}

TEST_F(QueueTest, WindowNamesFollowCreationOrder) {
    // Must come before the window is made. The main window takes no number, so the first view is
    // view1.
    kv::MarkNextWindowAsMain();
    HWND view = nullptr;
    HWND main = MakeWindow();
    view = MakeWindow("a", main);
    HWND view2 = MakeWindow("b", main);
    EXPECT_EQ(kv::journal::WindowName(main).Serialize(), "\"main\"");
    EXPECT_EQ(kv::journal::WindowName(view).Serialize(), "\"view1\"");
    EXPECT_EQ(kv::journal::WindowName(view2).Serialize(), "\"view2\"");
    EXPECT_EQ(kv::journal::WindowName(GetDesktopWindow()).Serialize(), "\"desktop\"");
    EXPECT_EQ(kv::journal::WindowName(nullptr).Serialize(), "null");
    EXPECT_EQ(kv::journal::NewestView(), view2);
    EXPECT_EQ(kv::journal::WindowNamed("main"), main);
    // A destroyed view's name goes with it and is not given again.
    DestroyWindow(view2);
    EXPECT_EQ(kv::journal::NewestView(), view);
    EXPECT_EQ(kv::journal::WindowNamed("view2"), nullptr);
    EXPECT_FALSE(kv::journal::IsNamed(view2));
    HWND view3 = MakeWindow("c", main);
    EXPECT_EQ(kv::journal::WindowName(view3).Serialize(), "\"view3\"");
}

TEST_F(QueueTest, DropQueryGivesCountAndCutsToTheBuffer) {
    HWND main = MakeWindow();
    DragAcceptFiles(main, TRUE);
    kv::host::UserDroppedDosFiles(main, {"C:\\A.BMP", "C:\\LONGNAME.GIF"});
    MSG msg;
    // Taken from the queue but not dispatched, so the test holds the drop handle and calls
    // DragFinish itself.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    ASSERT_EQ(msg.message, WM_DROPFILES);
    HDROP drop = reinterpret_cast<HDROP>(msg.wParam);
    EXPECT_EQ(DragQueryFile(drop, 0xFFFF, nullptr, 0), 2u);
    char buffer[8];
    // Eight bytes hold seven characters and the closing NUL, which the returned count leaves out.
    EXPECT_EQ(DragQueryFile(drop, 1, buffer, sizeof buffer), 7u);
    EXPECT_STREQ(buffer, "C:\\LONG");
    DragFinish(drop);
    EXPECT_EQ(DragQueryFile(drop, 0xFFFF, nullptr, 0), 0u);
}

}  // namespace
}  // namespace kv::test
