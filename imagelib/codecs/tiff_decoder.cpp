// TIFF reader: the first page of what libtiff's RGBA interface reads
// (strips and tiles; none, LZW, Deflate, PackBits, JPEG, CCITT; bilevel,
// grey, palette, RGB, CMYK, YCbCr, Lab; up to 16 bits a sample), and our own
// reading of the layouts it refuses or gets wrong (odd sample sizes, signed
// grey, CIELab, 16-bit CMYK, planar YCbCr); pixels in their stored
// orientation, the Orientation tag and an RGB or grey ICC profile handed on
// with them (a CMYK profile is used here). Alpha is composed over black.
#include "tiff_decoder.h"
#include "tiff_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "codecs.h"
#include "core/colour_profile.h"
#include "tiff_colour.h"

namespace img {
namespace tiff {

namespace {

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    auto* s = static_cast<MemoryStream*>(handle);
    if (size <= 0 || s->position >= s->size) return 0;
    const std::size_t n = std::min(s->size - s->position, static_cast<std::size_t>(size));
    std::memcpy(buffer, s->data + s->position, n);
    s->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t size) {
    auto* s = static_cast<MemoryStream*>(handle);
    if (!s->out || size < 0) return 0;
    const std::size_t n = static_cast<std::size_t>(size);
    if (s->position + n > s->out->size()) s->out->resize(s->position + n);
    std::memcpy(s->out->data() + s->position, buffer, n);
    s->position += n;
    return size;
}

std::size_t streamSize(const MemoryStream* s) { return s->out ? s->out->size() : s->size; }

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    auto* s = static_cast<MemoryStream*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = s->position;
    else if (whence == SEEK_END)
        base = streamSize(s);
    const std::uint64_t target = base + offset;
    // Reading: never past the end. Writing: libtiff may seek past the end
    // and write there, which grows the buffer.
    if (target > (std::uint64_t{1} << 40)) return static_cast<toff_t>(-1);
    if (!s->out && target > s->size) return static_cast<toff_t>(-1);
    s->position = static_cast<std::size_t>(target);
    return target;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return streamSize(static_cast<MemoryStream*>(handle)); }
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

int onError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* s = static_cast<MemoryStream*>(user);
    if (s && s->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        s->error = text;
    }
    return 1;
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Some of libtiff's paths report through the process-wide handlers only.
void silenceGlobalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

}  // namespace

TIFF* open(MemoryStream& stream, const char* mode) {
    silenceGlobalHandlers();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &stream);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &stream);
    // Nothing in a sane file needs a single buffer this large; a hostile
    // header asking for more is refused instead of swapping the machine.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t{1} << 30);
    TIFF* tif = TIFFClientOpenExt("memory", mode, &stream, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                  unmapProc, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

}  // namespace tiff

