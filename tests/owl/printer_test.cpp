// The printer object and its dialogs: the default printer from WIN.INI,
// the driver's settings, PRINTERSETUP and ABORTDIALOG.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "owl_fixture.h"
#include "user/host_input.h"

namespace {

using owltest::Click;
using owltest::OwlTest;

// Writes printer entries into WIN.INI, builds printer objects from them and checks their status,
// their set-up dialog and their abort dialog. The order matters: an entry must be written before
// the TPrinter is constructed, because the object takes the default printer from there. Set-up is
// driven by queued acts that run while Setup is still inside its dialog, including acts for the
// driver's own dialog opened from it. The abort dialog reports through the global PrintAborted,
// which the tests lower by hand before each check.
class PrinterTest : public OwlTest {
protected:
    void SetUp() override {
        OwlTest::SetUp();
        // Only what each test writes: no printer the machine happens to have.
        WriteProfileString("windows", "device", nullptr);
        // A null key removes the whole section, not a single entry.
        WriteProfileString("devices", nullptr, nullptr);
    }
    // Replaces the device entry; it affects printers constructed afterwards.
    void SetDefault(const char* entry) { WriteProfileString("windows", "device", entry); }
};

TEST_F(PrinterTest, TheDefaultPrinterComesFromWinIni) {
    // A null device means that the names are not checked for that row; the status still is.
    struct Case {
        const char* entry;  // null: no entry at all
        bool usable;
        const char* device;
        const char* driver;
        const char* port;
    };
    const Case cases[] = {
        {"PDF Printer,PDFPRINT,PDF:", true, "PDF Printer", "PDFPRINT", "PDF:"},
        {"PDF Printer,  PDFPRINT,   PDF:", true, "PDF Printer", "PDFPRINT", "PDF:"},
        {nullptr, false, nullptr, nullptr, nullptr},
        {"PDF Printer", false, nullptr, nullptr, nullptr},
        {"PDF Printer,PDFPRINT", false, nullptr, nullptr, nullptr},
        {"Lost,NOSUCHDRV,LPT1:", false, "Lost", "NOSUCHDRV", "LPT1:"},
    };
    int row = 0;
    for (const Case& c : cases) {
        ++row;
        // A null entry deletes what the row before it wrote, so "no entry" is really tested.
        WriteProfileString("windows", "device", c.entry);
        TPrinter printer;
        // 0 is the usable state and failures are negative. An entry without all three parts fails,
        // blanks after a comma are skipped, and a driver that cannot be loaded fails although its
        // names were read.
        EXPECT_EQ(printer.Status == 0, c.usable) << "row " << row << ": status " << printer.Status;
        if (!c.usable) {
            EXPECT_LT(printer.Status, 0) << "row " << row;
        }
        if (c.device != nullptr) {
            // An assertion, because the comparisons below would read through a null pointer.
            ASSERT_NE(printer.Device, nullptr) << "row " << row;
            EXPECT_STREQ(printer.Device, c.device) << "row " << row;
            EXPECT_STREQ(printer.Driver, c.driver) << "row " << row;
            EXPECT_STREQ(printer.Port, c.port) << "row " << row;
        }
        if (c.usable) {
            // The driver's current settings, copied through ExtDeviceMode.
            ASSERT_NE(printer.DevMode, nullptr) << "row " << row;
            // A driver may put its own data behind the standard structure, so the size can be
            // larger but not smaller.
            EXPECT_GE(printer.DevModeSize, static_cast<int>(sizeof(DEVMODE))) << "row " << row;
            EXPECT_NE(printer.ExtDeviceMode, nullptr) << "row " << row;
            HDC dc = printer.GetDC();
            EXPECT_NE(dc, nullptr) << "row " << row;
            // The device context belongs to the caller and has to be deleted here.
            if (dc != nullptr) DeleteDC(dc);
        } else {
            EXPECT_EQ(printer.DevMode, nullptr) << "row " << row;
            // An unusable printer answers null instead of trying to open a device.
            EXPECT_EQ(printer.GetDC(), nullptr) << "row " << row;
        }
    }
}

TEST_F(PrinterTest, EveryPortOfEveryInstalledPrinterIsAChoice) {
    WriteProfileString("devices", "PDF Printer", "PDFPRINT,PDF:");
    // The first part is the driver and each further part a port, so this entry yields two choices.
    WriteProfileString("devices", "Office", "CUPS, ipp://a, ipp://b");
    // An entry without a driver and port adds no choice, so the total is 1 + 2 + 0 = 3.
    WriteProfileString("devices", "Broken", "");
    const auto choices = InstalledPrinters();
    // Stops the test on a wrong count, since the loop indexes three elements.
    ASSERT_EQ(choices.size(), 3u);
    const char* expected[][3] = {
        {"PDF Printer", "PDFPRINT", "PDF:"}, {"Office", "CUPS", "ipp://a"}, {"Office", "CUPS", "ipp://b"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(choices[i].device, expected[i][0]) << i;
        EXPECT_EQ(choices[i].driver, expected[i][1]) << i;
        EXPECT_EQ(choices[i].port, expected[i][2]) << i;
    }
}

// A print server's [devices] of thousands of printers is listed whole, each
// name once (its first entry, in any case), up to the next section.
TEST_F(PrinterTest, ALongDevicesSectionIsListedWhole) {
    // Written straight to the host's file, replacing all of it, so the section has exactly these
    // lines.
    std::ofstream ini(kv::DosToHost("C:\\WINDOWS\\WIN.INI"), std::ios::trunc);
    ini << "[windows]\ndevice=Printer 00000,PDFPRINT,PDF:\n[devices]\n";
    constexpr int kPrinters = 10000;
    for (int i = 0; i < kPrinters; ++i) {
        char line[64];
        // For i = 1 this gives "Printer 00001=PDFPRINT,P00001:", so the port tells which line an
        // entry came from.
        std::snprintf(line, sizeof line, "Printer %05d=PDFPRINT,P%05d:\n", i, i);
        ini << line;
    }
    // The first name repeats an earlier one in capitals and must be dropped, the second must lose
    // its quotes, and the last lies in another section.
    ini << "PRINTER 00001=CUPS,again:\nQuoted=\"CUPS,q:\"\n[other]\nLater=PDFPRINT,L:\n";
    // Closing flushes the stream; without it the listing could miss the last lines.
    ini.close();
    const auto choices = InstalledPrinters();
    // The 10000 numbered printers and the quoted one.
    ASSERT_EQ(choices.size(), static_cast<std::size_t>(kPrinters) + 1);
    // "P00001:" rather than "again:" shows that the first entry won over the repeated one.
    EXPECT_EQ(choices[1].port, "P00001:");
    EXPECT_EQ(choices[kPrinters - 1].device, "Printer 09999");
    EXPECT_EQ(choices[kPrinters - 1].port, "P09999:");
    EXPECT_EQ(choices[kPrinters].device, "Quoted");
    EXPECT_EQ(choices[kPrinters].driver, "CUPS");
    EXPECT_EQ(choices[kPrinters].port, "q:");
}

// Adds one usable default printer that has two ports, so the set-up list has two rows to choose
// between. The entries are written after the base set-up, which clears them.
class SetupTest : public PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        SetDefault("PDF Printer,PDFPRINT,PDF:");
        WriteProfileString("devices", "PDF Printer", "PDFPRINT,PDF:,FILE:");
    }
    std::vector<std::string> ListShown(HWND dialog) {
        // The view is kept in a variable because the list pointer leads into it; the items are
        // copied on return. A dialog without the list gives an empty result.
        const auto view = Describe(dialog);
        const auto* list = Control(view, 100);
        return list != nullptr ? list->items : std::vector<std::string>{};
    }
};

