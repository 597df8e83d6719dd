// Qt's keys as the Windows virtual keys and characters the program sees,
// and Windows menu and label texts for Qt.
#include <QKeyEvent>
#include <QString>

#include "shells/qt/qt_shell.h"

namespace kv::qt {

// Turns Qt key events into the virtual keys and characters the program receives, and adapts
// Windows menu and label text for Qt. FeedKey has KeyFromQt translate the event at once and
// captures the resulting Key by value, so the queued host call needs nothing from the QKeyEvent,
// which may be gone when the queue runs. A key that KeyFromQt refuses queues nothing.
void FeedKey(HWND hwnd, const QKeyEvent* e) {
    kv::host::Key key;
    if (!KeyFromQt(e->key(), e->modifiers(), e->text(), &key)) return;
    Feed([hwnd, key] { kv::host::UserTypedKey(hwnd, key); });
}

bool KeyFromQt(int qtKey, Qt::KeyboardModifiers mods, const QString& text, kv::host::Key* key) {
    if (!key) return false;
    kv::host::Key k;
    k.alt = mods & Qt::AltModifier;
    k.shift = mods & Qt::ShiftModifier;
    k.control = mods & Qt::ControlModifier;
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        k.virtualKey = static_cast<UINT>('A' + (qtKey - Qt::Key_A));
        const char lower = static_cast<char>('a' + (qtKey - Qt::Key_A));
        // Control wins over Shift and gives the ASCII control code: Ctrl+C is 'C' - 'A' + 1 = 3.
        if (k.control)
            k.ch = static_cast<char>(k.virtualKey - 'A' + 1);
        else
            k.ch = k.shift ? static_cast<char>(k.virtualKey) : lower;
    } else if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        k.virtualKey = static_cast<UINT>('0' + (qtKey - Qt::Key_0));
        k.ch = static_cast<char>(k.virtualKey);
        // What Shift makes of a digit depends on the keyboard layout, so the character comes from
        // Qt's text while the virtual key stays the digit: Shift+1 typed as '!' keeps virtual key
        // '1'.
        if (k.shift && text.size() == 1 && text[0].unicode() < 0x7F) k.ch = static_cast<char>(text[0].unicode());
    } else if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) {
        k.virtualKey = VK_F1 + static_cast<UINT>(qtKey - Qt::Key_F1);
    } else {
        switch (qtKey) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            k.virtualKey = VK_RETURN;
            k.ch = '\r';
            break;
        case Qt::Key_Escape:
            k.virtualKey = VK_ESCAPE;
            k.ch = 27;
            break;
        case Qt::Key_Tab:
            k.virtualKey = VK_TAB;
            k.ch = '\t';
            break;
        case Qt::Key_Backspace:
            k.virtualKey = VK_BACK;
            k.ch = '\b';
            break;
        case Qt::Key_Space:
            k.virtualKey = VK_SPACE;
            k.ch = ' ';
            break;
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta: return false;  // a modifier alone says nothing to the program
        default:
            // Other printable characters arrive as their character only.
            if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x7F) {
                k.ch = static_cast<char>(text[0].unicode());
                // No virtual key was set on this path, so the key must not pass for a key press of
                // its own.
                k.keyDown = false;
            } else {
                return false;
            }
        }
    }
    *key = k;
    return true;
}

QString MenuText(const std::string& text) {
    // "&Open\tCtrl+O": Qt shows what follows the tab as the shortcut column.
    return QString::fromLatin1(text.c_str());
}

// Drops the mnemonic marks: a single '&' vanishes, even at the end of the text, and a doubled one
// leaves one, so "Save && E&xit" becomes "Save & Exit".
QString PlainText(const std::string& text) {
    QString out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += QLatin1Char(text[i]);
    }
    return out;
}

}  // namespace kv::qt
