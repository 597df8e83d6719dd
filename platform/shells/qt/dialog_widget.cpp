// Dialogs from the templates as real widgets, placed where the model put
// each control (dialog units already turned into pixels): push buttons,
// radio buttons and check boxes, group boxes, statics, edits with their
// text limit, list boxes and combo boxes. A widget's signal becomes the
// host call a person's act is; the model then decides the states (radio
// groups, limits) and the widgets are set from it again.
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "shells/qt/qt_shell.h"

namespace kv::qt {
namespace {

// Each byte becomes one character, so lengths and text limits count the same on both sides. The
// conversion stops at the first NUL, since it goes through c_str().
QString Latin1(const std::string& s) { return QString::fromLatin1(s.c_str()); }

// Ties a model handle to the Qt widget that shows it. The dialog is the widget's Qt parent and
// owns it; this record only refers to it, and the QPointer turns null once the widget is
// destroyed, which is why lookups test it before use.
struct ControlWidget {
    HWND hwnd = nullptr;
    model::ControlKind kind = model::ControlKind::Other;
    // Filled in for buttons and statics only. Zero is also a real type in both families
    // (BS_PUSHBUTTON, SS_LEFT), so it means something only together with kind.
    DWORD type = 0;  // BS_ / SS_ type bits
    QPointer<QWidget> widget;
};

// Holds one widget per control of the last description read. Sync and SyncControl carry state from
// the model to the widgets; signals carry a person's acts back through Feed. Script calls act on
// the same widgets, so they take the same way back.
class DialogWidget : public QDialog, public ModelWidget {
public:
    explicit DialogWidget(HWND hwnd) : QDialog(nullptr), hwnd_(hwnd) {
        setModal(false);  // the model's own loop makes it modal
        // The templates' units assume an 8 x 16 system font.
        QFont f = font();
        // A size in pixels, not points, keeps the text in proportion to the control rectangles,
        // which are pixels too, whatever the screen's resolution.
        f.setPixelSize(12);
        setFont(f);
    }

    QWidget* Widget() override { return this; }

    // Reads the window afresh and applies the parts named in changes. The controls are brought up
    // to date on each call, whatever the bits say. When the model cannot describe the window, the
    // widget stays as it is.
    void Sync(unsigned changes) override {
        model::WindowView v;
        if (!model::Describe(hwnd_, &v)) return;
        // Stored before the controls are handled, because Build works from view_ and not from v.
        view_ = v;
        if (changes & ChangeCaption) setWindowTitle(Latin1(v.caption));
        // A differing count, as on the first call when controls_ is still empty, makes the whole
        // set anew. With equal counts the widgets are updated in place and so keep their focus and
        // cursor.
        if (controls_.size() != v.controls.size())
            Build();
        else
            for (const model::ControlView& c : v.controls) SyncOne(c);
        if (changes & ChangeGeometry) {
            const int cw = v.client.right - v.client.left, ch = v.client.bottom - v.client.top;
            // The size comes from the client area and is fixed, so the user cannot resize the
            // dialog: left 100 and right 340 give a width of 240.
            setFixedSize(cw, ch);
            move(v.client.left, v.client.top);
        }
        if (changes & ChangeEnabled) setEnabled(v.enabled);
        if (changes & ChangeVisibility) {
            // Acts only when the model and the widget disagree, so a repeated visibility change
            // does not raise the dialog or take the activation again.
            if (v.visible && !isVisible()) {
                if (QWidget* owner = WidgetOf(v.owner)) {
                    // A dialog stays above its owner.
                    setParent(owner, windowFlags() | Qt::Dialog);
                }
                // Has to follow setParent, which leaves a widget hidden.
                show();
                raise();
                activateWindow();
            } else if (!v.visible && isVisible()) {
                hide();
            }
        }
    }

    bool OwnsControl(HWND control) const override {
        for (const ControlWidget& c : controls_)
            if (c.hwnd == control) return true;
        return false;
    }

