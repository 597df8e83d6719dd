// The qt shell's widgets on Qt's offscreen platform, over the real window
// model: dialogs built from a tiny template and worked through their
// widgets, a framed window's surface, bars and menu, the icon's drops and
// keys, the clipboard's DIB, a print job rendered to PDF and which settings
// dialog a printer driver opens (Qt's page setup or the template dialog).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <filesystem>
#include <fstream>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QPageSetupDialog>
#include <QPushButton>
#include <QTimer>
#include <QDialog>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QRadioButton>
#include <QScrollBar>
#include <QUrl>

#include "gdi/gdi.h"
#include "kernel/kernel.h"
#include "shells/qt/qt_shell.h"
#include "shell/shell.h"
#include "user/user.h"
#include "user/scripted_user.h"
#include "user/user_internal.h"

namespace {

// Made by main before any test runs and deleted after the last one; the fixture installs it again
// for each test.
kv::ShellDriver* shell = nullptr;
// Cleared by the fixture's SetUp, so it holds one test's messages.
std::vector<MSG> seen;  // what the test windows' procedures received

// Each message is recorded before it is handled, which also catches those sent directly and never
// queued. Returning 0 to WM_QUERYOPEN refuses the restore; the icon test relies on that.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.push_back(MSG{hwnd, message, wParam, lParam, 0, {0, 0}});
    if (message == WM_QUERYOPEN) return 0;  // stays an icon
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The text limit and the first radio button are set here and not in the template, so the tests can
// see that changes made during WM_INITDIALOG reach the widgets. The id passed to EndDialog becomes
// the result of DialogBoxParam.
BOOL TinyDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SendDlgItemMessage(dialog, 30, EM_LIMITTEXT, 5, 0);
        CheckRadioButton(dialog, 10, 11, 10);
        return TRUE;
    }
    if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) {
        EndDialog(dialog, static_cast<int>(wParam));
        return TRUE;
    }
    return FALSE;
}

// A scripted user whose dialog acts run on the widgets through the shell.
class WidgetUser : public kv::ScriptedUser {
public:
    // Steps for the open dialog, run in order. They may capture a test's locals by reference,
    // because DialogBoxParam does not return until the dialog has ended.
    std::vector<std::function<void(HWND)>> acts;
    std::size_t next = 0;
    Step NextInputAction(int*) override { return Step::Done; }
    int AnswerMessageBox(const kv::MessageBoxRequest&) override { return -1; }
    void DialogOpened(HWND, const std::string&) override {}
    // Runs one step per call, so the dialog's loop gets a turn between steps. The index moves on
    // before the step runs; a step that leads back here would get the next one and not itself
    // again.
    Step NextDialogAction(HWND dialog, int*) override {
        if (next >= acts.size()) return Step::Done;
        acts[next++](dialog);
        return Step::Acted;
    }
    std::optional<kv::FileDialogAnswer> AnswerFileDialog(const kv::FileDialogRequest&) override { return std::nullopt; }
    bool TakePrintAbort() override { return false; }
};

template <typename T>
std::vector<T*> Widgets() {
    std::vector<T*> out;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        if (auto* t = qobject_cast<T*>(top)) out.push_back(t);
        for (T* child : top->findChildren<T*>()) out.push_back(child);
    }
    return out;
}

// Hidden windows are passed over, so a null result means that nothing with this title is on
// screen, even if the widget still exists.
QWidget* TopNamed(const QString& title) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == title) return top;
    return nullptr;
}

