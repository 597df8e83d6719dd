// The printing escapes of a printer DC. STARTDOC opens the output, NEWFRAME
// ends a page, ENDDOC completes the file; the abort procedure is asked at
// STARTDOC, after each band of drawing and at each NEWFRAME, and its FALSE
// abandons the job: the output is removed and every later escape of the
// document answers SP_APPABORT. A job that fails on its own (the output
// cannot be made or written) is abandoned the same way, but its escapes
// answer SP_ERROR, so the caller can tell it from a Cancel.
#include <cstdio>
#include <cstring>

#include "base/journal.h"
#include "printer_job.h"

namespace kv::gdi {

namespace {
constexpr int QUERYESCSUPPORT = 8;
constexpr int kInternalBind = -1;
}  // namespace

int PrinterJob::Escape(HDC hdc, int escape, int inCount, const void* inData, void* outData) {
    switch (escape) {
    case kInternalBind: hdc_ = hdc; return 1;
    case QUERYESCSUPPORT: {
        if (!inData) return 0;
        int asked = 0;
        std::memcpy(&asked, inData, sizeof(asked));
        return asked == NEWFRAME || asked == ABORTDOC || asked == SETABORTPROC || asked == STARTDOC ||
               asked == ENDDOC || asked == QUERYESCSUPPORT;
    }
    case SETABORTPROC:
        // Win16 passed the procedure instance itself as the input.
        abortProc_ = reinterpret_cast<ABORTPROC>(const_cast<void*>(inData));
        return 1;
    case STARTDOC: {
        if (state_ == State::Printing) return SP_ERROR;
        std::string document;
        if (inData) {
            const char* text = static_cast<const char*>(inData);
            document =
                inCount > 0 ? std::string(text, strnlen(text, static_cast<std::size_t>(inCount))) : std::string(text);
        }
        kv::journal::Emit("print", {{"op", "startdoc"}, {"doc", document}, {"device", device_}, {"port", port_}});
        failed_ = false;
        std::string error;
        if (driver_ == "PDFPRINT") {
            output_ = MakePdfOutput(port_, document, geometry_, &error);
        } else if (kv::PrinterBackend* backend = kv::GetPrinterBackend()) {
            output_ = MakeBackendOutput(backend->StartJob(device_, document, settings_), geometry_);
        }
        if (!output_) {
            // The program can show only that printing failed; say why here.
            std::fprintf(stderr, "korvalen: cannot print on %s: %s\n", device_.c_str(),
                         error.empty() ? "the printer refused the job" : error.c_str());
            state_ = State::Abandoned;
            failed_ = true;
            return SP_ERROR;
        }
        state_ = State::Printing;
        return KeepGoing() ? 1 : SP_APPABORT;
    }
    case NEWFRAME:
        if (state_ == State::Idle) return SP_ERROR;
        kv::journal::Emit("print", {{"op", "newframe"}});
        if (state_ == State::Abandoned) return failed_ ? SP_ERROR : SP_APPABORT;
        // The page is produced here; the abort procedure has its say first.
        if (!KeepGoing()) return SP_APPABORT;
        if (!output_->ShowPage()) {
            std::fprintf(stderr, "korvalen: a page for %s could not be written; the job is dropped\n", device_.c_str());
            Abandon();
            failed_ = true;
            return SP_ERROR;
        }
        return 1;
    case ENDDOC:
    case ABORTDOC: {
        if (state_ == State::Idle) return SP_ERROR;
        if (state_ == State::Abandoned) {
            state_ = State::Idle;
            EmitEnd(true, {});
            if (escape == ABORTDOC) return 1;
            return failed_ ? SP_ERROR : SP_APPABORT;
        }
        if (escape == ABORTDOC) {
            Abandon();
            state_ = State::Idle;
            EmitEnd(true, {});
            return 1;
        }
        std::string host;
        const bool finished = output_->Finish(&host);
        output_.reset();
        if (!finished)
            std::fprintf(stderr, "korvalen: the job on %s could not be completed; nothing was kept\n", device_.c_str());
        state_ = State::Idle;
        EmitEnd(!finished, host);
        return finished ? 1 : SP_ERROR;
    }
    default: return 0;
    }
}

}  // namespace kv::gdi
