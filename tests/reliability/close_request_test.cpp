// A close from outside (what SIGINT and SIGTERM ask for): from then on a box
// is answered with the answer that changes nothing and is never put to the
// user, an open or save dialog is cancelled unasked, and a print job that is
// running is abandoned at its next check, leaving no file. Each test runs
// in a process of its own, so the close of one reaches no other.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/journal.h"
#include "commdlg/commdlg.h"
#include "gdi/gdi.h"
#include "kernel/kernel.h"
#include "kernel_home.h"
#include "user/host_input.h"
#include "user/scripted_user.h"
#include "user/user.h"
#include "user/user_internal.h"

namespace fs = std::filesystem;

namespace {

std::string home;

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(kvtest::StartKernelInNewHome("kv-close-request", &home));
        ASSERT_TRUE(kv::journal::Open(home + "/journal.jsonl"));
        InitPrinterProfile();
    }
    void TearDown() override { fs::remove_all(home); }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new Environment);

// A user who answers everything at once, and counts what was put to them.
class EagerUser final : public kv::ScriptedUser {
public:
    int asked = 0;
    Step NextInputAction(int*) override { return Step::Done; }
    int AnswerMessageBox(const kv::MessageBoxRequest& request) override {
        ++asked;
        return kv::MessageBoxButtons(request.style).front();
    }
    void DialogOpened(HWND, const std::string&) override {}
    Step NextDialogAction(HWND, int*) override { return Step::Done; }
    std::optional<kv::FileDialogAnswer> AnswerFileDialog(const kv::FileDialogRequest&) override {
        ++asked;
        kv::FileDialogAnswer answer;
        answer.typedName = "C:\\WINDOWS\\WIN.INI";
        answer.index = 1;
        return answer;
    }
    bool TakePrintAbort() override { return false; }
};

TEST(CloseRequest, BoxesTakeTheAnswerThatChangesNothingUnasked) {
    EagerUser user;
    kv::SetScriptedUser(&user);
    EXPECT_EQ(MessageBox(nullptr, "before", "Question", MB_YESNO), IDYES) << "no close yet: the user answers";
    EXPECT_EQ(user.asked, 1);

    kv::user::RequestCloseFromSignal();
    EXPECT_TRUE(kv::host::CloseUnderway());
    const struct Row {
        UINT style;
        int answer;
    } rows[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDCANCEL},
        {MB_YESNO, IDNO},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL, IDCANCEL},
        {MB_RETRYCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_YESNO | MB_ICONHAND, IDNO},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(MessageBox(nullptr, "text", "caption", rows[i].style), rows[i].answer) << "row " << i + 1;
    }
    EXPECT_EQ(user.asked, 1) << "no box was put to the user after the close";
    kv::SetScriptedUser(nullptr);
}

TEST(CloseRequest, FileDialogsAreCancelledUnasked) {
    EagerUser user;
    kv::SetScriptedUser(&user);
    char file[256] = "";
    OPENFILENAME ofn;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrFilter = "All\0*.*\0\0";
    EXPECT_TRUE(GetOpenFileName(&ofn)) << "no close yet: the user's choice is taken";
    EXPECT_STREQ(file, "C:\\WINDOWS\\WIN.INI");

    kv::user::RequestCloseFromSignal();
    file[0] = '\0';
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_FALSE(GetSaveFileName(&ofn));
    EXPECT_STREQ(file, "");
    EXPECT_EQ(user.asked, 1);
    kv::SetScriptedUser(nullptr);
}

int abortCalls = 0;
// The close arrives while the job runs: during the first band.
BOOL AbortProcThatSeesAClose(HDC, int) {
    if (++abortCalls == 2) kv::user::RequestCloseFromSignal();
    return TRUE;
}

TEST(CloseRequest, APrintJobIsAbandonedAndLeavesNoFile) {
    HDC dc = CreateDC("PDFPRINT", "Korvalen PDF", "C:\\PRINTS\\CLOSE", nullptr);
    ASSERT_TRUE(dc);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, -2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::uint8_t bits[16] = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0};
    Escape(dc, SETABORTPROC, 0, reinterpret_cast<const void*>(&AbortProcThatSeesAClose), nullptr);
    EXPECT_GT(Escape(dc, STARTDOC, 4, "DOC1", nullptr), 0);
    StretchDIBits(dc, 0, 0, 2400, 3150, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), SP_APPABORT);
    EXPECT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), SP_APPABORT);
    DeleteDC(dc);
    EXPECT_EQ(abortCalls, 2) << "once the close is seen the job is not asked about again";
    const fs::path folder = fs::path(home) / "drive_c" / "PRINTS" / "CLOSE";
    EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder));

    std::ifstream in(home + "/journal.jsonl");
    std::string line, last;
    while (std::getline(in, line)) last = line;
    EXPECT_EQ(last, R"({"ev":"print","op":"enddoc","aborted":true,"host":null})");
}

}  // namespace
