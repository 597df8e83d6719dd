// Printer DCs: CreateDC for the built-in PDF printer ("PDFPRINT") and the
// host's printers ("CUPS"), and the printer backend the qt shell installs.
#include <strings.h>

#include "base/journal.h"
#include "printer_job.h"
#include "user/host_input.h"

namespace kv {

namespace {
PrinterBackend* backend = nullptr;
}

void SetPrinterBackend(PrinterBackend* b) { backend = b; }
PrinterBackend* GetPrinterBackend() { return backend; }

}  // namespace kv

namespace kv::gdi {

bool IsDriver(const std::string& name, const char* driver) {
    std::string base = name;
    const std::size_t cut = base.find_last_of("\\/:");
    if (cut != std::string::npos) base = base.substr(cut + 1);
    if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".DRV") == 0) base.resize(base.size() - 4);
    return strcasecmp(base.c_str(), driver) == 0;
}

namespace {

// A host job opens on its first page, and its NewPage begins another. A page
// is begun only when something is to be drawn on it, so NEWFRAME after the
// last drawing leaves no empty page behind it, and a NEWFRAME with nothing
// drawn since the one before adds none. A job with nothing drawn at all
// holds its first page, blank.
class BackendOutput : public PageOutput {
public:
    BackendOutput(std::unique_ptr<PrinterJobSink> sink, const PageGeometry& geometry)
        : sink_(std::move(sink)), g_(geometry) {}
    ~BackendOutput() override { Abandon(); }
    bool DrawImage(const std::uint32_t* pixels, int width, int height, const RECT& device,
                   const std::function<bool()>& keepGoing) override {
        if (!sink_) return false;
        if (pixels && width > 0 && height > 0 && OnPage(device)) {
            if (!BeginDrawing() || !sink_->DrawImage(pixels, width, height, device)) return false;
        }
        return keepGoing();
    }
    bool Fill(const RECT& device, std::uint32_t rgb) override {
        if (!sink_) return false;
        if (!OnPage(device)) return true;
        return BeginDrawing() && sink_->FillRect(device, rgb);
    }
    bool ShowPage() override {
        if (!sink_) return false;
        if (inked_) {
            inked_ = false;
            pageDone_ = true;
        }
        return true;
    }
    bool Finish(std::string* hostPath) override {
        if (!sink_) return false;
        const bool ok = sink_->End();
        sink_.reset();
        if (hostPath) hostPath->clear();
        return ok;
    }
    void Abandon() override {
        if (sink_) sink_->Abort();
        sink_.reset();
    }

private:
    bool OnPage(const RECT& r) const {
        return r.right > r.left && r.bottom > r.top && r.right > 0 && r.bottom > 0 && r.left < g_.width &&
               r.top < g_.height;
    }
    // The page the drawing goes on: the open one, or a new one after a NEWFRAME.
    bool BeginDrawing() {
        if (pageDone_) {
            if (!sink_->NewPage()) return false;
            pageDone_ = false;
        }
        inked_ = true;
        return true;
    }

    std::unique_ptr<PrinterJobSink> sink_;
    PageGeometry g_;
    bool inked_ = false;     // something is drawn on the open page
    bool pageDone_ = false;  // a NEWFRAME ended the open page
};

}  // namespace

std::unique_ptr<PageOutput> MakeBackendOutput(std::unique_ptr<PrinterJobSink> sink, const PageGeometry& geometry) {
    if (!sink) return nullptr;
    return std::make_unique<BackendOutput>(std::move(sink), geometry);
}

PrinterJob::PrinterJob(std::string driver, std::string device, std::string port, const PrintSettings& settings,
                       const PageGeometry& geometry)
    : driver_(std::move(driver)),
      device_(std::move(device)),
      port_(std::move(port)),
      settings_(settings),
      geometry_(geometry) {}

PrinterJob::~PrinterJob() {
    // The DC went while a document was open: nothing of it is kept.
    if (state_ == State::Printing) {
        Abandon();
        EmitEnd(true, {});
    } else if (state_ == State::Abandoned) {
        EmitEnd(true, {});
    }
}

void PrinterJob::EmitEnd(bool aborted, const std::string& host) {
    kv::journal::Emit("print", {{"op", "enddoc"},
                                {"aborted", aborted},
                                {"host", host.empty() ? kv::journal::Value() : kv::journal::Value(host)}});
}

void PrinterJob::Abandon() {
    if (output_) output_->Abandon();
    output_.reset();
    state_ = State::Abandoned;
}

bool PrinterJob::KeepGoing() {
    if (state_ != State::Printing) return false;
    // The abort procedure pumps messages: a request from another copy meets
    // a print job there and is refused.
    const kv::host::ModalScope modal;
    // A close from outside abandons the job, as its Cancel would.
    if (kv::host::CloseUnderway() || (abortProc_ && !abortProc_(hdc_, 0)) || kv::host::CloseUnderway()) {
        Abandon();
        return false;
    }
    return state_ == State::Printing;
}

bool PrinterJob::DrawImage(const std::uint32_t* pixels, int srcWidth, int srcHeight, const RECT& device,
                           const RECT& logical) {
    kv::journal::Emit("print", {{"op", "image"},
                                {"x", logical.left},
                                {"y", logical.top},
                                {"w", logical.right - logical.left},
                                {"h", logical.bottom - logical.top}});
    if (state_ != State::Printing || !output_) return false;
    return output_->DrawImage(pixels, srcWidth, srcHeight, device, [this] { return KeepGoing(); });
}

bool PrinterJob::Fill(const RECT& device, std::uint32_t rgb) {
    if (state_ != State::Printing || !output_) return false;
    return output_->Fill(device, rgb);
}

}  // namespace kv::gdi

using namespace kv::gdi;

// The driver's stored settings, changed by the DEVMODE when one is given.
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODE* devMode) {
    if (!driver || !device) return nullptr;
    const bool pdf = IsDriver(driver, "PDFPRINT");
    const bool cups = IsDriver(driver, "CUPS");
    if (!pdf && !cups) return nullptr;
    const std::string portName = port ? port : "";
    if (pdf && portName.empty()) return nullptr;
    if (cups && !kv::GetPrinterBackend()) return nullptr;
    const kv::PrintSettings settings = MergeDevMode(StoredSettings(device, portName), devMode);
    PageGeometry geometry = Geometry(settings);
    if (cups) {
        int w = 0, h = 0;
        if (kv::GetPrinterBackend()->PrintableArea(device, settings, &w, &h) && w > 0 && h > 0) {
            geometry.width = w;
            geometry.height = h;
        }
    }
    auto job = std::make_shared<PrinterJob>(pdf ? "PDFPRINT" : "CUPS", device, portName, settings, geometry);
    auto dc = std::make_unique<DeviceContext>();
    dc->kind = DcKind::Printer;
    dc->printerCaps = true;
    dc->printer = job;
    HDC hdc = AddDC(std::move(dc));
    // The escapes need the DC to hand to the abort procedure.
    job->Escape(hdc, -1, 0, nullptr, nullptr);
    return hdc;
}
