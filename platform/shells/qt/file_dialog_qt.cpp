// The open and save dialogs for the person at the screen: a QFileDialog on
// the host folder behind the DOS starting directory, with the program's
// filters (matched without regard to case, as DOS names are), its default
// extension and flags. The answer is the chosen file as a DOS path, which
// commdlg splits into the full path and the name part.
#include <QFileDialog>
#include <QRegularExpression>

#include "commdlg/commdlg.h"
#include "kernel/kernel.h"
#include "shells/qt/qt_shell.h"

namespace kv::qt {

QStringList NameFilters(const std::vector<std::pair<std::string, std::string>>& filters) {
    QStringList out;
    for (const auto& [description, pattern] : filters) {
        QStringList globs;
        for (const QString& p : QString::fromLatin1(pattern.c_str()).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString g = p.trimmed();
            if (g.isEmpty()) continue;
            // DOS names have no case: offer both spellings of each pattern.
            globs << g.toLower();
            if (g.toUpper() != g.toLower()) globs << g.toUpper();
        }
        if (globs.isEmpty()) globs << QStringLiteral("*");
        // The description may already name its patterns ("Bitmaps (*.bmp)");
        // Qt reads the last parenthesis as the patterns, so ours go last.
        QString text = QString::fromLatin1(description.c_str());
        text.remove(QRegularExpression(QStringLiteral("\\s*\\([^)]*\\)\\s*$")));
        out << QStringLiteral("%1 (%2)").arg(text, globs.join(QLatin1Char(' ')));
    }
    return out;
}

std::optional<FileDialogAnswer> RunFileDialog(const FileDialogRequest& request) {
    QFileDialog dialog(WidgetOf(request.owner));
    // Qt's own dialog: a portal's could hand back names outside every drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(
        QString::fromLatin1(request.title.empty() ? (request.save ? "Save As" : "Open") : request.title.c_str()));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (request.save) {
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !(request.flags & OFN_OVERWRITEPROMPT));
    } else {
        dialog.setFileMode((request.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    if (request.flags & OFN_READONLY) dialog.setOption(QFileDialog::ReadOnly, true);
    if (!request.defaultExtension.empty())
        dialog.setDefaultSuffix(QString::fromLatin1(request.defaultExtension.c_str()).toLower());
    const QStringList filters = NameFilters(request.filters);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index = request.index >= 1 && request.index <= filters.size() ? request.index : 1;
        dialog.selectNameFilter(filters[index - 1]);
    }
    std::string start = request.initialDirectory.empty() ? DosGetCurrentDirectory() : request.initialDirectory;
    const std::string host = kv::DosToHost(start);
    if (!host.empty()) dialog.setDirectory(QString::fromStdString(host));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const std::string chosen = dialog.selectedFiles().first().toStdString();
    FileDialogAnswer answer;
    const std::string dos = kv::HostToDos(chosen);
    // A file that no drive holds cannot be named to the program.
    if (dos.empty()) return std::nullopt;
    answer.typedName = dos;
    answer.index = filters.isEmpty() ? 1 : static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (answer.index < 1) answer.index = 1;
    return answer;
}

}  // namespace kv::qt
