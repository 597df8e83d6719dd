/*
 * Turns a WebP file into one 24-bit image holding its first frame, with transparency flattened
 * onto a background colour. Probing and decoding both start with the signature check and then
 * layOut, which reads the container through libwebp's demuxer and fills a Layout. The probe stops
 * at the sizes and the orientation. The decode goes on to decompress the frame, either straight
 * into the image or through an RGBA buffer that is then blended in, and keeps the rows it can get
 * from a damaged frame.
 */
#include "webp_decoder.h"

#include <cstring>
#include <memory>
#include <webp/decode.h>
#include <webp/demux.h>

#include "codecs/rgba_rows.h"

namespace img {

namespace {

struct DemuxDeleter {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
using Demux = std::unique_ptr<WebPDemuxer, DemuxDeleter>;

const char* statusText(VP8StatusCode status) {
    switch (status) {
    case VP8_STATUS_OK: return "no error";
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "the bitstream is corrupt";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "an unsupported feature";
    // The incremental decoder reports this when it wants more input; as it was given all there is,
    // the file is cut short.
    case VP8_STATUS_SUSPENDED: return "the data ends early";
    case VP8_STATUS_USER_ABORT: return "aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "the data ends early";
    }
    return "unknown error";
}

// The canvas, and the first frame's bitstream and place on it.
struct Layout {
    // The demuxer points into the caller's data without copying it, so that data must stay alive
    // as long as the Layout is used.
    Demux demux;
    int canvasWidth = 0, canvasHeight = 0;
    Bytes frame;
    int x = 0, y = 0, frameWidth = 0, frameHeight = 0;
    bool alpha = false;
    bool animated = false;
    Rgb background{};
};

Result<bool> layOut(Bytes data, const Limits& limits, Layout& l) {
    WebPData whole{data.data(), data.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSING_HEADER;
    l.demux.reset(WebPDemuxPartial(&whole, &state));
    // A file cut off after its header still passes, so that decodeWebp can show the rows it does
    // hold.
    if (!l.demux || state < WEBP_DEMUX_PARSED_HEADER) return fail("webp: not a WebP file or its header is corrupt");
    l.canvasWidth = static_cast<int>(WebPDemuxGetI(l.demux.get(), WEBP_FF_CANVAS_WIDTH));
    l.canvasHeight = static_cast<int>(WebPDemuxGetI(l.demux.get(), WEBP_FF_CANVAS_HEIGHT));
    std::string why;
    // Checked before decodeWebp allocates the canvas, so an oversized header costs no pixel
    // memory.
    if (!withinLimits(limits, l.canvasWidth, l.canvasHeight, &why, "webp")) return fail(why);
    const std::uint32_t flags = WebPDemuxGetI(l.demux.get(), WEBP_FF_FORMAT_FLAGS);
    l.animated = (flags & ANIMATION_FLAG) != 0;
    if (l.animated) {
        // Stored as BGRA, little-endian in the file.
        const std::uint32_t c = WebPDemuxGetI(l.demux.get(), WEBP_FF_BACKGROUND_COLOR);
        // File bytes 10 20 30 FF (hex) read as 0xFF302010, which gives r = 0x30, g = 0x20 and b =
        // 0x10.
        l.background =
            Rgb{static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)};
        // Its alpha only tells a player whether to show it; a still shows the colour.
    }
    WebPIterator it;
    // Frames count from 1. The iterator's complete flag is not consulted, so a truncated frame is
    // accepted here.
    if (!WebPDemuxGetFrame(l.demux.get(), 1, &it)) return fail("webp: the file holds no picture");
    l.frame = Bytes(it.fragment.bytes, it.fragment.size);
    l.x = it.x_offset;
    l.y = it.y_offset;
    l.frameWidth = it.width;
    l.frameHeight = it.height;
    l.alpha = it.has_alpha != 0;
    WebPDemuxReleaseIterator(&it);
    // The blending in decodeWebp relies on this bound: on a canvas 100 wide, a frame 50 wide at x
    // = 60 would end at 110 and is refused.
    if (l.frame.empty() || l.frameWidth <= 0 || l.frameHeight <= 0 || l.x + l.frameWidth > l.canvasWidth ||
        l.y + l.frameHeight > l.canvasHeight)
        return fail("webp: the first frame lies outside the canvas");
    return true;
}

// Gives the payload of the first chunk of that name, or empty bytes when there is none, which
// callers test for.
Bytes chunk(WebPDemuxer* demux, const char* fourcc) {
    WebPChunkIterator it;
    if (!WebPDemuxGetChunk(demux, fourcc, 1, &it)) return {};
    Bytes bytes(it.chunk.bytes, it.chunk.size);
    WebPDemuxReleaseChunkIterator(&it);
    return bytes;
}

}  // namespace

bool sniffWebp(Bytes data) {
    // The length test comes first so that both compares stay in bounds. Bytes 4 to 7, the RIFF
    // size, are not checked.
    return data.size() >= 16 && std::memcmp(data.data(), "RIFF", 4) == 0 &&
           std::memcmp(data.data() + 8, "WEBP", 4) == 0;
}

// The pixels are not decompressed, so a file that passes here can still fail in decodeWebp.
Result<ImageInfo> probeWebp(Bytes data, const Limits& limits) {
    if (!sniffWebp(data)) return fail("webp: not a WebP file");
    Layout l;
    if (auto laid = layOut(data, limits, l); !laid) return laid.error();
    ImageInfo info{l.canvasWidth, l.canvasHeight, 24};
    // So that File Info gives the upright size, as the decode turns it.
    if (Bytes exif = chunk(l.demux.get(), "EXIF"); !exif.empty()) info.orientation = rgba::exifOrientation(exif);
    return info;
}

Result<Image> decodeWebp(Bytes data, const Limits& limits) {
    if (!sniffWebp(data)) return fail("webp: not a WebP file");
    Layout l;
    if (auto laid = layOut(data, limits, l); !laid) return laid.error();

    auto allocated = allocate(l.canvasWidth, l.canvasHeight, 24, "webp");
    if (!allocated) return allocated.error();
    Image image = std::move(allocated.value());
    if (Bytes icc = chunk(l.demux.get(), "ICCP"); !icc.empty()) image.iccProfile.assign(icc.begin(), icc.end());
    if (Bytes exif = chunk(l.demux.get(), "EXIF"); !exif.empty()) image.orientation = rgba::exifOrientation(exif);
    const bool covers = l.frameWidth == l.canvasWidth && l.frameHeight == l.canvasHeight;
    // The background shows around a smaller frame, through transparent pixels and in rows that
    // never decode. Stepping by 3 needs rows without padding.
    if (!covers || l.alpha)
        for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
            image.pixels[i] = l.background.r;
            image.pixels[i + 1] = l.background.g;
            image.pixels[i + 2] = l.background.b;
        }