    // Renews the whole view but touches only the widget of this control. A handle that is not in
    // the view changes nothing.
    void SyncControl(HWND control) override {
        model::WindowView v;
        if (!model::Describe(hwnd_, &v)) return;
        view_ = v;
        for (const model::ControlView& c : v.controls)
            if (c.hwnd == control) SyncOne(c);
    }

    // True means that a button was there to click, not that the click had an effect: a disabled
    // one still gives true. Group boxes are not QAbstractButtons and give false.
    bool ClickControl(HWND control) override {
        const ControlWidget* c = Find(control);
        if (!c || !c->widget) return false;
        auto* button = qobject_cast<QAbstractButton*>(c->widget.data());
        if (!button) return false;
        // QAbstractButton::click() ignores a disabled button, as a person's click would be.
        button->click();
        return true;
    }

    bool TypeIntoControl(HWND control, const std::string& text) override {
        const ControlWidget* c = Find(control);
        if (!c || !c->widget) return false;
        auto* edit = qobject_cast<QLineEdit*>(c->widget.data());
        if (!edit) return false;
        // Typed, not set: the field's length limit and textEdited apply.
        edit->setFocus();
        // The old text is selected and deleted first, so the new text replaces it. Insert then
        // cuts at the maximum length: with a limit of 8, ten characters leave the first 8.
        edit->selectAll();
        edit->del();
        edit->insert(Latin1(text));
        return true;
    }

    bool SelectControlItem(HWND control, int index) override {
        const ControlWidget* c = Find(control);
        if (!c || !c->widget) return false;
        if (auto* list = qobject_cast<QListWidget*>(c->widget.data())) {
            if (index < 0 || index >= list->count()) return false;
            // The signal of a changed row is what tells the model. Choosing the row that is
            // already current emits nothing and still returns true.
            list->setCurrentRow(index);
            return true;
        }
        if (auto* combo = qobject_cast<QComboBox*>(c->widget.data())) {
            if (index < 0 || index >= combo->count()) return false;
            combo->setCurrentIndex(index);
            // A person's choice emits activated; setCurrentIndex does not.
            emit combo->activated(index);
            return true;
        }
        return false;
    }

protected:
    // Does not call QDialog::reject, which would hide the dialog at once; it disappears when a
    // later Sync finds it no longer visible. The lambda carries a copy of the handle and so needs
    // nothing from this widget.
    void reject() override {
        // Esc and the title bar's close both end the dialog as its system
        // menu's Close does; the model decides (Cancel's command).
        const HWND h = hwnd_;
        Feed([h] { kv::host::UserClosed(h); });
    }
    void closeEvent(QCloseEvent* e) override {
        // Ignoring the event keeps Qt from closing the window before the model has decided.
        e->ignore();
        reject();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            reject();
            return;
        }
        // The other keys keep QDialog's handling, among them Enter, which presses the default
        // button set in Build.
        QDialog::keyPressEvent(e);
    }

private:
    // The result points into controls_ and is good only until Build clears or extends it. Callers
    // that set off signals take the widget out first and do not use the record afterwards.
    const ControlWidget* Find(HWND control) const {
        for (const ControlWidget& c : controls_)
            if (c.hwnd == control) return &c;
        return nullptr;
    }

