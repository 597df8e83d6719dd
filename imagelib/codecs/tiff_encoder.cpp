// TIFF writer: one page in strips; 24 bits as contiguous RGB, 1, 4 and 8
// bits as a palette image. Compressed means LZW, with horizontal
// differencing for RGB where it pays most.
#include "tiff_encoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "codecs.h"
#include "tiff_decoder.h"
#include "tiff_stream.h"

namespace img {

namespace {

// Strips of about this many bytes: few enough calls into libtiff, small
// enough that a reader holds only a little at a time.
constexpr std::size_t kStripBytes = 128 * 1024;

void packRow(const std::uint8_t* indices, int width, int depth, std::uint8_t* out) {
    if (depth == 8) {
        std::memcpy(out, indices, static_cast<std::size_t>(width));
        return;
    }
    const int perByte = 8 / depth;
    const std::size_t bytes = (static_cast<std::size_t>(width) * depth + 7) / 8;
    std::memset(out, 0, bytes);
    for (int x = 0; x < width; ++x) {
        const int shift = 8 - depth * (x % perByte + 1);
        out[x / perByte] |= static_cast<std::uint8_t>((indices[x] & ((1 << depth) - 1)) << shift);
    }
}

// The tags of the one page; the same on the file and on each helper that
// compresses strips for it.
void setTags(TIFF* tif, const Image& image, bool compressed, std::uint32_t rowsPerStrip) {
    const bool rgb = image.depth == 24;
    const std::uint32_t width = static_cast<std::uint32_t>(image.width);
    const std::uint32_t height = static_cast<std::uint32_t>(image.height);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 72.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 72.0f);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compressed ? COMPRESSION_LZW : COMPRESSION_NONE);
    if (rgb) {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        if (compressed) TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    } else {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, image.depth);
        const std::size_t entries = std::size_t{1} << image.depth;
        std::vector<std::uint16_t> r(entries), g(entries), b(entries);
        for (std::size_t i = 0; i < entries && i < image.palette.size(); ++i) {
            r[i] = static_cast<std::uint16_t>(image.palette[i].r * 257);
            g[i] = static_cast<std::uint16_t>(image.palette[i].g * 257);
            b[i] = static_cast<std::uint16_t>(image.palette[i].b * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
}

// Fills a strip buffer with rows [y, y + rows) as the file stores them.
void fillStrip(const Image& image, std::uint32_t y, std::uint32_t rows, std::size_t rowBytes, std::uint8_t* strip) {
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint8_t* source = image.row(static_cast<int>(y + r));
        if (image.depth == 24)
            std::memcpy(strip + r * rowBytes, source, rowBytes);
        else
            packRow(source, image.width, image.depth, strip + r * rowBytes);
    }
}

// LZW with the predictor is the slow part of a save, and each strip is
// compressed on its own (the codec restarts at every strip), so helpers
// compress interleaved strips each into a private memory TIFF with the same
// tags; the file then takes the compressed strips in order, byte for byte
// what one pass would have written.
struct CompressedStrips {
    std::vector<std::uint8_t> bytes;          // a helper's memory TIFF
    std::vector<std::uint64_t> offset, size;  // of each strip it compressed
    std::string error;
};

void compressStrips(const Image& image, std::uint32_t rowsPerStrip, std::size_t rowBytes, std::uint32_t first,
                    std::uint32_t step, CompressedStrips& result) {
    try {
        tiff::MemoryStream stream;
        stream.out = &result.bytes;
        TIFF* tif = tiff::open(stream, "w");
        if (!tif) {
            result.error = stream.error.empty() ? "cannot start the file" : stream.error;
            return;
        }
        struct Closer {
            TIFF* tif;
            ~Closer() { TIFFClose(tif); }
        } closer{tif};
        setTags(tif, image, true, rowsPerStrip);
        const std::uint32_t height = static_cast<std::uint32_t>(image.height);
        const std::uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
        result.offset.assign(strips, 0);
        result.size.assign(strips, 0);
        std::vector<std::uint8_t> strip(rowBytes * rowsPerStrip);
        for (std::uint32_t index = first; index < strips; index += step) {
            const std::uint32_t y = index * rowsPerStrip;
            const std::uint32_t rows = std::min(rowsPerStrip, height - y);
            fillStrip(image, y, rows, rowBytes, strip.data());
            if (TIFFWriteEncodedStrip(tif, index, strip.data(), static_cast<tmsize_t>(rows * rowBytes)) < 0) {
                result.error = stream.error.empty() ? "cannot compress a strip" : stream.error;
                return;
            }
            result.offset[index] = TIFFGetStrileOffset(tif, index);
            result.size[index] = TIFFGetStrileByteCount(tif, index);
            if (result.offset[index] + result.size[index] > result.bytes.size()) {
                result.error = "a compressed strip is missing";
                return;
            }
        }
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    }
}

}  // namespace

