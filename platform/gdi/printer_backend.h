// The host's printers (CUPS), for the "CUPS" printer driver. The qt shell
// implements this with Qt PrintSupport and installs it at start, before
// InitPrinterProfile; without a backend CUPS printers are simply absent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wintypes.h"

namespace kv {

struct PrintSettings {
    short paper = 1;        // DMPAPER_LETTER, DMPAPER_LEGAL, DMPAPER_A4
    short orientation = 1;  // DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE
    short dpi = 300;        // 75, 150, 300 or 600
};

// One job on one printer. Rectangles are in device pixels of the printable
// area at settings.dpi, (0, 0) its top-left corner; they may reach past it.
class PrinterJobSink {
public:
    virtual ~PrinterJobSink() = default;
    // width x height pixels 0x00RRGGBB, top row first, scaled into device.
    virtual bool DrawImage(const std::uint32_t* pixels, int width, int height, const RECT& device) = 0;
    virtual bool FillRect(const RECT& device, std::uint32_t rgb) = 0;
    // The job opens on its first page; this ends the page and begins the
    // next. It is called only when something is to be drawn on that next page.
    virtual bool NewPage() = 0;
    // Sends the job to the printer; false when it could not be sent.
    virtual bool End() = 0;
    // Drops the job; nothing reaches the printer.
    virtual void Abort() = 0;
};

class PrinterBackend {
public:
    virtual ~PrinterBackend() = default;
    // The printers' names as the host knows them.
    virtual std::vector<std::string> ListPrinters() = 0;
    // The printable area in device pixels for these settings; false to use
    // the built-in geometry (the paper less a quarter inch each side).
    virtual bool PrintableArea(const std::string& printer, const PrintSettings& settings, int* width, int* height) {
        (void)printer;
        (void)settings;
        (void)width;
        (void)height;
        return false;
    }
    // The printer's own settings dialog, for the person at the screen,
    // starting from *settings. True when it was shown: *accepted says whether
    // the person confirmed it, and only then does *settings hold the choice.
    // False when nothing happened (no such dialog, printer gone): the driver
    // shows its own.
    virtual bool ShowSettings(HWND parent, const std::string& printer, PrintSettings* settings, bool* accepted) {
        (void)parent;
        (void)printer;
        (void)settings;
        (void)accepted;
        return false;
    }
    // Null when the job cannot be started (printer gone, refused).
    virtual std::unique_ptr<PrinterJobSink> StartJob(const std::string& printer, const std::string& document,
                                                     const PrintSettings& settings) = 0;
};

// Not owned; null removes it.
void SetPrinterBackend(PrinterBackend* backend);
PrinterBackend* GetPrinterBackend();

}  // namespace kv
