// The clipboard, as a model over what the host offers. OpenClipboard takes
// a snapshot of the host's clipboard; the data handed out stays owned by
// the clipboard until the next open or EmptyClipboard.
#include <cstring>

#include "automation/journal.h"
#include "codecs/codecs.h"
#include "shells/driver/shell_driver.h"
#include "gdi/gdi.h"
#include "kernel/kernel.h"
#include "user/user_internal.h"

namespace {

bool isOpen = false;
HWND openedBy = nullptr;
kv::HostClipboardContent snapshot;
HGLOBAL dibMemory = nullptr;
HBITMAP bitmap = nullptr;
HGLOBAL textMemory = nullptr;

void ReleaseData() {
    if (dibMemory) { GlobalFree(dibMemory); dibMemory = nullptr; }
    if (textMemory) { GlobalFree(textMemory); textMemory = nullptr; }
    if (bitmap) { DeleteObject(ToObject(bitmap)); bitmap = nullptr; }
}

bool ValidDib(const std::vector<std::uint8_t>& dib) {
    if (dib.size() < sizeof(BITMAPINFOHEADER)) return false;
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), sizeof h);
    return h.biSize >= sizeof(BITMAPINFOHEADER) && h.biWidth > 0 && h.biHeight != 0;
}

// A compressed or bit-field DIB is decoded and handed out as a 32-bit
// top-down bitmap, as Windows converts what a program puts there.
HBITMAP DecodedBitmap(const std::vector<std::uint8_t>& dib, const BITMAPINFOHEADER& h, std::size_t offset) {
    std::vector<std::uint8_t> file(14 + dib.size(), 0);
    file[0] = 'B';
    file[1] = 'M';
    const auto total = static_cast<std::uint32_t>(file.size());
    const auto bitsAt = static_cast<std::uint32_t>(14 + offset);
    std::memcpy(&file[2], &total, 4);
    std::memcpy(&file[10], &bitsAt, 4);
    std::memcpy(&file[14], dib.data(), dib.size());
    auto image = img::decodeBmp(img::Bytes(file.data(), file.size()), img::Limits{});
    if (!image) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader = h;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = image->width;
    info.bmiHeader.biHeight = -image->height;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biClrUsed = 0;
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!b || !bits) return b;
    auto* out = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const img::Rgb c = image->at(x, y);
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(image->width) + static_cast<std::size_t>(x)] =
                (static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8) | c.b;
        }
    return b;
}

HBITMAP BitmapFromDib(const std::vector<std::uint8_t>& dib) {
    if (!ValidDib(dib)) return nullptr;
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), sizeof h);
    std::size_t colours = h.biClrUsed ? h.biClrUsed : (h.biBitCount <= 8 ? (1u << h.biBitCount) : 0);
    std::size_t offset = h.biSize + colours * sizeof(RGBQUAD);
    if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof(BITMAPINFOHEADER)) offset += 12;
    if (h.biCompression != BI_RGB) return DecodedBitmap(dib, h, offset);
    const std::size_t stride = ((static_cast<std::size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    const std::size_t rows = static_cast<std::size_t>(h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight);
    if (offset + stride * rows > dib.size()) return nullptr;
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!b || !bits) return b;
    std::memcpy(bits, dib.data() + offset, stride * rows);
    return b;
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
    BOOL ok = FALSE;
    if (isOpen && openedBy == owner) {
        ok = TRUE;
    } else if (!isOpen) {
        snapshot = kv::HasShell() ? kv::Shell().ReadClipboard() : kv::HostClipboardContent{};
        if (snapshot.reachable && !snapshot.busy) {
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
    const kv::HostClipboardContent c = isOpen ? snapshot : (kv::HasShell() ? kv::Shell().ReadClipboard() : kv::HostClipboardContent{});
    if (!c.reachable) return FALSE;
    switch (format) {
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
        if (!bitmap) bitmap = BitmapFromDib(snapshot.dib);
        return bitmap;
    }
    if (format == CF_TEXT && snapshot.hasText) {
        if (!textMemory) {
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
