// GIF reader: GIF87a/89a, interlaced or not, local or global colour table;
// only the first image is decoded, placed on the logical screen, with its
// transparent pixels and the uncovered screen in the background colour.
#include "gif_decoder.h"

#include <algorithm>
#include <array>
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

// GIF's LZW with a minimum code size of 9 to 11, which giflib refuses
// (a writer's choice the format allows while codes stay within 12 bits, and
// which other readers show). Only such files come here.
class WideLzw {
public:
    WideLzw(Bytes data, std::size_t position, int minimumCodeSize)
        : data_(data), pos_(position), min_(minimumCodeSize), clear_(1 << minimumCodeSize) {
        reset();
    }

    // The next row of indices, up to 2^minimumCodeSize - 1; false when the
    // data ends early or holds a code not yet defined.
    bool line(std::uint16_t* out, int width) {
        for (int x = 0; x < width;) {
            if (depth_ > 0) {
                out[x++] = stack_[--depth_];
                continue;
            }
            const int code = readCode();
            if (code < 0 || code == clear_ + 1) return false;
            if (code == clear_) {
                reset();
                continue;
            }
            if (prev_ < 0) {
                if (code >= clear_) return false;
                stack_[depth_++] = static_cast<std::uint16_t>(code);
                prev_ = first_ = code;
                continue;
            }
            int c = code;
            if (c > next_ || (c == next_ && next_ >= kCodes)) return false;
            if (c == next_) {
                stack_[depth_++] = static_cast<std::uint16_t>(first_);
                c = prev_;
            }
            while (c > clear_ + 1) {
                stack_[depth_++] = suffix_[static_cast<std::size_t>(c)];
                c = prefix_[static_cast<std::size_t>(c)];
            }
            stack_[depth_++] = static_cast<std::uint16_t>(c);
            first_ = c;
            if (next_ < kCodes) {
                prefix_[static_cast<std::size_t>(next_)] = static_cast<std::uint16_t>(prev_);
                suffix_[static_cast<std::size_t>(next_)] = static_cast<std::uint16_t>(first_);
                ++next_;
                if (next_ == (1 << width_) && width_ < 12) ++width_;
            }
            prev_ = code;
        }
        return true;
    }

private:
    static constexpr int kCodes = 4096;

    void reset() {
        width_ = min_ + 1;
        next_ = clear_ + 2;
        prev_ = -1;
    }
    // Codes are packed from the low bit up across the data sub-blocks.
    int readCode() {
        while (bits_ < width_) {
            if (blockLeft_ == 0) {
                if (pos_ >= data_.size() || data_[pos_] == 0) return -1;
                blockLeft_ = data_[pos_++];
            }
            if (pos_ >= data_.size()) return -1;
            buffer_ |= std::uint32_t{data_[pos_++]} << bits_;
            bits_ += 8;
            --blockLeft_;
        }
        const int code = static_cast<int>(buffer_ & ((1u << width_) - 1));
        buffer_ >>= width_;
        bits_ -= width_;
        return code;
    }

    Bytes data_;
    std::size_t pos_;
    int min_, clear_;
    int width_ = 0, next_ = 0, prev_ = -1, first_ = 0;
    std::size_t blockLeft_ = 0;
    std::uint32_t buffer_ = 0;
    int bits_ = 0;
    std::array<std::uint16_t, kCodes> prefix_{}, suffix_{};
    std::array<std::uint16_t, kCodes + 1> stack_{};
    int depth_ = 0;
};

