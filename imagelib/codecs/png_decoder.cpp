#include "png_decoder.h"

#include <csetjmp>
#include <cstring>
#include <png.h>

#include "codecs/rgba_rows.h"

namespace img {

namespace {

// libpng reports errors by longjmp; every frame between setjmp and the
// jump holds only trivially destructible state, kept in this struct.
struct Reader {
    Bytes data;
    std::size_t position = 0;
    char message[200] = {};
    png_structp png = nullptr;
    png_infop info = nullptr;
};

void readBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (length > reader->data.size() - reader->position) {
        std::snprintf(reader->message, sizeof reader->message, "the file ends early");
        std::longjmp(png_jmpbuf(png), 1);
    }
    std::memcpy(out, reader->data.data() + reader->position, length);
    reader->position += length;
}

void onError(png_structp png, png_const_charp text) {
    auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
    std::snprintf(reader->message, sizeof reader->message, "%s", text ? text : "unknown error");
    std::longjmp(png_jmpbuf(png), 1);
}

void onWarning(png_structp, png_const_charp) {}

struct Session {
    Reader reader;
    Session(Bytes data) {
        reader.data = data;
        reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, onError, onWarning);
        if (reader.png) reader.info = png_create_info_struct(reader.png);
    }
    ~Session() {
        if (reader.png) png_destroy_read_struct(&reader.png, reader.info ? &reader.info : nullptr, nullptr);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

struct Header {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
};

// Reads up to the first IDAT and sets the transforms to 8-bit RGBA. False
// (with the reason in the reader) on an error.
bool readHeader(Reader& r, const Limits& limits, Header& h) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_read_fn(r.png, &r, readBytes);
    // Broken ancillary chunks (iCCP, empty ones) are errors, not warnings.
    png_set_benign_errors(r.png, 0);
    // A profile libpng knows as a faulty sRGB one is still a profile; the
    // colour step judges it.
    png_set_option(r.png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    png_set_user_limits(r.png, 1u << 28, 1u << 28);
    png_set_chunk_malloc_max(r.png, 64u << 20);
    png_set_chunk_cache_max(r.png, 10000);
    png_read_info(r.png, r.info);
    png_get_IHDR(r.png, r.info, &h.width, &h.height, &h.bitDepth, &h.colourType, &h.interlace, nullptr, nullptr);
    (void)limits;
    return true;
}

// An 8-bit picture without alpha or tRNS needs no blending: libpng writes
// its RGB rows straight into the image.
bool opaqueRgb8(Reader& r, const Header& h) {
    return h.bitDepth <= 8 && !(h.colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(r.png, r.info, PNG_INFO_tRNS);
}

bool setTransforms(Reader& r, bool rgb, int& passes) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    // 16-bit samples stay 16-bit here and are rounded to 8 as rows arrive.
    png_set_expand(r.png);
    png_set_gray_to_rgb(r.png);
    if (!rgb) png_set_add_alpha(r.png, 0xFFFF, PNG_FILLER_AFTER);  // the low byte for 8-bit rows
    passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    return true;
}

// Reads rows [from, to) of one pass into rows; the count read so far
// stays in *done when a row fails.
bool readRows(Reader& r, png_bytep* rows, png_uint_32 count, png_uint_32* done) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    for (; *done < count; ++*done) png_read_row(r.png, rows[*done], nullptr);
    return true;
}

Rgb backgroundOf(Reader& r, int bitDepth, int colourType) {
    png_color_16p bkgd = nullptr;
    if (!png_get_valid(r.png, r.info, PNG_INFO_bKGD) || png_get_bKGD(r.png, r.info, &bkgd) == 0 || !bkgd) return Rgb{};
    // libpng gives bKGD in the file's own terms: an index, a grey or RGB
    // level at the file's depth.
    if (colourType == PNG_COLOR_TYPE_PALETTE) return Rgb{};  // palette index: left black (rare)
    auto to8 = [&](unsigned v) -> std::uint8_t {
        if (bitDepth == 16) return rgba::reduce(v, 16);
        const unsigned max = (1u << bitDepth) - 1;
        return static_cast<std::uint8_t>(std::min(v, max) * 255 / max);
    };
    if (!(colourType & PNG_COLOR_MASK_COLOR)) {
        const std::uint8_t g = to8(bkgd->gray);
        return Rgb{g, g, g};
    }
    return Rgb{to8(bkgd->red), to8(bkgd->green), to8(bkgd->blue)};
}

void keepMetadata(Reader& r, Image& image) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_valid(r.png, r.info, PNG_INFO_iCCP) &&
        png_get_iCCP(r.png, r.info, &name, &compression, &profile, &length) && profile && length)
        image.iccProfile.assign(profile, profile + length);
    png_bytep exif = nullptr;
    png_uint_32 exifLength = 0;
    if (png_get_valid(r.png, r.info, PNG_INFO_eXIf) && png_get_eXIf_1(r.png, r.info, &exifLength, &exif) && exif)
        image.orientation = rgba::exifOrientation(Bytes(exif, exifLength));
}

