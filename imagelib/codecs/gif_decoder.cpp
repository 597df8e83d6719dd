// GIF reader: GIF87a/89a, interlaced or not, local or global colour table;
// only the first image is decoded, placed on the logical screen, with its
// transparent pixels and the uncovered screen in the background colour.
#include "gif_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <gif_lib.h>

#include "codecs.h"

namespace img {

namespace {

struct MemoryReader {
    Bytes data;
    std::size_t position = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* out, int wanted) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    if (wanted <= 0) return 0;
    const std::size_t left = reader->data.size() - reader->position;
    const std::size_t n = std::min(left, static_cast<std::size_t>(wanted));
    std::memcpy(out, reader->data.data() + reader->position, n);
    reader->position += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

Error gifError(const char* what, int code) {
    const char* text = GifErrorString(code);
    return fail(std::string("gif: ") + what + (text ? std::string(": ") + text : std::string()));
}

struct Control {
    bool transparent = false;
    int transparentIndex = -1;
};

// The depth that holds every index of a colour table of that many entries.
int depthFor(int colours) {
    if (colours <= 2) return 1;
    if (colours <= 16) return 4;
    return 8;
}

// A file without any colour table gets a grey ramp of the size its screen
// descriptor announces, as other readers do.
std::vector<Rgb> defaultPalette(Bytes data) {
    const int bits = data.size() > 10 ? (data[10] & 0x07) + 1 : 8;
    const int count = 1 << bits;
    std::vector<Rgb> ramp(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto v = static_cast<std::uint8_t>(count == 1 ? 0 : i * 255 / (count - 1));
        ramp[static_cast<std::size_t>(i)] = Rgb{v, v, v};
    }
    return ramp;
}

std::vector<Rgb> toPalette(const ColorMapObject* map) {
    std::vector<Rgb> out;
    for (int i = 0; i < map->ColorCount; ++i) {
        const GifColorType& c = map->Colors[i];
        out.push_back(Rgb{c.Red, c.Green, c.Blue});
    }
    return out;
}

// Reads the frame's rows (in interlace order when it is interlaced) and hands
// each to put(y, row).
template <typename Put>
bool readRows(GifFileType* gif, int width, int height, bool interlaced, std::vector<std::uint8_t>& line, Put put) {
    line.resize(static_cast<std::size_t>(std::max(width, 1)));
    auto one = [&](int y) {
        if (DGifGetLine(gif, line.data(), width) == GIF_ERROR) return false;
        put(y, line.data());
        return true;
    };
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            if (!one(y)) return false;
        return true;
    }
    static constexpr int start[] = {0, 4, 2, 1};
    static constexpr int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass])
            if (!one(y)) return false;
    return true;
}

}  // namespace

bool sniffGif(Bytes data) {
    return data.size() >= 6 && std::memcmp(data.data(), "GIF8", 4) == 0 && (data[4] == '7' || data[4] == '9') &&
           data[5] == 'a';
}

