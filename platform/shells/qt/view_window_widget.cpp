// A top-level window with a frame (the image view windows): the menu bar,
// the client surface and the two scroll bars. The widget is sized so that
// the surface has exactly the model's client size, whatever the real menu
// bar and scroll bars measure; the window manager draws the frame.
#include <algorithm>
#include <memory>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include "shells/qt/qt_shell.h"

namespace kv::qt {
namespace {

// Shows the client surface; repaints only what the model painted.
class SurfaceView : public QWidget {
public:
    // WA_OpaquePaintEvent tells Qt that paintEvent covers every pixel it is asked for, so nothing
    // is cleared beforehand. That is why paintEvent has to fill with white whatever the surface
    // does not reach.
    SurfaceView(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    std::function<void(QWheelEvent*)> onWheel;

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        const Surface* s = model::ClientSurface(hwnd_);
        // The pixel count is checked along with the size: the images below read straight from the
        // buffer, and one shorter than width times height would be read past its end.
        if (!s || s->width <= 0 || s->height <= 0 ||
            s->pixels.size() < static_cast<std::size_t>(s->width) * static_cast<std::size_t>(s->height)) {
            p.fillRect(e->rect(), Qt::white);
            return;
        }
        // Only the dirty rectangles themselves: two small updates far apart
        // would otherwise copy everything between them. The model's rows are
        // 0x00RRGGBB, and Qt copies an RGB32 image's top byte as it is: a
        // compositor that honours alpha (Wayland) would show them see-through.
        // The conversion sets it opaque in the one pass the copy costs anyway.
        const QRegion dirty = e->region() & QRect(0, 0, s->width, s->height);
        // The stride stays that of a whole surface row even though each image is only as wide as
        // its rectangle. On a surface 100 pixels wide, a rectangle at x 10, y 2 starts at pixel
        // 210, and its next row begins 400 bytes further on.
        const qsizetype stride = static_cast<qsizetype>(s->width) * 4;
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : dirty) {
            const std::uint32_t* first =
                s->pixels.data() + static_cast<std::size_t>(r.y()) * static_cast<std::size_t>(s->width) + r.x();
            // This QImage only borrows the model's pixels, so it must not outlive this pass of the
            // loop; convertToFormat makes the copy that is drawn.
            const QImage part(reinterpret_cast<const uchar*>(first), r.width(), r.height(), stride,
                              QImage::Format_RGB32);
            p.drawImage(r.topLeft(), part.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Outside the surface (the widget catching up with a resize).
        const QRegion rest = e->region() - QRegion(0, 0, s->width, s->height);
        for (const QRect& r : rest) p.fillRect(r, Qt::white);
    }
    void wheelEvent(QWheelEvent* e) override {
        if (onWheel) onWheel(e);
    }

private:
    HWND hwnd_;
};

// Thumb drags come faster than the program repaints: only the newest
// position of each bar waits to be fed.
struct TrackState {
    // Both arrays are indexed by SB_HORZ (0) and SB_VERT (1). scheduled is true from the moment a
    // call is queued until it starts to run.
    int pending[2] = {-1, -1};
    bool scheduled[2] = {false, false};
};

// Sync copies the model's description into view_ and brings the widget into line with it. In the
// other direction, the event handlers compare the widget with view_, so that only a real
// difference is fed to the model. Queued calls capture the window handle and plain values, not
// this, because the widget may be gone by the time they run.
class ViewWindow : public QWidget, public ModelWidget {
public:
    explicit ViewWindow(HWND hwnd) : QWidget(nullptr, Qt::Window), hwnd_(hwnd) {
        setAcceptDrops(true);
        setFocusPolicy(Qt::StrongFocus);
        menuBar_ = new QMenuBar(this);
        // The bar has to stay inside the widget, since MenuHeight counts it in all size and
        // position sums.
        menuBar_->setNativeMenuBar(false);
        surface_ = new SurfaceView(hwnd, this);
        surface_->onWheel = [this](QWheelEvent* e) { Wheel(e); };
        hbar_ = new QScrollBar(Qt::Horizontal, this);
        vbar_ = new QScrollBar(Qt::Vertical, this);
        for (QScrollBar* bar : {hbar_, vbar_}) {
            bar->setSingleStep(1);
            bar->setFocusPolicy(Qt::NoFocus);
            bar->hide();
            const int which = bar == hbar_ ? SB_HORZ : SB_VERT;
            QObject::connect(bar, &QScrollBar::actionTriggered, this,
                             [this, bar, which](int action) { Scrolled(bar, which, action); });
            // Letting go of the thumb ends the drag that Track reported: the final position goes
            // first, then the end of the scroll. The position is read here, not in the queued
            // call, where the bar might have moved on or been deleted.
            QObject::connect(bar, &QScrollBar::sliderReleased, this, [this, bar, which] {
                const HWND h = hwnd_;
                const int pos = bar->sliderPosition();
                Feed([h, which, pos] {
                    kv::host::UserScrolled(h, which, SB_THUMBPOSITION, pos);
                    kv::host::UserScrolled(h, which, SB_ENDSCROLL, 0);
                });
            });
        }
    }