TEST_F(SetupTest, OkAdoptsTheChosenPrinterAndWritesNothing) {
    TApplication app("Test", nullptr, nullptr, nullptr, SW_SHOW);
    TPrinter printer;
    ASSERT_EQ(printer.Status, 0);
    std::vector<std::string> shown;
    // -2 is neither a row nor the usual -1 for no selection, so it shows whether the act ran.
    int selected = -2;
    user.dialogActs.push_back([&](HWND d) {
        // The rows and the selection are read before the act changes the selection.
        shown = ListShown(d);
        selected = Control(Describe(d), 100)->selection;
        // Row 1 is the FILE: port; row 0 is the current one.
        kv::host::UserSelectedListItem(GetDlgItem(d, 100), 1);
        Click(d, IDOK);
    });
    printer.Setup(nullptr);
    ASSERT_EQ(user.dialogsOpened.size(), 1u);
    EXPECT_EQ(user.dialogsOpened[0], "PRINTERSETUP");
    EXPECT_EQ(shown, (std::vector<std::string>{"PDF Printer on PDF:", "PDF Printer on FILE:"}));
    EXPECT_EQ(selected, 0) << "the current printer is preselected";
    EXPECT_STREQ(printer.Port, "FILE:");
    EXPECT_EQ(printer.Status, 0);
    char entry[128] = "";
    // Reads the profile again: the choice applies to this object, and the default for others stays
    // as it was.
    GetProfileString("windows", "device", "", entry, sizeof entry);
    EXPECT_STREQ(entry, "PDF Printer,PDFPRINT,PDF:");
}

