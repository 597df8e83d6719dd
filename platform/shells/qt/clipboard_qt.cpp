// The host clipboard. An image copied in any program is offered as a packed
// DIB (24 bits, bottom-up), text as text. On X11 the owner of the clipboard
// is first asked for its formats with a bounded wait, so that a program
// that holds the selection but does not answer makes OpenClipboard fail
// instead of hanging the loop.
#include <poll.h>

#include <chrono>
#include <cstring>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

#include <xcb/xcb.h>

#include "core/codec.h"
#include "core/xrgb_rows.h"
#include "shells/qt/qt_shell.h"

namespace kv::qt {
namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

enum class Probe { Answered, Silent, NotX11 };

// Asks the CLIPBOARD owner for TARGETS and waits at most waitMs.
Probe ProbeX11Clipboard(int waitMs) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return Probe::NotX11;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return Probe::NotX11;
    }
    Probe result = Probe::Silent;
    const xcb_atom_t clipboard = Atom(c, "CLIPBOARD");
    const xcb_atom_t targets = Atom(c, "TARGETS");
    const xcb_atom_t property = Atom(c, "KV_CLIPBOARD_PROBE");
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    const bool hasOwner = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    if (!hasOwner) {
        xcb_disconnect(c);
        return Probe::Answered;  // an empty clipboard answers at once
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, it.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_convert_selection(c, window, clipboard, targets, property, XCB_CURRENT_TIME);
    xcb_flush(c);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    const int fd = xcb_get_file_descriptor(c);
    for (bool done = false; !done;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7F) == XCB_SELECTION_NOTIFY) {
                result = Probe::Answered;
                done = true;
            }
            std::free(e);
        }
        if (done || xcb_connection_has_error(c)) break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    }
    xcb_destroy_window(c, window);
    xcb_disconnect(c);
    return result;
}

}  // namespace

std::vector<std::uint8_t> PackedDib(const QImage& source) {
    if (source.isNull()) return {};
    // Transparent parts show the window colour, white.
    QImage image(source.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.drawImage(0, 0, source);
    }
    const int w = image.width(), h = image.height();
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~static_cast<std::size_t>(3);
    std::vector<std::uint8_t> dib(sizeof(BITMAPINFOHEADER) + stride * static_cast<std::size_t>(h), 0);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(stride * static_cast<std::size_t>(h));
    header.biXPelsPerMeter = header.biYPelsPerMeter = 2835;
    std::memcpy(dib.data(), &header, sizeof header);
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint8_t* dst = dib.data() + sizeof header + stride * static_cast<std::size_t>(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            dst[3 * x] = static_cast<std::uint8_t>(qBlue(src[x]));
            dst[3 * x + 1] = static_cast<std::uint8_t>(qGreen(src[x]));
            dst[3 * x + 2] = static_cast<std::uint8_t>(qRed(src[x]));
        }
    }
    return dib;
}

namespace {

// What a script said about the clipboard that X cannot hold: that another
// program keeps it open, and that the image it put there is a bitmap only.
bool scriptBusy = false;
bool scriptBitmapOnly = false;
const char* const kScriptMarker = "application/x-korvalen-script";

}  // namespace

bool SetClipboard(const HostClipboardContent& content) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    scriptBusy = content.busy;
    if (content.keepData) return true;
    auto* data = new QMimeData;
    scriptBitmapOnly = false;
    if (content.hasImage) {
        auto image = img::decodePackedDib(content.dib, img::Limits{}, "clipboard");
        if (!image) {
            delete data;
            return false;
        }
        QImage picture(image->width, image->height, QImage::Format_RGB32);
        const img::XrgbRows rows(*image);
        for (int y = 0; y < image->height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            rows.convert(y, 0, image->width, row);
            for (int x = 0; x < image->width; ++x) row[x] |= 0xFF000000u;  // opaque, as qRgb makes it
        }
        data->setImageData(picture);
        scriptBitmapOnly = !content.offersDib;
    }
    if (content.hasText) data->setText(QString::fromLatin1(content.text.c_str()));
    data->setData(kScriptMarker, QByteArray("1"));
    clipboard->setMimeData(data, QClipboard::Clipboard);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return true;
}

HostClipboardContent ReadClipboard(int waitMs) {
    HostClipboardContent content;
    content.busy = scriptBusy;
    QClipboard* owned = QGuiApplication::clipboard();
    // We cannot answer our own probe while we wait for it: when we hold the
    // clipboard (a script put something there), Qt reads it in-process.
    const bool ours = owned && owned->ownsClipboard();
    if (!ours && ProbeX11Clipboard(waitMs) == Probe::Silent) {
        content.reachable = false;
        return content;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (!data) return content;
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        content.dib = PackedDib(image);
        content.hasImage = !content.dib.empty();
    }
    if (data->hasText()) {
        content.hasText = true;
        content.text = data->text().toLatin1().toStdString();
    }
    // Only while the script's own content is still there.
    if (scriptBitmapOnly && data->hasFormat(kScriptMarker)) content.offersDib = false;
    return content;
}

}  // namespace kv::qt
