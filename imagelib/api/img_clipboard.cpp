// ImgClipboardToFile: the clipboard's bitmap written as a BMP file that
// ImgOpen reads. The caller has the clipboard open.
#include "core/codec.h"
#include "gdi/gdi.h"
#include "handle_table.h"
#include "kernel/kernel.h"
#include "user/user.h"

using namespace img;

namespace {

// Copies the bitmap through GDI into a 32-bit section it owns, then repacks that as a 24-bit
// image. The caller's bitmap is only read and never deleted here, since the clipboard owns it.
Result<Image> decodeBitmapHandle(HBITMAP bitmap) {
    BITMAP described{};
    if (!bitmap || !GetObject(ToObject(bitmap), sizeof(described), &described)) return fail("clipboard: not a bitmap");
    Error why;
    // Checked before the section is created, so an oversized bitmap is refused before memory is
    // taken for its pixels.
    if (!withinLimits(api::CurrentLimits(), described.bmWidth, described.bmHeight, &why, "clipboard")) return why;
    // Whatever the bitmap's own depth and row order, GDI copies it into a
    // top-down 32-bit section whose rows we know.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = described.bmWidth;
    // A negative height makes the section top-down, so row 0 in memory is the top row, as in the
    // image.
    info.bmiHeader.biHeight = -described.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section || !bits) return fail("clipboard: out of memory for the bitmap", ErrorKind::OutOfMemory);
    HDC source = CreateCompatibleDC(nullptr);
    HDC target = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSource = SelectObject(source, ToObject(bitmap));
    HGDIOBJ oldTarget = SelectObject(target, ToObject(section));
    const BOOL copied = BitBlt(target, 0, 0, described.bmWidth, described.bmHeight, source, 0, 0, SRCCOPY);
    // Both bitmaps come out of their DCs before the DCs go: GDI does not delete a bitmap that is
    // still selected, and the section is deleted below.
    SelectObject(source, oldSource);
    SelectObject(target, oldTarget);
    DeleteDC(source);
    DeleteDC(target);
    Result<Image> image = fail("clipboard: the bitmap could not be copied");
    if (copied) {
        image = allocate(described.bmWidth, described.bmHeight, 24, "clipboard");
        if (image) {
            const auto* base = static_cast<const std::uint32_t*>(bits);
            for (int y = 0; y < described.bmHeight; ++y) {
                // Rows of 32-bit pixels need no padding, so the stride is the width: at width 5,
                // row 2 starts at pixel 10.
                const std::uint32_t* in =
                    base + static_cast<std::size_t>(y) * static_cast<std::size_t>(described.bmWidth);
                std::uint8_t* out = image->row(y);
                for (int x = 0; x < described.bmWidth; ++x) {
                    // A pixel reads as 0x00RRGGBB, so 0x00123456 is stored as 0x12, 0x34, 0x56:
                    // red first, the top byte dropped.
                    out[x * 3 + 0] = static_cast<std::uint8_t>(in[x] >> 16);
                    out[x * 3 + 1] = static_cast<std::uint8_t>(in[x] >> 8);
                    out[x * 3 + 2] = static_cast<std::uint8_t>(in[x]);
                }
            }
        }
    }
    // The section owns the memory behind bits, so it can go only after the last row is copied.
    DeleteObject(ToObject(section));
    return image;
}

}  // namespace

// Returns 0 on success, -1 when there is no usable path or no image could be read, and -2 when the
// image was read but not saved.
INT16 ImgClipboardToFile(LPCSTR path, HWND /*window*/) {
    if (!path || !*path) return -1;
    const std::string host = kv::DosToHost(path);
    if (host.empty()) return -1;
    Result<Image> image = fail("clipboard: no bitmap");
    if (IsClipboardFormatAvailable(CF_DIB)) {
        auto memory = static_cast<HGLOBAL>(GetClipboardData(CF_DIB));
        const void* dib = memory ? GlobalLock(memory) : nullptr;
        if (dib) {
            // Decoded while the block is still locked, as the pointer holds only until
            // GlobalUnlock.
            image = decodePackedDib(Bytes(static_cast<const std::uint8_t*>(dib), GlobalSize(memory)),
                                    api::CurrentLimits(), "clipboard");
            GlobalUnlock(memory);
        }
    } else if (IsClipboardFormatAvailable(CF_BITMAP)) {
        image = decodeBitmapHandle(static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)));
    }
    if (!image) return -1;
    return saveFile(*image, host, SaveFormat::Bmp, SaveOptions{}) ? 0 : -2;
}