// Gives each test its own home directory, a started kernel, an empty queue, the shared shell and a
// scripted user. Anything a test leaves open is destroyed in TearDown.
class QtWidgets : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it must be a writable buffer and not a
        // string literal.
        char pattern[] = "/tmp/kv-qtw-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("KORVALEN_HOME", (root + "/data").c_str(), 1);
        std::string error;
        // Both variables already point into the new directory, so whatever the kernel reads from
        // them at its start belongs to this test alone.
        ASSERT_TRUE(kv::StartKernel({}, &error)) << error;
        kv::user::ResetQueueForTest();
        kv::SetShell(shell);
        kv::SetScriptedUser(&user);
        seen.clear();
        // The window class, the menu and the dialog are registered once in the process and serve
        // all later tests. The flag is set before the registration, so a failed one is not tried
        // again.
        static bool registered = false;
        if (!registered) {
            registered = true;
            WNDCLASS wc{};
            wc.lpfnWndProc = &RecordingProc;
            wc.lpszClassName = "QtTestFrame";
            wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
            ASSERT_TRUE(RegisterClass(&wc));
            RegisterMenuResource(MenuTemplate{
                "TESTMENU",
                {{"&File", 0, MF_POPUP, {{"&Open", 24330, MF_STRING, {}}}}, {"&Load", 106, MF_STRING, {}}}});
            DialogTemplate d;
            d.name = "TINY";
            d.caption = "Tiny Dialog";
            d.cx = 120;
            d.cy = 80;
            // WS_GROUP on "First" opens a group that runs until the next control with that style,
            // "Check". Radio buttons 10 and 11 are therefore alone in theirs, and choosing one
            // clears the other.
            d.items = {
                {"BUTTON", "&Mode", -1, 4, 2, 110, 30, WS_CHILD | WS_VISIBLE | BS_GROUPBOX},
                {"BUTTON", "First", 10, 8, 12, 40, 12,
                 WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
                {"BUTTON", "Second", 11, 60, 12, 40, 12, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON},
                {"BUTTON", "&Check", 20, 8, 36, 60, 10,
                 WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP},
                {"EDIT", "", 30, 8, 48, 100, 12, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP},
                {"BUTTON", "OK", IDOK, 8, 64, 40, 14, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP},
                {"BUTTON", "Cancel", IDCANCEL, 60, 64, 40, 14, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP},
            };
            RegisterDialogResource(d);
        }
    }
    void TearDown() override {
        // The windows go first, while the shell and the queue are still in place, so their widgets
        // are taken down along with them.
        for (HWND h : kv::model::TopLevelWindows()) DestroyWindow(h);
        // Widgets released through deleteLater are freed only when this event is delivered. No
        // event loop runs between tests, so without this call they could still be found by the
        // next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        kv::SetScriptedUser(nullptr);
        kv::user::ResetQueueForTest();
        std::error_code ec;
        // With an error code the removal does not throw, so a file that is still held cannot break
        // the tear-down.
        std::filesystem::remove_all(root, ec);
    }

    // Empties the queue and returns what was in it. WM_PAINT has to be dispatched: it comes back
    // for as long as the window has an invalid area, so merely removing it would loop for ever.
    static std::vector<MSG> Queued() {
        std::vector<MSG> out;
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            // Painting validates the window; anything else is kept unseen by it.
            if (m.message == WM_PAINT)
                DispatchMessage(&m);
            else
                out.push_back(m);
        }
        return out;
    }

    std::string root;
    WidgetUser user;
};

// Reads the control from the window model and not from its widget, so tests can compare the two.
// An unknown id gives a default view, not an error.
kv::model::ControlView ControlOf(HWND dialog, int id) {
    kv::model::WindowView v;
    kv::model::Describe(dialog, &v);
    for (const auto& c : v.controls)
        if (c.id == id) return c;
    return {};
}

TEST_F(QtWidgets, DialogIsBuiltFromTheTemplateAndWorkedThroughItsWidgets) {
    // A failed ASSERT inside a step leaves only that step. This flag is set after the widget
    // checks, so it shows that the first step got through them.
    bool checkedWidgets = false;
    user.acts = {
        [&](HWND dialog) {
            QWidget* top = TopNamed("Tiny Dialog");
            ASSERT_NE(top, nullptr) << "no dialog widget on screen";
            // Both directions come to 2 pixels per dialog unit here: 120 x 80 units give 240 x
            // 160. In the same way the button at (60, 12), 40 x 12 units, lies at (120, 24) and
            // measures 80 x 24.
            EXPECT_EQ(top->size(), QSize(240, 160)) << "client size from 120 x 80 dialog units";
            QRadioButton* second = nullptr;
            for (QRadioButton* r : top->findChildren<QRadioButton*>())
                if (r->text() == "Second") second = r;
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(second->geometry(), QRect(120, 24, 80, 24)) << "placed by dialog units";
            auto* edit = top->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->maxLength(), 5) << "the limit set in WM_INITDIALOG";
            checkedWidgets = true;
            // The click comes after the widget checks, so those still see the state left by
            // WM_INITDIALOG.
            EXPECT_TRUE(shell->ScriptClickControl(GetDlgItem(dialog, 11)));
        },
        [](HWND dialog) { EXPECT_TRUE(shell->ScriptClickControl(GetDlgItem(dialog, 20))); },
        [](HWND dialog) { EXPECT_TRUE(shell->ScriptTypeText(GetDlgItem(dialog, 30), "abcdefgh")); },
        [](HWND dialog) {
            // The model decided the group and the limit; the widgets show it.
            EXPECT_EQ(ControlOf(dialog, 10).check, 0);
            // The click on 11 must also have cleared 10, which WM_INITDIALOG had checked.
            EXPECT_EQ(ControlOf(dialog, 11).check, 1);
            EXPECT_EQ(ControlOf(dialog, 20).check, 1);
            // Eight letters were typed against a limit of 5, so the last three are refused.
            EXPECT_EQ(ControlOf(dialog, 30).text, "abcde");
            QWidget* top = TopNamed("Tiny Dialog");
            ASSERT_NE(top, nullptr);
            for (QRadioButton* r : top->findChildren<QRadioButton*>())
                EXPECT_EQ(r->isChecked(), r->text() == "Second") << r->text().toStdString();
            EXPECT_TRUE(shell->ScriptClickControl(GetDlgItem(dialog, IDOK)));
        },
    };
    // The modal loop runs inside this call and works through the steps above. The last one clicks
    // OK, whose id comes back as the result.
    EXPECT_EQ(DialogBoxParam(nullptr, "TINY", nullptr, &TinyDialogProc, 0), IDOK);
    EXPECT_TRUE(checkedWidgets);
    EXPECT_EQ(TopNamed("Tiny Dialog"), nullptr) << "the dialog widget is gone";
}