    QWidget* Widget() override { return this; }

    void Sync(unsigned changes) override {
        model::WindowView v;
        // When the model cannot describe the window, view_ and the widget keep their last state.
        if (!model::Describe(hwnd_, &v)) return;
        view_ = v;
        if (changes & ChangeCaption) setWindowTitle(QString::fromLatin1(v.caption.c_str()));
        if (changes & ChangeMenu) SyncMenu();
        if (changes & ChangeEnabled) setEnabled(v.enabled);
        if (changes & (ChangeScrollBars | ChangeGeometry | ChangeVisibility)) SyncBars();
        // The menu and the bars count here as well as the geometry, because they take room around
        // a client area whose size must not change. This runs after view_ and the menu are up to
        // date, as the sums use both, and before SyncVisibility, so the window is first shown at
        // its proper size.
        if (changes & (ChangeGeometry | ChangeScrollBars | ChangeMenu | ChangeVisibility)) SyncGeometry();
        if (changes & ChangeVisibility) SyncVisibility();
        if (changes & ChangeZOrder) {
            raise();
            activateWindow();
        }
        if (changes & ChangeSurface) {
            const RECT r = model::TakePaintedRect(hwnd_);
            if (r.right > r.left && r.bottom > r.top)
                surface_->update(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
        }
        // All bits set asks for a complete sync, so the whole surface is repainted and not just
        // the rectangle the model reports as painted.
        if (changes == ~0u) surface_->update();
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        Layout();
        // The children are laid out for any new size, but only a resize from outside is fed back.
        // Without the syncing_ test, a size set by SyncGeometry would return to the model as if
        // the person had chosen it.
        if (syncing_ || !isVisible() || isMinimized()) return;
        // The window manager (or the person) resized the window: the model
        // takes the new outer size, decorations as its metrics say.
        const QSize client = ClientSizeFor(size());
        const int cw = view_.client.right - view_.client.left, ch = view_.client.bottom - view_.client.top;
        // An unchanged client size has nothing to tell. This also stops a resize event of our own
        // that arrives after syncing_ is false again.
        if (client.width() == cw && client.height() == ch) return;
        // The outer size is the new client size plus what the model's frame adds. With a client
        // 300 wide in an outer 308, a client dragged to 320 gives 320 + 308 - 300 = 328.
        const int ow = client.width() + (view_.outer.right - view_.outer.left) - cw;
        const int oh = client.height() + (view_.outer.bottom - view_.outer.top) - ch;
        const HWND h = hwnd_;
        Feed([h, ow, oh] { kv::host::UserResized(h, ow, oh); });
    }
    void moveEvent(QMoveEvent*) override {
        if (syncing_ || !isVisible() || isMinimized()) return;
        // The widget's top left is the menu bar's corner, while the model's client area begins
        // below it. With a client at (104,142), an outer corner at (100,100) and a menu 22 high, a
        // widget moved to (200,150) has its client at (200,172), and the model is told (196,130).
        const QPoint clientAt = geometry().topLeft() + QPoint(0, MenuHeight());
        if (clientAt.x() == view_.client.left && clientAt.y() == view_.client.top) return;
        const int x = clientAt.x() - (view_.client.left - view_.outer.left);
        const int y = clientAt.y() - (view_.client.top - view_.outer.top);
        const HWND h = hwnd_;
        Feed([h, x, y] { kv::host::UserMoved(h, x, y); });
    }
    // The close is refused because Qt would otherwise hide the widget while the model still has
    // the window.
    void closeEvent(QCloseEvent* e) override {
        // The program decides: Close on the system menu, then it destroys us.
        e->ignore();
        const HWND h = hwnd_;
        Feed([h] { kv::host::UserClosed(h); });
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::WindowStateChange && !syncing_) {
            const HWND h = hwnd_;
            // Comparing with view_ keeps a state the model already has from being fed to it again.
            if (isMinimized() && !view_.minimized)
                Feed([h] { kv::host::UserMinimized(h); });
            else if (!isMinimized() && view_.minimized)
                Feed([h] { kv::host::UserOpenedIcon(h); });
        } else if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
            // The focus is tested inside the queued call, since it may have changed between the
            // activation and the moment the call runs.
            const HWND h = hwnd_;
            Feed([h] {
                if (GetFocus() != h) kv::host::UserFocused(h);
            });
        }
        QWidget::changeEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override { FeedKey(hwnd_, e); }
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (TakesDrag(view_.acceptsFiles, e->mimeData())) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override {
        if (FeedDrop(hwnd_, e->mimeData())) e->acceptProposedAction();
    }

private:
    // The size hint is used, not the current height, so the result does not depend on a layout
    // having been done.
    int MenuHeight() const { return view_.menuBar.empty() ? 0 : menuBar_->sizeHint().height(); }
    int BarWidth() const { return vbar_->sizeHint().width(); }
    int BarHeight() const { return hbar_->sizeHint().height(); }