namespace {

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

struct RgbaCloser {
    TIFFRGBAImage* image;
    ~RgbaCloser() { TIFFRGBAImageEnd(image); }
};

enum class Kind { Grey8, GreyLow, Palette, Rgb24 };

inline std::uint8_t red(std::uint32_t p) { return static_cast<std::uint8_t>(TIFFGetR(p)); }
inline std::uint8_t green(std::uint32_t p) { return static_cast<std::uint8_t>(TIFFGetG(p)); }
inline std::uint8_t blue(std::uint32_t p) { return static_cast<std::uint8_t>(TIFFGetB(p)); }

Error tiffError(const tiff::MemoryStream& stream, const char* what) {
    return fail(std::string("tiff: ") + what + (stream.error.empty() ? std::string() : ": " + stream.error));
}

struct Outcome {
    Result<Image> image;
    bool tooManyColours = false;
    bool refusedLayout = false;  // the RGBA interface has no reader for it
};

Outcome decodeAs(TIFF* tif, tiff::MemoryStream& stream, Kind kind, int depth) {
    char message[1024] = {};
    TIFFRGBAImage rgba{};
    if (!TIFFRGBAImageBegin(&rgba, tif, 1, message)) return {fail(std::string("tiff: ") + message), false, true};
    RgbaCloser closer{&rgba};
    // Rows as stored: readers do not turn pixels by the Orientation tag.
    rgba.req_orientation = rgba.orientation;

    const int width = static_cast<int>(rgba.width);
    const int height = static_cast<int>(rgba.height);
    auto allocated = allocate(width, height, kind == Kind::Rgb24 ? 24 : 8, "tiff");
    if (!allocated) return {allocated.error()};
    Image image = std::move(allocated.value());

    // Bands follow the file's strips or tiles, so no strip is decoded twice.
    std::uint32_t band = 0;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
    if (band == 0 || band > rgba.height) band = rgba.height;
    if (band < 64 && rgba.height >= 64) band = (64 / band) * band;
    std::vector<std::uint32_t> raster;
    try {
        raster.resize(static_cast<std::size_t>(width) * band);
    } catch (const std::bad_alloc&) {
        return {fail("tiff: out of memory", ErrorKind::OutOfMemory)};
    }

    std::unordered_map<std::uint32_t, std::uint8_t> indexOf;
    std::vector<Rgb> colours;
    const std::size_t capacity = std::size_t{1} << depth;
    for (std::uint32_t y = 0; y < rgba.height; y += band) {
        const std::uint32_t rows = std::min(band, rgba.height - y);
        rgba.row_offset = static_cast<int>(y);
        rgba.col_offset = 0;
        if (!TIFFRGBAImageGet(&rgba, raster.data(), rgba.width, rows))
            return {tiffError(stream, "cannot read the pixels")};
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint32_t* in = raster.data() + static_cast<std::size_t>(r) * width;
            std::uint8_t* out = image.row(static_cast<int>(y + r));
            switch (kind) {
            case Kind::Rgb24:
                for (int x = 0; x < width; ++x) {
                    *out++ = red(in[x]);
                    *out++ = green(in[x]);
                    *out++ = blue(in[x]);
                }
                break;
            case Kind::Grey8:
                for (int x = 0; x < width; ++x) out[x] = red(in[x]);
                break;
            case Kind::GreyLow: {
                const int divisor = depth == 1 ? 255 : 17;
                for (int x = 0; x < width; ++x) out[x] = static_cast<std::uint8_t>(red(in[x]) / divisor);
                break;
            }
            case Kind::Palette:
                for (int x = 0; x < width; ++x) {
                    const std::uint32_t key = in[x] & 0x00FFFFFFu;
                    auto found = indexOf.find(key);
                    if (found == indexOf.end()) {
                        if (colours.size() == capacity)
                            return {fail("tiff: more colours than the palette holds"), true};
                        found = indexOf.emplace(key, static_cast<std::uint8_t>(colours.size())).first;
                        colours.push_back(Rgb{red(in[x]), green(in[x]), blue(in[x])});
                    }
                    out[x] = found->second;
                }
                break;
            }
        }
    }

    image.depth = kind == Kind::Rgb24 ? 24 : depth;
    if (kind != Kind::Rgb24) image.palette.assign(capacity, Rgb{});
    switch (kind) {
    case Kind::Grey8:
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            image.palette[static_cast<std::size_t>(i)] = Rgb{v, v, v};
        }
        break;
    case Kind::GreyLow:
        for (std::size_t i = 0; i < capacity; ++i) {
            const auto v = static_cast<std::uint8_t>(depth == 1 ? i * 255 : i * 17);
            image.palette[i] = Rgb{v, v, v};
        }
        break;
    case Kind::Palette: std::copy(colours.begin(), colours.end(), image.palette.begin()); break;
    case Kind::Rgb24: break;
    }
    return {std::move(image)};
}

// Sample layouts the RGBA interface refuses (2, 4, 12, 24 or 32-bit colour
// samples, grey with alpha at odd depths) or gets wrong (signed grey,
// CIELab, 16-bit CMYK, planar YCbCr) read strip by strip here: any integer
// sample size, chunky or planar. Extra samples are dropped.
// FIXME: tiled files of these layouts are still refused.
enum class Model { Grey, Rgb, Lab, YCbCr, Cmyk };

// The file's YCbCr coefficients and reference black and white.
tiff::YCbCrToRgb yccOf(TIFF* tif) {
    float* coefficients = nullptr;
    float* reference = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRCOEFFICIENTS, &coefficients);
    TIFFGetFieldDefaulted(tif, TIFFTAG_REFERENCEBLACKWHITE, &reference);
    static constexpr float kRec601[3] = {0.299f, 0.587f, 0.114f};
    static constexpr float kFullRange[6] = {0, 255, 128, 255, 128, 255};
    return tiff::YCbCrToRgb(coefficients ? coefficients : kRec601, reference ? reference : kFullRange);
}

