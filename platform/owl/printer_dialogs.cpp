// The printer support's dialogs: PRINTERSETUP, which picks a printer of
// WIN.INI [devices] and its driver settings for one printer object, and
// ABORTDIALOG, shown while a job runs.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "owl/owl.h"
#include "user/scripted_user.h"

namespace {
constexpr int ID_PRINTERLIST = 100;
constexpr int ID_DRIVERSETUP = 101;
constexpr WORD PrinterEntryLen = 128;

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string Text(LPCSTR text) { return text != nullptr ? text : ""; }

// The first "%s" replaced by the value, as text: a document name with a "%"
// in it is shown as it is, never read as a format.
std::string Fill(const std::string& pattern, const std::string& value) {
    const std::size_t at = pattern.find("%s");
    if (at == std::string::npos) return pattern;
    return pattern.substr(0, at) + value + pattern.substr(at + 2);
}
}  // namespace

std::vector<TPrinterSetupDlg::Choice> InstalledPrinters() {
    std::vector<TPrinterSetupDlg::Choice> found;
    // The whole section at once: a print server may list thousands.
    for (const auto& [device, value] : kv::ReadProfileSection("devices", "WIN.INI")) {
        // "driver,port1,port2,...": one entry for each port.
        const std::vector<std::string> fields = Split(value, ',');
        const std::string driver = Trim(fields[0]);
        if (driver.empty()) continue;
        for (std::size_t i = 1; i < fields.size(); ++i) {
            const std::string port = Trim(fields[i]);
            if (!port.empty()) found.push_back({device, driver, port});
        }
    }
    return found;
}

// ---- Printer setup ------------------------------------------------------------

struct TPrinterSetupDlg::Saved {
    std::string device, driver, port;
    std::vector<char> settings;  // the block as it was, empty when none
    int settingsSize = 0;
};

TPrinterSetupDlg::TPrinterSetupDlg(TWindowsObject* parent, LPCSTR resourceName, TPrinter* printerObject)
    : TDialog(parent, resourceName), printer(printerObject), saved(new Saved) {
    RegisterPrinterResources();
    list = new TComboBox(this, ID_PRINTERLIST, PrinterEntryLen);
    saved->device = Text(printer->Device);
    saved->driver = Text(printer->Driver);
    saved->port = Text(printer->Port);
    if (printer->DevMode != nullptr) {
        const std::size_t bytes =
            std::max<std::size_t>(static_cast<std::size_t>(printer->DevModeSize), sizeof(DEVMODE));
        const char* block = reinterpret_cast<const char*>(printer->DevMode);
        saved->settings.assign(block, block + bytes);
        saved->settingsSize = printer->DevModeSize;
    }
    RespondToCommand(ID_DRIVERSETUP, [this](TMessage& m) { SetupPrinter(m); });
}

TPrinterSetupDlg::~TPrinterSetupDlg() { delete saved; }

void TPrinterSetupDlg::SetupWindow() {
    TDialog::SetupWindow();
    choices = InstalledPrinters();
    int current = -1;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const Choice& c = choices[i];
        const std::string entry = c.device + " on " + c.port;
        list->AddString(entry.c_str());
        if (current < 0 && c.device == Text(printer->Device) && c.port == Text(printer->Port))
            current = static_cast<int>(i);
    }
    if (current >= 0)
        list->SetSelIndex(current);
    else if (!choices.empty())
        list->SetSelIndex(0);
}

bool TPrinterSetupDlg::AdoptSelection() {
    const int index = list->GetSelIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= choices.size()) return false;
    const Choice& c = choices[static_cast<std::size_t>(index)];
    // The printer already in use keeps the settings "&Setup..." gave it.
    if (c.device == Text(printer->Device) && c.driver == Text(printer->Driver) && c.port == Text(printer->Port) &&
        printer->Status == 0)
        return true;
    printer->SetPrinter(c.driver.c_str(), c.device.c_str(), c.port.c_str());
    return printer->Status == 0;
}

void TPrinterSetupDlg::SetupPrinter(TMessage& msg) {
    msg.Result = 0;
    if (!AdoptSelection()) return;
    if (printer->ExtDeviceMode != nullptr) {
        // The driver's dialog starts from the object's settings and leaves
        // them in the object's block; Cancel there keeps what was.
        std::vector<char> before;
        if (printer->DevMode != nullptr) {
            const std::size_t bytes =
                std::max<std::size_t>(static_cast<std::size_t>(printer->DevModeSize), sizeof(DEVMODE));
            const char* block = reinterpret_cast<const char*>(printer->DevMode);
            before.assign(block, block + bytes);
        }
        const WORD mode = static_cast<WORD>(DM_PROMPT | DM_COPY | (before.empty() ? 0 : DM_MODIFY));
        const int answer = printer->ExtDeviceMode(
            HWindow, printer->DeviceModule, printer->DevMode, printer->Device, printer->Port,
            before.empty() ? nullptr : reinterpret_cast<const DEVMODE*>(before.data()), nullptr, mode);
        if (answer != IDOK && !before.empty()) std::memcpy(printer->DevMode, before.data(), before.size());
    } else if (printer->DeviceMode != nullptr) {
        printer->DeviceMode(HWindow, printer->DeviceModule, printer->Device, printer->Port);
    }
}

void TPrinterSetupDlg::Ok(TMessage& msg) {
    AdoptSelection();
    TDialog::Ok(msg);
}

void TPrinterSetupDlg::Cancel(TMessage& msg) {
    // Back to the printer and the settings the object had before.
    const bool samePrinter = saved->device == Text(printer->Device) && saved->driver == Text(printer->Driver) &&
                             saved->port == Text(printer->Port);
    if (!samePrinter) printer->SetPrinter(saved->driver.c_str(), saved->device.c_str(), saved->port.c_str());
    if (!saved->settings.empty() && printer->DevMode != nullptr && printer->DevModeSize == saved->settingsSize)
        std::memcpy(printer->DevMode, saved->settings.data(), saved->settings.size());
    TDialog::Cancel(msg);
}

// ---- Abort dialog -------------------------------------------------------------

TPrinterAbortDlg::TPrinterAbortDlg(TWindowsObject* parent, LPCSTR resourceName, LPCSTR title, LPCSTR deviceName,
                                   LPCSTR portName)
    : TDialog(parent, resourceName), document(Text(title)), device(Text(deviceName)), port(Text(portName)) {
    RegisterPrinterResources();
    // Cancel, Esc and anything else that commands it only raise the flag;
    // the job ends the dialog when the printing system has given up.
    RespondToMessage(WM_COMMAND, [](TMessage& m) {
        PrintAborted = true;
        m.Result = 0;
    });
    RespondToMessage(WM_CLOSE, [](TMessage& m) {
        PrintAborted = true;
        m.Result = 0;
    });
}

void TPrinterAbortDlg::SetupWindow() {
    TDialog::SetupWindow();
    const std::string values[] = {document, device, port};
    for (int i = 0; i < 3; ++i) {
        char pattern[128] = "";
        GetDlgItemText(HWindow, 101 + i, pattern, sizeof pattern);
        SetDlgItemText(HWindow, 101 + i, Fill(pattern, values[i]).c_str());
    }
    EnableMenuItem(GetSystemMenu(HWindow, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    // A scripted user may cancel the job the moment the dialog appears.
    if (kv::ScriptedUser* user = kv::CurrentScriptedUser(); user != nullptr && user->TakePrintAbort())
        SendDlgItemMessage(HWindow, IDCANCEL, BM_CLICK, 0, 0);
}
