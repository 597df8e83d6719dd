// The printer drivers as modules: LoadLibrary("PDFPRINT.DRV") or
// ("CUPS.DRV"), GetProcAddress of "ExtDeviceMode" and "DeviceMode", the
// drivers' settings (paper, orientation, resolution) kept in WIN.INI, and
// the printers written into WIN.INI at start.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "user/host_input.h"
#include "kernel/kernel.h"
#include "user/scripted_user.h"
#include "printer_internal.h"

namespace kv::gdi {

namespace {
// Module handles must be 32 or more; smaller numbers are LoadLibrary's errors.
const HMODULE kPdfModule = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x5001));
const HMODULE kCupsModule = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x5002));
constexpr std::uintptr_t kFileNotFound = 2;

std::string SettingsSection(const std::string& device, const std::string& port) { return device + "," + port; }

bool ValidPaper(int paper) { return paper == DMPAPER_LETTER || paper == DMPAPER_LEGAL || paper == DMPAPER_A4; }
bool ValidOrientation(int o) { return o == DMORIENT_PORTRAIT || o == DMORIENT_LANDSCAPE; }
bool ValidDpi(int dpi) { return dpi == 75 || dpi == 150 || dpi == 300 || dpi == 600; }

}  // namespace

PrintSettings MergeDevMode(PrintSettings base, const DEVMODE* mode) {
    if (!mode) return base;
    if ((mode->dmFields & DM_PAPERSIZE) && ValidPaper(mode->dmPaperSize)) base.paper = mode->dmPaperSize;
    if ((mode->dmFields & DM_ORIENTATION) && ValidOrientation(mode->dmOrientation))
        base.orientation = mode->dmOrientation;
    if ((mode->dmFields & DM_PRINTQUALITY) && ValidDpi(mode->dmPrintQuality)) base.dpi = mode->dmPrintQuality;
    return base;
}

void FillDevMode(const PrintSettings& settings, const std::string& device, DEVMODE* out) {
    std::memset(out, 0, sizeof(*out));
    std::snprintf(out->dmDeviceName, sizeof(out->dmDeviceName), "%s", device.c_str());
    out->dmSpecVersion = DM_SPECVERSION;
    out->dmDriverVersion = 0x0100;
    out->dmSize = sizeof(DEVMODE);
    out->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PRINTQUALITY;
    out->dmOrientation = settings.orientation;
    out->dmPaperSize = settings.paper;
    const PageGeometry g = Geometry(PrintSettings{settings.paper, DMORIENT_PORTRAIT, settings.dpi});
    out->dmPaperWidth = static_cast<short>(g.paperWidthMm * 10);
    out->dmPaperLength = static_cast<short>(g.paperHeightMm * 10);
    out->dmScale = 100;
    out->dmCopies = 1;
    out->dmPrintQuality = settings.dpi;
}

PrintSettings StoredSettings(const std::string& device, const std::string& port) {
    const std::string section = SettingsSection(device, port);
    PrintSettings s;
    const int paper = static_cast<int>(GetProfileInt(section.c_str(), "PaperSize", DMPAPER_LETTER));
    const int orientation = static_cast<int>(GetProfileInt(section.c_str(), "Orientation", DMORIENT_PORTRAIT));
    const int dpi = static_cast<int>(GetProfileInt(section.c_str(), "Resolution", 300));
    if (ValidPaper(paper)) s.paper = static_cast<short>(paper);
    if (ValidOrientation(orientation)) s.orientation = static_cast<short>(orientation);
    if (ValidDpi(dpi)) s.dpi = static_cast<short>(dpi);
    return s;
}

void StoreSettings(const std::string& device, const std::string& port, const PrintSettings& settings) {
    const std::string section = SettingsSection(device, port);
    WriteProfileString(section.c_str(), "PaperSize", std::to_string(settings.paper).c_str());
    WriteProfileString(section.c_str(), "Orientation", std::to_string(settings.orientation).c_str());
    WriteProfileString(section.c_str(), "Resolution", std::to_string(settings.dpi).c_str());
}

