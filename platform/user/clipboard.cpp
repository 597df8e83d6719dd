// The clipboard, as a model over what the host offers. OpenClipboard takes
// a snapshot of the host's clipboard; the data handed out stays owned by
// the clipboard until the next open or EmptyClipboard.
#include <cstring>

#include "base/journal.h"
#include "core/codec.h"
#include "core/xrgb_rows.h"
#include "shells/driver/shell_driver.h"
#include "gdi/gdi.h"
#include "kernel/kernel.h"
#include "user/user_internal.h"

namespace {

bool isOpen = false;
// A null owner is possible, so isOpen, not this handle, tells whether the clipboard is open.
HWND openedBy = nullptr;
// While the clipboard is open, format queries and data requests both answer from this copy, so
// they agree even if the host's clipboard changes meanwhile.
kv::HostClipboardContent snapshot;
// These three handles are made on the first request for their format and handed out again on later
// ones, so a caller must not free them.
HGLOBAL dibMemory = nullptr;
HBITMAP bitmap = nullptr;
HGLOBAL textMemory = nullptr;

void ReleaseData() {
    if (dibMemory) {
        GlobalFree(dibMemory);
        dibMemory = nullptr;
    }
    if (textMemory) {
        GlobalFree(textMemory);
        textMemory = nullptr;
    }
    if (bitmap) {
        DeleteObject(ToObject(bitmap));
        bitmap = nullptr;
    }
}

// The header is all that is looked at until the data is asked for.
bool ValidDib(const std::vector<std::uint8_t>& dib) {
    auto layout = img::packedDibLayout(dib, "clipboard");
    // A negative height marks a top-down DIB and is valid; only 0 is refused.
    return layout && layout->width > 0 && layout->height != 0;
}

// A compressed, bit-field or OS/2 DIB is decoded and handed out as a 32-bit
// top-down bitmap, as Windows converts what a program puts there.
HBITMAP DecodedBitmap(const std::vector<std::uint8_t>& dib) {
    auto image = img::decodePackedDib(dib, img::Limits{}, "clipboard");
    if (!image) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = image->width;
    // The negative height makes the section top-down, so image row y starts at out + y * width;
    // 32-bit rows need no padding.
    info.bmiHeader.biHeight = -image->height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!b || !bits) return b;
    auto* out = static_cast<std::uint32_t*>(bits);
    const img::XrgbRows rows(*image);
    for (int y = 0; y < image->height; ++y)
        rows.convert(y, 0, image->width, out + static_cast<std::size_t>(y) * static_cast<std::size_t>(image->width));
    return b;
}

HBITMAP BitmapFromDib(const std::vector<std::uint8_t>& dib) {
    if (!ValidDib(dib)) return nullptr;
    auto layout = img::packedDibLayout(dib, "clipboard");
    // A header shorter than BITMAPINFOHEADER cannot be read as the BITMAPINFO that
    // CreateDIBSection is given below.
    if (layout->compression != BI_RGB || layout->headerSize < sizeof(BITMAPINFOHEADER)) return DecodedBitmap(dib);
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(layout->width) * layout->bitCount + 31) / 32) * 4;
    const std::uint64_t rows = static_cast<std::uint64_t>(layout->height < 0 ? -layout->height : layout->height);
    // The offset is tested first because the unsigned subtraction after it would wrap round.
    if (layout->bitsOffset > dib.size() || stride * rows > dib.size() - layout->bitsOffset) return nullptr;
    void* bits = nullptr;
    HBITMAP b =
        CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!b || !bits) return b;
    // The section was made from this same header, so rows keep their stored order and padding and
    // one copy is enough.
    std::memcpy(bits, dib.data() + layout->bitsOffset, static_cast<std::size_t>(stride * rows));
    return b;
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
    BOOL ok = FALSE;
    // The same owner may open again and keeps the current snapshot; another owner is refused until
    // CloseClipboard.
    if (isOpen && openedBy == owner) {
        ok = TRUE;
    } else if (!isOpen) {
        snapshot = kv::HasShell() ? kv::Shell().ReadClipboard() : kv::HostClipboardContent{};
        if (snapshot.reachable && !snapshot.busy) {
            // Handles from the last opening outlive CloseClipboard and a failed open; they end
            // only once a new snapshot has been taken.
            ReleaseData();
            isOpen = true;
            openedBy = owner;
            ok = TRUE;
        }
    }
    kv::journal::Emit("clipboard", {{"op", "open"}, {"ok", ok != FALSE}});
    return ok;
}

BOOL CloseClipboard() {
    const BOOL ok = isOpen ? TRUE : FALSE;
    isOpen = false;
    openedBy = nullptr;
    kv::journal::Emit("clipboard", {{"op", "close"}, {"ok", ok != FALSE}});
    return ok;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    // Windows answers without the clipboard open; so do we, from the host.
    const kv::HostClipboardContent c =
        isOpen ? snapshot : (kv::HasShell() ? kv::Shell().ReadClipboard() : kv::HostClipboardContent{});
    if (!c.reachable) return FALSE;
    switch (format) {
    // CF_DIB needs the host to offer a DIB itself, while CF_BITMAP is content with an image that
    // has a valid header.
    case CF_DIB: return c.hasImage && c.offersDib && ValidDib(c.dib);
    case CF_BITMAP: return c.hasImage && ValidDib(c.dib);
    case CF_TEXT: return c.hasText;
    default: return FALSE;
    }
}

void* GetClipboardData(UINT format) {
    if (!isOpen) return nullptr;
    if (format == CF_DIB && snapshot.hasImage && snapshot.offersDib && ValidDib(snapshot.dib)) {
        if (!dibMemory) {
            dibMemory = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(snapshot.dib.size()));
            if (!dibMemory) return nullptr;
            void* p = GlobalLock(dibMemory);
            if (p) std::memcpy(p, snapshot.dib.data(), snapshot.dib.size());
            GlobalUnlock(dibMemory);
        }
        return dibMemory;
    }
    if (format == CF_BITMAP && snapshot.hasImage) {
        // A failed conversion leaves the handle null, so the next request tries again.
        if (!bitmap) bitmap = BitmapFromDib(snapshot.dib);
        return bitmap;
    }
    if (format == CF_TEXT && snapshot.hasText) {
        if (!textMemory) {
            // The extra byte holds the terminating zero that CF_TEXT readers rely on.
            textMemory = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(snapshot.text.size() + 1));
            if (!textMemory) return nullptr;
            void* p = GlobalLock(textMemory);
            if (p) std::memcpy(p, snapshot.text.c_str(), snapshot.text.size() + 1);
            GlobalUnlock(textMemory);
        }
        return textMemory;
    }
    return nullptr;
}

BOOL EmptyClipboard() {
    if (!isOpen) return FALSE;
    ReleaseData();
    // Only the program's copy is emptied, not the host's clipboard; GetClipboardData then finds
    // nothing until the clipboard is opened again.
    snapshot = kv::HostClipboardContent{};
    return TRUE;
}

// The program never offers data to other programs; taking it is refused
// rather than silently dropped.
void* SetClipboardData(UINT format, void* data) {
    (void)format;
    (void)data;
    return nullptr;
}