// Planar YCbCr with subsampled chroma (4:2:2, 4:2:0, 4:1:1, 4:1:0): the
// chroma planes are a fraction of the luma plane's width and height, which
// libtiff's strip sizes and predictor do not know for separate planes. So
// they are read through a second handle on the same bytes, told their own
// width, height and rows a strip; each chroma sample then covers its block
// of luma samples.
Result<Image> decodeSubsampledYCbCr(TIFF* tif, tiff::MemoryStream& stream, std::uint32_t width, std::uint32_t height,
                                    std::uint16_t subH, std::uint16_t subV) {
    auto valid = [](std::uint16_t n) { return n == 1 || n == 2 || n == 4; };
    if (!valid(subH) || !valid(subV)) return fail("tiff: unsupported YCbCr subsampling", ErrorKind::Unsupported);
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
    const std::uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    const std::uint32_t chromaWidth = (width + subH - 1) / subH, chromaHeight = (height + subV - 1) / subV;
    const std::uint32_t chromaRowsPerStrip = (rowsPerStrip + subV - 1) / subV;
    if (TIFFNumberOfStrips(tif) < strips * 3) return fail("tiff: strips are missing");
    if (std::uint64_t{width} * rowsPerStrip > (std::uint64_t{1} << 30))
        return fail("tiff: a strip is larger than the limit", ErrorKind::TooLarge);

    std::vector<std::uint8_t> luma, cb, cr;
    try {
        luma.resize(std::size_t{width} * height);
        cb.resize(std::size_t{chromaWidth} * chromaHeight);
        cr.resize(cb.size());
    } catch (const std::bad_alloc&) {
        return fail("tiff: out of memory", ErrorKind::OutOfMemory);
    }
    auto readPlane = [](TIFF* t, tiff::MemoryStream& s, std::uint32_t first, std::uint32_t count,
                        std::uint32_t planeWidth, std::uint32_t planeHeight, std::uint32_t rows,
                        std::vector<std::uint8_t>& plane) -> Result<bool> {
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t top = k * rows;
            if (top >= planeHeight) break;
            const std::uint32_t n = std::min(rows, planeHeight - top);
            const tmsize_t wanted = static_cast<tmsize_t>(std::size_t{planeWidth} * n);
            if (TIFFReadEncodedStrip(t, first + k, plane.data() + std::size_t{planeWidth} * top, wanted) < wanted)
                return tiffError(s, "cannot read the pixels");
        }
        return true;
    };
    if (auto read = readPlane(tif, stream, 0, strips, width, height, rowsPerStrip, luma); !read) return read.error();

    tiff::MemoryStream chromaStream;
    chromaStream.data = stream.data;
    chromaStream.size = stream.size;
    std::unique_ptr<TIFF, TiffCloser> chroma(tiff::open(chromaStream, "rm"));
    if (!chroma) return tiffError(chromaStream, "cannot read the header");
    TIFFSetField(chroma.get(), TIFFTAG_IMAGEWIDTH, chromaWidth);
    TIFFSetField(chroma.get(), TIFFTAG_IMAGELENGTH, chromaHeight);
    TIFFSetField(chroma.get(), TIFFTAG_ROWSPERSTRIP, chromaRowsPerStrip);
    for (int plane = 1; plane <= 2; ++plane) {
        auto read = readPlane(chroma.get(), chromaStream, strips * static_cast<std::uint32_t>(plane), strips,
                              chromaWidth, chromaHeight, chromaRowsPerStrip, plane == 1 ? cb : cr);
        if (!read) return read.error();
    }

    auto allocated = allocate(static_cast<int>(width), static_cast<int>(height), 24, "tiff");
    if (!allocated) return allocated.error();
    Image image = std::move(allocated.value());
    const tiff::YCbCrToRgb ycc = yccOf(tif);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* out = image.row(static_cast<int>(y));
        const std::size_t chromaRow = std::size_t{y / subV} * chromaWidth;
        for (std::uint32_t x = 0; x < width; ++x, out += 3) {
            const std::size_t c = chromaRow + x / subH;
            ycc.convert(luma[std::size_t{y} * width + x], cb[c], cr[c], out);
        }
    }
    return image;
}