namespace {

// A CUPS printer's settings are its own dialog's, for a person; a script
// cannot answer a host dialog, so it gets the template one (`dialog NAME`),
// as does the PDF printer and a backend without a dialog.
bool PromptSettings(HWND parent, HMODULE driver, const std::string& device, PrintSettings* settings) {
    kv::PrinterBackend* backend = kv::GetPrinterBackend();
    if (driver == kCupsModule && backend && !kv::CurrentScriptedUser()) {
        bool accepted = false;
        PrintSettings edited = *settings;
        const kv::host::ModalScope modal;
        if (backend->ShowSettings(parent, device, &edited, &accepted)) {
            if (!accepted) return false;
            DEVMODE checked{};
            FillDevMode(edited, device, &checked);
            *settings = MergeDevMode(*settings, &checked);  // only values the driver knows
            return true;
        }
    }
    return RunSettingsDialog(parent, settings);
}

// ExtDeviceMode of both drivers. mode 0 gives the size of the block;
// DM_MODIFY merges the input, DM_PROMPT shows the settings dialog (IDCANCEL
// when cancelled, nothing changed), DM_COPY fills the output, DM_UPDATE
// keeps the result as the driver's settings.
int ExtDeviceModeProc(HWND parent, HMODULE driver, DEVMODE* out, LPCSTR device, LPCSTR port, const DEVMODE* in,
                      LPCSTR profile, WORD mode) {
    if (mode == 0) return sizeof(DEVMODE);
    if (!device) return -1;
    const std::string portName = port ? port : "";
    PrintSettings settings = StoredSettings(device, portName);
    if ((mode & DM_MODIFY) && in) settings = MergeDevMode(settings, in);
    if (mode & DM_PROMPT) {
        if (!PromptSettings(parent, driver, device, &settings)) return IDCANCEL;
    }
    if ((mode & DM_COPY) && out) FillDevMode(settings, device, out);
    if (mode & DM_UPDATE) StoreSettings(device, portName, settings);
    return IDOK;
}

void DeviceModeProc(HWND parent, HMODULE driver, LPCSTR device, LPCSTR port) {
    ExtDeviceModeProc(parent, driver, nullptr, device, port, nullptr, nullptr, DM_PROMPT | DM_UPDATE);
}

}  // namespace
}  // namespace kv::gdi

using namespace kv::gdi;

HMODULE LoadLibrary(LPCSTR fileName) {
    if (!fileName) return reinterpret_cast<HMODULE>(kFileNotFound);
    if (IsDriver(fileName, "PDFPRINT")) return kPdfModule;
    if (IsDriver(fileName, "CUPS")) return kCupsModule;
    return reinterpret_cast<HMODULE>(kFileNotFound);
}

void FreeLibrary(HMODULE) {}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if ((module != kPdfModule && module != kCupsModule) || !name || IS_INTRESOURCE(name)) return nullptr;
    if (std::strcmp(name, "ExtDeviceMode") == 0) return reinterpret_cast<FARPROC>(&ExtDeviceModeProc);
    if (std::strcmp(name, "DeviceMode") == 0) return reinterpret_cast<FARPROC>(&DeviceModeProc);
    return nullptr;
}

void InitPrinterProfile() {
    static const char* const kPdfDevice = "Korvalen PDF";
    static const char* const kPdfEntry = "PDFPRINT,C:\\PRINTS";
    char buffer[256] = {};
    // Only a missing key gets the default: an empty one is the user's "no printer".
    GetProfileString("windows", "device", "\x01", buffer, sizeof(buffer));
    if (std::string(buffer) == "\x01")
        kv::WriteProfileQuietly("windows", "device", (std::string(kPdfDevice) + "," + kPdfEntry).c_str(), "WIN.INI");
    if (GetProfileString("devices", kPdfDevice, "", buffer, sizeof(buffer)) == 0)
        kv::WriteProfileQuietly("devices", kPdfDevice, kPdfEntry, "WIN.INI");
    RegisterSettingsDialog();
    kv::PrinterBackend* backend = kv::GetPrinterBackend();
    if (!backend) return;
    for (const std::string& name : backend->ListPrinters()) {
        // A name that cannot be an INI key, or the device line's fields, is left out.
        if (name.empty() || name.find_first_of("=,;[]\r\n") != std::string::npos || name.size() > 200) continue;
        if (GetProfileString("devices", name.c_str(), "", buffer, sizeof(buffer)) == 0)
            kv::WriteProfileQuietly("devices", name.c_str(), ("CUPS," + name).c_str(), "WIN.INI");
    }
}
