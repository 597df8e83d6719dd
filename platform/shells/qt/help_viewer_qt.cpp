// WinHelp's viewer: one help window, a QTextBrowser on the HTML help file,
// opened at its start (the index topic). Links within the document work;
// links out of it open in the desktop's browser.
#include <QTextBrowser>
#include <QUrl>

#include "shells/qt/qt_shell.h"

namespace kv::qt {

namespace {
QPointer<QTextBrowser> viewer;
}

bool ShowHelp(const std::string& hostPath) {
    if (!viewer) {
        viewer = new QTextBrowser;
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->setOpenExternalLinks(true);
        viewer->resize(560, 480);
    }
    // The file is HTML whatever its extension says (Korvalen.Hlp).
    viewer->setSource(QUrl::fromLocalFile(QString::fromStdString(hostPath)), QTextDocument::HtmlResource);
    if (viewer->document()->isEmpty()) {
        viewer->close();
        return false;
    }
    const QString title = viewer->documentTitle();
    viewer->setWindowTitle(title.isEmpty() ? QStringLiteral("Korvalen Help") : title);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return true;
}

void CloseHelp() { delete viewer.data(); }

}  // namespace kv::qt
