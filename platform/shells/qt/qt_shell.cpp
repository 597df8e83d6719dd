// The qt shell: USER's windows on the user's X11 or Wayland display. The
// model is the truth; this file keeps one widget per top-level window in
// step with it and runs Qt's event loop while the program waits for input.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QMimeData>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include "shells/qt/pooled_threads.h"
#include "shells/qt/qt_shell.h"
#include "user/host_input.h"

namespace kv::qt {
namespace {

std::deque<std::function<void()>> fed;

class QtShell;
QtShell* theShell = nullptr;

void RejectModalDialogs() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible() && dialog->isModal())
            dialog->reject();
}

class QtShell : public ShellDriver {
public:
    QtShell(int& argc, char** argv) : app_(argc, argv) {
        QApplication::setApplicationName("Korvalen");
        QApplication::setQuitOnLastWindowClosed(false);
        const int fd = kv::host::WakeFd();
        if (fd >= 0) {
            wake_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            QObject::connect(wake_.get(), &QSocketNotifier::activated, [this, fd] {
                // Drained here: inside one of Qt's own modal loops nobody else
                // reads the pipe, and a readable pipe would wake the loop
                // again at once. The requests themselves are kept as flags.
                char buf[64];
                while (read(fd, buf, sizeof buf) > 0) {}
                woken_ = true;
                // Qt's own modal loops (boxes, file and page dialogs) never
                // return to USER: a close from outside cancels them here.
                if (kv::host::CloseUnderway()) RejectModalDialogs();
                // A later copy's step meets the open box or dialog: refused.
                kv::host::HandleOutsideRequestsInModal();
                StopWaiting();
            });
        }
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            const QRect g = s->geometry();
            kv::host::SetScreen(g.width(), g.height(), s->depth() >= 24 ? 24 : s->depth());
        }
        kv::SetPrinterBackend(QtPrinterBackend());
    }
    ~QtShell() override {
        kv::SetPrinterBackend(nullptr);
        windows_.clear();
        CloseHelp();
        if (theShell == this) theShell = nullptr;
        poolGone_.Note();
    }

    const char* Name() const override { return "qt"; }

    bool RealScreen(int* width, int* height, int* bitsPerPixel) override {
        QScreen* s = QGuiApplication::primaryScreen();
        if (!s) return false;
        if (width) *width = s->geometry().width();
        if (height) *height = s->geometry().height();
        if (bitsPerPixel) *bitsPerPixel = s->depth() >= 24 ? 24 : s->depth();
        return true;
    }

    bool WaitForInput(int timeoutMs) override {
        // What arrived while the program was busy is handed in first.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (RunFed() || TakeWoken()) return true;
        if (timeoutMs == 0) return true;
        QEventLoop loop;
        QTimer timer;
        if (timeoutMs > 0) {
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            timer.start(timeoutMs);
        }
        QEventLoop* outer = loop_;
        loop_ = &loop;
        loop.exec();
        loop_ = outer;
        RunFed();
        TakeWoken();
        return true;
    }

    void ProcessPending() override {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The caller may be about to wait (PeekMessage found nothing): input
        // handed in here must end that wait, or a click that closed a dialog
        // leaves it on screen until the next event.
        if (RunFed()) woken_ = true;
    }

    void StopWaiting() {
        if (loop_) loop_->quit();
    }

    void WindowCreated(HWND hwnd) override {
        model::WindowView v;
        if (!model::Describe(hwnd, &v)) return;
        // Other windows wait for their first show: how it is shown decides
        // what the person sees.
        if (v.isDialog) Adopt(hwnd, MakeDialogWidget(hwnd));
    }

    void WindowChanged(HWND hwnd, unsigned changes) override {
        auto it = windows_.find(hwnd);
        if (it != windows_.end()) {
            it->second->Sync(changes);
            return;
        }
        model::WindowView v;
        if (model::Describe(hwnd, &v) && v.visible && !(v.style & WS_CHILD) && !v.isDialog) {
            // A window first shown minimized lives as an icon on the desktop,
            // as the main window does; the others get a frame.
            Adopt(hwnd, v.minimized ? MakeIconWindow(hwnd) : MakeViewWindow(hwnd));
            return;
        }
        // A control of a dialog.
        for (auto& [h, w] : windows_)
            if (w->OwnsControl(hwnd)) {
                w->SyncControl(hwnd);
                return;
            }
    }

    void WindowDestroyed(HWND hwnd) override {
        auto it = windows_.find(hwnd);
        if (it == windows_.end()) return;
        std::unique_ptr<ModelWidget> w = std::move(it->second);
        windows_.erase(it);
        if (QWidget* q = w->Widget()) {
            q->hide();
            // The widget may be inside one of its own handlers up the stack.
            q->deleteLater();
        }
        (void)w.release();  // the widget owns its ModelWidget (see the makers)
    }

    void CursorChanged(bool wait) override {
        if (wait == waitCursor_) return;
        waitCursor_ = wait;
        if (wait)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    int RunMessageBox(const MessageBoxRequest& request, int scriptedAnswer) override {
        return kv::qt::RunMessageBox(request, scriptedAnswer);
    }
    std::optional<FileDialogAnswer> RunFileDialog(const FileDialogRequest& request) override {
        return kv::qt::RunFileDialog(request);
    }
    HostClipboardContent ReadClipboard() override { return kv::qt::ReadClipboard(2000); }
    bool SetHostClipboard(const HostClipboardContent& content) override { return kv::qt::SetClipboard(content); }
    bool ShowHelp(const std::string& hostPath) override { return kv::qt::ShowHelp(hostPath); }

    void DialogOpened(HWND dialog) override {
        auto it = windows_.find(dialog);
        if (it != windows_.end()) it->second->Sync(~0u);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    void DialogClosed(HWND dialog) override {
        auto it = windows_.find(dialog);
        if (it != windows_.end()) it->second->Sync(ChangeVisibility);
    }

    bool ScriptClickControl(HWND control) override {
        return ForControl(control, [&](ModelWidget* w) { return w->ClickControl(control); });
    }
    bool ScriptTypeText(HWND control, const std::string& text) override {
        return ForControl(control, [&](ModelWidget* w) { return w->TypeIntoControl(control, text); });
    }
    bool ScriptSelectItem(HWND control, int index) override {
        return ForControl(control, [&](ModelWidget* w) { return w->SelectControlItem(control, index); });
    }

    QWidget* WidgetFor(HWND hwnd) {
        auto it = windows_.find(hwnd);
        return it == windows_.end() ? nullptr : it->second->Widget();
    }

private:
    void Adopt(HWND hwnd, std::unique_ptr<ModelWidget> w) {
        if (!w) return;
        ModelWidget* raw = w.get();
        windows_[hwnd] = std::move(w);
        raw->Sync(~0u);
    }

    bool TakeWoken() {
        const bool w = woken_;
        woken_ = false;
        return w;
    }

    template <typename F>
    bool ForControl(HWND control, F f) {
        for (auto& [h, w] : windows_)
            if (w->OwnsControl(control)) {
                // Let the widget show the state it is acted on from.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                const bool done = f(w.get());
                // The act's signal queued its host call: run it now, as the
                // script expects the act to be done when this returns.
                RunFed();
                return done;
            }
        return false;
    }

    // Before app_, so that it waits once QApplication has ended the pool.
    PooledThreadsGone poolGone_;
    QApplication app_;
    std::unique_ptr<QSocketNotifier> wake_;
    std::map<HWND, std::unique_ptr<ModelWidget>> windows_;
    QEventLoop* loop_ = nullptr;
    bool woken_ = false;
    bool waitCursor_ = false;
};

}  // namespace