    // The reverse of the sum in SyncGeometry; the two must count the same parts. With a menu 22
    // high and both bars 16 thick, a 300x200 client needs a 316x238 widget, and 316x238 gives
    // 300x200 back here. A widget smaller than its menu and bars yields 0, not a negative size.
    QSize ClientSizeFor(QSize widget) const {
        return QSize(std::max(0, widget.width() - (view_.vbar.shown ? BarWidth() : 0)),
                     std::max(0, widget.height() - MenuHeight() - (view_.hbar.shown ? BarHeight() : 0)));
    }

    void Layout() {
        const int mh = MenuHeight();
        menuBar_->setVisible(mh > 0);
        if (mh > 0) menuBar_->setGeometry(0, 0, width(), mh);
        const QSize client = ClientSizeFor(size());
        surface_->setGeometry(0, mh, client.width(), client.height());
        if (view_.vbar.shown) vbar_->setGeometry(client.width(), mh, BarWidth(), client.height());
        if (view_.hbar.shown) hbar_->setGeometry(0, mh + client.height(), client.width(), BarHeight());
    }

    void SyncGeometry() {
        if (view_.minimized) return;
        const int cw = view_.client.right - view_.client.left, ch = view_.client.bottom - view_.client.top;
        const QRect want(view_.client.left, view_.client.top - MenuHeight(), cw + (view_.vbar.shown ? BarWidth() : 0),
                         ch + MenuHeight() + (view_.hbar.shown ? BarHeight() : 0));
        syncing_ = true;
        if (geometry() != want) setGeometry(want);
        syncing_ = false;
        // Called even when the geometry was already right, because no resize event comes then,
        // though a menu or bar may have appeared or gone.
        Layout();
    }

    void SyncVisibility() {
        syncing_ = true;
        if (!view_.visible) {
            hide();
        } else if (view_.minimized) {
            showMinimized();
        } else {
            // showNormal is kept for a minimized widget; calling it on any visible one would also
            // undo a maximized state.
            if (isMinimized())
                showNormal();
            else if (!isVisible())
                show();
        }
        syncing_ = false;
    }

