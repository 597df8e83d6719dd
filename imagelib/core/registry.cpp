// The decoder table, decoding by content, reading a host file and the
// encoder dispatch.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>

#include "base/lazy_library.h"
#include "codec.h"
#include "codecs/codecs.h"
#include "colour_profile.h"
#include "orientation.h"

namespace img {

namespace {

// Strong magic first; TGA has none worth the name and PICT's lies 512 bytes
// in behind an optional header, so both need the extension's hint unless
// their sniff finds something unmistakable (the TGA footer).
constexpr std::array<DecoderEntry, 14> kDecoders{{
    {Format::Bmp, "bmp", ".bmp;.dib;.rle", true, sniffBmp, probeBmp, decodeBmp},
    {Format::Gif, "gif", ".gif", true, sniffGif, probeGif, decodeGif},
    {Format::Tiff, "tiff", ".tif;.tiff", true, sniffTiff, probeTiff, decodeTiff},
    {Format::Jpeg, "jpeg", ".jpg;.jpeg;.jpe;.jfif", true, sniffJpeg, probeJpeg, decodeJpeg},
    {Format::Png, "png", ".png;.apng", true, sniffPng, probePng, decodePng},
    {Format::Webp, "webp", ".webp", true, sniffWebp, probeWebp, decodeWebp},
    {Format::Avif, "avif", ".avif", true, sniffAvif, probeHeif, decodeHeif},
    {Format::Heif, "heif", ".heic;.heif;.hif", true, sniffHeif, probeHeif, decodeHeif},
    {Format::Jxl, "jxl", ".jxl", true, sniffJxl, probeJxl, decodeJxl},
    {Format::Wpg, "wpg", ".wpg", true, sniffWpg, probeWpg, decodeWpg},
    {Format::Wmf, "wmf", ".wmf", true, sniffWmf, probeWmf, decodeWmf},
    {Format::Pcx, "pcx", ".pcx", true, sniffPcx, probePcx, decodePcx},
    {Format::Pict, "pict", ".pct;.pict;.pic", false, sniffPict, probePict, decodePict},
    {Format::Tga, "tga", ".tga;.vda;.icb;.vst", false, sniffTga, probeTga, decodeTga},
}};

std::string lowerExtension(const std::string& name) {
    const auto slash = name.find_last_of("/\\");
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool extensionMatches(const DecoderEntry& entry, const std::string& ext) {
    if (ext.empty()) return false;
    std::string_view list(entry.extensions);
    while (!list.empty()) {
        const auto semi = list.find(';');
        if (list.substr(0, semi) == ext) return true;
        if (semi == std::string_view::npos) break;
        list.remove_prefix(semi + 1);
    }
    return false;
}

// TGA's sniff says "unmistakable" only with the version 2 footer.
bool tgaFooter(Bytes data) {
    static constexpr char kSignature[] = "TRUEVISION-XFILE.";
    return data.size() >= 18 + 26 && std::memcmp(data.data() + data.size() - 18, kSignature, 18) == 0;
}

// The reader for a file, as decodeAny and probeAny choose it; an error
// when there is none.
Result<const DecoderEntry*> choose(Bytes data, const std::string& fileNameHint) {
    if (data.empty()) return fail("the file is empty");
    const std::string ext = lowerExtension(fileNameHint);
    const DecoderEntry* chosen = nullptr;
    // Among strong matches the extension breaks ties; a weak match counts
    // only when the extension names its format.
    for (const auto& entry : kDecoders) {
        if (!entry.strongMagic || !entry.sniff(data)) continue;
        if (!chosen || extensionMatches(entry, ext)) chosen = &entry;
        if (extensionMatches(entry, ext)) break;
    }
    if (!chosen && tgaFooter(data) && sniffTga(data))
        chosen = &*std::find_if(kDecoders.begin(), kDecoders.end(),
                                [](const DecoderEntry& e) { return e.format == Format::Tga; });
    if (!chosen) {
        for (const auto& entry : kDecoders)
            if (!entry.strongMagic && extensionMatches(entry, ext) && entry.sniff(data)) {
                chosen = &entry;
                break;
            }
    }
    // Nothing recognised: the reader the extension names gets the last word,
    // so a damaged file is refused with that reader's reason.
    if (!chosen)
        for (const auto& entry : kDecoders)
            if (extensionMatches(entry, ext)) {
                chosen = &entry;
                break;
            }
    if (!chosen) return fail("not an image file of a known format", ErrorKind::Unsupported);
    return chosen;
}

// The first bytes of a host file, without waiting on a FIFO or reading a
// device; empty when it is not a regular file.
std::vector<std::uint8_t> readHead(const std::string& hostPath, std::size_t size) {
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    std::vector<std::uint8_t> head(std::min<std::size_t>(size, static_cast<std::size_t>(st.st_size)));
    std::size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    head.resize(got);
    return head;
}

// A whole host file (regular files only, size capped by the limits).
Result<PixelBuffer> readHostFile(const std::string& hostPath, const Limits& limits) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused
    // below as not a regular file. Regular files ignore the flag.
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(hostPath + ": " + std::strerror(errno), ErrorKind::Io);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(hostPath + ": " + std::strerror(errno), ErrorKind::Io);
    if (!S_ISREG(st.st_mode)) return fail(hostPath + ": not a regular file", ErrorKind::Io);
    // No reader needs more than about eight bytes a pixel of the largest
    // image we accept (PCX's worst run-length case is six), so a larger file
    // is refused before we read it.
    const std::uint64_t cap =
        limits.maxPixels > (std::uint64_t{1} << 56) ? UINT64_MAX : limits.maxPixels * 8 + (64u << 20);
    if (static_cast<std::uint64_t>(st.st_size) > cap)
        return fail(hostPath + ": the file is too large", ErrorKind::TooLarge);
    PixelBuffer bytes;  // filled by the read alone, with no zeroing pass first
    try {
        bytes.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        return fail(hostPath + ": out of memory", ErrorKind::OutOfMemory);
    }
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(hostPath + ": " + std::strerror(errno), ErrorKind::Io);
        }
        if (n == 0) break;  // shrank while we read: decode what is there
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// Readers leave the profile and the orientation they found on the image;
// both are applied here, once, for every reader, and then cleared.
void showAsMeant(Image& image, const Limits& limits, std::string* note) {
    std::string why;
    if (limits.colourManage && !image.iccProfile.empty()) {
        // Without the colour engine the picture is shown as stored, as with
        // a profile that cannot be read.
        try {
            why = colour::convertToSrgb(image);
        } catch (const kv::LibraryUnavailable& e) {
            why = std::string("the colour profile cannot be used (") + e.what() + "); shown without it";
        }
    }
    image.iccProfile.clear();
    image.iccProfile.shrink_to_fit();
    if (limits.autoOrient && image.orientation != 1) {
        // Out of memory for the turned copy: shown as stored rather than not at all.
        if (auto turned = applyOrientation(image, image.orientation); !turned && why.empty())
            why = turned.error().message + "; shown as stored";
    }
    image.orientation = 1;
    if (note) *note = why;
}

}  // namespace

std::span<const DecoderEntry> decoders() { return kDecoders; }

Format sniffFormat(Bytes head) {
    for (const auto& entry : kDecoders)
        if (entry.strongMagic && entry.sniff(head)) return entry.format;
    // Of the weak ones only the TGA footer is unmistakable, and a head
    // seldom holds it.
    if (tgaFooter(head) && sniffTga(head)) return Format::Tga;
    return Format::Unknown;
}

Format sniffFile(const std::string& hostPath) {
    // Enough for every strong magic (a WMF's header, an ftyp's brands).
    const std::vector<std::uint8_t> head = readHead(hostPath, 4096);
    return head.empty() ? Format::Unknown : sniffFormat(head);
}

Result<Image> decodeAny(Bytes data, const std::string& fileNameHint, const Limits& limits, std::string* note) {
    if (note) note->clear();
    auto chosen = choose(data, fileNameHint);
    if (!chosen) return chosen.error();
    // Libraries bound on first use (a codec's, the colour engine) may be missing.
    try {
        auto decoded = chosen.value()->decode(data, limits);
        if (decoded) showAsMeant(decoded.value(), limits, note);
        return decoded;
    } catch (const kv::LibraryUnavailable& e) {
        return fail(e.what(), ErrorKind::Io);
    }
}

Result<ImageInfo> probeAny(Bytes data, const std::string& fileNameHint, const Limits& limits) {
    auto chosen = choose(data, fileNameHint);
    if (!chosen) return chosen.error();
    try {
        auto info = chosen.value()->probe(data, limits);
        if (info && limits.autoOrient && swapsSides(info->orientation)) std::swap(info->width, info->height);
        if (info) info->orientation = 1;
        return info;
    } catch (const kv::LibraryUnavailable& e) {
        return fail(e.what(), ErrorKind::Io);
    }
}

Result<Image> decodeFile(const std::string& hostPath, const Limits& limits, std::string* note) {
    if (note) note->clear();
    auto bytes = readHostFile(hostPath, limits);
    if (!bytes) return bytes.error();
    return decodeAny(bytes.value(), hostPath, limits, note);
}

// The file is read whole, which costs little beside a decode; only the
// header is looked at.
Result<ImageInfo> probeFile(const std::string& hostPath, const Limits& limits) {
    auto bytes = readHostFile(hostPath, limits);
    if (!bytes) return bytes.error();
    return probeAny(bytes.value(), hostPath, limits);
}

bool isWellFormed(const Image& image, std::string* why) {
    auto bad = [&](const char* text) {
        if (why) *why = text;
        return false;
    };
    if (image.width <= 0 || image.height <= 0) return bad("the image is empty");
    if (image.depth != 1 && image.depth != 4 && image.depth != 8 && image.depth != 24)
        return bad("the image has an unknown depth");
    if (image.pixels.size() != image.stride() * static_cast<std::size_t>(image.height))
        return bad("the pixel buffer does not match the size");
    if (image.depth != 24) {
        const std::size_t entries = std::size_t{1} << image.depth;
        if (image.palette.empty() || image.palette.size() > entries) return bad("the palette does not match the depth");
        const auto maxIndex = static_cast<std::uint8_t>(entries - 1);
        if (image.depth != 8 &&
            std::any_of(image.pixels.begin(), image.pixels.end(), [&](std::uint8_t v) { return v > maxIndex; }))
            return bad("a pixel lies outside the palette");
    }
    return true;
}

Result<std::vector<std::uint8_t>> encode(const Image& image, SaveFormat format, const SaveOptions& options) {
    std::string why;
    if (!isWellFormed(image, &why)) return fail("cannot write: " + why);
    try {
        switch (format) {
        case SaveFormat::Bmp: return encodeBmp(image);
        case SaveFormat::Gif: return encodeGif(image);
        case SaveFormat::Jpeg: return encodeJpeg(image, std::clamp(options.jpegQuality, 1, 100));
        case SaveFormat::Tiff: return encodeTiff(image, false);
        case SaveFormat::CompressedTiff: return encodeTiff(image, true);
        case SaveFormat::Png: return encodePng(image);
        }
    } catch (const kv::LibraryUnavailable& e) {
        return fail("cannot write: " + std::string(e.what()), ErrorKind::Io);
    }
    return fail("cannot write: unknown format", ErrorKind::Unsupported);
}

}  // namespace img