void Feed(std::function<void()> act) {
    fed.push_back(std::move(act));
    if (theShell) theShell->StopWaiting();
}

bool RunFed() {
    bool any = false;
    while (!fed.empty()) {
        auto act = std::move(fed.front());
        fed.pop_front();
        act();
        any = true;
    }
    return any;
}

QWidget* WidgetOf(HWND hwnd) { return theShell ? theShell->WidgetFor(hwnd) : nullptr; }

std::vector<std::string> DroppedFiles(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

bool FeedDrop(HWND hwnd, const QMimeData* data) {
    std::vector<std::string> paths = DroppedFiles(data);
    if (paths.empty()) return false;
    Feed([hwnd, paths] { kv::host::UserDroppedFiles(hwnd, paths); });
    return true;
}

}  // namespace kv::qt

namespace kv {

ShellDriver* CreateQtShell(int& argc, char** argv) {
    if (qt::theShell) return qt::theShell;
    // Qt is handed only the platforms that can start, so that it cannot end
    // the process; with none, the start-up goes on without windows.
    std::string why;
    const std::string platforms = qt::StartablePlatforms(&why);
    if (platforms.empty()) {
        std::fprintf(stderr, "korvalen: no Qt platform can start here (%s); going on without windows\n", why.c_str());
        return nullptr;
    }
    const char* before = std::getenv("QT_QPA_PLATFORM");
    const std::string requested = before ? before : "";
    setenv("QT_QPA_PLATFORM", platforms.c_str(), 1);
    qt::theShell = new qt::QtShell(argc, argv);
    // The programs we start choose for themselves.
    if (before)
        setenv("QT_QPA_PLATFORM", requested.c_str(), 1);
    else
        unsetenv("QT_QPA_PLATFORM");
    return qt::theShell;
}

}  // namespace kv