    void SyncBars() {
        const int cw = view_.client.right - view_.client.left, ch = view_.client.bottom - view_.client.top;
        SyncBar(hbar_, view_.hbar, cw);
        SyncBar(vbar_, view_.vbar, ch);
    }
    void SyncBar(QScrollBar* bar, const model::ScrollBarView& v, int page) {
        // The bar's signals are blocked so that values coming from the model are not taken for the
        // person's scrolling.
        const QSignalBlocker block(bar);
        bar->setVisible(v.shown);
        if (!v.shown) return;
        bar->setRange(v.min, std::max(v.min, v.max));
        bar->setPageStep(std::max(1, page));
        // While the thumb is held, the program's position may lag behind the pointer; setting it
        // would pull the thumb back out of the person's hand.
        if (!bar->isSliderDown()) bar->setValue(v.pos);
    }

    // One mapping serves both bars, since the horizontal codes share their values with the
    // vertical ones (SB_LINERIGHT is SB_LINEDOWN). A thumb move goes through Track and gets its
    // SB_ENDSCROLL when the slider is released; the other actions are complete at once and send
    // theirs here.
    void Scrolled(QScrollBar* bar, int which, int action) {
        WPARAM code = SB_ENDSCROLL;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
        case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
        case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
        case QAbstractSlider::SliderMove: Track(which, bar->sliderPosition()); return;
        default: return;
        }
        const HWND h = hwnd_;
        Feed([h, which, code] {
            kv::host::UserScrolled(h, which, code, 0);
            kv::host::UserScrolled(h, which, SB_ENDSCROLL, 0);
        });
    }

    // If positions 10, 14 and 19 arrive before the queue runs, the first queues a call and the
    // others only overwrite pending, so the program scrolls once, to 19. The state is shared with
    // the call so that it survives the widget.
    void Track(int which, int pos) {
        track_->pending[which] = pos;
        if (track_->scheduled[which]) return;
        track_->scheduled[which] = true;
        const HWND h = hwnd_;
        std::shared_ptr<TrackState> state = track_;
        Feed([h, which, state] {
            // Cleared before the program is called, so that a position arriving while it scrolls
            // queues a call of its own.
            state->scheduled[which] = false;
            kv::host::UserScrolled(h, which, SB_THUMBTRACK, state->pending[which]);
        });
    }

    void Wheel(QWheelEvent* e) {
        // Windows 3.1 knew no wheel; it moves the thumb as a drag would.
        const QPoint steps = e->angleDelta() / 120;
        const bool horizontal = steps.y() == 0 || (e->modifiers() & Qt::ShiftModifier);
        // With Shift held, a plain wheel may still report its turn as vertical, so the vertical
        // steps stand in when there are no horizontal ones.
        const int notches = horizontal ? (steps.x() ? steps.x() : steps.y()) : steps.y();
        const int which = horizontal ? SB_HORZ : SB_VERT;
        const model::ScrollBarView& v = horizontal ? view_.hbar : view_.vbar;
        if (!v.shown || notches == 0) return;
        const int pos = std::clamp(v.pos - notches * 48, v.min, v.max);
        // The cached position moves ahead of the model, so that quick notches add up: from 100,
        // two notches down give 148 and then 196, not 148 twice. The next Sync replaces it with
        // the model's own.
        view_.hbar.pos = horizontal ? pos : view_.hbar.pos;
        view_.vbar.pos = horizontal ? view_.vbar.pos : pos;
        Track(which, pos);
        const HWND h = hwnd_;
        Feed([h, which] { kv::host::UserScrolled(h, which, SB_ENDSCROLL, 0); });
        e->accept();
    }