Result<Image> decodeSamples(TIFF* tif, tiff::MemoryStream& stream, std::uint32_t width, std::uint32_t height,
                            std::uint16_t photometric, std::uint16_t bits, std::uint16_t samples,
                            const colour::CmykToSrgb* cmykProfile = nullptr) {
    std::uint16_t planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    const bool chunky = planar == PLANARCONFIG_CONTIG;
    Model model;
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE: model = Model::Grey; break;
    case PHOTOMETRIC_RGB: model = Model::Rgb; break;
    case PHOTOMETRIC_CIELAB: model = Model::Lab; break;
    case PHOTOMETRIC_YCBCR: model = Model::YCbCr; break;
    case PHOTOMETRIC_SEPARATED: {
        std::uint16_t inks = INKSET_CMYK;
        TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
        if (inks != INKSET_CMYK) return fail("tiff: unsupported ink set", ErrorKind::Unsupported);
        model = Model::Cmyk;
        break;
    }
    default: return fail("tiff: unsupported sample layout", ErrorKind::Unsupported);
    }
    const int colours = model == Model::Grey ? 1 : model == Model::Cmyk ? 4 : 3;
    // Signed samples are read for grey, where the full signed range runs
    // from black to white; CIELab's a and b are signed whatever the tag says.
    const bool signedGrey = format == SAMPLEFORMAT_INT && model == Model::Grey && (bits == 8 || bits == 16);
    // 32-bit signed grey holds narrower data (a 16-bit scan, say): its
    // black and white come from the values it holds, below.
    const bool wideGrey = format == SAMPLEFORMAT_INT && model == Model::Grey && bits == 32;
    // Floating-point samples run from 0 (black) to 1 (white).
    const bool floating =
        format == SAMPLEFORMAT_IEEEFP && (bits == 32 || bits == 64) && (model == Model::Grey || model == Model::Rgb);
    if (TIFFIsTiled(tif) || (format != SAMPLEFORMAT_UINT && !signedGrey && !wideGrey && !floating) || bits < 1 ||
        (bits > 32 && !floating) || samples < colours)
        return fail("tiff: unsupported sample layout", ErrorKind::Unsupported);
    if (model == Model::Lab && bits != 8 && bits != 16)
        return fail("tiff: CIELab needs 8 or 16 bits a sample", ErrorKind::Unsupported);
    // Chunky YCbCr is packed in blocks that libtiff's own reader unpacks.
    if (model == Model::YCbCr && (chunky || bits != 8))
        return fail("tiff: unsupported YCbCr layout", ErrorKind::Unsupported);
    if (model == Model::Cmyk && !chunky) return fail("tiff: planar CMYK is not supported", ErrorKind::Unsupported);

    std::uint16_t subH = 1, subV = 1;
    if (model == Model::YCbCr) TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &subH, &subV);
    if (subH != 1 || subV != 1) return decodeSubsampledYCbCr(tif, stream, width, height, subH, subV);

    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
    const std::uint64_t perRow = chunky ? std::uint64_t{width} * samples : width;
    const std::uint64_t rowBytes = (perRow * bits + 7) / 8;
    // Samples a pixel and rows a strip both come from the header; a strip
    // buffer they make huge is refused rather than allocated.
    if (samples > 16 || rowBytes * rowsPerStrip > (std::uint64_t{1} << 30))
        return fail("tiff: a strip is larger than the limit", ErrorKind::TooLarge);
    const std::uint32_t stripsPerPlane = (height + rowsPerStrip - 1) / rowsPerStrip;
    if (TIFFNumberOfStrips(tif) < (chunky ? stripsPerPlane : stripsPerPlane * std::uint32_t{samples}))
        return fail("tiff: strips are missing");

    auto allocated = allocate(static_cast<int>(width), static_cast<int>(height), model == Model::Grey ? 8 : 24, "tiff");
    if (!allocated) return allocated.error();
    Image image = std::move(allocated.value());
    if (model == Model::Grey)
        for (int i = 0; i < 256; ++i)
            image.palette[static_cast<std::size_t>(i)] = Rgb{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    std::vector<std::uint8_t> strip;
    try {
        strip.resize(static_cast<std::size_t>(rowBytes * rowsPerStrip));
    } catch (const std::bad_alloc&) {
        return fail("tiff: out of memory", ErrorKind::OutOfMemory);
    }
    std::uint64_t maxValue = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    // libtiff hands 16 and 32-bit samples over in native order; other sizes
    // stay a big-endian bit stream.
    auto sample = [&](const std::uint8_t* row, std::uint64_t i) -> std::uint64_t {
        if (bits == 8) return row[i];
        if (bits == 16) {
            std::uint16_t v;
            std::memcpy(&v, row + i * 2, 2);
            return v;
        }
        if (bits == 32) {
            std::uint32_t v;
            std::memcpy(&v, row + i * 4, 4);
            return v;
        }
        if (bits == 64) {
            std::uint64_t v;
            std::memcpy(&v, row + i * 8, 8);
            return v;
        }
        std::uint64_t bit = i * bits, v = 0;
        for (int b = 0; b < bits; ++b, ++bit) v = (v << 1) | ((row[bit >> 3] >> (7 - (bit & 7))) & 1);
        return v;
    };
    const std::uint64_t half = std::uint64_t{1} << (bits - 1);
    // A sample as an 8-bit code: unsigned ones scaled to 0..255; signed
    // grey moved up by half its range first; CIELab's a and b kept as signed
    // values a unit apart, offset by 128.
    auto code = [&](std::uint64_t v, int channel) -> std::uint8_t {
        if (model == Model::Lab && channel > 0) {
            const double value = bits == 8 ? static_cast<std::int8_t>(v) : static_cast<std::int16_t>(v) / 256.0;
            return static_cast<std::uint8_t>(std::clamp(std::lround(value) + 128, 0L, 255L));
        }
        std::uint8_t out = 0;
        if (floating) {
            double value = 0;
            if (bits == 32) {
                float f;
                const auto word = static_cast<std::uint32_t>(v);
                std::memcpy(&f, &word, 4);
                value = f;
            } else {
                std::memcpy(&value, &v, 8);
            }
            out = std::isnan(value) ? 0 : static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
        } else if (wideGrey) {
            const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
            const std::uint64_t clamped =
                value < 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(value), maxValue);
            out = static_cast<std::uint8_t>((clamped * 255 + maxValue / 2) / maxValue);
        } else {
            if (signedGrey) v = v ^ half;  // two's complement to offset binary
            out = static_cast<std::uint8_t>((v * 255 + maxValue / 2) / maxValue);
        }
        return photometric == PHOTOMETRIC_MINISWHITE ? static_cast<std::uint8_t>(255 - out) : out;
    };
    if (wideGrey) {
        // White is the largest value held, rounded up to a whole number of
        // bits (a 16-bit scan's 65535, a 12-bit camera's 4095); a pass over
        // the strips finds it.
        std::int64_t largest = 0;
        for (std::uint32_t k = 0; k < stripsPerPlane; ++k) {
            const std::uint32_t rows = std::min(rowsPerStrip, height - k * rowsPerStrip);
            const tmsize_t wanted = static_cast<tmsize_t>(rowBytes * rows);
            if (TIFFReadEncodedStrip(tif, k, strip.data(), wanted) < wanted)
                return tiffError(stream, "cannot read the pixels");
            for (std::uint32_t r = 0; r < rows; ++r)
                for (std::uint32_t x = 0; x < width; ++x) {
                    const auto value = static_cast<std::int32_t>(
                        static_cast<std::uint32_t>(sample(strip.data() + r * rowBytes, std::uint64_t{x} * samples)));
                    largest = std::max<std::int64_t>(largest, value);
                }
        }
        maxValue = 255;
        while (maxValue < static_cast<std::uint64_t>(largest)) maxValue = maxValue * 2 + 1;
    }
    const tiff::LabToRgb lab;
    std::vector<std::uint8_t> inks(model == Model::Cmyk && cmykProfile ? std::size_t{width} * 4 : 0);
    const int planes = chunky ? 1 : colours;
    for (int plane = 0; plane < planes; ++plane) {
        for (std::uint32_t k = 0; k < stripsPerPlane; ++k) {
            const std::uint32_t first = k * rowsPerStrip;
            const std::uint32_t rows = std::min(rowsPerStrip, height - first);
            const tmsize_t wanted = static_cast<tmsize_t>(rowBytes * rows);
            if (TIFFReadEncodedStrip(tif, static_cast<std::uint32_t>(plane) * stripsPerPlane + k, strip.data(),
                                     wanted) < wanted)
                return tiffError(stream, "cannot read the pixels");
            for (std::uint32_t r = 0; r < rows; ++r) {
                const std::uint8_t* in = strip.data() + r * rowBytes;
                std::uint8_t* out = image.row(static_cast<int>(first + r));
                for (std::uint32_t x = 0; x < width; ++x) {
                    if (model == Model::Grey) {
                        out[x] = code(sample(in, chunky ? std::uint64_t{x} * samples : x), 0);
                    } else if (model == Model::Lab && chunky) {
                        // L over its full range; a and b signed, 16-bit ones in 1/256 units.
                        const std::uint64_t at = std::uint64_t{x} * samples;
                        const double l = static_cast<double>(sample(in, at)) * 100.0 / static_cast<double>(maxValue);
                        const std::uint64_t a = sample(in, at + 1), b = sample(in, at + 2);
                        const double av =
                            bits == 8 ? static_cast<std::int8_t>(a) : static_cast<std::int16_t>(a) / 256.0;
                        const double bv =
                            bits == 8 ? static_cast<std::int8_t>(b) : static_cast<std::int16_t>(b) / 256.0;
                        lab.convert(l, av, bv, out + x * 3);
                    } else if (model == Model::Cmyk && cmykProfile) {
                        const std::uint64_t at = std::uint64_t{x} * samples;
                        for (int c = 0; c < 4; ++c) inks[x * 4 + c] = code(sample(in, at + c), c);
                    } else if (model == Model::Cmyk) {
                        const std::uint64_t at = std::uint64_t{x} * samples;
                        tiff::cmykToRgb(code(sample(in, at), 0), code(sample(in, at + 1), 1),
                                        code(sample(in, at + 2), 2), code(sample(in, at + 3), 3), out + x * 3);
                    } else if (chunky) {
                        for (int c = 0; c < 3; ++c)
                            out[x * 3 + c] = code(sample(in, std::uint64_t{x} * samples + c), c);
                    } else {
                        out[x * 3 + plane] = code(sample(in, x), plane);
                    }
                }
                if (model == Model::Cmyk && cmykProfile) cmykProfile->convert(inks.data(), out, width);
            }
        }
    }
    // Planar CIELab and YCbCr codes are in place; now their colours.
    if (model == Model::Lab && !chunky) {
        for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
            std::uint8_t* p = image.pixels.data() + i;
            lab.convert(p[0] * (100.0 / 255.0), p[1] - 128.0, p[2] - 128.0, p);
        }
    } else if (model == Model::YCbCr) {
        const tiff::YCbCrToRgb ycc = yccOf(tif);
        for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
            std::uint8_t* p = image.pixels.data() + i;
            ycc.convert(p[0], p[1], p[2], p);
        }
    }
    return image;
}

}  // namespace

