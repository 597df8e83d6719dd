// Message boxes as real QMessageBoxes: the style's icon and buttons, its
// default button, owned by the owner's widget. A scripted answer shows the
// box and presses the button on it.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "shells/qt/qt_shell.h"
#include "user/scripted_user.h"

namespace kv::qt {
namespace {

QMessageBox::Icon IconOf(UINT style) {
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

const char* ButtonText(int id) {
    switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
    default: return "?";
    }
}

QMessageBox::ButtonRole RoleOf(int id) {
    switch (id) {
    case IDOK:
    case IDYES:
    case IDRETRY: return QMessageBox::AcceptRole;
    case IDCANCEL:
    case IDABORT: return QMessageBox::RejectRole;
    case IDNO: return QMessageBox::NoRole;
    default: return QMessageBox::ActionRole;
    }
}

}  // namespace

int RunMessageBox(const MessageBoxRequest& request, int scriptedAnswer) {
    QMessageBox box(IconOf(request.style), QString::fromLatin1(request.caption.c_str()),
                    QString::fromLatin1(request.text.c_str()), QMessageBox::NoButton, WidgetOf(request.owner));
    box.setTextFormat(Qt::PlainText);
    std::vector<std::pair<int, QPushButton*>> buttons;
    for (int id : kv::MessageBoxButtons(request.style))
        buttons.emplace_back(id, box.addButton(ButtonText(id), RoleOf(id)));
    const int def = kv::MessageBoxDefault(request.style);
    QPushButton* escape = nullptr;
    for (auto& [id, b] : buttons) {
        if (id == def) box.setDefaultButton(b);
        if (id == IDCANCEL || (buttons.size() == 1)) escape = b;
    }
    if (escape) box.setEscapeButton(escape);
    if (request.style & (MB_SYSTEMMODAL | MB_TASKMODAL)) box.setWindowModality(Qt::ApplicationModal);

    if (scriptedAnswer >= 0) {
        // The script presses the button on the real box.
        QPushButton* press = nullptr;
        for (auto& [id, b] : buttons)
            if (id == scriptedAnswer) press = b;
        if (!press) return scriptedAnswer;  // USER reports the unfitting answer
        box.show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        press->click();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        for (auto& [id, b] : buttons)
            if (box.clickedButton() == b) return id;
        return scriptedAnswer;
    }
    box.exec();
    for (auto& [id, b] : buttons)
        if (box.clickedButton() == b) return id;
    // Closed by the window manager: the escape button's answer.
    return escape ? (buttons.size() == 1 ? buttons[0].first : IDCANCEL) : def;
}

}  // namespace kv::qt