Result<Image> decodeGif(Bytes data, const Limits& limits) {
    if (!sniffGif(data)) return fail("gif: not a GIF file");
    MemoryReader reader{data};
    int code = 0;
    GifPtr gif(DGifOpen(&reader, readFromMemory, &code));
    if (!gif) return gifError("cannot read the header", code);

    Control control;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return gifError("cannot read a record", gif->Error);
        if (record == TERMINATE_RECORD_TYPE) return fail("gif: the file holds no image");
        if (record == EXTENSION_RECORD_TYPE) {
            int extCode = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &extCode, &ext) == GIF_ERROR)
                return gifError("cannot read an extension", gif->Error);
            if (extCode == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                control.transparent = (ext[1] & 0x01) != 0;
                control.transparentIndex = ext[4];
            }
            while (ext) {
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR)
                    return gifError("cannot read an extension", gif->Error);
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) return fail("gif: unknown record in the file");
        break;
    }
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return gifError("cannot read the image descriptor", gif->Error);

    const GifImageDesc& frame = gif->Image;
    if (frame.Left < 0 || frame.Top < 0 || frame.Width < 0 || frame.Height < 0)
        return fail("gif: bad image position");
    // A frame that runs past the logical screen grows the screen rather than
    // being cut, so no pixel of the file is lost.
    const std::int64_t canvasW = std::max<std::int64_t>(gif->SWidth, std::int64_t{frame.Left} + frame.Width);
    const std::int64_t canvasH = std::max<std::int64_t>(gif->SHeight, std::int64_t{frame.Top} + frame.Height);
    std::string why;
    if (!withinLimits(limits, canvasW, canvasH, &why, "gif")) return fail(why);
    if (canvasW <= 0 || canvasH <= 0) return fail("gif: the image is empty");
    const int width = static_cast<int>(canvasW);
    const int height = static_cast<int>(canvasH);

    const bool local = frame.ColorMap != nullptr;
    std::vector<Rgb> global = gif->SColorMap ? toPalette(gif->SColorMap) : std::vector<Rgb>{};
    std::vector<Rgb> colours = local ? toPalette(frame.ColorMap) : (gif->SColorMap ? global : defaultPalette(data));
    if (colours.empty()) colours.push_back(Rgb{});

    Rgb background{};
    bool backgroundInTable = false;
    if (!global.empty() && gif->SBackGroundColor >= 0 && gif->SBackGroundColor < static_cast<int>(global.size())) {
        background = global[static_cast<std::size_t>(gif->SBackGroundColor)];
        backgroundInTable = true;
    }
    const bool covers = frame.Left == 0 && frame.Top == 0 && frame.Width == width && frame.Height == height;
    const bool transparent = control.transparent && control.transparentIndex >= 0;
    std::vector<std::uint8_t> line;

    // Uncovered screen needs the background colour as an index of the
    // frame's own table; when it has none, compose in RGB instead.
    const bool usePalette = covers || (!local && backgroundInTable);
    if (!usePalette) {
        auto allocated = allocate(width, height, 24, "gif");
        if (!allocated) return allocated.error();
        Image image = std::move(allocated.value());
        for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
            image.pixels[i] = background.r;
            image.pixels[i + 1] = background.g;
            image.pixels[i + 2] = background.b;
        }
        const bool ok = readRows(gif.get(), frame.Width, frame.Height, frame.Interlace, line,
                                 [&](int y, const std::uint8_t* src) {
                                     std::uint8_t* out = image.row(frame.Top + y) + std::size_t(frame.Left) * 3;
                                     for (int x = 0; x < frame.Width; ++x, out += 3) {
                                         const int index = src[x];
                                         if (transparent && index == control.transparentIndex) continue;
                                         const Rgb c = index < static_cast<int>(colours.size())
                                                           ? colours[static_cast<std::size_t>(index)]
                                                           : Rgb{};
                                         out[0] = c.r;
                                         out[1] = c.g;
                                         out[2] = c.b;
                                     }
                                 });
        if (!ok) return gifError("cannot read the pixels", gif->Error);
        return image;
    }

    // Indices beyond a short table still need a palette entry (black), so
    // the depth follows the widest index actually seen.
    auto allocated = allocate(width, height, 8, "gif");
    if (!allocated) return allocated.error();
    Image image = std::move(allocated.value());
    if (!covers) std::fill(image.pixels.begin(), image.pixels.end(), static_cast<std::uint8_t>(gif->SBackGroundColor));
    int widest = covers ? 0 : gif->SBackGroundColor;
    const bool ok = readRows(gif.get(), frame.Width, frame.Height, frame.Interlace, line,
                             [&](int y, const std::uint8_t* src) {
                                 std::uint8_t* out = image.row(frame.Top + y) + frame.Left;
                                 for (int x = 0; x < frame.Width; ++x) {
                                     const int index = src[x];
                                     if (transparent && index == control.transparentIndex) {
                                         // Shown in the background colour.
                                         out[x] = static_cast<std::uint8_t>(covers ? index : gif->SBackGroundColor);
                                     } else {
                                         out[x] = src[x];
                                     }
                                     widest = std::max(widest, static_cast<int>(out[x]));
                                 }
                             });
    if (!ok) return gifError("cannot read the pixels", gif->Error);

    std::vector<Rgb> palette = colours;
    if (transparent && covers && control.transparentIndex < static_cast<int>(palette.size()))
        palette[static_cast<std::size_t>(control.transparentIndex)] = background;
    const int depth = depthFor(std::max(static_cast<int>(palette.size()), widest + 1));
    palette.resize(std::size_t{1} << depth);
    image.depth = depth;
    image.palette = std::move(palette);
    return image;
}

}  // namespace img
