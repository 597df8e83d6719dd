// JPEG writer: baseline, 4:2:0 YCbCr with optimised Huffman tables, or a
// one-channel file when the image is a palette of greys.
#include "jpeg_encoder.h"

#include <cstdlib>
#include <memory>

#include "codecs.h"
#include "jpeg_decoder.h"
#include "jpeg_errors.h"

namespace img {

namespace {

struct Encoder {
    jpeg_compress_struct cinfo{};
    jpeg::ErrorManager errors{};
    // The memory destination allocates this with malloc, so it goes back through std::free. Its
    // final address and length are stored here and in size when jpeg_finish_compress runs.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // One expanded scan line for palette images. It lives here, not in run, because a longjmp out
    // of run skips the destructors of that frame.
    std::vector<std::uint8_t> row;
    bool created = false;

    ~Encoder() {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
};

// Tests each entry, used or not: one unused red entry in a grey palette still gives a
// three-channel file.
bool paletteIsGrey(const Image& image) {
    for (const Rgb& c : image.palette)
        if (c.r != c.g || c.g != c.b) return false;
    return true;
}

// Must run inside jpeg::guarded, since a fatal libjpeg error jumps out of the middle of it. It
// therefore owns nothing in its own frame; whatever needs freeing sits in e.
bool run(Encoder& e, const Image& image, int quality, std::string& why) {
    jpeg_create_compress(&e.cinfo);
    e.created = true;
    jpeg_mem_dest(&e.cinfo, &e.buffer, &e.size);

    const bool palette = image.depth != 24;
    const bool grey = palette && paletteIsGrey(image);
    e.cinfo.image_width = static_cast<JDIMENSION>(image.width);
    e.cinfo.image_height = static_cast<JDIMENSION>(image.height);
    e.cinfo.input_components = grey ? 1 : 3;
    // jpeg_set_defaults picks the file's colour space from this (grey stays one channel, RGB
    // becomes YCbCr), so it has to be set first.
    e.cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_RGB;
    jpeg_set_defaults(&e.cinfo);
    jpeg_set_quality(&e.cinfo, quality, TRUE);
    e.cinfo.optimize_coding = TRUE;
    e.cinfo.dct_method = JDCT_ISLOW;
    if (!grey) {
        // 4:2:0: luminance at full size, both chroma planes halved both ways.
        e.cinfo.comp_info[0].h_samp_factor = 2;
        e.cinfo.comp_info[0].v_samp_factor = 2;
        e.cinfo.comp_info[1].h_samp_factor = e.cinfo.comp_info[1].v_samp_factor = 1;
        e.cinfo.comp_info[2].h_samp_factor = e.cinfo.comp_info[2].v_samp_factor = 1;
    }
    jpeg_start_compress(&e.cinfo, TRUE);

    // A palette row 100 pixels wide needs 100 bytes in grey and 300 in RGB; 24-bit rows are passed
    // to libjpeg directly.
    if (palette) e.row.resize(static_cast<std::size_t>(image.width) * (grey ? 1 : 3));
    // jpeg_write_scanlines advances next_scanline itself, so the loop has no counter of its own.
    while (e.cinfo.next_scanline < e.cinfo.image_height) {
        const int y = static_cast<int>(e.cinfo.next_scanline);
        const std::uint8_t* source = image.row(y);
        JSAMPROW row;
        if (!palette) {
            // libjpeg's row type is not const, but the compressor only reads from it.
            row = const_cast<JSAMPROW>(source);
        } else {
            std::uint8_t* out = e.row.data();
            for (int x = 0; x < image.width; ++x) {
                const Rgb& c = image.palette[source[x]];
                if (grey) {
                    *out++ = c.r;
                } else {
                    *out++ = c.r;
                    *out++ = c.g;
                    *out++ = c.b;
                }
            }
            row = e.row.data();
        }
        jpeg_write_scanlines(&e.cinfo, &row, 1);
    }
    jpeg_finish_compress(&e.cinfo);
    return true;
}

// Returns the reason for refusal, or an empty string when the image can be written. The sides are
// checked first, so the size sum below works on positive numbers.
std::string checkImage(const Image& image) {
    if (image.width <= 0 || image.height <= 0) return "jpeg: the image is empty";
    if (image.width > JPEG_MAX_DIMENSION || image.height > JPEG_MAX_DIMENSION)
        return "jpeg: the image is larger than 65500 pixels a side";
    if (image.depth != 1 && image.depth != 4 && image.depth != 8 && image.depth != 24) return "jpeg: unsupported depth";
    if (image.pixels.size() < image.stride() * static_cast<std::size_t>(image.height))
        return "jpeg: the pixel buffer is too small";
    if (image.depth != 24) {
        const std::size_t colours = image.palette.size();
        // Pixels take one byte each even at depth 1 or 4, so with 16 colours a byte of 16 is
        // refused. run relies on this when it indexes the palette unchecked.
        for (std::uint8_t index : image.pixels)
            if (index >= colours) return "jpeg: a pixel is outside the palette";
    }
    return {};
}

}  // namespace

Result<std::vector<std::uint8_t>> encodeJpeg(const Image& image, int quality) {
    if (std::string bad = checkImage(image); !bad.empty()) return fail(bad);
    if (quality < 1) quality = 1;
    if (quality > 100) quality = 100;
    // On the heap, so its contents stay defined after a longjmp; locals changed since setjmp may
    // not.
    auto encoder = std::make_unique<Encoder>();
    std::string why;
    if (!jpeg::guarded(encoder->errors, encoder->cinfo.err, why, [&] { return run(*encoder, image, quality, why); }))
        return fail("jpeg: " + why, encoder->errors.kind);
    return std::vector<std::uint8_t>(encoder->buffer, encoder->buffer + encoder->size);
}

}  // namespace img
