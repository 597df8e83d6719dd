// ImgClipboardToFile: the clipboard's bitmap written as a BMP file that
// ImgOpen reads. The caller has the clipboard open.
#include <cstring>
#include <vector>

#include "codecs/codecs.h"
#include "core/codec.h"
#include "gdi/gdi.h"
#include "handle_table.h"
#include "kernel/kernel.h"
#include "user/user.h"

using namespace img;

namespace {

// A packed DIB becomes a BMP file by putting the file header before it.
Result<Image> decodePackedDib(const std::uint8_t* dib, std::size_t size) {
    if (size < sizeof(BITMAPINFOHEADER)) return fail("clipboard: DIB shorter than its header");
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib, sizeof(header));
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > size) return fail("clipboard: bad DIB header size");
    std::size_t colours = header.biClrUsed;
    if (colours == 0 && header.biBitCount <= 8) colours = std::size_t{1} << header.biBitCount;
    std::size_t offset = 14 + header.biSize + colours * 4;
    if (header.biCompression == BI_BITFIELDS && header.biSize == sizeof(BITMAPINFOHEADER)) offset += 12;
    std::vector<std::uint8_t> file(14 + size);
    file[0] = 'B';
    file[1] = 'M';
    const std::uint32_t total = static_cast<std::uint32_t>(file.size());
    std::memcpy(&file[2], &total, 4);
    const std::uint32_t bitsOffset = static_cast<std::uint32_t>(offset);
    std::memcpy(&file[10], &bitsOffset, 4);
    std::memcpy(&file[14], dib, size);
    return decodeBmp(Bytes(file.data(), file.size()), api::CurrentLimits());
}

Result<Image> decodeBitmapHandle(HBITMAP bitmap) {
    BITMAP described{};
    if (!bitmap || !GetObject(ToObject(bitmap), sizeof(described), &described) || !described.bmBits)
        return fail("clipboard: bitmap has no bits");
    if (described.bmBitsPixel != 32) return fail("clipboard: unexpected bitmap depth");
    std::string why;
    if (!withinLimits(api::CurrentLimits(), described.bmWidth, described.bmHeight, &why, "clipboard")) return fail(why);
    auto image = allocate(described.bmWidth, described.bmHeight, 24, "clipboard");
    if (!image) return image;
    // Our bitmaps are top-down 0x00RRGGBB rows.
    const auto* base = static_cast<const std::uint8_t*>(described.bmBits);
    for (int y = 0; y < described.bmHeight; ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(base + static_cast<std::size_t>(y) * described.bmWidthBytes);
        std::uint8_t* out = image->row(y);
        for (int x = 0; x < described.bmWidth; ++x) {
            out[x * 3 + 0] = static_cast<std::uint8_t>(in[x] >> 16);
            out[x * 3 + 1] = static_cast<std::uint8_t>(in[x] >> 8);
            out[x * 3 + 2] = static_cast<std::uint8_t>(in[x]);
        }
    }
    return image;
}

}  // namespace

INT16 ImgClipboardToFile(LPCSTR path, HWND /*window*/) {
    if (!path || !*path) return -1;
    const std::string host = kv::DosToHost(path);
    if (host.empty()) return -1;
    Result<Image> image = fail("clipboard: no bitmap");
    if (IsClipboardFormatAvailable(CF_DIB)) {
        auto memory = static_cast<HGLOBAL>(GetClipboardData(CF_DIB));
        const void* dib = memory ? GlobalLock(memory) : nullptr;
        if (dib) {
            image = decodePackedDib(static_cast<const std::uint8_t*>(dib), GlobalSize(memory));
            GlobalUnlock(memory);
        }
    } else if (IsClipboardFormatAvailable(CF_BITMAP)) {
        image = decodeBitmapHandle(static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)));
    }
    if (!image) return -1;
    return saveFile(*image, host, SaveFormat::Bmp, SaveOptions{}) ? 0 : -2;
}