TEST_F(SetupTest, CancelReturnsToThePrinterAndSettingsOfBefore) {
    TApplication app("Test", nullptr, nullptr, nullptr, SW_SHOW);
    TPrinter printer;
    ASSERT_NE(printer.DevMode, nullptr);
    // The value is copied, not the pointer, because set-up may change or replace the settings
    // block.
    const short orientation = printer.DevMode->dmOrientation;
    ASSERT_EQ(orientation, DMORIENT_PORTRAIT);
    // 0 is neither portrait nor landscape, so an act that never ran cannot pass.
    short duringSetup = 0;
    // Three acts for two dialogs: the first opens the driver's dialog from within its click, the
    // second works that one, and the third is back in the set-up dialog.
    user.dialogActs.push_back([&](HWND d) {
        kv::host::UserSelectedListItem(GetDlgItem(d, 100), 1);
        Click(d, 101);  // the driver's own dialog opens inside
    });
    // The driver's settings dialog: landscape, OK.
    user.dialogActs.push_back([&](HWND d) {
        Click(d, 211);
        Click(d, IDOK);
    });
    user.dialogActs.push_back([&](HWND d) {
        // Read through the printer while set-up is still open, to show that the change had been
        // made before Cancel took it back.
        duringSetup = printer.DevMode->dmOrientation;
        Click(d, IDCANCEL);
    });
    printer.Setup(nullptr);
    EXPECT_EQ(duringSetup, DMORIENT_LANDSCAPE) << "Setup... keeps the driver's answer in the object";
    // The row picked in the list is dropped along with the settings.
    EXPECT_STREQ(printer.Port, "PDF:");
    EXPECT_EQ(printer.DevMode->dmOrientation, orientation);
}

TEST_F(SetupTest, SettingsChosenWithSetupSurviveOk) {
    TApplication app("Test", nullptr, nullptr, nullptr, SW_SHOW);
    TPrinter printer;
    user.dialogActs.push_back([&](HWND d) { Click(d, 101); });
    user.dialogActs.push_back([&](HWND d) {
        Click(d, 211);
        Click(d, IDOK);
    });
    // After the driver's dialog has closed, the set-up dialog asks for its next act and gets this
    // OK.
    user.dialogActs.push_back([&](HWND d) { Click(d, IDOK); });
    printer.Setup(nullptr);
    EXPECT_EQ(printer.DevMode->dmOrientation, DMORIENT_LANDSCAPE);
    // A second Setup... starts from them.
    short shown = 0;
    user.dialogActs.push_back([&](HWND d) { Click(d, 101); });
    user.dialogActs.push_back([&](HWND d) {
        // Translates the state of the landscape button back into an orientation, as the driver's
        // dialog first shows it.
        shown = IsDlgButtonChecked(d, 211) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        // Cancels the inner dialog; the act after this accepts the outer one.
        Click(d, IDCANCEL);
    });
    user.dialogActs.push_back([&](HWND d) { Click(d, IDOK); });
    printer.Setup(nullptr);
    EXPECT_EQ(shown, DMORIENT_LANDSCAPE);
    EXPECT_EQ(printer.DevMode->dmOrientation, DMORIENT_LANDSCAPE) << "Cancel in the driver's dialog keeps them";
}

