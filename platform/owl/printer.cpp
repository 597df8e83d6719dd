// The printer object: the default printer from WIN.INI, its driver module
// and the driver's settings block.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "kernel/kernel.h"
#include "owl/owl.h"

// Picks a printer, loads its driver and keeps what CreateDC needs: three owned strings, the driver
// module and an optional settings block. The constructor parses the WIN.INI entry and hands its
// parts to SetPrinter, which empties the object through ClearDevice and refills it through
// LoadDevice. Status records the outcome, and Setup and GetDC do nothing unless it is 0.
bool PrintAborted = false;

namespace {
// Printer states; the program only tells 0 from negative.
constexpr int PrinterUsable = 0;
constexpr int DriverUnusable = -1;
constexpr int NoDefaultPrinter = -2;

char* CopyText(const std::string& text) {
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Text made only of blanks comes back empty, which the constructor treats as a missing field.
std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool ModuleLoaded(HMODULE module) {
    // LoadLibrary reports failure as a small number, as Windows 3.1 did.
    return reinterpret_cast<std::uintptr_t>(module) >= 32;
}
}  // namespace

TPrinter::TPrinter() {
    char entry[256] = "";
    GetProfileString("windows", "device", "", entry, sizeof entry);
    // "device,driver,port"; blanks after a comma are skipped.
    const std::string value = entry;
    // For "Laser, DRV,LPT1:" the commas are at 5 and 10, giving "Laser", "DRV" once trimmed, and
    // "LPT1:". A further comma would stay in the port.
    const std::size_t first = value.find(',');
    const std::size_t second = first == std::string::npos ? std::string::npos : value.find(',', first + 1);
    if (second == std::string::npos) {
        Status = NoDefaultPrinter;
        return;
    }
    const std::string device = Trim(value.substr(0, first));
    const std::string driver = Trim(value.substr(first + 1, second - first - 1));
    const std::string port = Trim(value.substr(second + 1));
    if (device.empty() || driver.empty() || port.empty()) {
        Status = NoDefaultPrinter;
        return;
    }
    SetPrinter(driver.c_str(), device.c_str(), port.c_str());
}

TPrinter::~TPrinter() { ClearDevice(); }

// Resets each pointer after release, so a second call is harmless and an early return in
// LoadDevice leaves nothing stale. The two entry points lie inside the module and are dropped with
// it. Status is left alone.
void TPrinter::ClearDevice() {
    ::operator delete(DevMode);
    DevMode = nullptr;
    DevModeSize = 0;
    if (DeviceModule != nullptr) FreeLibrary(DeviceModule);
    DeviceModule = nullptr;
    ExtDeviceMode = nullptr;
    DeviceMode = nullptr;
    delete[] Device;
    delete[] Driver;
    delete[] Port;
    Device = Driver = Port = nullptr;
}

void TPrinter::SetPrinter(LPCSTR driver, LPCSTR device, LPCSTR port) {
    // Copies first: the arguments may be this object's own strings.
    const std::string newDriver = driver != nullptr ? driver : "";
    const std::string newDevice = device != nullptr ? device : "";
    const std::string newPort = port != nullptr ? port : "";
    ClearDevice();
    Driver = CopyText(newDriver);
    Device = CopyText(newDevice);
    Port = CopyText(newPort);
    LoadDevice();
}

// Overwrites the module and settings pointers without releasing them, so ClearDevice must run
// first. Status starts as a failure and changes only once a usable entry point is found.
void TPrinter::LoadDevice() {
    Status = DriverUnusable;
    if (Driver == nullptr || *Driver == '\0') return;
    const std::string moduleName = std::string(Driver) + ".DRV";
    HMODULE module = LoadLibrary(moduleName.c_str());
    if (!ModuleLoaded(module)) return;
    DeviceModule = module;
    ExtDeviceMode = reinterpret_cast<EXTDEVICEMODEPROC>(GetProcAddress(module, "ExtDeviceMode"));
    if (ExtDeviceMode != nullptr) {
        // First the size of the block, then a copy of the current settings.
        const int size = ExtDeviceMode(nullptr, module, nullptr, Device, Port, nullptr, nullptr, 0);
        if (size > 0) {
            // Never smaller than the structure: CreateDC reads all of it.
            const std::size_t bytes = std::max<std::size_t>(static_cast<std::size_t>(size), sizeof(DEVMODE));
            DevMode = static_cast<DEVMODE*>(::operator new(bytes));
            std::memset(DevMode, 0, bytes);
            DevModeSize = size;
            // A failed copy costs only the settings: the printer stays usable, and GetDC then
            // passes a null block, which makes CreateDC use the driver's defaults.
            if (ExtDeviceMode(nullptr, module, DevMode, Device, Port, nullptr, nullptr, DM_COPY) < 0) {
                ::operator delete(DevMode);
                DevMode = nullptr;
                DevModeSize = 0;
            }
        }
        Status = PrinterUsable;
        return;
    }
    // Reached only when the driver lacks ExtDeviceMode, so DevMode stays null here. With neither
    // entry point the module remains loaded until ClearDevice.
    DeviceMode = reinterpret_cast<DEVICEMODEPROC>(GetProcAddress(module, "DeviceMode"));
    if (DeviceMode != nullptr) Status = PrinterUsable;
}

void TPrinter::Setup(TWindowsObject* parent) {
    if (Status != 0) return;
    auto* dialog = new TPrinterSetupDlg(parent, "PrinterSetup", this);
    if (TApplication* app = GetApplicationObject()) {
        // ExecDialog deletes the dialog on success and failure alike, so only the other branch
        // deletes it here.
        app->ExecDialog(dialog);
    } else {
        dialog->Execute();
        delete dialog;
    }
}

// Only constructs the object; the window appears once the caller runs Create, for instance through
// MakeWindow.
TWindowsObject* TPrinter::MakeAbortWindow(TWindowsObject* parent, LPCSTR docName) {
    return new TPrinterAbortDlg(parent, "AbortDialog", docName, Device, Port);
}

// The caller owns the returned context and must release it with DeleteDC.
HDC TPrinter::GetDC() {
    if (Status != 0 || Driver == nullptr) return nullptr;
    return CreateDC(Driver, Device, Port, DevMode);
}
