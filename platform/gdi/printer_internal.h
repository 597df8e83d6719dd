// What the printer files share: settings, page geometry, the PDF output and
// the driver settings dialog.
#pragma once

// Private to platform/gdi: other modules use its public headers.
#ifndef KV_MODULE_GDI
#error "printer_internal.h is private to platform/gdi"
#endif

#include <functional>
#include <memory>
#include <string>

#include "gdi/gdi.h"
#include "gdi/printer_backend.h"

namespace kv::gdi {

struct PageGeometry {
    int width = 0, height = 0;  // printable area, device pixels
    int dpi = 300;
    double paperWidthPt = 612, paperHeightPt = 792;
    double marginPt = 18;  // a quarter inch each side
    int paperWidthMm = 216, paperHeightMm = 279;
};

PageGeometry Geometry(const PrintSettings& settings);
PrintSettings MergeDevMode(PrintSettings base, const DEVMODE* mode);
void FillDevMode(const PrintSettings& settings, const std::string& device, DEVMODE* out);
// The driver's current settings for a printer, kept in WIN.INI in the
// section "DEVICE,PORT" as Windows drivers did (defaults Letter, portrait, 300 dpi).
PrintSettings StoredSettings(const std::string& device, const std::string& port);
void StoreSettings(const std::string& device, const std::string& port, const PrintSettings& settings);
// The settings dialog; false when cancelled (settings unchanged).
bool RunSettingsDialog(HWND parent, PrintSettings* settings);
void RegisterSettingsDialog();

// Where a job's pages go.
class PageOutput {
public:
    virtual ~PageOutput() = default;
    // keepGoing is asked after each band; false stops the drawing.
    virtual bool DrawImage(const std::uint32_t* pixels, int width, int height, const RECT& device,
                           const std::function<bool()>& keepGoing) = 0;
    virtual bool Fill(const RECT& device, std::uint32_t rgb) = 0;
    // Ends the page drawn on; with nothing drawn since the last, no page.
    virtual bool ShowPage() = 0;
    // Completes the output; the host file it made ("" when none).
    virtual bool Finish(std::string* hostPath) = 0;
    virtual void Abandon() = 0;
};

// A PDF file in the folder the port names, named after the document.
std::unique_ptr<PageOutput> MakePdfOutput(const std::string& port, const std::string& document,
                                          const PageGeometry& geometry, std::string* error);
std::unique_ptr<PageOutput> MakeBackendOutput(std::unique_ptr<PrinterJobSink> sink, const PageGeometry& geometry);

// The name part of a document name, made safe as a host file name.
std::string JobBaseName(const std::string& document);

bool IsDriver(const std::string& name, const char* driver);

}  // namespace kv::gdi
