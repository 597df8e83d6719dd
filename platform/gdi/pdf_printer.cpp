// The built-in PDF printer: each job becomes a PDF file in the folder its
// port names (a DOS path), called after the document and a number, e.g.
// SUNSET.BMP-1.pdf. The job is written to a hidden temporary file in that
// folder and takes its name only when complete, without replacing any
// existing file; an abandoned job leaves nothing. It holds the pages drawn
// on, or one blank page when nothing was drawn.
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "base/atomic_file.h"
#include "base/temp_file.h"
#include "base/lazy_library.h"
#include "core/cairo_rows.h"
#include "kernel/kernel.h"
#include "printer_internal.h"

namespace kv::gdi {

PageGeometry Geometry(const PrintSettings& settings) {
    PageGeometry g;
    // Paper in inches; the printable area is the paper less a quarter inch
    // on each side, in whole device pixels.
    double width = 8.5, height = 11.0;
    if (settings.paper == DMPAPER_LEGAL) height = 14.0;
    if (settings.paper == DMPAPER_A4) {
        width = 210.0 / 25.4;
        height = 297.0 / 25.4;
    }
    if (settings.orientation == DMORIENT_LANDSCAPE) std::swap(width, height);
    const int dpi = settings.dpi == 75 || settings.dpi == 150 || settings.dpi == 600 ? settings.dpi : 300;
    g.dpi = dpi;
    g.width = static_cast<int>(std::floor((width - 0.5) * dpi + 1e-6));
    g.height = static_cast<int>(std::floor((height - 0.5) * dpi + 1e-6));
    g.paperWidthPt = width * 72.0;
    g.paperHeightPt = height * 72.0;
    g.marginPt = 18.0;
    g.paperWidthMm = static_cast<int>(std::lround(width * 25.4));
    g.paperHeightMm = static_cast<int>(std::lround(height * 25.4));
    return g;
}

std::string JobBaseName(const std::string& document) {
    std::string name = document;
    const std::size_t cut = name.find_last_of("\\/:");
    if (cut != std::string::npos) name = name.substr(cut + 1);
    std::string safe;
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) safe += c;
    if (safe.empty() || safe == "." || safe == "..") safe = "Untitled";
    if (safe.size() > 200) safe.resize(200);
    return safe;
}

namespace {

// The port's folder on the host, each missing component created.
std::string PortFolder(const std::string& port, std::string* error) {
    std::string dos = port;
    while (dos.size() > 3 && (dos.back() == '\\' || dos.back() == '/')) dos.pop_back();
    std::string host = kv::DosToHost(dos);
    struct stat st {};
    if (!host.empty() && stat(host.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return host;
        *error = "the port " + port + " is not a folder";
        return {};
    }
    // Walk down from the drive, making each folder that is missing.
    std::size_t at = dos.find('\\', dos.size() > 2 && dos[1] == ':' ? 3 : 0);
    for (;;) {
        const std::string prefix = at == std::string::npos ? dos : dos.substr(0, at);
        std::string hostPrefix = kv::DosToHost(prefix);
        if (hostPrefix.empty()) {
            *error = "the port " + port + " names no drive or folder";
            return {};
        }
        if (stat(hostPrefix.c_str(), &st) != 0) {
            if (mkdir(hostPrefix.c_str(), 0777) != 0 && errno != EEXIST) {
                *error = "cannot make the folder " + hostPrefix + ": " + std::strerror(errno);
                return {};
            }
        } else if (!S_ISDIR(st.st_mode)) {
            *error = hostPrefix + " is not a folder";
            return {};
        }
        if (at == std::string::npos) return hostPrefix;
        at = dos.find('\\', at + 1);
    }
}

cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
    return kv::temp::WriteAll(static_cast<kv::atomic::File*>(closure)->fd(), data, length) ? CAIRO_STATUS_SUCCESS
                                                                                           : CAIRO_STATUS_WRITE_ERROR;
}

class PdfOutput : public PageOutput {
public:
    PdfOutput(std::string folder, std::string base, std::unique_ptr<kv::atomic::File> file,
              const PageGeometry& geometry, cairo_surface_t* surface)
        : folder_(std::move(folder)),
          base_(std::move(base)),
          file_(std::move(file)),
          g_(geometry),
          surface_(surface),
          cr_(cairo_create(surface)) {}
    ~PdfOutput() override { Abandon(); }