bool sniffTiff(Bytes data) {
    if (data.size() < 4) return false;
    const bool little = data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0;
    const bool big = data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43);
    return little || big;
}

namespace {

// The first directory's tags that decide the size and the way to decode.
struct Directory {
    std::uint32_t width = 0, height = 0;
    std::uint16_t photometric = 0, bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    int orientation = 1;

    bool grey() const { return photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE; }
    // libtiff's RGBA interface shows these with wrong colours rather than
    // failing: planar YCbCr, CIELab (its D50 white unadapted, so white is
    // cream), signed grey (as if unsigned) and 16-bit CMYK (refused).
    bool ownReader() const {
        return (photometric == PHOTOMETRIC_YCBCR && planar == PLANARCONFIG_SEPARATE) ||
               photometric == PHOTOMETRIC_CIELAB || (grey() && format == SAMPLEFORMAT_INT) ||
               (photometric == PHOTOMETRIC_SEPARATED && bits == 16);
    }
    // One sample a pixel keeps its palette form; anything with more samples
    // (colour, or alpha to compose) becomes 24 bits.
    int depth() const {
        if (samples == 1 && (grey() || (photometric == PHOTOMETRIC_PALETTE && bits <= 8)))
            return bits == 1 ? 1 : bits <= 4 ? 4 : 8;
        return 24;
    }
};

Result<Directory> readDirectory(TIFF* tif, const Limits& limits) {
    Directory d;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d.height))
        return fail("tiff: the image has no size");
    Error why;
    if (!withinLimits(limits, d.width, d.height, &why, "tiff")) return why;
    if (d.width == 0 || d.height == 0) return fail("tiff: the image is empty");
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &d.photometric)) d.photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &d.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &d.samples);
    // A file without the Photometric tag gets libtiff's guess, grey for
    // four 8-bit samples; an ink set of CMYK says what they are, and the
    // handle is told so that every path reads them as inks.
    std::uint16_t inks = 0;
    if (d.grey() && d.samples >= 4 && TIFFGetField(tif, TIFFTAG_INKSET, &inks) && inks == INKSET_CMYK) {
        d.photometric = PHOTOMETRIC_SEPARATED;
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &d.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &d.format);
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 && orientation <= 8)
        d.orientation = orientation;
    return d;
}

