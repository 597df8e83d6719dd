// What the qt shell's files share. The shell mirrors USER's window model
// on real widgets; whatever a person does on a widget becomes a call of
// host_input.h, queued and run once Qt has returned from its handler, so
// the program never runs inside a Qt event handler that may delete the
// widget it came from.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QWidget>

class QMimeData;

#include "shells/driver/shell_driver.h"
#include "gdi/printer_backend.h"
#include "user/host_input.h"
#include "user/window_model.h"

class QEventLoop;
class QKeyEvent;
class QMenu;
class QSystemTrayIcon;
class QTextBrowser;

namespace kv::qt {

// The QT_QPA_PLATFORM list of the platforms that can start on the display
// at hand (the user's list, else the session's own), in order; empty when
// none can, and then *why says what stands in the way of each.
std::string StartablePlatforms(std::string* why);

// A widget showing one top-level window of the model.
class ModelWidget {
public:
    virtual ~ModelWidget() = default;
    virtual QWidget* Widget() = 0;
    // The model changed (WindowChange bits); the widget catches up.
    virtual void Sync(unsigned changes) = 0;
    // A child control of this window changed (dialogs only).
    virtual void SyncControl(HWND control) { (void)control; }
    virtual bool OwnsControl(HWND control) const {
        (void)control;
        return false;
    }
    // A script's act on a control, done on the widget.
    virtual bool ClickControl(HWND control) {
        (void)control;
        return false;
    }
    virtual bool TypeIntoControl(HWND control, const std::string& text) {
        (void)control;
        (void)text;
        return false;
    }
    virtual bool SelectControlItem(HWND control, int index) {
        (void)control;
        (void)index;
        return false;
    }
};

// Runs `act` (a host_input call) after the current Qt handler returns.
void Feed(std::function<void()> act);
// Runs what the widgets queued; true when anything ran.
bool RunFed();

// The QWidget showing hwnd, for parenting boxes and dialogs; null when none.
QWidget* WidgetOf(HWND hwnd);

// Each kind of window.
std::unique_ptr<ModelWidget> MakeIconWindow(HWND hwnd);
std::unique_ptr<ModelWidget> MakeViewWindow(HWND hwnd);
std::unique_ptr<ModelWidget> MakeDialogWidget(HWND hwnd);

// The 32x32 icon of the model as a Qt image (a blank square when none).
QImage IconImage(const IconTemplate* icon);
// The window's system menu as a QMenu whose items feed the model.
void FillSystemMenu(QMenu* menu, HWND hwnd);
// The system-menu command ids the shell carries out on the host itself
// besides telling the program (Move, Switch To...).
void HostSystemCommand(QWidget* widget, HWND hwnd, UINT id);

// Keys: a Qt key event as the Windows key the program sees.
bool KeyFromQt(int qtKey, Qt::KeyboardModifiers mods, const QString& text, kv::host::Key* key);
// Feeds a key pressed in the window's widget to the model, when it is one.
void FeedKey(HWND hwnd, const QKeyEvent* e);
// Menu texts: Windows' "&File" is Qt's too, but a tab separates a shortcut.
QString MenuText(const std::string& text);
// Strips the mnemonic marks, for labels that are not buttons.
QString PlainText(const std::string& text);

// The local files a drag carries (host paths); empty for anything else.
std::vector<std::string> DroppedFiles(const QMimeData* data);
// Takes a drop of local files for the window: WM_DROPFILES with their paths.
bool FeedDrop(HWND hwnd, const QMimeData* data);
// Whether a drag over a window that takes files carries any.
inline bool TakesDrag(bool acceptsFiles, const QMimeData* data) { return acceptsFiles && !DroppedFiles(data).empty(); }

// Message boxes, the file dialog, the clipboard and the help viewer.
int RunMessageBox(const MessageBoxRequest& request, int scriptedAnswer);
std::optional<FileDialogAnswer> RunFileDialog(const FileDialogRequest& request);
HostClipboardContent ReadClipboard(int waitMs);
// A script's `clipboard` action on the real clipboard: what another program
// would put there, or its holding the clipboard open.
bool SetClipboard(const HostClipboardContent& content);
bool ShowHelp(const std::string& hostPath);
void CloseHelp();
// A packed DIB (BITMAPINFOHEADER and bottom-up 24-bit rows) of an image.
std::vector<std::uint8_t> PackedDib(const QImage& image);
// Qt name filters for the commdlg filter pairs ("BMP (*.bmp *.BMP)").
QStringList NameFilters(const std::vector<std::pair<std::string, std::string>>& filters);

// The CUPS printers through Qt PrintSupport.
PrinterBackend* QtPrinterBackend();
// For tests: jobs go to this PDF file instead of the printer ("" restores).
void SetPrinterOutputFileForTest(const std::string& hostPath);

}  // namespace kv::qt