    void Build() {
        // deleteLater puts off the destruction until control is back in the event loop, so a
        // widget whose signal is still being delivered is not destroyed under it.
        for (ControlWidget& c : controls_)
            if (c.widget) c.widget->deleteLater();
        controls_.clear();
        std::vector<QWidget*> groups;
        QLabel* pendingBuddy = nullptr;
        for (const model::ControlView& c : view_.controls) {
            ControlWidget cw;
            cw.hwnd = c.hwnd;
            cw.kind = c.kind;
            QWidget* w = nullptr;
            const HWND h = c.hwnd;
            switch (c.kind) {
            case model::ControlKind::Button: {
                cw.type = c.style & BS_TYPEMASK;
                switch (cw.type) {
                case BS_GROUPBOX: {
                    auto* g = new QGroupBox(Latin1(c.text), this);
                    groups.push_back(g);
                    w = g;
                    break;
                }
                case BS_RADIOBUTTON:
                case BS_AUTORADIOBUTTON: {
                    auto* r = new QRadioButton(Latin1(c.text), this);
                    // The model keeps the groups: Qt must not clear buttons on its own.
                    r->setAutoExclusive(false);
                    // clicked, unlike toggled, is not emitted by setChecked, so setting the state
                    // from the model does not come back as a click.
                    QObject::connect(r, &QAbstractButton::clicked, this,
                                     [h] { Feed([h] { kv::host::UserClickedControl(h); }); });
                    w = r;
                    break;
                }
                case BS_CHECKBOX:
                case BS_AUTOCHECKBOX:
                case BS_3STATE:
                case BS_AUTO3STATE: {
                    auto* b = new QCheckBox(Latin1(c.text), this);
                    b->setTristate(cw.type == BS_3STATE || cw.type == BS_AUTO3STATE);
                    QObject::connect(b, &QAbstractButton::clicked, this,
                                     [h] { Feed([h] { kv::host::UserClickedControl(h); }); });
                    w = b;
                    break;
                }
                default: {
                    auto* b = new QPushButton(Latin1(c.text), this);
                    // An auto-default button would become the default as soon as it had the focus;
                    // only the BS_DEFPUSHBUTTON one is to answer Enter.
                    b->setAutoDefault(false);
                    b->setDefault(cw.type == BS_DEFPUSHBUTTON);
                    QObject::connect(b, &QAbstractButton::clicked, this,
                                     [h] { Feed([h] { kv::host::UserClickedControl(h); }); });
                    w = b;
                    break;
                }
                }
                break;
            }
            case model::ControlKind::Static: {
                cw.type = c.style & SS_TYPEMASK;
                // Only this type becomes a frame, and it joins the group boxes to be lowered. The
                // other static types become labels.
                if (cw.type == SS_BLACKFRAME) {
                    auto* f = new QFrame(this);
                    f->setFrameShape(QFrame::Box);
                    groups.push_back(f);
                    w = f;
                } else {
                    auto* l = new QLabel(Latin1(c.text), this);
                    l->setTextFormat(Qt::PlainText);
                    l->setAlignment(cw.type == SS_CENTER  ? Qt::AlignHCenter | Qt::AlignTop
                                    : cw.type == SS_RIGHT ? Qt::AlignRight | Qt::AlignTop
                                                          : Qt::AlignLeft | Qt::AlignTop);
                    l->setWordWrap(true);
                    // A static's mnemonic moves to the next control, as in Windows.
                    if (c.text.find('&') != std::string::npos)
                        pendingBuddy = l;
                    else
                        l->setText(PlainText(c.text));
                    w = l;
                }
                break;
            }
            case model::ControlKind::Edit: {
                auto* e = new QLineEdit(Latin1(c.text), this);
                e->setMaxLength(c.textLimit > 0 ? c.textLimit : 32767);
                // textEdited is emitted for edits in the field but not for setText, so text
                // written by SyncOne is not reported back.
                QObject::connect(e, &QLineEdit::textEdited, this, [h](const QString& text) {
                    const std::string t = text.toLatin1().toStdString();
                    Feed([h, t] { kv::host::UserEditedText(h, t); });
                });
                w = e;
                break;
            }
            case model::ControlKind::ListBox: {
                auto* l = new QListWidget(this);
                // This signal also comes from changes made by code, and with row -1 when the list
                // is emptied; neither is a person's choice.
                QObject::connect(l, &QListWidget::currentRowChanged, this, [this, h](int row) {
                    if (filling_ || row < 0) return;
                    Feed([h, row] { kv::host::UserSelectedListItem(h, row); });
                });
                w = l;
                break;
            }
            case model::ControlKind::ComboBox: {
                auto* cb = new QComboBox(this);
                QObject::connect(cb, &QComboBox::activated, this, [this, h](int index) {
                    if (filling_ || index < 0) return;
                    Feed([h, index] { kv::host::UserSelectedListItem(h, index); });
                });
                w = cb;
                break;
            }
            default: {
                auto* l = new QLabel(PlainText(c.text), this);
                w = l;
                break;
            }
            }
            // The buddy is the first control after the label that is not a static; statics in
            // between are passed over.
            if (pendingBuddy && w != pendingBuddy && c.kind != model::ControlKind::Static) {
                pendingBuddy->setBuddy(w);
                pendingBuddy = nullptr;
            }
            // A combo box's rectangle holds its dropped list; the field is one line.
            QRect r(c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top);
            // The height is the smaller of the rectangle's and one line's, which is at least 24: a
            // rectangle 100 high with a size hint of 22 gives 24, while one 20 high stays 20.
            if (c.kind == model::ControlKind::ComboBox)
                r.setHeight(std::min(r.height(), std::max(24, w->sizeHint().height())));
            w->setGeometry(r);
            cw.widget = w;
            // Recorded before SyncOne, which finds the widget through controls_.
            controls_.push_back(cw);
            SyncOne(c);
            w->show();
        }
        if (pendingBuddy) pendingBuddy->setText(PlainText(pendingBuddy->text().toStdString()));
        // Frames and group boxes lie under the controls they enclose.
        for (QWidget* g : groups) g->lower();
    }

