// ExtDeviceMode with DM_PROMPT: the drivers' settings dialog, driven by a
// scripted user that clicks its controls, and what the choice does to the page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <string>

#include "shells/driver/shell_driver.h"
#include "gdi/gdi.h"
#include "kernel/kernel.h"
#include "kernel_home.h"
#include "user/host_input.h"
#include "user/scripted_user.h"
#include "user/user.h"

namespace {

// Clicks the listed controls of the dialog, in order.
class Clicker : public kv::ScriptedUser {
public:
    // Each test refills this before it calls Prompt. Every list here ends in IDOK or IDCANCEL,
    // since the script has nothing more to click once the list is empty.
    std::deque<int> clicks;
    std::string opened;
    Step NextInputAction(int*) override { return Step::Done; }
    int AnswerMessageBox(const kv::MessageBoxRequest&) override { return IDOK; }
    void DialogOpened(HWND, const std::string& name) override { opened = name; }
    Step NextDialogAction(HWND dialog, int*) override {
        if (clicks.empty()) return Step::Done;
        const int id = clicks.front();
        // The id leaves the list before the click is made, so a further request for an action
        // during the click would move on to the next control instead of repeating this one.
        clicks.pop_front();
        kv::host::UserClickedControl(GetDlgItem(dialog, id));
        return Step::Acted;
    }
    std::optional<kv::FileDialogAnswer> AnswerFileDialog(const kv::FileDialogRequest&) override { return std::nullopt; }
    bool TakePrintAbort() override { return false; }
};

class SettingsDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(kvtest::StartKernelInNewHome("kv-gdi-settings", &home));
        kv::SetShell(kv::CreateHeadlessShell());
        InitPrinterProfile();
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(home); }
    void SetUp() override { kv::SetScriptedUser(&user); }
    // The scripted user is a member of the fixture, so the global pointer to it must be cleared
    // before the fixture is destroyed.
    void TearDown() override { kv::SetScriptedUser(nullptr); }

    // Calls the entry point the driver exports by name and returns the button that closed the
    // dialog. DM_COPY has the result written to out; extra adds flags such as DM_UPDATE.
    int Prompt(const char* device, DEVMODE* out, WORD extra = 0) {
        HMODULE driver = LoadLibrary("PDFPRINT.DRV");
        auto proc = reinterpret_cast<EXTDEVICEMODEPROC>(GetProcAddress(driver, "ExtDeviceMode"));
        return proc(nullptr, driver, out, device, "C:\\PRINTS", nullptr, nullptr,
                    static_cast<WORD>(DM_PROMPT | DM_COPY | extra));
    }

    static std::string home;
    Clicker user;
};
std::string SettingsDialog::home;

TEST_F(SettingsDialog, ChoicesReachTheDevModeAndThePage) {
    // A4 (202), landscape (211), 150 dpi (221), OK.
    user.clicks = {202, 211, 221, IDOK};
    DEVMODE mode{};
    ASSERT_EQ(Prompt("Dialog PDF", &mode), IDOK);
    EXPECT_EQ(user.opened, "PRINTERSETTINGS");
    EXPECT_EQ(mode.dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(mode.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(mode.dmPrintQuality, 150);
    HDC dc = CreateDC("PDFPRINT", "Dialog PDF", "C:\\PRINTS", &mode);
    // Both products end in a half, 1678.5 and 1165.5, and are cut to whole pixels. Landscape is
    // what puts the longer side across.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1678);  // (11.69 - 0.5) in x 150
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 1165);  // (8.27 - 0.5) in x 150
    DeleteDC(dc);
}

TEST_F(SettingsDialog, CancelChangesNothingAndUpdateKeepsTheChoice) {
    user.clicks = {201, IDCANCEL};
    DEVMODE mode{};
    EXPECT_EQ(Prompt("Cancel PDF", &mode), IDCANCEL);
    HDC dc = CreateDC("PDFPRINT", "Cancel PDF", "C:\\PRINTS", nullptr);
    // Letter at 300 dpi gives (11 - 0.5) x 300 = 3150. Had the cancelled click on 201 (Legal) been
    // kept, this would be (14 - 0.5) x 300 = 4050.
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 3150) << "still Letter";
    DeleteDC(dc);

    user.clicks = {201, 223, IDOK};  // Legal at 600 dpi, kept
    EXPECT_EQ(Prompt("Cancel PDF", &mode, DM_UPDATE), IDOK);
    // With no DEVMODE passed, the DC can get the new size only from the kept settings: (8.5 - 0.5)
    // x 600 = 4800 across and (14 - 0.5) x 600 = 8100 down.
    dc = CreateDC("PDFPRINT", "Cancel PDF", "C:\\PRINTS", nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 4800);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 8100);
    DeleteDC(dc);
    // The dialog opens on the kept settings: OK alone keeps them.
    user.clicks = {IDOK};
    EXPECT_EQ(Prompt("Cancel PDF", &mode), IDOK);
    EXPECT_EQ(mode.dmPaperSize, DMPAPER_LEGAL);
    EXPECT_EQ(mode.dmPrintQuality, 600);
}

}  // namespace