    bool DrawImage(const std::uint32_t* pixels, int width, int height, const RECT& device,
                   const std::function<bool()>& keepGoing) override {
        if (!cr_) return false;
        const int dw = device.right - device.left, dh = device.bottom - device.top;
        const int x0 = std::max(device.left, 0), x1 = std::min(device.right, g_.width);
        const int y0 = std::max(device.top, 0), y1 = std::min(device.bottom, g_.height);
        // Nothing on the page: no band, so nobody to ask.
        if (!pixels || dw <= 0 || dh <= 0 || width <= 0 || height <= 0) return true;
        if (x1 <= x0 || y1 <= y0) return true;
        const int bandWidth = x1 - x0;
        // Bands of about 4 MB of device pixels.
        const int bandRows = std::max(1, (4 << 20) / (bandWidth * 4));
        std::vector<int> sourceCol(static_cast<std::size_t>(bandWidth));
        for (int c = 0; c < bandWidth; ++c)
            sourceCol[static_cast<std::size_t>(c)] =
                static_cast<int>(((2LL * (x0 + c - device.left) + 1) * width) / (2LL * dw));
        for (int top = y0; top < y1; top += bandRows) {
            const int rows = std::min(bandRows, y1 - top);
            cairo_surface_t* band = img::filledRgbSurface(bandWidth, rows, [&](int r, std::uint32_t* out) {
                const int sy = static_cast<int>(((2LL * (top + r - device.top) + 1) * height) / (2LL * dh));
                const std::uint32_t* in = pixels + static_cast<std::size_t>(sy) * static_cast<std::size_t>(width);
                for (int c = 0; c < bandWidth; ++c) out[c] = in[sourceCol[static_cast<std::size_t>(c)]];
            });
            if (!band) return false;
            cairo_save(cr_);
            cairo_translate(cr_, g_.marginPt, g_.marginPt);
            cairo_scale(cr_, 72.0 / g_.dpi, 72.0 / g_.dpi);
            cairo_set_source_surface(cr_, band, x0, top);
            cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
            cairo_rectangle(cr_, x0, top, bandWidth, rows);
            cairo_fill(cr_);
            cairo_restore(cr_);
            cairo_surface_destroy(band);
            dirty_ = true;
            if (!keepGoing()) return false;
        }
        return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
    }

    bool Fill(const RECT& device, std::uint32_t rgb) override {
        if (!cr_) return false;
        if (device.right <= device.left || device.bottom <= device.top || device.right <= 0 || device.bottom <= 0 ||
            device.left >= g_.width || device.top >= g_.height)
            return true;
        cairo_save(cr_);
        cairo_translate(cr_, g_.marginPt, g_.marginPt);
        cairo_scale(cr_, 72.0 / g_.dpi, 72.0 / g_.dpi);
        cairo_rectangle(cr_, 0, 0, g_.width, g_.height);
        cairo_clip(cr_);
        cairo_set_source_rgb(cr_, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
        cairo_rectangle(cr_, device.left, device.top, device.right - device.left, device.bottom - device.top);
        cairo_fill(cr_);
        cairo_restore(cr_);
        dirty_ = true;
        return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
    }

    bool ShowPage() override {
        if (!cr_) return false;
        // A page is begun only by drawing on it: an empty frame adds none.
        if (!dirty_) return true;
        cairo_show_page(cr_);
        ++pages_;
        dirty_ = false;
        return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
    }

    bool Finish(std::string* hostPath) override {
        if (!cr_) return false;
        // The drawing after the last NEWFRAME is a page of its own; a job
        // with nothing drawn at all still makes one blank page.
        if (dirty_ || pages_ == 0) cairo_show_page(cr_);
        cairo_destroy(cr_);
        cr_ = nullptr;
        cairo_surface_finish(surface_);
        const bool ok = cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        if (ok) {
            for (int n = 1; n < 100000; ++n) {
                const std::string target = folder_ + "/" + base_ + "-" + std::to_string(n) + ".pdf";
                kv::atomic::Failure why;
                if (file_->CommitAs(target, false, &why)) {
                    if (hostPath) *hostPath = target;
                    return true;
                }
                if (why.stage != kv::atomic::Stage::Rename || why.error != EEXIST) break;
            }
        }
        file_->Abandon();
        return false;
    }

    void Abandon() override {
        if (cr_) {
            cairo_destroy(cr_);
            cr_ = nullptr;
        }
        if (surface_) {
            cairo_surface_finish(surface_);
            cairo_surface_destroy(surface_);
            surface_ = nullptr;
        }
        file_->Abandon();
    }

private:
    std::string folder_, base_;
    // Cairo writes through its descriptor; it is sealed once the surface is done.
    std::unique_ptr<kv::atomic::File> file_;
    PageGeometry g_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    bool dirty_ = false;
    int pages_ = 0;
};

}  // namespace

std::unique_ptr<PageOutput> MakePdfOutput(const std::string& port, const std::string& document,
                                          const PageGeometry& geometry, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    const std::string folder = PortFolder(port, error);
    if (folder.empty()) return nullptr;
    // The job's own name is known only when it is complete; until then it
    // is written through the descriptor that made its temporary file.
    kv::atomic::Failure why;
    auto begun = kv::atomic::File::Begin(folder + "/korvalen-print", {}, &why);
    if (!begun) {
        *error = "cannot write in " + folder + ": " + std::strerror(why.error);
        return nullptr;
    }
    auto file = std::make_unique<kv::atomic::File>(std::move(*begun));
    cairo_surface_t* surface = nullptr;
    try {
        surface = cairo_pdf_surface_create_for_stream(&WriteToFile, file.get(), geometry.paperWidthPt,
                                                      geometry.paperHeightPt);
    } catch (const kv::LibraryUnavailable& e) {
        // The unwritten job goes with its file.
        *error = e.what();
        return nullptr;
    }
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        *error = "cannot make a PDF file in " + folder;
        return nullptr;
    }
    return std::make_unique<PdfOutput>(folder, JobBaseName(document), std::move(file), geometry, surface);
}

}  // namespace kv::gdi