// Reads the frame's rows (in interlace order when it is interlaced) and hands
// each to put(y, row); getLine(row) reads the next row as stored.
template <typename Pixel, typename GetLine, typename Put>
bool readRows(int width, int height, bool interlaced, std::vector<Pixel>& line, GetLine getLine, Put put) {
    line.resize(static_cast<std::size_t>(std::max(width, 1)));
    auto one = [&](int y) {
        if (!getLine(line.data())) return false;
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

namespace {

// Everything before the first frame's pixels: the screen, the graphic
// control, the frame's descriptor and colour tables, and how the frame is
// to be composed.
struct Opened {
    GifPtr gif;
    MemoryReader reader;
    Control control;
    int wideCodeSize = 0;  // 9 to 11 when giflib refused the code size, else 0
    int left = 0, top = 0, frameWidth = 0, frameHeight = 0;
    bool interlaced = false;
    int width = 0, height = 0;
    std::vector<Rgb> global, colours;
    Rgb background{};
    int backgroundIndex = 0;
    bool local = false, covers = false, transparent = false;
    bool usePalette = false;
};

Result<bool> open(Bytes data, const Limits& limits, Opened& o) {
    if (!sniffGif(data)) return fail("gif: not a GIF file");
    o.reader = MemoryReader{data};
    int code = 0;
    o.gif.reset(DGifOpen(&o.reader, readFromMemory, &code));
    if (!o.gif) return gifError("cannot read the header", code);
    GifFileType* gif = o.gif.get();
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return gifError("cannot read a record", gif->Error);
        if (record == TERMINATE_RECORD_TYPE) return fail("gif: the file holds no image");
        if (record == EXTENSION_RECORD_TYPE) {
            int extCode = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &extCode, &ext) == GIF_ERROR)
                return gifError("cannot read an extension", gif->Error);
            if (extCode == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                o.control.transparent = (ext[1] & 0x01) != 0;
                o.control.transparentIndex = ext[4];
            }
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR)
                    return gifError("cannot read an extension", gif->Error);
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) return fail("gif: unknown record in the file");
        break;
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR) {
        // giflib refuses a minimum code size above 8 once it has read the
        // descriptor and that byte; 9 to 11 still fit 12-bit codes.
        const std::size_t at = o.reader.position;
        if (gif->Error != D_GIF_ERR_READ_FAILED || at == 0 || at > data.size() || data[at - 1] < 9 || data[at - 1] > 11)
            return gifError("cannot read the image descriptor", gif->Error);
        o.wideCodeSize = data[at - 1];
    }

    const GifImageDesc& frame = gif->Image;
    if (frame.Left < 0 || frame.Top < 0 || frame.Width < 0 || frame.Height < 0) return fail("gif: bad image position");
    // A frame that runs past the logical screen grows the screen rather than
    // being cut, so no pixel of the file is lost.
    const std::int64_t canvasW = std::max<std::int64_t>(gif->SWidth, std::int64_t{frame.Left} + frame.Width);
    const std::int64_t canvasH = std::max<std::int64_t>(gif->SHeight, std::int64_t{frame.Top} + frame.Height);
    Error why;
    if (!withinLimits(limits, canvasW, canvasH, &why, "gif")) return why;
    if (canvasW <= 0 || canvasH <= 0) return fail("gif: the image is empty");
    o.width = static_cast<int>(canvasW);
    o.height = static_cast<int>(canvasH);
    o.left = frame.Left;
    o.top = frame.Top;
    o.frameWidth = frame.Width;
    o.frameHeight = frame.Height;
    o.interlaced = frame.Interlace;

    o.local = frame.ColorMap != nullptr;
    o.global = gif->SColorMap ? toPalette(gif->SColorMap) : std::vector<Rgb>{};
    o.colours = o.local ? toPalette(frame.ColorMap) : (gif->SColorMap ? o.global : defaultPalette(data));
    if (o.colours.empty()) o.colours.push_back(Rgb{});
    o.backgroundIndex = gif->SBackGroundColor;
    bool backgroundInTable = false;
    if (!o.global.empty() && o.backgroundIndex >= 0 && o.backgroundIndex < static_cast<int>(o.global.size())) {
        o.background = o.global[static_cast<std::size_t>(o.backgroundIndex)];
        backgroundInTable = true;
    }
    o.covers = o.left == 0 && o.top == 0 && o.frameWidth == o.width && o.frameHeight == o.height;
    o.transparent = o.control.transparent && o.control.transparentIndex >= 0;
    // Uncovered screen needs the background colour as an index of the
    // frame's own table; when it has none, compose in RGB instead. Codes
    // of more than 8 bits do not fit our indices at all.
    o.usePalette = o.wideCodeSize == 0 && (o.covers || (!o.local && backgroundInTable));
    return true;
}

}  // namespace

