// Global memory blocks and WinHelp.
#include <algorithm>
#include <cstring>

#include "shells/driver/shell_driver.h"
#include "help/help.h"
#include "kernel_fixture.h"

namespace kvtest {
namespace {

// Follows the lock count: two GlobalLock calls bring it to 2, the first GlobalUnlock to 1 with
// TRUE, the second to 0 with FALSE, and only then does GlobalFree succeed. GlobalFree returns null
// on success and the handle itself on failure, so getting h back means it was refused.
TEST(GlobalMemory, BlocksAreZeroedSizedAndStaleHandlesRefused) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 1000);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 1000u);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    // Zeros are expected although GMEM_ZEROINIT was not passed.
    EXPECT_EQ(std::count(p, p + 1000, 0), 1000);
    std::memset(p, 0xAB, 1000);
    EXPECT_EQ(GlobalLock(h), p);   // the block does not move while in use
    EXPECT_TRUE(GlobalUnlock(h));  // still locked once
    EXPECT_EQ(GlobalFree(h), h);   // a locked block is not freed
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h));  // not locked at all
    EXPECT_EQ(GlobalFree(h), nullptr);
    // From here the handle is stale: it locks to null, has size 0 and cannot be freed again.
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalFree(h), h);
    HGLOBAL other = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
    EXPECT_NE(other, h);  // handles are not reused
    GlobalFree(other);
}

// Takes the place of a real shell and keeps the paths it is asked to show. ShowHelp always reports
// success, so a FALSE from WinHelp in these tests does not come from the shell.
class ShowHelpRecorder : public kv::ShellDriver {
public:
    const char* Name() const override { return "recorder"; }
    bool WaitForInput(int) override { return false; }
    int RunMessageBox(const kv::MessageBoxRequest&, int answer) override { return answer; }
    bool ShowHelp(const std::string& hostPath) override {
        shown.push_back(hostPath);
        return true;
    }
    std::vector<std::string> shown;
};

class WinHelpTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // The address of a member is handed out here, so TearDown takes it back before the fixture
        // is destroyed.
        kv::SetShell(&shell);
    }
    void TearDown() override {
        kv::SetShell(nullptr);
        KernelTest::TearDown();
    }
    ShowHelpRecorder shell;
};

TEST_F(WinHelpTest, OpensTheIndexOfAnExistingFile) {
    WriteBytes(windows + "/Korvalen.Hlp", "<html></html>");
    // A folder with a fitting name must be refused like a missing file.
    fs::create_directories(windows + "/DIR.HLP");
    OpenJournal();
    EXPECT_TRUE(WinHelp(nullptr, "C:\\WINDOWS\\KORVALEN.HLP", HELP_INDEX, 0));
    EXPECT_FALSE(WinHelp(nullptr, "C:\\WINDOWS\\NONE.HLP", HELP_INDEX, 0));
    EXPECT_FALSE(WinHelp(nullptr, "C:\\WINDOWS\\DIR.HLP", HELP_INDEX, 0));
    // The shell gets the host spelling of the one file that exists, not the capitals of the
    // request.
    EXPECT_EQ(shell.shown, std::vector<std::string>{windows + "/Korvalen.Hlp"});
    // Refused requests are journaled as well, with the path as typed; HELP_INDEX appears as 3.
    std::vector<std::string> expected = {
        Event("help", {{"path", "C:\\WINDOWS\\KORVALEN.HLP"}, {"command", 3u}, {"data", 0u}}),
        Event("help", {{"path", "C:\\WINDOWS\\NONE.HLP"}, {"command", 3u}, {"data", 0u}}),
        Event("help", {{"path", "C:\\WINDOWS\\DIR.HLP"}, {"command", 3u}, {"data", 0u}}),
    };
    EXPECT_EQ(Journal(), expected);
}

TEST(HelpDocument, DescribesEveryCommandAndKey) {
    const std::string doc = ReadBytes(std::string(KV_SOURCE_DIR) + "/resources/help/Korvalen.Hlp");
    // ReadBytes gives an empty string for a missing file; stopping here reports that once instead
    // of failing for each word.
    ASSERT_FALSE(doc.empty());
    for (const char* needle : {"Options",
                               "Clipboard",
                               "Unload Wallpaper",
                               "Load Next Image",
                               "About",
                               "Wallpaper mode",
                               "View mode",
                               "Compress mode",
                               "Alt+N",
                               "F1",
                               "Alt+O",
                               "KORVALEN.INI",
                               "WIN.INI",
                               "Print",
                               "Save As",
                               "File Information",
                               "Printer Setup",
                               "DeleteTemp",
                               "Convert24to8",
                               "SaveCompressed",
                               "id=\"index\""})
        EXPECT_NE(doc.find(needle), std::string::npos) << needle;
}

}  // namespace
}  // namespace kvtest
