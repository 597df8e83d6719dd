// A fresh USER for each test, on the headless shell, with a window class
// whose procedure records every message it gets.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "shells/driver/shell_driver.h"
#include "user/host_input.h"
#include "user/metrics.h"
#include "user/user.h"
#include "user/user_internal.h"
#include "user/scripted_user.h"
#include "shell/shell.h"

namespace kv::test {

struct Recorded {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
};

inline std::vector<Recorded>& Log() {
    static std::vector<Recorded> log;
    return log;
}

inline LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Log().push_back({hwnd, message, wParam});
    if (message == WM_DESTROY && hwnd == kv::MainWindow()) PostQuitMessage(0);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

inline std::string Dump(const std::vector<UINT>& messages) {
    std::ostringstream out;
    for (UINT m : messages) out << "0x" << std::hex << m << ' ';
    return out.str();
}

// Messages of one window, in order, compared whole; both are printed on a mismatch.
inline void ExpectSequence(HWND hwnd, const std::vector<UINT>& expected) {
    std::vector<UINT> actual;
    for (const Recorded& r : Log())
        if (r.hwnd == hwnd) actual.push_back(r.message);
    EXPECT_EQ(actual, expected) << "expected: " << Dump(expected) << "\nactual:   " << Dump(actual);
}

class UserTest : public ::testing::Test {
protected:
    void SetUp() override {
        kv::user::ResetWindowsForTest();
        kv::user::ResetQueueForTest();
        kv::ResetMetrics();
        shell.reset(kv::CreateHeadlessShell());
        kv::SetShell(shell.get());
        Log().clear();
        WNDCLASS wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "Recorder";
        RegisterClass(&wc);  // FALSE after the first test: the class stays
    }
    void TearDown() override {
        for (HWND h : kv::model::TopLevelWindows()) DestroyWindow(h);
        kv::SetScriptedUser(nullptr);
        kv::SetShell(nullptr);
    }
    HWND MakeWindow(const char* title = "Korvalen", HWND owner = nullptr, DWORD style = WS_OVERLAPPEDWINDOW) {
        return CreateWindow("Recorder", title, style, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, owner, nullptr, nullptr,
                            nullptr);
    }
    // Runs the loop until the queue and the paints are drained.
    void Drain() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    std::unique_ptr<kv::ShellDriver> shell;
    bool quit = false;
};

}  // namespace kv::test