TEST_F(QtWidgets, EscapeOnTheDialogWidgetCancelsAndDisabledButtonsIgnoreClicks) {
    user.acts = {
        [](HWND dialog) {
            EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
            // Lets the widget take over the disabled state first; otherwise the click would still
            // meet an enabled button.
            shell->ProcessPending();
            // The result is not checked. If the click got through, the dialog would end with IDOK,
            // and both the next step and the final check would notice.
            shell->ScriptClickControl(GetDlgItem(dialog, IDOK));
        },
        [](HWND dialog) {
            QWidget* top = TopNamed("Tiny Dialog");
            ASSERT_NE(top, nullptr) << "a click on a disabled OK must not end the dialog";
            // The key goes to the dialog's widget as a Qt event and not through the script
            // functions, so the path from Qt to the cancel command is tested too.
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(top, &esc);
            shell->ProcessPending();
        },
    };
    EXPECT_EQ(DialogBoxParam(nullptr, "TINY", nullptr, &TinyDialogProc, 0), IDCANCEL);
}

TEST_F(QtWidgets, FramedWindowShowsItsSurfaceMenuAndBars) {
    HWND w = CreateWindow("QtTestFrame", "Frame Test", WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL, 40, 40, 300, 260,
                          nullptr, LoadMenu(nullptr, "TESTMENU"), nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    SetScrollRange(w, SB_VERT, 0, 500, TRUE);
    ShowWindow(w, SW_SHOWNORMAL);
    // Drawing goes to the window model's surface, not to a widget, so the shell must be told of
    // the change before it can appear on screen.
    HDC dc = GetDC(w);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{10, 20, 30, 50};
    FillRect(dc, &r, red);
    ReleaseDC(w, dc);
    DeleteObject(reinterpret_cast<HGDIOBJ>(red));
    // Marks the surface as changed; ProcessPending then gives the shell the chance to bring its
    // widgets up to date before they are grabbed.
    shell->WindowChanged(w, kv::ChangeSurface);
    shell->ProcessPending();

    QWidget* top = TopNamed("Frame Test");
    ASSERT_NE(top, nullptr);
    RECT client;
    GetClientRect(w, &client);
    auto* bar = top->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QStringList titles;
    for (QAction* a : bar->actions()) titles << a->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Load"}));
    // The client area lies under the menu bar, at the model's client size.
    const QImage shot = top->grab().toImage();
    const int menuH = bar->height();
    // The rectangle covers x from 10 up to 30 and y from 20 up to 50 in client coordinates. (15,
    // 25) lies inside it and (35, 25) to its right, where the class's window colour shows. The
    // menu bar's height is added because the grab covers the whole widget.
    EXPECT_EQ(shot.pixelColor(15, menuH + 25), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(35, menuH + 25), QColor(255, 255, 255));
    QScrollBar* vbar = nullptr;
    for (QScrollBar* b : top->findChildren<QScrollBar*>())
        if (b->orientation() == Qt::Vertical) vbar = b;
    ASSERT_NE(vbar, nullptr);
    EXPECT_TRUE(vbar->isVisible());
    // The range was set before the window was shown, so the bar has to pick it up when it is
    // built.
    EXPECT_EQ(vbar->maximum(), 500);
    EXPECT_EQ(vbar->height(), client.bottom) << "the bar runs along the client area";
    // The bar's arrow and a menu-bar item reach the program as messages.
    Queued();
    // What showing and painting queued has just been dropped, so the messages collected below come
    // from the two actions that follow.
    vbar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    for (QAction* a : bar->actions())
        if (a->text() == "&Load") a->trigger();
    shell->ProcessPending();
    std::vector<std::pair<UINT, WPARAM>> got;
    // Other messages may be queued too; only the two kinds under test, for this window, are
    // compared, and their order counts.
    for (const MSG& m : Queued())
        if (m.hwnd == w && (m.message == WM_VSCROLL || m.message == WM_COMMAND)) got.emplace_back(m.message, m.wParam);
    // One press of the arrow gives two messages, the step and the end of scrolling. The menu item
    // sends its id from TESTMENU, 106.
    const std::vector<std::pair<UINT, WPARAM>> want = {
        {WM_VSCROLL, SB_LINEDOWN}, {WM_VSCROLL, SB_ENDSCROLL}, {WM_COMMAND, 106}};
    EXPECT_EQ(got, want);
}

TEST_F(QtWidgets, IconTakesDropsAsDosPathsAndRefusedOpenLeavesItAnIcon) {
    HWND w = CreateWindow("QtTestFrame", "Korvalen", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr,
                          nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    // Accepting is switched on before the icon exists, so the new widget has to take the setting
    // from the window.
    DragAcceptFiles(w, TRUE);
    ShowWindow(w, SW_SHOWMINIMIZED);
    shell->ProcessPending();
    QWidget* icon = TopNamed("Korvalen");
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->windowFlags() & Qt::FramelessWindowHint);

    // The second name has blanks and more than eight characters, so it needs a real translation to
    // a DOS path.
    const std::string a = root + "/one.bmp", b = root + "/Two Long Name.bmp";
    std::ofstream(a) << "x";
    std::ofstream(b) << "x";
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)), QUrl::fromLocalFile(QString::fromStdString(b))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Qt offers a drag with an enter event before the drop, and a widget that does not accept it
    // would not be given the files. Both events are sent directly here, as there is no real drag.
    QApplication::sendEvent(icon, &enter);
    EXPECT_TRUE(enter.isAccepted()) << "the icon takes files while the window accepts them";
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(icon, &drop);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    // A double-click asks the icon to open. RecordingProc refuses, so the window must still be
    // iconic at the end.
    QApplication::sendEvent(icon, &dbl);
    QKeyEvent altO(QEvent::KeyPress, Qt::Key_O, Qt::AltModifier);
    QApplication::sendEvent(icon, &altO);
    shell->ProcessPending();

    std::vector<std::string> dropped;
    std::vector<UINT> keys;
    // One pass over the queue has to collect both drops and keys, because Queued removes what it
    // returns.
    for (const MSG& m : Queued()) {
        if (m.message == WM_DROPFILES) {
            HDROP h = reinterpret_cast<HDROP>(m.wParam);
            // The index 0xFFFF asks for the number of files and not for a name.
            const UINT n = DragQueryFile(h, 0xFFFF, nullptr, 0);
            for (UINT i = 0; i < n; ++i) {
                char path[256];
                DragQueryFile(h, i, path, sizeof path);
                dropped.push_back(path);
            }
            // The drop's memory belongs to the receiver and is released here, after the paths have
            // been copied out.
            DragFinish(h);
        }
        if (m.message == WM_SYSKEYDOWN || m.message == WM_SYSCHAR) keys.push_back(m.message);
    }
    EXPECT_EQ(dropped, (std::vector<std::string>{kv::HostToDos(a), kv::HostToDos(b)}));
    // A key with Alt held arrives as system messages: the key first, then its character.
    EXPECT_EQ(keys, (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSCHAR}));
    bool askedOpen = false;
    // The question is looked for among the messages the window procedure received, as the queue
    // pass above keeps only those that were still waiting.
    for (const MSG& m : seen) askedOpen |= m.message == WM_QUERYOPEN;
    EXPECT_TRUE(askedOpen);
    EXPECT_TRUE(IsIconic(w));
}

