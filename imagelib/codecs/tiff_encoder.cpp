// TIFF writer: one page in strips; 24 bits as contiguous RGB, 1, 4 and 8
// bits as a palette image. Compressed means LZW, with horizontal
// differencing for RGB where it pays most.
#include "tiff_encoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "codecs.h"
#include "tiff_decoder.h"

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

}  // namespace

Result<std::vector<std::uint8_t>> encodeTiff(const Image& image, bool compressed) {
    if (image.width <= 0 || image.height <= 0) return fail("tiff: the image is empty");
    if (image.depth != 1 && image.depth != 4 && image.depth != 8 && image.depth != 24)
        return fail("tiff: unsupported depth");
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

    const std::uint32_t width = static_cast<std::uint32_t>(image.width);
    const std::uint32_t height = static_cast<std::uint32_t>(image.height);
    const std::size_t rowBytes = rgb ? image.stride() : (static_cast<std::size_t>(image.width) * image.depth + 7) / 8;
    const std::uint32_t rowsPerStrip =
        static_cast<std::uint32_t>(std::clamp<std::size_t>(kStripBytes / rowBytes, 1, height));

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

    // libtiff's predictor differences the strip in place, so each strip is
    // handed over as a copy and the caller's image stays untouched.
    std::vector<std::uint8_t> strip(rowBytes * rowsPerStrip);
    std::uint32_t index = 0;
    for (std::uint32_t y = 0; y < height; y += rowsPerStrip, ++index) {
        const std::uint32_t rows = std::min(rowsPerStrip, height - y);
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint8_t* source = image.row(static_cast<int>(y + r));
            if (rgb) std::memcpy(strip.data() + r * rowBytes, source, rowBytes);
            else packRow(source, image.width, image.depth, strip.data() + r * rowBytes);
        }
        if (TIFFWriteEncodedStrip(tif, index, strip.data(), static_cast<tmsize_t>(rows * rowBytes)) < 0)
            return fail("tiff: cannot write the pixels: " + stream.error);
    }
    if (!TIFFWriteDirectory(tif)) return fail("tiff: cannot finish the file: " + stream.error);
    closer.tif = nullptr;
    TIFFClose(tif);
    if (!stream.error.empty()) return fail("tiff: " + stream.error);
    return out;
}

}  // namespace img
