// JPEG writer: baseline, 4:2:0 YCbCr with optimised Huffman tables, or a
// one-channel file when the image is a palette of greys. A large picture
// is written in bands on several threads and the bands joined into one
// ordinary baseline file (see encodeInBands).
#include "jpeg_encoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "codecs.h"
#include "core/parallel.h"
#include "jpeg_decoder.h"
#include "jpeg_errors.h"
#include "jpeg_huffman.h"

namespace img {

namespace {

struct Encoder {
    jpeg_compress_struct cinfo{};
    jpeg::ErrorManager errors{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<std::uint8_t> row;
    bool created = false;

    ~Encoder() {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
};

// What one run of the writer does: the whole image with tables libjpeg
// optimises, or a band of it (rows [top, top + rows)) written as a picture
// of its own with a restart marker after every MCU row, either only
// counting its symbols or written with the tables given.
struct Pass {
    int top = 0;
    int rows = 0;
    bool band = false;
    jpeg::SymbolCounts* count = nullptr;
    const std::array<jpeg::Table, 4>* tables = nullptr;  // DC 0, AC 0, DC 1, AC 1
};

bool paletteIsGrey(const Image& image) {
    for (const Rgb& c : image.palette)
        if (c.r != c.g || c.g != c.b) return false;
    return true;
}

bool run(Encoder& e, const Image& image, int quality, const Pass& pass) {
    jpeg_create_compress(&e.cinfo);
    e.created = true;
    jpeg_mem_dest(&e.cinfo, &e.buffer, &e.size);

    const bool palette = image.depth != 24;
    const bool grey = palette && paletteIsGrey(image);
    e.cinfo.image_width = static_cast<JDIMENSION>(image.width);
    e.cinfo.image_height = static_cast<JDIMENSION>(pass.rows);
    e.cinfo.input_components = grey ? 1 : 3;
    e.cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_RGB;
    jpeg_set_defaults(&e.cinfo);
    jpeg_set_quality(&e.cinfo, quality, TRUE);
    e.cinfo.optimize_coding = pass.band ? FALSE : TRUE;
    e.cinfo.dct_method = JDCT_ISLOW;
    if (!grey) {
        // 4:2:0: luminance at full size, both chroma planes halved both ways.
        e.cinfo.comp_info[0].h_samp_factor = 2;
        e.cinfo.comp_info[0].v_samp_factor = 2;
        e.cinfo.comp_info[1].h_samp_factor = e.cinfo.comp_info[1].v_samp_factor = 1;
        e.cinfo.comp_info[2].h_samp_factor = e.cinfo.comp_info[2].v_samp_factor = 1;
    }
    if (pass.band) e.cinfo.restart_in_rows = 1;
    if (pass.tables) {
        for (std::size_t t = 0; t < 2; ++t) {
            const jpeg::Table& dc = (*pass.tables)[2 * t];
            const jpeg::Table& ac = (*pass.tables)[2 * t + 1];
            if (!dc.empty()) jpeg::useTable(e.cinfo, e.cinfo.dc_huff_tbl_ptrs[t], dc);
            if (!ac.empty()) jpeg::useTable(e.cinfo, e.cinfo.ac_huff_tbl_ptrs[t], ac);
        }
    }
    jpeg_start_compress(&e.cinfo, TRUE);
    if (pass.count) jpeg::countInsteadOfWriting(e.cinfo, *pass.count);

    if (palette) e.row.resize(static_cast<std::size_t>(image.width) * (grey ? 1 : 3));
    while (e.cinfo.next_scanline < e.cinfo.image_height) {
        const int y = pass.top + static_cast<int>(e.cinfo.next_scanline);
        const std::uint8_t* source = image.row(y);
        JSAMPROW row;
        if (!palette) {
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
    if (!pass.count) jpeg_finish_compress(&e.cinfo);
    return true;
}

std::string checkImage(const Image& image) {
    if (image.width <= 0 || image.height <= 0) return "jpeg: the image is empty";
    if (image.width > JPEG_MAX_DIMENSION || image.height > JPEG_MAX_DIMENSION)
        return "jpeg: the image is larger than 65500 pixels a side";
    if (image.depth != 1 && image.depth != 4 && image.depth != 8 && image.depth != 24) return "jpeg: unsupported depth";
    if (image.pixels.size() < image.stride() * static_cast<std::size_t>(image.height))
        return "jpeg: the pixel buffer is too small";
    if (image.depth != 24) {
        const std::size_t colours = image.palette.size();
        for (std::uint8_t index : image.pixels)
            if (index >= colours) return "jpeg: a pixel is outside the palette";
    }
    return {};
}

// Bands start on a multiple of 128 rows: whole MCU rows (16 rows in 4:2:0,
// 8 in grey), so that every block holds the same pixels as in a picture
// written whole and the decoded pixels are the same; and a multiple of 8 MCU
// rows, so that the restart markers each band's writer numbers from RST0
// fall in the file's own cycle of eight with no renumbering.
constexpr int kBandAlign = 128;
// Below this a picture is written on one thread: starting threads and a
// second pass over the pixels would cost more than they save.
constexpr long kBandedPixels = 1L << 20;
constexpr unsigned kMostThreads = 8;

struct BandOutput {
    std::vector<std::uint8_t> bytes;
    std::string error;
    ErrorKind kind = ErrorKind::BadData;
};

// Where the entropy-coded data of a writer's output begins (just past the
// start-of-scan header), and where the frame header's height is; 0 when
// the output is not what the writer makes.
struct Layout {
    std::size_t data = 0;
    std::size_t height = 0;
};

Layout layoutOf(const std::vector<std::uint8_t>& file) {
    Layout layout;
    std::size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        const std::uint8_t marker = file[at + 1];
        const std::size_t length = static_cast<std::size_t>(file[at + 2]) << 8 | file[at + 3];
        if (marker == 0xC0 && at + 7 <= file.size()) layout.height = at + 5;
        if (marker == 0xDA) {
            layout.data = at + 2 + length;
            break;
        }
        at += 2 + length;
    }
    if (layout.data + 2 > file.size() || file[file.size() - 2] != 0xFF || file[file.size() - 1] != 0xD9) return {};
    return layout;
}

// Two passes over the bands, each band on whichever thread is free: the
// first counts every band's symbols, the second writes every band with the
// Huffman tables made from the sum. Each band is a picture of its own, with
// a restart marker after each MCU row; the file is the first band's headers
// (its height made the whole picture's), every band's scan data in order
// with the restart marker that the band's start calls for between them, and
// one end marker.
Result<std::vector<std::uint8_t>> encodeInBands(const Image& image, int quality, unsigned threads) {
    // About two bands a thread, so that one slowed by another program's
    // work on its processor holds up the end less.
    const int share = (image.height + static_cast<int>(2 * threads) - 1) / static_cast<int>(2 * threads);
    const int bandRows = (share + kBandAlign - 1) / kBandAlign * kBandAlign;
    const std::size_t bands = static_cast<std::size_t>((image.height + bandRows - 1) / bandRows);
    auto passOf = [&](std::size_t band) {
        Pass pass;
        pass.band = true;
        pass.top = static_cast<int>(band) * bandRows;
        pass.rows = std::min(bandRows, image.height - pass.top);
        return pass;
    };

    std::vector<jpeg::SymbolCounts> counts(bands);
    std::vector<BandOutput> out(bands);
    auto encodeBand = [&](std::size_t band, Pass pass) {
        try {
            auto encoder = std::make_unique<Encoder>();
            std::string why;
            if (!jpeg::guarded(encoder->errors, encoder->cinfo.err, why,
                               [&] { return run(*encoder, image, quality, pass); })) {
                out[band].error = why;
                out[band].kind = encoder->errors.kind;
                return;
            }
            if (!pass.count) out[band].bytes.assign(encoder->buffer, encoder->buffer + encoder->size);
        } catch (const std::bad_alloc&) {
            out[band].error = "out of memory";
            out[band].kind = ErrorKind::OutOfMemory;
        }
    };
    parallel::For(bands, threads, [&](std::size_t band) {
        Pass pass = passOf(band);
        pass.count = &counts[band];
        encodeBand(band, pass);
    });
    for (const BandOutput& band : out)
        if (!band.error.empty()) return fail("jpeg: " + band.error, band.kind);
    jpeg::SymbolCounts total;
    for (const jpeg::SymbolCounts& band : counts) total.add(band);
    const std::array<jpeg::Table, 4> tables{jpeg::optimalTable(total.dc[0]), jpeg::optimalTable(total.ac[0]),
                                            jpeg::optimalTable(total.dc[1]), jpeg::optimalTable(total.ac[1])};
    parallel::For(bands, threads, [&](std::size_t band) {
        Pass pass = passOf(band);
        pass.tables = &tables;
        encodeBand(band, pass);
    });

    std::size_t size = 0;
    std::vector<Layout> layouts(bands);
    for (std::size_t band = 0; band < bands; ++band) {
        if (!out[band].error.empty()) return fail("jpeg: " + out[band].error, out[band].kind);
        layouts[band] = layoutOf(out[band].bytes);
        if (layouts[band].data == 0 || layouts[band].height == 0) return fail("jpeg: a band came out malformed");
        size += out[band].bytes.size();
    }
    std::vector<std::uint8_t> file;
    file.reserve(size);
    const std::vector<std::uint8_t>& first = out[0].bytes;
    file.insert(file.end(), first.begin(), first.end() - 2);
    file[layouts[0].height] = static_cast<std::uint8_t>(image.height >> 8);
    file[layouts[0].height + 1] = static_cast<std::uint8_t>(image.height & 0xFF);
    for (std::size_t band = 1; band < bands; ++band) {
        const std::vector<std::uint8_t>& bytes = out[band].bytes;
        file.push_back(0xFF);
        file.push_back(0xD7);  // the band before ended on an interval of 8k + 7
        file.insert(file.end(), bytes.begin() + static_cast<std::ptrdiff_t>(layouts[band].data), bytes.end() - 2);
    }
    file.push_back(0xFF);
    file.push_back(0xD9);
    return file;
}

}  // namespace

Result<std::vector<std::uint8_t>> encodeJpeg(const Image& image, int quality, unsigned threads) {
    if (std::string bad = checkImage(image); !bad.empty()) return fail(bad);
    if (quality < 1) quality = 1;
    if (quality > 100) quality = 100;
    if (threads == 0)
        threads = static_cast<long>(image.width) * image.height < kBandedPixels
                      ? 1
                      : parallel::Threads(static_cast<std::size_t>(image.height / kBandAlign), kMostThreads);
    if (threads > 1 && image.height > kBandAlign) return encodeInBands(image, quality, threads);
    auto encoder = std::make_unique<Encoder>();
    std::string why;
    Pass whole;
    whole.rows = image.height;
    if (!jpeg::guarded(encoder->errors, encoder->cinfo.err, why, [&] { return run(*encoder, image, quality, whole); }))
        return fail("jpeg: " + why, encoder->errors.kind);
    return std::vector<std::uint8_t>(encoder->buffer, encoder->buffer + encoder->size);
}

}  // namespace img