    void SyncOne(const model::ControlView& c) {
        const ControlWidget* cw = Find(c.hwnd);
        if (!cw || !cw->widget) return;
        QWidget* w = cw->widget;
        // Setting a widget from the model must not look like a person's act, so its signals are
        // held back until the function returns.
        const QSignalBlocker block(w);
        w->setVisible(c.visible);
        w->setEnabled(c.enabled);
        // Check boxes are tested before QAbstractButton, their base class, because they need the
        // third state: 2 is partly checked, any other nonzero value checked, 0 unchecked. Radio
        // and push buttons take the next branch.
        if (auto* check = qobject_cast<QCheckBox*>(w)) {
            check->setText(Latin1(c.text));
            check->setCheckState(c.check == 2 ? Qt::PartiallyChecked : c.check ? Qt::Checked : Qt::Unchecked);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            b->setText(Latin1(c.text));
            if (b->isCheckable()) b->setChecked(c.check != 0);
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            g->setTitle(Latin1(c.text));
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            e->setMaxLength(c.textLimit > 0 ? c.textLimit : 32767);
            // setText moves the cursor to the end, so text that already matches is left alone;
            // otherwise the cursor would jump while someone types in the middle.
            if (e->text() != Latin1(c.text)) e->setText(Latin1(c.text));
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            // Only a label with a buddy keeps its '&', since Qt makes a mnemonic of it only then;
            // without one the sign would show as text.
            const QString t = l->buddy() ? Latin1(c.text) : PlainText(c.text);
            if (l->text() != t) l->setText(t);
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            filling_ = true;
            QStringList items;
            for (const std::string& s : c.items) items << Latin1(s);
            QStringList now;
            for (int i = 0; i < list->count(); ++i) now << list->item(i)->text();
            // Refilled only when the items differ, so a mere change of selection does not rebuild
            // the list. Clearing loses the current row, which is why the selection is set
            // afterwards in either case.
            if (now != items) {
                list->clear();
                list->addItems(items);
            }
            list->setCurrentRow(c.selection);
            filling_ = false;
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            filling_ = true;
            QStringList items;
            for (const std::string& s : c.items) items << Latin1(s);
            QStringList now;
            for (int i = 0; i < combo->count(); ++i) now << combo->itemText(i);
            if (now != items) {
                combo->clear();
                combo->addItems(items);
            }
            // An index of -1 leaves the box with nothing chosen.
            combo->setCurrentIndex(c.selection);
            filling_ = false;
        }
    }

    HWND hwnd_;
    model::WindowView view_;
    std::vector<ControlWidget> controls_;
    // True while SyncOne fills a list or combo box; the selection handlers made in Build return
    // early on it.
    bool filling_ = false;
};

}  // namespace

// The new dialog is hidden and has no controls; the first Sync creates them from the model. The
// caller owns the result.
std::unique_ptr<ModelWidget> MakeDialogWidget(HWND hwnd) { return std::make_unique<DialogWidget>(hwnd); }

}  // namespace kv::qt
