// The framework on the real USER, GDI and kernel: a fresh data folder, a
// shell that shows nothing, and a scripted user that answers boxes and
// works the dialogs as a person would.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shells/driver/shell_driver.h"
#include "kernel/kernel.h"
#include "owl/owl.h"
#include "user/scripted_user.h"
#include "user/user.h"
#include "user/user_internal.h"
#include "user/window_model.h"

namespace owltest {

// Presents nothing; no input ever comes from it.
class QuietShell : public kv::ShellDriver {
public:
    // Identifies a driver that has no display behind it.
    const char* Name() const override { return "headless"; }
    // Returns at once whatever the timeout, so a wait for input never blocks a test.
    bool WaitForInput(int) override { return false; }
    // Hands back the scripted answer as it came, since nobody could press a button.
    int RunMessageBox(const kv::MessageBoxRequest&, int scriptedAnswer) override { return scriptedAnswer; }
};

// The person at the keyboard, as a queue of answers and acts.
class ScriptUser : public kv::ScriptedUser {
public:
    // The queues are used up from the front. A test fills them before it makes the call that opens
    // the box or dialog.
    std::deque<int> boxAnswers;
    std::vector<kv::MessageBoxRequest> boxes;
    std::deque<std::function<void(HWND)>> dialogActs;
    std::vector<std::string> dialogsOpened;
    std::deque<std::function<void()>> inputActs;

    // Runs one act per call; an empty queue answers Done, which means there is nothing more to do.
    Step NextInputAction(int*) override {
        if (inputActs.empty()) return Step::Done;
        auto act = std::move(inputActs.front());
        inputActs.pop_front();
        act();
        return Step::Acted;
    }
    int AnswerMessageBox(const kv::MessageBoxRequest& request) override {
        // Recorded before an answer is looked for, so a box without a scripted answer is seen as
        // well.
        boxes.push_back(request);
        // -1 means that the script has no answer for this box.
        if (boxAnswers.empty()) return -1;
        const int answer = boxAnswers.front();
        boxAnswers.pop_front();
        return answer;
    }
    void DialogOpened(HWND, const std::string& name) override { dialogsOpened.push_back(name); }
    // The act leaves the queue before it runs. It may open a second dialog that asks for its own
    // act while this one is still busy, and that dialog must get the next act, not the same one
    // again.
    Step NextDialogAction(HWND dialog, int*) override {
        if (dialogActs.empty()) return Step::Done;
        auto act = std::move(dialogActs.front());
        dialogActs.pop_front();
        act(dialog);
        return Step::Acted;
    }
    // No test file is ever chosen: the script gives no answer to a file dialog.
    std::optional<kv::FileDialogAnswer> AnswerFileDialog(const kv::FileDialogRequest&) override { return std::nullopt; }
    // Reading the flag also lowers it, so one request stops one print.
    bool TakePrintAbort() override { return std::exchange(abortNextPrint, false); }
    bool abortNextPrint = false;
};

class OwlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/kv-owl-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("KORVALEN_HOME", (root + "/data").c_str(), 1);
        std::string error;
        // The environment points to the new folder before the kernel starts, so no files of the
        // real user come into play.
        ASSERT_TRUE(kv::StartKernel({}, &error)) << error;
        kv::user::ResetWindowsForTest();
        kv::user::ResetQueueForTest();
        // The shell and the user are members of the fixture and are registered by address, so
        // TearDown has to take both back before they are destroyed.
        kv::SetShell(&shell);
        kv::SetScriptedUser(&user);
    }
    void TearDown() override {
        // The script goes first, so nothing in the resets below can call on it.
        kv::SetScriptedUser(nullptr);
        kv::user::ResetWindowsForTest();
        kv::user::ResetQueueForTest();
        kv::SetShell(nullptr);
        std::error_code ec;
        // With an error code the call does not throw; a folder that cannot be removed does not
        // fail the test.
        std::filesystem::remove_all(root, ec);
    }

    // Takes the quit message if one was posted.
    static bool QuitPosted() {
        // The message is removed when found, so a second call answers false unless another quit
        // was posted.
        MSG msg{};
        return PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && msg.message == WM_QUIT;
    }

    static kv::model::WindowView Describe(HWND hwnd) {
        kv::model::WindowView view;
        // A failed description counts as a test failure but still returns the empty view.
        EXPECT_TRUE(kv::model::Describe(hwnd, &view));
        return view;
    }

    // The result points into the view, which must stay alive while it is used. It is null if no
    // control has that id.
    static const kv::model::ControlView* Control(const kv::model::WindowView& view, int id) {
        for (const auto& c : view.controls)
            if (c.id == id) return &c;
        return nullptr;
    }

    std::string root;
    QuietShell shell;
    ScriptUser user;
};

// Adds the two styles each control needs to show as a child. All items get the same size and, by
// default, the same place; the tests reach them by id, so overlapping does no harm.
inline DialogItemTemplate Item(const char* className, const char* text, int id, DWORD style, int x = 4, int y = 4) {
    DialogItemTemplate item;
    item.className = className;
    item.text = text;
    item.id = id;
    item.x = x;
    item.y = y;
    item.cx = 60;
    item.cy = 12;
    item.style = WS_CHILD | WS_VISIBLE | style;
    return item;
}

// The name serves as the caption too. A style of 0 means the template keeps its own default style.
inline void RegisterDialog(const char* name, std::vector<DialogItemTemplate> items, DWORD style = 0) {
    DialogTemplate d;
    d.name = name;
    d.caption = name;
    d.cx = 160;
    d.cy = 100;
    if (style != 0) d.style = style;
    d.items = std::move(items);
    RegisterDialogResource(d);
}

// A click on the control with that id, as the person would make it.
inline void Click(HWND dialog, int id) { SendMessage(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

}  // namespace owltest