TEST_F(QtWidgets, SystemMenuItemsBecomeSystemCommands) {
    HWND w = CreateWindow("QtTestFrame", "Korvalen", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                          nullptr);
    HMENU sys = GetSystemMenu(w, FALSE);
    // The menu is changed before it is filled into Qt's, so the result must follow the window's
    // current menu and not a fixed set of items.
    DeleteMenu(sys, SC_RESTORE, MF_BYCOMMAND);
    AppendMenu(sys, MF_STRING, 112, "Options-Alt+O");
    ShowWindow(w, SW_SHOWMINIMIZED);
    shell->ProcessPending();
    QMenu menu;
    kv::qt::FillSystemMenu(&menu, w);
    QStringList texts;
    for (QAction* a : menu.actions())
        if (!a->isSeparator()) texts << a->text();
    EXPECT_FALSE(texts.contains("&Restore"));
    ASSERT_TRUE(texts.contains("Options-Alt+O")) << texts.join('|').toStdString();
    // Drops what showing the icon has queued, leaving the commands of the two items triggered
    // below.
    Queued();
    // Close is matched by its beginning, since its text may go on with a shortcut.
    for (QAction* a : menu.actions())
        if (a->text() == "Options-Alt+O" || a->text().startsWith("&Close")) a->trigger();
    shell->ProcessPending();
    std::vector<WPARAM> commands;
    for (const MSG& m : Queued())
        if (m.message == WM_SYSCOMMAND) commands.push_back(m.wParam);
    // Sorted so that the order of the items in the menu does not matter; 112 is smaller than
    // SC_CLOSE.
    std::sort(commands.begin(), commands.end());
    EXPECT_EQ(commands, (std::vector<WPARAM>{112, SC_CLOSE}));
}