// One RGBA row of 8- or 16-bit (big-endian) samples, shown over the background.
void toRgb(std::uint8_t* src, std::uint8_t* dst, int width, std::size_t sampleBytes, Rgb background) {
    if (sampleBytes == 2) {
        // In place: each 8-bit sample lands before the 16-bit one it came from.
        const std::size_t samples = static_cast<std::size_t>(width) * 4;
        for (std::size_t i = 0; i < samples; ++i)
            src[i] = rgba::reduce((std::uint32_t{src[2 * i]} << 8) | src[2 * i + 1], 16);
    }
    rgba::overBackground(src, dst, width, background);
}

Error pngError(const Reader& r, const char* what) {
    return fail(std::string("png: ") + what + ": " + (r.message[0] ? r.message : "unknown error"));
}

}  // namespace

bool sniffPng(Bytes data) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return data.size() >= 8 && std::memcmp(data.data(), kSignature, 8) == 0;
}

Result<ImageInfo> probePng(Bytes data, const Limits& limits) {
    if (!sniffPng(data)) return fail("png: not a PNG file");
    Session s(data);
    if (!s.reader.info) return fail("png: out of memory");
    Header h;
    if (!readHeader(s.reader, limits, h)) return pngError(s.reader, "cannot read the header");
    std::string why;
    if (!withinLimits(limits, h.width, h.height, &why, "png")) return fail(why);
    ImageInfo info{static_cast<int>(h.width), static_cast<int>(h.height), 24};
    // eXIf comes before the pixels: File Info gives the upright size.
    png_bytep exif = nullptr;
    png_uint_32 exifLength = 0;
    if (png_get_valid(s.reader.png, s.reader.info, PNG_INFO_eXIf) &&
        png_get_eXIf_1(s.reader.png, s.reader.info, &exifLength, &exif) && exif)
        info.orientation = rgba::exifOrientation(Bytes(exif, exifLength));
    return info;
}

Result<Image> decodePng(Bytes data, const Limits& limits) {
    if (!sniffPng(data)) return fail("png: not a PNG file");
    Session s(data);
    Reader& r = s.reader;
    if (!r.info) return fail("png: out of memory");
    Header h;
    if (!readHeader(r, limits, h)) return pngError(r, "cannot read the header");
    std::string why;
    if (!withinLimits(limits, h.width, h.height, &why, "png")) return fail(why);
    const Rgb background = backgroundOf(r, h.bitDepth, h.colourType);
    int passes = 1;
    const bool direct = opaqueRgb8(r, h);
    if (!setTransforms(r, direct, passes)) return pngError(r, "cannot read the header");

    auto allocated = allocate(static_cast<int>(h.width), static_cast<int>(h.height), 24, "png");
    if (!allocated) return allocated.error();
    Image image = std::move(allocated.value());
    keepMetadata(r, image);
    const int width = image.width, height = image.height;

    const std::size_t sampleBytes = h.bitDepth == 16 ? 2 : 1;
    // Rows (or passes) that decoded are kept when the data breaks later.
    bool ok = true, anyRow = false;
    if (direct) {
        // Interlaced too: each pass fills in the rows it left in the image.
        for (int pass = 0; pass < passes && ok; ++pass) {
            for (int y = 0; y < height && ok; ++y) {
                png_bytep row = image.row(y);
                png_uint_32 one = 0;
                ok = readRows(r, &row, 1, &one);
                anyRow = anyRow || ok;
            }
        }
    } else if (h.interlace == PNG_INTERLACE_NONE) {
        // Row by row through one RGBA row, blended straight into the image.
        std::vector<std::uint8_t> line(static_cast<std::size_t>(width) * 4 * sampleBytes);
        png_bytep row = line.data();
        for (int y = 0; y < height && ok; ++y) {
            png_uint_32 one = 0;
            ok = readRows(r, &row, 1, &one);
            if (!ok) break;
            toRgb(line.data(), image.row(y), width, sampleBytes, background);
            anyRow = true;
        }
    } else {
        // Each pass adds pixels all over the picture: every RGBA row is
        // needed until the last.
        std::vector<std::uint8_t> all;
        try {
            all.resize(static_cast<std::size_t>(width) * 4 * sampleBytes * static_cast<std::size_t>(height));
        } catch (const std::bad_alloc&) {
            return fail("png: out of memory");
        }
        std::vector<png_bytep> rows(static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            rows[static_cast<std::size_t>(y)] = all.data() + static_cast<std::size_t>(y) * width * 4 * sampleBytes;
        for (int pass = 0; pass < passes && ok; ++pass) {
            png_uint_32 got = 0;
            ok = readRows(r, rows.data(), h.height, &got);
            anyRow = anyRow || got > 0;
        }
        for (int y = 0; y < height; ++y)
            toRgb(rows[static_cast<std::size_t>(y)], image.row(y), width, sampleBytes, background);
    }
    if (!ok && !anyRow) return pngError(r, "cannot read the pixels");
    // Rows past damaged data stay black: what decoded is shown.
    return image;
}

}  // namespace img