TEST_F(PrinterTest, AnUnusablePrinterShowsNoSetup) {
    TApplication app("Test", nullptr, nullptr, nullptr, SW_SHOW);
    // No default entry was written in this test, so the printer has nothing to start from.
    TPrinter printer;
    ASSERT_LT(printer.Status, 0);
    printer.Setup(nullptr);
    EXPECT_TRUE(user.dialogsOpened.empty());
    // Neither a dialog nor a message box: Setup returns without telling the user.
    EXPECT_TRUE(user.boxes.empty());
}

// Checks the texts, then that each way of cancelling raises the flag but leaves the window open.
// The dialog ends when the code that prints shuts it down.
TEST_F(PrinterTest, TheAbortDialogNamesTheJobAndOnlyRaisesTheFlag) {
    SetDefault("PDF Printer,PDFPRINT,PDF:");
    TApplication app("Test", nullptr, nullptr, nullptr, SW_SHOW);
    TWindow* owner = new TWindow(nullptr, "Owner");
    ASSERT_TRUE(owner->Create());
    TPrinter printer;
    PrintAborted = false;
    // A "%" in the document name is text, not a format.
    TWindowsObject* dialog = app.MakeWindow(printer.MakeAbortWindow(owner, "C:\\100%s%d.BMP"));
    ASSERT_NE(dialog, nullptr);
    HWND handle = dialog->HWindow;
    char text[128];
    GetDlgItemText(handle, 101, text, sizeof text);
    EXPECT_STREQ(text, "C:\\100%s%d.BMP");
    GetDlgItemText(handle, 102, text, sizeof text);
    EXPECT_STREQ(text, "on the PDF Printer Printer");
    GetDlgItemText(handle, 103, text, sizeof text);
    EXPECT_STREQ(text, "connected to PDF:");
    GetWindowText(handle, text, sizeof text);
    EXPECT_STREQ(text, "Print");
    EXPECT_TRUE(IsWindowVisible(handle));
    // Stays false if the menu has no Close item, so a missing item fails the check as well.
    bool closeGrayed = false;
    for (const auto& item : kv::model::SystemMenu(handle))
        if (item.id == SC_CLOSE) closeGrayed = item.grayed;
    EXPECT_TRUE(closeGrayed);

    struct Case {
        const char* how;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"Cancel", [&] { Click(handle, IDCANCEL); }},
        {"Esc through the loop",
         [&] {
             // The key is addressed to the Cancel button, as if it had the focus, and passes
             // through the application's message handling, where Esc in a dialog becomes Cancel.
             MSG msg{GetDlgItem(handle, IDCANCEL), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
             app.ProcessAppMsg(&msg);
         }},
        {"WM_CLOSE", [&] { SendMessage(handle, WM_CLOSE, 0, 0); }},
    };
    for (const Case& c : cases) {
        // Lowered for each row; otherwise the flag left by one row would make the next one pass.
        PrintAborted = false;
        c.act();
        EXPECT_TRUE(PrintAborted) << c.how;
        EXPECT_TRUE(IsWindow(handle)) << c.how << ": the job ends the dialog, not the user";
    }
    // The program's own way to end the dialog works although the user's attempts did not.
    dialog->ShutDownWindow();
    EXPECT_FALSE(IsWindow(handle));

    // A script's "abort" presses Cancel as soon as the dialog is up.
    PrintAborted = false;
    // Must be set before MakeWindow, because the flag is taken while the dialog opens.
    user.abortNextPrint = true;
    dialog = app.MakeWindow(printer.MakeAbortWindow(owner, "DOC"));
    ASSERT_NE(dialog, nullptr);
    // The flag is already up when MakeWindow returns, and the dialog still exists.
    EXPECT_TRUE(PrintAborted);
    // The request was used up, so it cannot abort a later print.
    EXPECT_FALSE(user.abortNextPrint);
    dialog->ShutDownWindow();
    // The flag is global and outlives this test, so it is left lowered for the next one.
    PrintAborted = false;
    delete owner;
}

}  // namespace