// The embedded ICC profile (tag 34675), empty when there is none.
std::vector<std::uint8_t> iccProfileOf(TIFF* tif) {
    std::uint32_t length = 0;
    const void* bytes = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_ICCPROFILE, &length, &bytes) || !bytes || length == 0) return {};
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    return std::vector<std::uint8_t>(p, p + length);
}

// Opens data through stream (which tif then reads from, so both belong to
// the caller and stream must outlive tif) and reads the first directory.
Result<Directory> openTiff(Bytes data, const Limits& limits, tiff::MemoryStream& stream,
                           std::unique_ptr<TIFF, TiffCloser>& tif) {
    if (!sniffTiff(data)) return fail("tiff: not a TIFF file");
    stream.data = data.data();
    stream.size = data.size();
    tif.reset(tiff::open(stream, "rm"));
    if (!tif) return tiffError(stream, "cannot read the header");
    return readDirectory(tif.get(), limits);
}

}  // namespace

// The size, and the depth of the path decodeTiff would take (grey and
// palette files keep theirs when the RGBA interface reads them; our own
// sample reader makes 8-bit grey or 24 bits).
Result<ImageInfo> probeTiff(Bytes data, const Limits& limits) {
    tiff::MemoryStream stream;
    std::unique_ptr<TIFF, TiffCloser> tif;
    auto d = openTiff(data, limits, stream, tif);
    if (!d) return d.error();
    const int width = static_cast<int>(d->width), height = static_cast<int>(d->height);
    char message[1024] = {};
    if (d->ownReader() || !TIFFRGBAImageOK(tif.get(), message))
        return ImageInfo{width, height, d->grey() ? 8 : 24, d->orientation};
    return ImageInfo{width, height, d->depth(), d->orientation};
}

