// The host's CUPS printers through Qt PrintSupport: QPrinterInfo lists
// them, a job paints through QPrinter and QPainter in the printer's device
// pixels at the driver's resolution, paper and orientation, and the
// printer's settings are Qt's page setup dialog for it.
#include <cstdlib>

#include <QBoxLayout>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "gdi/gdi.h"
#include "shells/qt/qt_shell.h"

namespace kv::qt {
namespace {

// Lists printers, measures their printable area, edits their settings and paints jobs, all through
// QPrinter. Measuring, the settings dialog and jobs each build a fresh QPrinter and pass it
// through Configure, so the same settings give the area and the page the same geometry. ReadBack
// goes the other way, from an accepted dialog to PrintSettings. While outputFileForTest is
// non-empty, output goes to that PDF file and the checks for a known printer name are skipped.
std::string outputFileForTest;

QPageSize PageSizeOf(short paper) {
    switch (paper) {
    case DMPAPER_LEGAL: return QPageSize(QPageSize::Legal);
    case DMPAPER_A4: return QPageSize(QPageSize::A4);
    // Letter stands in for a paper value outside the three.
    default: return QPageSize(QPageSize::Letter);
    }
}

void Configure(QPrinter& printer, const std::string& name, const PrintSettings& settings) {
    if (outputFileForTest.empty()) {
        printer.setPrinterName(QString::fromStdString(name));
    } else {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(outputFileForTest));
    }
    printer.setResolution(settings.dpi);
    printer.setPageSize(PageSizeOf(settings.paper));
    printer.setPageOrientation(settings.orientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                          : QPageLayout::Portrait);
    // Keeps the painter's origin at the corner of the printable area instead of the paper's, which
    // matches the size PrintableArea reports.
    printer.setFullPage(false);
}

// The driver knows three papers; another choice keeps the paper it had.
bool PaperOf(const QPageSize& size, short* paper) {
    switch (size.id()) {
    case QPageSize::Letter: *paper = DMPAPER_LETTER; return true;
    case QPageSize::Legal: *paper = DMPAPER_LEGAL; return true;
    case QPageSize::A4: *paper = DMPAPER_A4; return true;
    default: return false;
    }
}

// The nearest of the driver's resolutions (75, 150, 300, 600 dpi).
short NearestDpi(int dpi) {
    static const short kDpis[] = {75, 150, 300, 600};
    short best = kDpis[0];
    // The strict comparison keeps the lower value on a tie: 225 is 75 away from both 150 and 300
    // and gives 150. Anything above 600 gives 600.
    for (short d : kDpis)
        if (std::abs(d - dpi) < std::abs(best - dpi)) best = d;
    return best;
}

void ReadBack(const QPrinter& printer, PrintSettings* settings) {
    const QPageLayout layout = printer.pageLayout();
    // The result is ignored on purpose: for an unknown paper PaperOf leaves settings->paper
    // untouched.
    PaperOf(layout.pageSize(), &settings->paper);
    settings->orientation = layout.orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    settings->dpi = NearestDpi(printer.resolution());
}

// One print job, painting from construction until End or Abort. The painter's active state is the
// job's state: once it is inactive, or if begin failed, drawing, NewPage and End return false and
// Abort does nothing.
class QtJob : public PrinterJobSink {
public:
    QtJob(const std::string& name, const std::string& document, const PrintSettings& settings)
        : printer_(QPrinter::HighResolution) {
        Configure(printer_, name, settings);
        printer_.setDocName(QString::fromLatin1(document.c_str()));
        painter_ = std::make_unique<QPainter>();
        started_ = painter_->begin(&printer_);
    }
    ~QtJob() override {
        // A job dropped without End is cancelled, not printed half done.
        if (painter_ && painter_->isActive()) Abort();
    }
    bool Started() const { return started_; }

