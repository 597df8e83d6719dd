// The main window as a Windows 3.1 icon: a small frameless window on the
// desktop with the 32x32 icon and the caption under it. A click opens its
// system menu, a double click asks the program to open it (WM_QUERYOPEN),
// files dropped on it arrive as WM_DROPFILES and keys go through the
// program's accelerators. A tray icon carries the same system menu.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "shells/qt/qt_shell.h"

namespace kv::qt {

QImage IconImage(const IconTemplate* icon) {
    QImage image(32, 32, QImage::Format_ARGB32);
    if (!icon) {
        image.fill(QColor(0, 0, 128));
        return image;
    }
    for (int y = 0; y < 32; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < 32; ++x) {
            const RGBQUAD& c = icon->palette[icon->pixels[y * 32 + x] & 0x0F];
            row[x] = qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue);
        }
    }
    return image;
}

void FillSystemMenu(QMenu* menu, HWND hwnd) {
    menu->clear();
    for (const model::MenuItemView& item : model::SystemMenu(hwnd)) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(MenuText(item.text));
        a->setEnabled(!item.grayed);
        const UINT id = item.id;
        QWidget* owner = WidgetOf(hwnd);
        QPointer<QWidget> guard(owner);
        QObject::connect(a, &QAction::triggered, menu, [hwnd, id, guard] {
            if (guard) HostSystemCommand(guard, hwnd, id);
            if ((id & 0xFFF0) == SC_CLOSE)
                Feed([hwnd] { kv::host::UserClosed(hwnd); });
            else
                Feed([hwnd, id] { kv::host::UserChoseSystemMenuItem(hwnd, id); });
        });
    }
}

void HostSystemCommand(QWidget* widget, HWND hwnd, UINT id) {
    switch (id & 0xFFF0) {
    case SC_MOVE:
        // Move is the window manager's: the pointer carries the window.
        if (widget && widget->windowHandle()) widget->windowHandle()->startSystemMove();
        break;
    case SC_TASKLIST: {
        // Switch To...: our own windows, raised when chosen.
        auto* list = new QMenu(widget);
        list->setAttribute(Qt::WA_DeleteOnClose);
        for (HWND top : model::TopLevelWindows()) {
            model::WindowView v;
            if (!model::Describe(top, &v) || !v.visible || top == hwnd) continue;
            QAction* a = list->addAction(QString::fromLatin1(v.caption.c_str()));
            QObject::connect(a, &QAction::triggered, list, [top] {
                if (QWidget* w = WidgetOf(top)) {
                    w->raise();
                    w->activateWindow();
                }
                Feed([top] { kv::host::UserFocused(top); });
            });
        }
        if (list->isEmpty()) list->addAction(QStringLiteral("(no other windows)"))->setEnabled(false);
        list->popup(QCursor::pos());
        break;
    }
    default: break;
    }
}

namespace {

constexpr int kIconWidth = 96;
constexpr int kIconHeight = 64;

class IconWindow : public QWidget, public ModelWidget {
public:
    explicit IconWindow(HWND hwnd) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), hwnd_(hwnd) {
        setAttribute(Qt::WA_TranslucentBackground, false);
        setAcceptDrops(true);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(kIconWidth, kIconHeight);
        clickTimer_.setSingleShot(true);
        clickTimer_.setInterval(QApplication::doubleClickInterval());
        QObject::connect(&clickTimer_, &QTimer::timeout, this, [this] { OpenSystemMenu(pressAt_); });
        systemMenu_ = new QMenu(this);
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            tray_ = new QSystemTrayIcon(this);
            trayMenu_ = new QMenu(this);
            QObject::connect(trayMenu_, &QMenu::aboutToShow, this, [this] {
                kv::host::UserAskedSystemMenu(hwnd_);
                FillSystemMenu(trayMenu_, hwnd_);
            });
            tray_->setContextMenu(trayMenu_);
        }
        // Windows 3.1 lines icons up along the bottom of the screen. A
        // Wayland client cannot place its own windows: there the compositor
        // places the icon.
        const bool placesItself = !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
        if (QScreen* s = QGuiApplication::primaryScreen(); s && placesItself) {
            const QRect a = s->availableGeometry();
            move(a.left() + 8, a.bottom() - kIconHeight - 8);
        }
    }

    QWidget* Widget() override { return this; }

    void Sync(unsigned changes) override {
        model::WindowView v;
        if (!model::Describe(hwnd_, &v)) return;
        view_ = v;
        if (changes & ChangeCaption) {
            setWindowTitle(QString::fromLatin1(v.caption.c_str()));
            if (tray_) tray_->setToolTip(windowTitle());
        }
        if (changes & (ChangeCaption | ChangeGeometry)) {
            icon_ = IconImage(v.icon);
            setWindowIcon(QIcon(QPixmap::fromImage(icon_)));
            if (tray_) tray_->setIcon(windowIcon());
        }
        if (changes & (ChangeVisibility | ChangeGeometry)) {
            // The main window is shown as this icon whether the model has it
            // minimized or not: it is never opened into a frame.
            if (v.visible && !isVisible()) {
                show();
                if (tray_) tray_->show();
            } else if (!v.visible && isVisible()) {
                hide();
                if (tray_) tray_->hide();
            }
        }
        if (changes & ChangeZOrder) raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.drawImage(QPoint((width() - 32) / 2, 2), icon_);
        const QRect textBox(0, 36, width(), height() - 36);
        p.setPen(palette().windowText().color());
        QFontMetrics fm(font());
        const QString text = fm.elidedText(windowTitle(), Qt::ElideMiddle, width() * 2 - 8);
        p.drawText(textBox.adjusted(2, 0, -2, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, text);
        if (hasFocus()) {
            p.setPen(Qt::DotLine);
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) {
            pressAt_ = e->globalPosition().toPoint();
            dragging_ = false;
        } else if (e->button() == Qt::RightButton) {
            OpenSystemMenu(e->globalPosition().toPoint());
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // Dragging the icon moves it, as on the Windows desktop.
        if ((e->buttons() & Qt::LeftButton) && !dragging_ &&
            (e->globalPosition().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
            dragging_ = true;
            clickTimer_.stop();
            if (windowHandle()) windowHandle()->startSystemMove();
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || dragging_) return;
        // A single click opens the system menu once it is clear that no
        // second click follows.
        if (!clickTimer_.isActive()) clickTimer_.start();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        clickTimer_.stop();
        const HWND h = hwnd_;
        Feed([h] { kv::host::UserOpenedIcon(h); });
    }
    void keyPressEvent(QKeyEvent* e) override { FeedKey(hwnd_, e); }
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (TakesDrag(view_.acceptsFiles, e->mimeData())) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (TakesDrag(view_.acceptsFiles, e->mimeData())) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override {
        if (FeedDrop(hwnd_, e->mimeData())) e->acceptProposedAction();
    }

private:
    void OpenSystemMenu(QPoint at) {
        // WM_INITMENU comes before the menu shows, so the items the
        // program changes there are shown as it leaves them.
        kv::host::UserAskedSystemMenu(hwnd_);
        FillSystemMenu(systemMenu_, hwnd_);
        systemMenu_->popup(at);
    }

    HWND hwnd_;
    model::WindowView view_;
    QImage icon_ = IconImage(nullptr);
    QMenu* systemMenu_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QTimer clickTimer_;
    QPoint pressAt_;
    bool dragging_ = false;
};

}  // namespace

std::unique_ptr<ModelWidget> MakeIconWindow(HWND hwnd) { return std::make_unique<IconWindow>(hwnd); }

}  // namespace kv::qt