Result<std::vector<std::uint8_t>> encodeTiff(const Image& image, bool compressed) {
    if (image.width <= 0 || image.height <= 0) return fail("tiff: the image is empty");
    if (image.depth != 1 && image.depth != 4 && image.depth != 8 && image.depth != 24)
        return fail("tiff: unsupported depth", ErrorKind::Unsupported);
    if (image.pixels.size() < image.stride() * static_cast<std::size_t>(image.height))
        return fail("tiff: the pixel buffer is too small");
    const bool rgb = image.depth == 24;
    if (!rgb) {
        const std::size_t colours = std::size_t{1} << image.depth;
        for (std::uint8_t index : image.pixels)
            if (index >= colours || index >= image.palette.size()) return fail("tiff: a pixel is outside the palette");
    }

    std::vector<std::uint8_t> out;
    tiff::MemoryStream stream;
    stream.out = &out;
    TIFF* tif = tiff::open(stream, "w");
    if (!tif) return fail("tiff: cannot start the file: " + stream.error);
    struct Closer {
        TIFF* tif;
        ~Closer() {
            if (tif) TIFFClose(tif);
        }
    } closer{tif};

    const std::uint32_t height = static_cast<std::uint32_t>(image.height);
    const std::size_t rowBytes = rgb ? image.stride() : (static_cast<std::size_t>(image.width) * image.depth + 7) / 8;
    const std::uint32_t rowsPerStrip =
        static_cast<std::uint32_t>(std::clamp<std::size_t>(kStripBytes / rowBytes, 1, height));

    setTags(tif, image, compressed, rowsPerStrip);
    const std::uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    const unsigned helpers =
        compressed ? std::min({std::max(1u, std::thread::hardware_concurrency()), 8u, strips}) : 1u;
    if (helpers > 1) {
        std::vector<CompressedStrips> parts(helpers);
        std::vector<std::thread> threads;
        threads.reserve(helpers);
        try {
            for (unsigned h = 0; h < helpers; ++h)
                threads.emplace_back(compressStrips, std::cref(image), rowsPerStrip, rowBytes, h, helpers,
                                     std::ref(parts[h]));
        } catch (const std::system_error&) {
            // Too few threads to go round: those started finish, the rest
            // of the strips are done here.
        }
        for (std::size_t h = threads.size(); h < helpers; ++h)
            compressStrips(image, rowsPerStrip, rowBytes, static_cast<std::uint32_t>(h), helpers, parts[h]);
        for (auto& thread : threads) thread.join();
        for (const auto& part : parts)
            if (!part.error.empty()) return fail("tiff: cannot write the pixels: " + part.error);
        out.reserve(rowBytes * height / 2 + 4096);
        for (std::uint32_t index = 0; index < strips; ++index) {
            const CompressedStrips& part = parts[index % helpers];
            if (TIFFWriteRawStrip(tif, index, const_cast<std::uint8_t*>(part.bytes.data() + part.offset[index]),
                                  static_cast<tmsize_t>(part.size[index])) < 0)
                return fail("tiff: cannot write the pixels: " + stream.error);
        }
    } else {
        // libtiff's predictor differences the strip in place, so each strip
        // is handed over as a copy and the caller's image stays untouched.
        out.reserve(rowBytes * height + 4096);
        std::vector<std::uint8_t> strip(rowBytes * rowsPerStrip);
        for (std::uint32_t index = 0, y = 0; y < height; y += rowsPerStrip, ++index) {
            const std::uint32_t rows = std::min(rowsPerStrip, height - y);
            fillStrip(image, y, rows, rowBytes, strip.data());
            if (TIFFWriteEncodedStrip(tif, index, strip.data(), static_cast<tmsize_t>(rows * rowBytes)) < 0)
                return fail("tiff: cannot write the pixels: " + stream.error);
        }
    }
    if (!TIFFWriteDirectory(tif)) return fail("tiff: cannot finish the file: " + stream.error);
    closer.tif = nullptr;
    TIFFClose(tif);
    if (!stream.error.empty()) return fail("tiff: " + stream.error);
    return out;
}

}  // namespace img