    WebPDecoderConfig config;
    // This resets the whole config, so it must come before any option or output field is set.
    if (!WebPInitDecoderConfig(&config)) return fail("webp: the library does not match its header");
    config.options.use_threads = 1;
    // An opaque frame that fills the canvas decodes straight into the
    // image; otherwise through an RGBA buffer of the frame.
    std::vector<std::uint8_t> rgbaFrame;
    WebPDecBuffer& out = config.output;
    // libwebp writes into our buffer and never frees it; neither vector may be resized until
    // decoding is over.
    out.is_external_memory = 1;
    if (covers && !l.alpha) {
        out.colorspace = MODE_RGB;
        out.u.RGBA.rgba = image.pixels.data();
        out.u.RGBA.stride = static_cast<int>(image.stride());
        out.u.RGBA.size = image.pixels.size();
    } else {
        try {
            rgbaFrame.resize(static_cast<std::size_t>(l.frameWidth) * 4 * static_cast<std::size_t>(l.frameHeight));
        } catch (const std::bad_alloc&) {
            return fail("webp: out of memory");
        }
        out.colorspace = MODE_RGBA;
        out.u.RGBA.rgba = rgbaFrame.data();
        out.u.RGBA.stride = l.frameWidth * 4;
        out.u.RGBA.size = rgbaFrame.size();
    }
    // In one go (the library's threads work best so); only a frame that
    // fails is decoded again row by row, to show what decodes of it.
    VP8StatusCode status = WebPDecode(l.frame.data(), l.frame.size(), &config);
    // Counts the frame's rows, from the top, that hold decoded pixels.
    int lastRow = l.frameHeight;
    if (status != VP8_STATUS_OK) {
        lastRow = 0;
        WebPIDecoder* decoder = WebPINewDecoder(&out);
        if (!decoder) return fail("webp: out of memory");
        // Takes the whole frame at once; on an error or a shortage of data, WebPIDecGetRGB then
        // tells how many rows were finished.
        status = WebPIUpdate(decoder, l.frame.data(), l.frame.size());
        int w = 0, h = 0, stride = 0;
        if (status == VP8_STATUS_OK)
            lastRow = l.frameHeight;
        else if (!WebPIDecGetRGB(decoder, &lastRow, &w, &h, &stride))
            lastRow = 0;
        WebPIDelete(decoder);
    }
    if (lastRow <= 0) return fail(std::string("webp: cannot decode the picture: ") + statusText(status));
    // The buffer is non-empty only on the RGBA path. With the frame at x = 4, y = 10, its row 2
    // lands on image row 12, starting at byte 12.
    if (!rgbaFrame.empty())
        for (int y = 0; y < lastRow; ++y)
            rgba::overBackground(rgbaFrame.data() + static_cast<std::size_t>(y) * l.frameWidth * 4,
                                 image.row(l.y + y) + static_cast<std::size_t>(l.x) * 3, l.frameWidth, l.background);
    else if (lastRow < l.frameHeight)
        // Rows the library never reached are black, not whatever it left.
        std::fill(image.row(lastRow), image.pixels.data() + image.pixels.size(), std::uint8_t{0});
    return image;
}

}  // namespace img