namespace {

Result<Image> decodeDirectory(TIFF* tif, tiff::MemoryStream& stream, const Directory& d,
                              std::vector<std::uint8_t>& profile, const Limits& limits) {
    // A CMYK profile is used while the inks are at hand, by our own reader;
    // where that reader cannot go, the picture comes out as libtiff shows
    // it and the profile stays for the caller to report.
    std::unique_ptr<colour::CmykToSrgb> cmyk;
    if (limits.colourManage && d.photometric == PHOTOMETRIC_SEPARATED && !profile.empty())
        cmyk = colour::CmykToSrgb::create(profile, false, nullptr);
    if (cmyk) {
        auto managed = decodeSamples(tif, stream, d.width, d.height, d.photometric, d.bits, d.samples, cmyk.get());
        if (managed) {
            profile.clear();
            return managed;
        }
    }
    const auto samplesDecode = [&] {
        return decodeSamples(tif, stream, d.width, d.height, d.photometric, d.bits, d.samples);
    };
    if (d.ownReader()) return samplesDecode();
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) {
        auto fallback = samplesDecode();
        if (fallback) return fallback;
        return fail(std::string("tiff: ") + message);
    }

    Kind kind = Kind::Rgb24;
    const int depth = d.depth();
    if (depth != 24) kind = d.grey() ? (d.bits <= 4 ? Kind::GreyLow : Kind::Grey8) : Kind::Palette;
    Outcome outcome = decodeAs(tif, stream, kind, depth);
    if (outcome.tooManyColours) outcome = decodeAs(tif, stream, Kind::Rgb24, 24);
    if (!outcome.image.ok() && outcome.refusedLayout) {
        auto fallback = samplesDecode();
        if (fallback) return fallback;
    }
    return std::move(outcome.image);
}

}  // namespace