Result<ImageInfo> probeGif(Bytes data, const Limits& limits) {
    Opened o;
    if (auto opened = open(data, limits, o); !opened) return opened.error();
    if (!o.usePalette) return ImageInfo{o.width, o.height, 24};
    // The header's table and background; indices past the table that the
    // pixels use make the decoded image deeper.
    return ImageInfo{o.width, o.height,
                     depthFor(std::max(static_cast<int>(o.colours.size()), o.covers ? 1 : o.backgroundIndex + 1))};
}

Result<Image> decodeGif(Bytes data, const Limits& limits) {
    Opened o;
    if (auto opened = open(data, limits, o); !opened) return opened.error();
    GifFileType* gif = o.gif.get();
    const int width = o.width, height = o.height;
    const std::vector<Rgb>& colours = o.colours;
    const bool transparent = o.transparent, covers = o.covers;
    const Control& control = o.control;

    if (!o.usePalette) {
        auto allocated = allocate(width, height, 24, "gif");
        if (!allocated) return allocated.error();
        Image image = std::move(allocated.value());
        for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
            image.pixels[i] = o.background.r;
            image.pixels[i + 1] = o.background.g;
            image.pixels[i + 2] = o.background.b;
        }
        auto put = [&](int y, const auto* src) {
            std::uint8_t* out = image.row(o.top + y) + std::size_t(o.left) * 3;
            for (int x = 0; x < o.frameWidth; ++x, out += 3) {
                const int index = src[x];
                if (transparent && index == control.transparentIndex) continue;
                const Rgb c =
                    index < static_cast<int>(colours.size()) ? colours[static_cast<std::size_t>(index)] : Rgb{};
                out[0] = c.r;
                out[1] = c.g;
                out[2] = c.b;
            }
        };
        bool ok = false;
        if (o.wideCodeSize) {
            WideLzw lzw(data, o.reader.position, o.wideCodeSize);
            std::vector<std::uint16_t> line;
            ok = readRows(
                o.frameWidth, o.frameHeight, o.interlaced, line,
                [&](std::uint16_t* row) { return lzw.line(row, o.frameWidth); }, put);
            if (!ok) return fail("gif: cannot read the pixels: the image data ends early or is corrupt");
        } else {
            std::vector<std::uint8_t> line;
            ok = readRows(
                o.frameWidth, o.frameHeight, o.interlaced, line,
                [&](std::uint8_t* row) { return DGifGetLine(gif, row, o.frameWidth) != GIF_ERROR; }, put);
            if (!ok) return gifError("cannot read the pixels", gif->Error);
        }
        return image;
    }

    // Indices beyond a short table still need a palette entry (black), so
    // the depth follows the widest index actually seen.
    auto allocated = allocate(width, height, 8, "gif");
    if (!allocated) return allocated.error();
    Image image = std::move(allocated.value());
    if (!covers) std::fill(image.pixels.begin(), image.pixels.end(), static_cast<std::uint8_t>(o.backgroundIndex));
    int widest = covers ? 0 : o.backgroundIndex;
    std::vector<std::uint8_t> line;
    const bool ok = readRows(
        o.frameWidth, o.frameHeight, o.interlaced, line,
        [&](std::uint8_t* row) { return DGifGetLine(gif, row, o.frameWidth) != GIF_ERROR; },
        [&](int y, const std::uint8_t* src) {
            std::uint8_t* out = image.row(o.top + y) + o.left;
            for (int x = 0; x < o.frameWidth; ++x) {
                const int index = src[x];
                if (transparent && index == control.transparentIndex) {
                    // Shown in the background colour.
                    out[x] = static_cast<std::uint8_t>(covers ? index : o.backgroundIndex);
                } else {
                    out[x] = src[x];
                }
                widest = std::max(widest, static_cast<int>(out[x]));
            }
        });
    if (!ok) return gifError("cannot read the pixels", gif->Error);

    std::vector<Rgb> palette = colours;
    if (transparent && covers && control.transparentIndex < static_cast<int>(palette.size()))
        palette[static_cast<std::size_t>(control.transparentIndex)] = o.background;
    const int depth = depthFor(std::max(static_cast<int>(palette.size()), widest + 1));
    palette.resize(std::size_t{1} << depth);
    image.depth = depth;
    image.palette = std::move(palette);
    return image;
}

}  // namespace img