    // The bar's structure; states are refreshed in place when it is unchanged,
    // so an open popup is never deleted under the pointer.
    static std::string Shape(const std::vector<model::MenuItemView>& items) {
        // A popup with id 0 and text "&File" holding item 101 "&Open" becomes
        // "0:&File{101:&Open;};". Gray and check states are left out, as UpdateStates can change
        // those without a rebuild.
        std::string s;
        for (const auto& i : items) {
            s.append(std::to_string(i.id)).append(1, ':').append(i.text);
            if (i.isPopup) s.append(1, '{').append(Shape(i.popup)).append(1, '}');
            s.append(1, ';');
        }
        return s;
    }

    void SyncMenu() {
        const std::string shape = Shape(view_.menuBar);
        if (shape != menuShape_) {
            menuShape_ = shape;
            menuBar_->clear();
            actions_.clear();
            for (const model::MenuItemView& item : view_.menuBar) AddItem(menuBar_, nullptr, item);
        }
        UpdateStates(view_.menuBar);
    }

    // Exactly one of bar and menu is set: SyncMenu passes the bar for the top level, and the
    // recursion passes the popup just made. A separator directly on the bar is dropped.
    void AddItem(QMenuBar* bar, QMenu* menu, const model::MenuItemView& item) {
        if (item.separator) {
            if (menu) menu->addSeparator();
            return;
        }
        if (item.isPopup) {
            QMenu* popup = bar ? bar->addMenu(MenuText(item.text)) : menu->addMenu(MenuText(item.text));
            if (bar) {
                // WM_INITMENU before the popup shows, so the program's gray
                // items (Load, Compress) show as it set them.
                QObject::connect(popup, &QMenu::aboutToShow, this, [this] {
                    // Called directly and not through Feed, because the states must be known
                    // before the popup opens. Only states are refreshed here; menuShape_ is left
                    // alone, so a changed structure is still noticed by the next SyncMenu.
                    kv::host::UserActivatedMenu(hwnd_);
                    model::WindowView v;
                    if (model::Describe(hwnd_, &v)) {
                        view_.menuBar = v.menuBar;
                        UpdateStates(v.menuBar);
                    }
                });
            }
            for (const model::MenuItemView& sub : item.popup) AddItem(nullptr, popup, sub);
            return;
        }
        QAction* a = bar ? bar->addAction(MenuText(item.text)) : menu->addAction(MenuText(item.text));
        const UINT id = item.id;
        const HWND h = hwnd_;
        QObject::connect(a, &QAction::triggered, this,
                         [h, id] { Feed([h, id] { kv::host::UserChoseMenuItem(h, id); }); });
        actions_.emplace_back(id, a);
    }

    // Actions are found by id, and every action with that id takes the state. Popups have no entry
    // in actions_, so only their items are visited.
    void UpdateStates(const std::vector<model::MenuItemView>& items) {
        for (const model::MenuItemView& item : items) {
            if (item.isPopup) {
                UpdateStates(item.popup);
                continue;
            }
            for (auto& [id, a] : actions_)
                if (id == item.id && a) {
                    a->setEnabled(!item.grayed);
                    // Checkable comes first, as Qt ignores setChecked(true) on an action that is
                    // not. Items without a check are not checkable, so a click cannot tick them
                    // before the program decides.
                    a->setCheckable(item.checked);
                    a->setChecked(item.checked);
                }
        }
    }

    HWND hwnd_;
    model::WindowView view_;
    QMenuBar* menuBar_;
    SurfaceView* surface_;
    QScrollBar* hbar_;
    QScrollBar* vbar_;
    // No real shape equals this start value, since a shape is either empty or begins with the
    // digits of an id; the first SyncMenu therefore builds the menu.
    std::string menuShape_ = "\x01";
    std::vector<std::pair<UINT, QPointer<QAction>>> actions_;
    std::shared_ptr<TrackState> track_ = std::make_shared<TrackState>();
    bool syncing_ = false;
};

}  // namespace

// The widget has no Qt parent, so the returned pointer is its only owner, and deleting it takes
// the menu bar, surface and scroll bars along.
std::unique_ptr<ModelWidget> MakeViewWindow(HWND hwnd) { return std::make_unique<ViewWindow>(hwnd); }

}  // namespace kv::qt