// Needs no window, because the translation depends only on the key, the modifiers and the text
// that Qt supplies.
TEST(QtKeys, QtKeysBecomeWindowsKeys) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        bool ok;
        UINT vk;
        char ch;
        bool alt;
        bool down;
    };
    // With Alt, Qt gives no text here, so the character comes from the key in lower case. Ctrl+X
    // carries the control character 24, which is 'X' (88) minus 64. The full stop has a character
    // but no virtual key and counts as no key press, and Shift alone is refused.
    const Case cases[] = {
        {Qt::Key_N, Qt::AltModifier, "", true, 'N', 'n', true, true},
        {Qt::Key_O, Qt::AltModifier, "", true, 'O', 'o', true, true},
        {Qt::Key_F1, Qt::NoModifier, "", true, VK_F1, 0, false, true},
        {Qt::Key_A, Qt::ShiftModifier, "A", true, 'A', 'A', false, true},
        {Qt::Key_X, Qt::ControlModifier, "\x18", true, 'X', 24, false, true},
        {Qt::Key_Return, Qt::NoModifier, "\r", true, VK_RETURN, '\r', false, true},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", true, VK_ESCAPE, 27, false, true},
        {Qt::Key_Period, Qt::NoModifier, ".", true, 0, '.', false, false},
        {Qt::Key_Shift, Qt::ShiftModifier, "", false, 0, 0, false, false},
    };
    int row = 0;
    for (const Case& c : cases) {
        ++row;
        kv::host::Key k;
        const bool ok = kv::qt::KeyFromQt(c.key, c.mods, QString::fromLatin1(c.text), &k);
        ASSERT_EQ(ok, c.ok) << "row " << row;
        // For a refused key the output has no meaning, so its fields are not compared.
        if (!ok) continue;
        EXPECT_EQ(k.virtualKey, c.vk) << "row " << row;
        EXPECT_EQ(k.ch, c.ch) << "row " << row;
        EXPECT_EQ(k.alt, c.alt) << "row " << row;
        EXPECT_EQ(k.keyDown, c.down) << "row " << row;
    }
}

TEST(QtClipboard, ImageBecomesABottomUpDibWithChannelsInPlace) {
    // Three pixels a row, so that the row needs padding, and two different rows, so that a wrong
    // row order shows.
    QImage image(3, 2, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 0, 255));
    image.setPixel(2, 0, qRgba(0, 0, 0, 0));  // transparent: the window colour
    image.setPixel(0, 1, qRgb(0, 255, 0));
    image.setPixel(1, 1, qRgb(1, 2, 3));
    image.setPixel(2, 1, qRgb(9, 8, 7));
    const std::vector<std::uint8_t> dib = kv::qt::PackedDib(image);
    BITMAPINFOHEADER h;
    ASSERT_GE(dib.size(), sizeof h);
    // Copied out, because the byte vector makes no promise about the alignment the header needs.
    std::memcpy(&h, dib.data(), sizeof h);
    EXPECT_EQ(h.biWidth, 3);
    // A positive height means that the bottom row is stored first, which is why the lower row is
    // read directly after the header.
    EXPECT_EQ(h.biHeight, 2) << "bottom-up";
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, BI_RGB);
    const std::size_t stride = 12;  // 9 bytes padded to 4
    ASSERT_EQ(dib.size(), sizeof h + 2 * stride);
    // There is no colour table at 24 bits, so the pixels start right behind the header.
    const std::uint8_t* bottom = dib.data() + sizeof h;
    const std::uint8_t* top = bottom + stride;
    // Nine bytes are compared per row; the three bytes of padding are left out.
    const std::vector<std::uint8_t> topRow(top, top + 9), bottomRow(bottom, bottom + 9);
    // A DIB stores blue, green, red: the red pixel becomes 0, 0, 255 and the blue one 255, 0, 0.
    // The transparent pixel comes out white, so this expects a white window colour.
    EXPECT_EQ(topRow, (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 0, 255, 255, 255}));
    EXPECT_EQ(bottomRow, (std::vector<std::uint8_t>{0, 255, 0, 3, 2, 1, 7, 8, 9}));
}

