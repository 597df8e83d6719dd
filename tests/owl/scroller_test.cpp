// The scroller: ranges and the scroll bars they show or hide, positions
// held inside the ranges, the scroll actions, page sizes and the origin.
#include "owl_fixture.h"

namespace {

using owltest::OwlTest;

class ScrollTest : public OwlTest {
protected:
    // The scroller is attached before Create, so the window already has it when its handle is
    // made. Units of 1 x 1 make a position equal to a pixel offset, and the tests that need other
    // ranges set them first.
    void SetUp() override {
        OwlTest::SetUp();
        window = new TWindow(nullptr, "Scrolled");
        window->Attr.Style |= WS_HSCROLL | WS_VSCROLL;
        window->Attr.X = 10;
        window->Attr.Y = 10;
        window->Attr.W = 300;
        window->Attr.H = 200;
        window->Scroller = new TScroller(window, 1, 1, 200, 200);
        ASSERT_TRUE(window->Create());
        scroller = window->Scroller;
    }
    // Only the window is deleted here, and before the base fixture is taken down, so its handle is
    // destroyed while the base's set-up still stands.
    void TearDown() override {
        delete window;
        OwlTest::TearDown();
    }
    TWindow* window = nullptr;
    TScroller* scroller = nullptr;
};

TEST_F(ScrollTest, ARangeOfZeroOrLessHidesItsBar) {
    struct Case {
        long x, y;
        bool hShown, vShown;
        int hMax, vMax;
    };
    // A negative range is expected to be stored as 0: the row (-5, 582) hides the horizontal bar
    // with a maximum of 0 and shows the vertical one with 582. The last row pins the edge, since a
    // range of 1 already shows a bar.
    const Case cases[] = {
        {500, 300, true, true, 500, 300}, {500, 0, true, false, 500, 0}, {-5, 582, false, true, 0, 582},
        {0, -1, false, false, 0, 0},      {1, 1, true, true, 1, 1},
    };
    int row = 0;
    for (const Case& c : cases) {
        ++row;
        scroller->SetRange(c.x, c.y);
        const auto view = Describe(window->HWindow);
        EXPECT_EQ(view.hbar.shown, c.hShown) << "row " << row;
        EXPECT_EQ(view.vbar.shown, c.vShown) << "row " << row;
        // Starting at -1 makes a GetScrollRange that writes nothing fail the checks, because 0 is
        // an expected value.
        int minPos = -1, maxPos = -1;
        GetScrollRange(window->HWindow, SB_HORZ, &minPos, &maxPos);
        EXPECT_EQ(minPos, 0) << "row " << row;
        EXPECT_EQ(maxPos, c.hMax) << "row " << row;
        GetScrollRange(window->HWindow, SB_VERT, &minPos, &maxPos);
        EXPECT_EQ(maxPos, c.vMax) << "row " << row;
        EXPECT_GE(scroller->XRange, 0) << "row " << row;
        EXPECT_GE(scroller->YRange, 0) << "row " << row;
    }
}

TEST_F(ScrollTest, PositionsStayInsideTheRanges) {
    scroller->SetRange(100, 50);
    // One end of each kind: 1000 is cut to the range of 100 and -4 is raised to 0.
    scroller->ScrollTo(1000, -4);
    EXPECT_EQ(scroller->XPos, 100);
    EXPECT_EQ(scroller->YPos, 0);
    EXPECT_EQ(GetScrollPos(window->HWindow, SB_HORZ), 100);
    scroller->ScrollTo(60, 40);
    // A smaller range pulls the position in with it.
    scroller->SetRange(30, 0);
    // From (60, 40) the ranges 30 and 0 leave (30, 0). The bar's thumb is checked as well, since
    // it must follow the corrected position and not just the field.
    EXPECT_EQ(scroller->XPos, 30);
    EXPECT_EQ(scroller->YPos, 0);
    EXPECT_EQ(GetScrollPos(window->HWindow, SB_HORZ), 30);
}

TEST_F(ScrollTest, PageSizesComeFromTheClientArea) {
    RECT client{};
    GetClientRect(window->HWindow, &client);
    // With units of 1 the page is the client size itself; the right and bottom of a client
    // rectangle are its width and height, as it starts at 0.
    scroller->SetPageSize();
    EXPECT_EQ(scroller->XPage, client.right);
    EXPECT_EQ(scroller->YPage, client.bottom);
    // A resize that is not a minimization sets them again.
    MoveWindow(window->HWindow, 10, 10, 400, 350, TRUE);
    GetClientRect(window->HWindow, &client);
    // WM_SIZE is sent by hand with the new client size, so the check does not depend on MoveWindow
    // having delivered one.
    SendMessage(window->HWindow, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    EXPECT_EQ(scroller->XPage, client.right);
    EXPECT_EQ(scroller->YPage, client.bottom);
    const int before = scroller->XPage;
    // The message carries a size of 0 x 0; taking it over would leave a page of 0, and paging
    // would stop moving after the window is restored.
    SendMessage(window->HWindow, WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_EQ(scroller->XPage, before);
    // Larger units give pages in units.
    scroller->SetUnits(10, 20);
    // Whole units are expected, rounded down: a client width of 295, for example, gives 29 units
    // of 10.
    EXPECT_EQ(scroller->XPage, client.right / 10);
    EXPECT_EQ(scroller->YPage, client.bottom / 20);
}

TEST_F(ScrollTest, ScrollBarActionsMoveThePosition) {
    scroller->SetRange(1000, 1000);
    // The pages are set by hand to fixed, different values, so the table does not depend on the
    // client size: 100 + 80 = 180 for a page down, 100 - 80 = 20 for a page up, and 100 - 50 = 50
    // for a page left.
    scroller->XPage = 50;
    scroller->YPage = 80;
    struct Case {
        UINT message;
        WPARAM code;
        int thumb;
        bool track;
        long x, y;  // position afterwards, from (100, 100)
    };
    // SB_LINEDOWN and SB_PAGEUP have the same values as the horizontal codes for right and left.
    // Dragging moves the position only in track mode, and a thumb of 5000 ends at the range of
    // 1000.
    const Case cases[] = {
        {WM_VSCROLL, SB_LINEDOWN, 0, true, 100, 101},        {WM_VSCROLL, SB_LINEUP, 0, true, 100, 99},
        {WM_VSCROLL, SB_PAGEDOWN, 0, true, 100, 180},        {WM_VSCROLL, SB_PAGEUP, 0, true, 100, 20},
        {WM_VSCROLL, SB_THUMBPOSITION, 640, true, 100, 640}, {WM_VSCROLL, SB_THUMBTRACK, 700, true, 100, 700},
        {WM_VSCROLL, SB_THUMBTRACK, 700, false, 100, 100},   {WM_VSCROLL, SB_TOP, 0, true, 100, 0},
        {WM_VSCROLL, SB_BOTTOM, 0, true, 100, 1000},         {WM_VSCROLL, SB_ENDSCROLL, 0, true, 100, 100},
        {WM_HSCROLL, SB_LINEDOWN, 0, true, 101, 100},        {WM_HSCROLL, SB_PAGEUP, 0, true, 50, 100},
        {WM_HSCROLL, SB_THUMBTRACK, 999, true, 999, 100},    {WM_HSCROLL, SB_THUMBPOSITION, 5000, true, 1000, 100},
    };
    int row = 0;
    for (const Case& c : cases) {
        ++row;
        // Each row starts again from the same point, so no row depends on the one before and the
        // direction that is not scrolled must still read 100.
        scroller->ScrollTo(100, 100);
        scroller->TrackMode = c.track;
        // Windows 3.1's parameters: the code in wParam, the thumb in lParam's low word.
        SendMessage(window->HWindow, c.message, c.code, MAKELPARAM(static_cast<WORD>(c.thumb), 0));
        EXPECT_EQ(scroller->XPos, c.x) << "row " << row;
        EXPECT_EQ(scroller->YPos, c.y) << "row " << row;
        // The bar that was operated must show the position just checked, otherwise the thumb would
        // jump back after a drag.
        EXPECT_EQ(GetScrollPos(window->HWindow, c.message == WM_HSCROLL ? SB_HORZ : SB_VERT),
                  c.message == WM_HSCROLL ? c.x : c.y)
            << "row " << row;
    }
}

TEST_F(ScrollTest, PaintSeesTheOriginMovedByTheScrollPosition) {
    struct Painter : TWindow {
        Painter() : TWindow(nullptr, "Painter") {
            Attr.Style |= WS_HSCROLL | WS_VSCROLL | WS_VISIBLE;
            Attr.W = 200;
            Attr.H = 150;
            // Unequal units, so that swapped directions or a position taken for pixels would show:
            // 7 * 2 = 14 and 11 * 3 = 33.
            Scroller = new TScroller(this, 2, 3, 100, 100);
        }
        void Paint(HDC dc, PAINTSTRUCT&) override {
            ++paints;
            origin = GetViewportOrg(dc);
        }
        int paints = 0;
        // This start value reads as (-1, -1), which is not the expected origin.
        DWORD origin = 0xFFFFFFFF;
    };
    auto* painter = new Painter;
    ASSERT_TRUE(painter->Create());
    painter->Scroller->ScrollTo(7, 11);
    InvalidateRect(painter->HWindow, nullptr, TRUE);
    SendMessage(painter->HWindow, WM_PAINT, 0, 0);
    // At least one, not exactly one, because scrolling or creating the window may have painted
    // already; the last paint's origin counts.
    ASSERT_GE(painter->paints, 1);
    // The origin packs two 16-bit coordinates into one value, so each half must be read as signed:
    // -14 would otherwise come out as 65522.
    EXPECT_EQ(static_cast<INT16>(LOWORD(painter->origin)), -14);
    EXPECT_EQ(static_cast<INT16>(HIWORD(painter->origin)), -33);
    delete painter;
}

TEST_F(ScrollTest, AutoScrollFollowsThePointerOutsideTheClientArea) {
    scroller->SetRange(1000, 1000);
    scroller->ScrollTo(100, 100);
    RECT client{};
    GetClientRect(window->HWindow, &client);
    // Inside: nothing moves; held outside below and left: toward the pointer.
    SendMessage(window->HWindow, WM_MOUSEMOVE, 0x0001, MAKELPARAM(5, 5));
    EXPECT_EQ(scroller->XPos, 100);
    EXPECT_EQ(scroller->YPos, 100);
    // The button flag is held and the pointer is 3 pixels left of the client area and 4 below its
    // bottom edge. Only the direction is checked, not the length of the step.
    SendMessage(window->HWindow, WM_MOUSEMOVE, 0x0001,
                MAKELPARAM(static_cast<WORD>(-3), static_cast<WORD>(client.bottom + 4)));
    EXPECT_LT(scroller->XPos, 100);
    EXPECT_GT(scroller->YPos, 100);
    // Without the button, or with automatic scrolling off, nothing.
    const long x = scroller->XPos;
    // The pointer stays outside on the left in both calls, so the missing button and then AutoMode
    // must each be enough to stop the movement.
    SendMessage(window->HWindow, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(-3), 5));
    scroller->AutoMode = FALSE;
    SendMessage(window->HWindow, WM_MOUSEMOVE, 0x0001, MAKELPARAM(static_cast<WORD>(-3), 5));
    EXPECT_EQ(scroller->XPos, x);
}

}  // namespace
