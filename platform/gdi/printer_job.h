// The job behind a printer DC: its device, settings, abort procedure and
// the state of the document the escapes drive.
#pragma once

#include <memory>
#include <string>

#include "gdi_objects.h"
#include "printer_internal.h"

namespace kv::gdi {

class PrinterJob : public PrintJob {
public:
    enum class State { Idle, Printing, Abandoned };

    PrinterJob(std::string driver, std::string device, std::string port, const PrintSettings& settings,
               const PageGeometry& geometry);
    ~PrinterJob() override;

    int Width() const override { return geometry_.width; }
    int Height() const override { return geometry_.height; }
    int Dpi() const override { return geometry_.dpi; }
    int PageWidthMm() const override { return geometry_.paperWidthMm; }
    int PageHeightMm() const override { return geometry_.paperHeightMm; }
    bool DrawImage(const std::uint32_t* pixels, int srcWidth, int srcHeight, const RECT& device,
                   const RECT& logical) override;
    bool Fill(const RECT& device, std::uint32_t rgb) override;

    int Escape(HDC hdc, int escape, int inCount, const void* inData, void* outData) override;

private:
    // Asks the abort procedure; on FALSE the job is abandoned.
    bool KeepGoing();
    void Abandon();
    void EmitEnd(bool aborted, const std::string& host);

    std::string driver_, device_, port_;
    PrintSettings settings_;
    PageGeometry geometry_;
    ABORTPROC abortProc_ = nullptr;
    HDC hdc_ = nullptr;
    State state_ = State::Idle;
    // The job was abandoned by an error (output refused, a write failed),
    // not by the abort procedure: its later escapes say SP_ERROR.
    bool failed_ = false;
    std::unique_ptr<PageOutput> output_;
};

}  // namespace kv::gdi