    bool DrawImage(const std::uint32_t* pixels, int width, int height, const RECT& device) override {
        if (!painter_->isActive() || !pixels || width <= 0 || height <= 0) return false;
        // The QImage wraps the caller's pixels without copying them, so rows must be packed at
        // exactly width * 4 bytes. Widening before the multiplication keeps the stride from
        // overflowing int.
        const QImage image(reinterpret_cast<const uchar*>(pixels), width, height, static_cast<qsizetype>(width) * 4,
                           QImage::Format_RGB32);
        // The image is scaled to fill the rectangle. RECT's right and bottom are exclusive, so
        // left 10 and right 110 give a width of 100.
        painter_->drawImage(QRect(device.left, device.top, device.right - device.left, device.bottom - device.top),
                            image);
        return true;
    }
    bool FillRect(const RECT& device, std::uint32_t rgb) override {
        if (!painter_->isActive()) return false;
        // Red is in the high byte here, unlike a COLORREF: 0xFF8000 gives red 255, green 128, blue
        // 0.
        painter_->fillRect(QRect(device.left, device.top, device.right - device.left, device.bottom - device.top),
                           QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
        return true;
    }
    bool NewPage() override { return painter_->isActive() && printer_.newPage(); }
    bool End() override {
        if (!painter_->isActive()) return false;
        return painter_->end();
    }
    void Abort() override {
        if (!painter_->isActive()) return;
        // The abort has to come while the painter is still active, because ending the painter is
        // what finishes a job normally.
        printer_.abort();
        painter_->end();
    }

private:
    QPrinter printer_;
    // Declared after printer_ so that it is destroyed first: a painter must not outlive the device
    // it paints on.
    std::unique_ptr<QPainter> painter_;
    bool started_ = false;
};

class QtBackend : public PrinterBackend {
public:
    std::vector<std::string> ListPrinters() override {
        std::vector<std::string> names;
        for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(n.toStdString());
        return names;
    }
    bool PrintableArea(const std::string& name, const PrintSettings& settings, int* width, int* height) override {
        QPrinter printer(QPrinter::HighResolution);
        Configure(printer, name, settings);
        if (!printer.isValid()) return false;
        // The layout's paint rectangle is converted at the requested resolution: a printable width
        // of 8 inches at 300 dpi is 2400 pixels. On failure the outputs stay unwritten.
        const QRect r = printer.pageLayout().paintRectPixels(settings.dpi);
        if (r.width() <= 0 || r.height() <= 0) return false;
        if (width) *width = r.width();
        if (height) *height = r.height();
        return true;
    }
    // The return value says whether the dialog could be run, and accepted says how it ended: a
    // cancelled dialog returns true with *accepted false and leaves the settings as they were.
    bool ShowSettings(HWND parent, const std::string& name, PrintSettings* settings, bool* accepted) override {
        if (!settings) return false;
        if (outputFileForTest.empty() && QPrinterInfo::printerInfo(QString::fromStdString(name)).isNull()) return false;
        QPrinter printer(QPrinter::HighResolution);
        Configure(printer, name, *settings);
        if (!printer.isValid()) return false;
        QPageSetupDialog dialog(&printer, WidgetOf(parent));
        dialog.setWindowTitle(QString::fromStdString(name));
        // Qt's page setup has paper and orientation; the resolution the
        // driver renders at is ours to offer beside them.
        QComboBox* resolution = nullptr;
        // If the dialog's layout is not a box layout, the row is left out, resolution stays null
        // and the dpi comes from ReadBack alone.
        if (auto* column = qobject_cast<QBoxLayout*>(dialog.layout())) {
            auto* row = new QHBoxLayout;
            auto* label = new QLabel(QStringLiteral("&Resolution:"), &dialog);
            resolution = new QComboBox(&dialog);
            resolution->setObjectName(QStringLiteral("resolutionCombo"));
            for (short dpi : {75, 150, 300, 600}) resolution->addItem(QStringLiteral("%1 dpi").arg(dpi), int(dpi));
            // findData needs an exact match, so the current dpi is first rounded to one on offer:
            // 200 selects 150.
            resolution->setCurrentIndex(resolution->findData(int(NearestDpi(settings->dpi))));
            label->setBuddy(resolution);
            row->addWidget(label);
            row->addWidget(resolution);
            row->addStretch(1);
            // Above the buttons.
            column->insertLayout(column->count() - 1, row);
        }
        const bool ok = dialog.exec() == QDialog::Accepted;
        if (ok) {
            ReadBack(printer, settings);
            // Must follow ReadBack, which sets dpi from the printer; the dialog does not pass the
            // combo box's choice on to it.
            if (resolution) settings->dpi = NearestDpi(resolution->currentData().toInt());
        }
        if (accepted) *accepted = ok;
        return true;
    }
    std::unique_ptr<PrinterJobSink> StartJob(const std::string& name, const std::string& document,
                                             const PrintSettings& settings) override {
        if (outputFileForTest.empty() && QPrinterInfo::printerInfo(QString::fromStdString(name)).isNull())
            return nullptr;
        auto job = std::make_unique<QtJob>(name, document, settings);
        // When the painter could not begin, the job is discarded here; its destructor finds no
        // active painter and aborts nothing.
        if (!job->Started()) return nullptr;
        return job;
    }
};

}  // namespace

// The single backend is created on the first call and stays owned here, so callers must not delete
// it.
PrinterBackend* QtPrinterBackend() {
    static QtBackend backend;
    return &backend;
}

// Configure reads the path each time, so a change affects later jobs but not one already started.
// An empty path returns to the named printers.
void SetPrinterOutputFileForTest(const std::string& hostPath) { outputFileForTest = hostPath; }

}  // namespace kv::qt