// The person at the screen, played from Qt's event loop: once a window that
// `match` accepts is up, `act` works it. Polls by reposting itself, within a
// deadline; `stop` ends the polling once the call under test has returned.
void WhenShown(std::function<QWidget*()> match, std::function<void(QWidget*)> act, std::shared_ptr<bool> stop) {
    // The steady clock is not affected by changes to the system time. After 20 seconds the polling
    // just stops; it does not close a window that is still open.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The poll holds itself only weakly; each posted call holds it strongly,
    // so it is freed once it stops reposting.
    auto poll = std::make_shared<std::function<void()>>();
    // If the function held itself strongly, the two would keep each other alive and it would never
    // be freed.
    std::weak_ptr<std::function<void()>> self = poll;
    *poll = [=] {
        // Locking keeps the function alive while it runs and gives the next posted call its strong
        // hold. The stop flag is tested before the match, so no window is worked after the call
        // has returned.
        std::shared_ptr<std::function<void()>> again = self.lock();
        if (!again || *stop || std::chrono::steady_clock::now() > deadline) return;
        if (QWidget* w = match()) {
            // The act runs once at most, since this path does not post another call.
            act(w);
            return;
        }
        // A timer of 0 goes through the event loop, so the polling goes on inside the nested loop
        // of a modal dialog and other events get their turn in between.
        QTimer::singleShot(0, [again] { (*again)(); });
    };
    // The first look is posted as well, so this function returns at once and the caller can then
    // open the dialog, which blocks.
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

// Null when no modal widget is active or when it is of another kind, which also lets tests check
// that Qt's page setup is not open.
QWidget* ModalPageSetup() { return qobject_cast<QPageSetupDialog*>(QApplication::activeModalWidget()); }

// The mnemonic mark is removed before comparing, so "&Cancel" is found as "Cancel". Null if there
// is no such button.
QPushButton* ButtonNamed(QWidget* top, const QString& text) {
    for (QPushButton* b : top->findChildren<QPushButton*>())
        if (b->text().remove(QLatin1Char('&')) == text) return b;
    return nullptr;
}

// Opens a printer driver's settings through the driver's own entry point, with no script, so that
// a poll from WhenShown plays the person.
class DriverSettings : public QtWidgets {
protected:
    void SetUp() override {
        QtWidgets::SetUp();
        // Nobody scripted: the person answers.
        kv::SetScriptedUser(nullptr);
        kv::qt::SetPrinterOutputFileForTest(root + "/unused.pdf");
    }
    // Polling ends before the base class destroys the windows, so a call that is still posted
    // cannot work on them.
    void TearDown() override {
        *stop = true;
        kv::qt::SetPrinterOutputFileForTest("");
        QtWidgets::TearDown();
    }
    // Loads the driver and looks up ExtDeviceMode by name, as a program would. The call blocks
    // until the dialog is closed. The device is passed as the port too, so the stored settings are
    // found under "name,name". Setting the flag afterwards ends a poll that found no dialog.
    int Prompt(const char* driverName, const char* device, DEVMODE* out) {
        HMODULE driver = LoadLibrary(driverName);
        auto proc = reinterpret_cast<EXTDEVICEMODEPROC>(GetProcAddress(driver, "ExtDeviceMode"));
        const int answer = proc(nullptr, driver, out, device, device, nullptr, nullptr,
                                static_cast<WORD>(DM_PROMPT | DM_COPY | DM_UPDATE));
        *stop = true;
        return answer;
    }
    // Shared with the polls, so one that is still posted can read the flag even after the fixture
    // is gone.
    std::shared_ptr<bool> stop = std::make_shared<bool>(false);
};

TEST_F(DriverSettings, CupsPrinterSettingsAreQtsPageSetupReadBack) {
    bool sawTemplate = false;
    WhenShown(
        &ModalPageSetup,
        [&](QWidget* dialog) {
            // Taken while Qt's dialog is up: the template dialog must not be open beside it.
            sawTemplate = TopNamed("Printer Settings") != nullptr;
            // These are the names Qt gives the controls inside its own dialog. If one is not found
            // it is skipped, and the comparisons after the prompt fail instead of the test
            // crashing on a null pointer.
            auto* sizes = dialog->findChild<QComboBox*>("pageSizeCombo");
            auto* landscape = dialog->findChild<QRadioButton*>("landscape");
            if (sizes) {
                for (int i = 0; i < sizes->count(); ++i)
                    if (sizes->itemText(i) == "A4") sizes->setCurrentIndex(i);
            }
            if (landscape) landscape->click();
            // The resolution is looked up by the item's data, not by its text, so the wording in
            // the list does not matter.
            if (auto* dpi = dialog->findChild<QComboBox*>("resolutionCombo")) dpi->setCurrentIndex(dpi->findData(150));
            // Reached whichever controls were found, so the dialog is closed and the prompt
            // returns.
            static_cast<QDialog*>(dialog)->accept();
        },
        stop);
    DEVMODE mode{};
    ASSERT_EQ(Prompt("CUPS.DRV", "Office Laser", &mode), IDOK);
    EXPECT_FALSE(sawTemplate);
    // The output block starts zeroed, so the values checked here must have been written by the
    // prompt.
    EXPECT_EQ(mode.dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(mode.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(mode.dmPrintQuality, 150);
    // DM_UPDATE kept the choice as the driver's settings for the next prompt.
    EXPECT_EQ(GetProfileInt("Office Laser,Office Laser", "PaperSize", 0), DMPAPER_A4);
    // The default of 0 stands for a missing entry and equals none of the expected values.
    EXPECT_EQ(GetProfileInt("Office Laser,Office Laser", "Orientation", 0), DMORIENT_LANDSCAPE);
    EXPECT_EQ(GetProfileInt("Office Laser,Office Laser", "Resolution", 0), 150);
}

TEST_F(DriverSettings, CancelInQtsDialogChangesNothing) {
    WhenShown(
        &ModalPageSetup,
        [](QWidget* dialog) {
            // A setting is changed before cancelling; otherwise nothing would show that the change
            // is thrown away.
            if (auto* landscape = dialog->findChild<QRadioButton*>("landscape")) landscape->click();
            static_cast<QDialog*>(dialog)->reject();
        },
        stop);
    DEVMODE mode{};
    // 77 is not an orientation, so finding it again shows that the field was not written.
    mode.dmOrientation = 77;
    EXPECT_EQ(Prompt("CUPS.DRV", "Office Laser", &mode), IDCANCEL);
    EXPECT_EQ(mode.dmOrientation, 77) << "the block is left as it was";
    // 0 is the default passed in, returned when the entry does not exist.
    EXPECT_EQ(GetProfileInt("Office Laser,Office Laser", "Orientation", 0), 0) << "nothing stored";
}

// SIGTERM while the person is in Qt's page setup: Qt runs that loop, and the
// close must still end it, as Cancel.
TEST_F(DriverSettings, ACloseFromOutsideCancelsQtsPageSetup) {
    WhenShown(
        &ModalPageSetup,
        [](QWidget* dialog) {
            if (auto* landscape = dialog->findChild<QRadioButton*>("landscape")) landscape->click();
            kv::user::RequestCloseFromSignal();
        },
        stop);
    // Should the close not reach the dialog, the test ends it rather than hang.
    bool stillOpen = false;
    // Fires before the 20-second limit of WhenShown. Since it also rejects the dialog, the answer
    // alone would be IDCANCEL either way, and the flag tells the two endings apart.
    QTimer::singleShot(10000, [&stillOpen] {
        if (QWidget* d = ModalPageSetup()) {
            stillOpen = true;
            static_cast<QDialog*>(d)->reject();
        }
    });
    DEVMODE mode{};
    mode.dmOrientation = 77;
    EXPECT_EQ(Prompt("CUPS.DRV", "Office Laser", &mode), IDCANCEL);
    EXPECT_FALSE(stillOpen) << "the close did not end the dialog";
    EXPECT_EQ(mode.dmOrientation, 77) << "the block is left as it was";
    EXPECT_EQ(GetProfileInt("Office Laser,Office Laser", "Orientation", 0), 0) << "nothing stored";
    kv::user::ResetQueueForTest();
}

// The template dialog for the PDF printer even with a person at the screen,
// and for a CUPS printer under a script, which cannot answer a Qt dialog.
TEST_F(DriverSettings, TemplateDialogForThePdfPrinterAndForScripts) {
    struct Case {
        const char* driver;
        bool scripted;
    };
    // The two rows differ in who answers: for the PDF printer a poll works the widgets, for the
    // CUPS printer a scripted step does. Both must meet the template dialog and cancel it.
    for (const Case c : {Case{"PDFPRINT.DRV", false}, Case{"CUPS.DRV", true}}) {
        SCOPED_TRACE(c.driver);
        *stop = false;
        bool sawPageSetup = false;
        std::string opened;
        if (c.scripted) {
            // The step captures locals of this round of the loop, so it must not run after the
            // round ends; the script is taken out again at the bottom.
            user.acts = {[&](HWND dialog) {
                char caption[64] = {};
                GetWindowText(dialog, caption, sizeof(caption));
                opened = caption;
                sawPageSetup = ModalPageSetup() != nullptr;
                ASSERT_TRUE(shell->ScriptClickControl(GetDlgItem(dialog, IDCANCEL)));
            }};
            // Counting starts again at the first step, as the list has just been replaced.
            user.next = 0;
            kv::SetScriptedUser(&user);
        } else {
            // Once its controls are built.
            WhenShown(
                []() -> QWidget* {
                    QWidget* d = TopNamed("Printer Settings");
                    // The window can be visible before its buttons exist. The act clicks Cancel
                    // without testing for null, so the match waits for that button.
                    return d && ButtonNamed(d, "Cancel") ? d : nullptr;
                },
                [&](QWidget* dialog) {
                    opened = dialog->windowTitle().toStdString();
                    sawPageSetup = ModalPageSetup() != nullptr;
                    ButtonNamed(dialog, "Cancel")->click();
                },
                stop);
        }
        DEVMODE mode{};
        EXPECT_EQ(Prompt(c.driver, "Some Printer", &mode), IDCANCEL);
        EXPECT_EQ(opened, "Printer Settings");
        EXPECT_FALSE(sawPageSetup);
        // Back to having no script, so the next round does not reach the old step.
        kv::SetScriptedUser(nullptr);
    }
}

TEST(QtFileDialog, FiltersMatchBothCases) {
    // Each pattern is listed in lower and upper case, because file names are case-sensitive on
    // Linux. The pattern already in the label is replaced and not repeated, and "*.*" has no
    // letters to double.
    const auto filters = kv::qt::NameFilters({{"Bitmaps (*.bmp)", "*.bmp;*.dib"}, {"All", "*.*"}});
    EXPECT_EQ(filters, QStringList({"Bitmaps (*.bmp *.BMP *.dib *.DIB)", "All (*.*)"}));
}

TEST(QtPrinter, JobPaintsImageAndFillsInDevicePixels) {
    // The check looks at the finished page as an image, so the converter is needed; testing for it
    // first gives a clear message instead of an odd failure later.
    ASSERT_EQ(std::system("command -v pdftoppm >/dev/null"), 0)
        << "pdftoppm is missing: install the package poppler-utils (scripts/install-deps.sh)";
    char dir[] = "/tmp/kv-qtp-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string pdf = std::string(dir) + "/job.pdf";
    kv::qt::SetPrinterOutputFileForTest(pdf);
    kv::PrinterBackend* backend = kv::qt::QtPrinterBackend();
    // At 75 dots per inch a Letter page is about 637 x 825 pixels, so the printable area must come
    // out a little smaller. Hence the lower bounds of 500 and 700.
    const kv::PrintSettings settings{DMPAPER_LETTER, DMORIENT_PORTRAIT, 75};
    int w = 0, h = 0;
    ASSERT_TRUE(backend->PrintableArea("any", settings, &w, &h));
    EXPECT_GT(w, 500);
    EXPECT_GT(h, 700);
    auto job = backend->StartJob("any", "C:\\DOC.BMP", settings);
    ASSERT_NE(job, nullptr);
    // Left half red, right half blue; wide enough that the viewer's smoothing
    // of the enlarged image leaves the probed parts pure.
    std::vector<std::uint32_t> pixels(16 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) pixels[static_cast<std::size_t>(y * 16 + x)] = x < 8 ? 0x00FF0000 : 0x000000FF;
    // The image fills the upper left quarter of the printable area, 16 pixels stretched to half
    // the width, so its red part ends at a quarter of the width. The green fill takes the whole
    // lower half.
    EXPECT_TRUE(job->DrawImage(pixels.data(), 16, 4, RECT{0, 0, w / 2, h / 2}));
    EXPECT_TRUE(job->FillRect(RECT{0, h / 2, w, h}, 0x0000FF00));
    EXPECT_TRUE(job->End());
    // The job is released before the file is read, so nothing still holds the document open.
    job.reset();
    kv::qt::SetPrinterOutputFileForTest("");
    const std::string ppm = std::string(dir) + "/page";
    // Rendered at the job's own 75 dots per inch, so one pixel of the picture is one device pixel.
    // With -singlefile no page number is added to the name.
    ASSERT_EQ(std::system(("pdftoppm -r 75 -singlefile " + pdf + " " + ppm).c_str()), 0);
    QImage page(QString::fromStdString(ppm + ".ppm"));
    // A null image means that the converter's output could not be loaded; the probes below would
    // then have no pixels to read.
    ASSERT_FALSE(page.isNull());
    // Margins put the printable area inside the page; probe well inside each part.
    const int mx = (page.width() - w) / 2, my = (page.height() - h) / 2;
    // The PDF's colour conversion may move a channel by a step or two.
    auto near = [](QColor c, int r, int g, int b) {
        // The three channel differences are added up, so 12 is the limit for all of them together.
        return std::abs(c.red() - r) + std::abs(c.green() - g) + std::abs(c.blue() - b) <= 12;
    };
    // The probes sit in the middle of each part: w / 16 and 7 * w / 16 fall into columns 2 and 14
    // of the 16, away from the colour change at column 8, and 3 * h / 4 is halfway down the green
    // fill.
    const QColor left = page.pixelColor(mx + w / 16, my + h / 4), right = page.pixelColor(mx + 7 * w / 16, my + h / 4),
                 bottom = page.pixelColor(mx + w / 2, my + 3 * h / 4);
    EXPECT_TRUE(near(left, 255, 0, 0)) << left.name().toStdString();
    EXPECT_TRUE(near(right, 0, 0, 255)) << right.name().toStdString();
    EXPECT_TRUE(near(bottom, 0, 255, 0)) << bottom.name().toStdString();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace

// The platform variable is set before the shell is created, and a value from outside is kept.
// Google Test takes its own options out of the arguments first, so the shell receives the rest.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    shell = kv::CreateQtShell(argc, argv);
    if (!shell) {
        std::fprintf(stderr, "no Qt platform\n");
        return 1;
    }
    const int code = RUN_ALL_TESTS();
    // The shell outlives all the tests, whose fixtures use it until their tear-down.
    delete shell;
    return code;
}