namespace {

// How far a strip image's last strip runs past the end of the file, when
// every other strip is whole: a file cut short in its last strip. Zero
// otherwise (and for tiles and separate planes).
std::uint64_t lastStripShortfall(TIFF* tif, const Directory& d, std::size_t size) {
    if (TIFFIsTiled(tif) || d.planar != PLANARCONFIG_CONTIG) return 0;
    const std::uint32_t strips = TIFFNumberOfStrips(tif);
    if (strips == 0) return 0;
    for (std::uint32_t k = 0; k + 1 < strips; ++k)
        if (TIFFGetStrileOffset(tif, k) + TIFFGetStrileByteCount(tif, k) > size) return 0;
    const std::uint64_t offset = TIFFGetStrileOffset(tif, strips - 1);
    const std::uint64_t end = offset + TIFFGetStrileByteCount(tif, strips - 1);
    // A strip that starts past the end, or claims far more than any strip
    // holds, is damage rather than a cut.
    if (offset >= size || end <= size || end - size > (std::uint64_t{1} << 28)) return 0;
    return end - size;
}

// A copy of the file's bytes with `shortfall` bytes of `fill` after them.
struct Padded {
    std::vector<std::uint8_t> bytes;
    tiff::MemoryStream stream;
    std::unique_ptr<TIFF, TiffCloser> tif;
    Padded(Bytes data, std::uint64_t shortfall, std::uint8_t fill) : bytes(data.begin(), data.end()) {
        bytes.resize(data.size() + shortfall, fill);
        stream.data = bytes.data();
        stream.size = bytes.size();
        tif.reset(tiff::open(stream, "rm"));
    }
};

// How many rows of the last strip the file's own bytes hold: as many as
// decode alike whether zeros or ones follow the bytes (decoding no more
// than those rows, so that the codec and its predictor finish cleanly).
std::uint32_t rowsInCutStrip(Bytes data, std::uint64_t shortfall, std::uint32_t rowsInStrip, tmsize_t scanline) {
    Padded zeros(data, shortfall, 0x00), ones(data, shortfall, 0xFF);
    if (!zeros.tif || !ones.tif) return 0;
    const std::uint32_t strip = TIFFNumberOfStrips(zeros.tif.get()) - 1;
    std::vector<std::uint8_t> a, b;
    auto whole = [&](std::uint32_t rows) {
        const tmsize_t size = scanline * static_cast<tmsize_t>(rows);
        a.assign(static_cast<std::size_t>(size), 0x00);
        b.assign(static_cast<std::size_t>(size), 0xFF);
        return TIFFReadEncodedStrip(zeros.tif.get(), strip, a.data(), size) == size &&
               TIFFReadEncodedStrip(ones.tif.get(), strip, b.data(), size) == size && a == b;
    };
    std::uint32_t low = 0, high = rowsInStrip;  // low rows are whole; more than high are not
    while (low < high) {
        const std::uint32_t middle = low + (high - low + 1) / 2;
        if (whole(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

Result<Image> decodeWhole(Bytes data, const Limits& limits, std::uint64_t* shortfall) {
    tiff::MemoryStream stream;
    std::unique_ptr<TIFF, TiffCloser> tif;
    auto d = openTiff(data, limits, stream, tif);
    if (!d) return d.error();
    *shortfall = lastStripShortfall(tif.get(), d.value(), data.size());
    if (*shortfall) return fail("tiff: the last strip is cut short");
    std::vector<std::uint8_t> profile = iccProfileOf(tif.get());
    auto decoded = decodeDirectory(tif.get(), stream, d.value(), profile, limits);
    if (decoded) {
        decoded->orientation = d->orientation;
        decoded->iccProfile = std::move(profile);
    }
    return decoded;
}

// A file cut short in its last strip (a download or copy that stopped):
// read as if its bytes went on, with the picture's height set to end at
// the last whole row they hold; the rows after it are left blank.
Result<Image> decodeCut(Bytes data, const Limits& limits, std::uint64_t shortfall) {
    Padded padded(data, shortfall, 0x00);
    if (!padded.tif) return tiffError(padded.stream, "cannot read the header");
    auto d = readDirectory(padded.tif.get(), limits);
    if (!d) return d.error();
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(padded.tif.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0 || rowsPerStrip > d->height) rowsPerStrip = d->height;
    const std::uint32_t firstRow = (TIFFNumberOfStrips(padded.tif.get()) - 1) * rowsPerStrip;
    const tmsize_t scanline = TIFFScanlineSize(padded.tif.get());
    if (firstRow >= d->height || scanline <= 0) return fail("tiff: cannot read the pixels");
    const std::uint32_t rows = rowsInCutStrip(data, shortfall, d->height - firstRow, scanline);
    const std::uint32_t shown = firstRow + rows;
    if (shown == 0) return fail("tiff: the file ends before one row of the picture");
    const std::uint32_t height = d->height;
    d->height = shown;
    TIFFSetField(padded.tif.get(), TIFFTAG_IMAGELENGTH, shown);
    std::vector<std::uint8_t> profile = iccProfileOf(padded.tif.get());
    auto decoded = decodeDirectory(padded.tif.get(), padded.stream, d.value(), profile, limits);
    if (!decoded) return decoded;
    auto full = allocate(decoded->width, static_cast<int>(height), decoded->depth, "tiff");
    if (!full) return full.error();
    Image image = std::move(full.value());
    std::copy(decoded->pixels.begin(), decoded->pixels.end(), image.pixels.begin());
    image.palette = std::move(decoded->palette);
    image.orientation = d->orientation;
    image.iccProfile = std::move(profile);
    return image;
}

}  // namespace

Result<Image> decodeTiff(Bytes data, const Limits& limits) {
    std::uint64_t shortfall = 0;
    auto decoded = decodeWhole(data, limits, &shortfall);
    if (shortfall) return decodeCut(data, limits, shortfall);
    return decoded;
}

}  // namespace img
