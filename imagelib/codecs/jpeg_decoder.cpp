// JPEG reader: everything libjpeg-turbo decodes (baseline, progressive,
// arithmetic; grey, RGB, YCbCr, CMYK, YCCK), the first frame as stored; the
// EXIF orientation and an RGB or grey ICC profile are handed on with the
// pixels, a CMYK profile is used here. Truncated or corrupt data is shown as
// far as it goes; a file with not one row of picture is refused.
#include "jpeg_decoder.h"
#include "jpeg_errors.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "codecs.h"
#include "core/colour_profile.h"
#include "core/orientation.h"

#include <jerror.h>

namespace img {
namespace jpeg {

namespace {

ErrorKind kindOf(int code) {
    switch (code) {
    case JERR_OUT_OF_MEMORY: return ErrorKind::OutOfMemory;
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW: return ErrorKind::TooLarge;
    case JERR_ARITH_NOTIMPL:
    case JERR_BAD_PRECISION:
    case JERR_CCIR601_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_FRACT_SAMPLE_NOTIMPL:
    case JERR_NOT_COMPILED: return ErrorKind::Unsupported;
    default: return ErrorKind::BadData;
    }
}

[[noreturn]] void onErrorExit(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    manager->message = text;
    manager->kind = kindOf(cinfo->err->msg_code);
    std::longjmp(manager->jump, 1);
}

void onEmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    cinfo->err->num_warnings++;
    // These warnings mean libjpeg filled in pixels it never read. The rows
    // before the damage are real, and a photo missing its last kilobytes is
    // one a person wants to see, so only the first such warning is kept and
    // where it struck: before one row of the first scan was whole, nothing
    // real would be shown.
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
        if (!manager->corruptData) {
            char text[JMSG_LENGTH_MAX] = {};
            (*cinfo->err->format_message)(cinfo, text);
            manager->message = text;
            if (cinfo->is_decompressor) {
                const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
                manager->nothingDecoded =
                    d->input_scan_number <= 1 && d->input_iMCU_row == 0 && d->output_scanline == 0;
            }
        }
        manager->corruptData = true;
        break;
    default: break;
    }
}

void onOutputMessage(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* installErrorManager(ErrorManager& manager) {
    jpeg_error_mgr* base = jpeg_std_error(&manager.base);
    base->error_exit = onErrorExit;
    base->emit_message = onEmitMessage;
    base->output_message = onOutputMessage;
    return base;
}

}  // namespace jpeg

namespace {

// A hostile progressive file can carry thousands of tiny scans, each a full
// pass over the coefficients; real encoders write a dozen or so.
constexpr int kMaxScans = 1000;

struct ScanLimit {
    jpeg_progress_mgr base;
    j_decompress_ptr cinfo;
};

void checkScans(j_common_ptr common) {
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    if (cinfo->is_decompressor && cinfo->input_scan_number > kMaxScans) {
        auto* manager = reinterpret_cast<jpeg::ErrorManager*>(cinfo->err);
        manager->message = "too many progressive scans";
        std::longjmp(manager->jump, 1);
    }
}

// CMYK as Photoshop writes it is stored inverted, each value 255 minus the
// ink, so colour is then ink-free times key-free. Files without Adobe's
// APP14 marker hold their samples the same way: every reader built on
// libjpeg shows them so, and reading them as plain ink turns the picture
// into its negative.
inline std::uint8_t mulDiv255(unsigned a, unsigned b) {
    const unsigned t = a * b + 128;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

void cmykRowToRgb(const std::uint8_t* cmyk, std::uint8_t* rgb, int width) {
    for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const unsigned k = cmyk[3];
        rgb[0] = mulDiv255(cmyk[0], k);
        rgb[1] = mulDiv255(cmyk[1], k);
        rgb[2] = mulDiv255(cmyk[2], k);
    }
}

// Everything that lives across setjmp is kept outside decode's frame so
// longjmp cannot leave it in a stale register.
struct Decoder {
    jpeg_decompress_struct cinfo{};
    jpeg::ErrorManager errors{};
    ScanLimit progress{};
    Image image;
    std::vector<std::uint8_t> cmykRow;
    std::vector<std::uint8_t> profile;
    std::unique_ptr<colour::CmykToSrgb> cmykProfile;
    JOCTET* icc = nullptr;
    bool created = false;

    ~Decoder() {
        if (created) jpeg_destroy_decompress(&cinfo);
        std::free(icc);
    }
};

// The first EXIF APP1 segment's orientation (kept by jpeg_save_markers).
int orientationOf(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1) {
            const int orientation = exifOrientationOfApp1(Bytes(m->data, m->data_length));
            if (orientation != 1) return orientation;
        }
    return 1;
}

bool decodeRows(Decoder& d, Bytes data, const Limits& limits, std::string& why) {
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    d.progress.base.progress_monitor = checkScans;
    d.cinfo.progress = &d.progress.base;
    jpeg_mem_src(&d.cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_save_markers(&d.cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&d.cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&d.cinfo, TRUE);

    if (!withinLimits(limits, d.cinfo.image_width, d.cinfo.image_height, &why, "jpeg")) {
        d.errors.kind = ErrorKind::TooLarge;
        return false;
    }
    unsigned int iccLength = 0;
    if (jpeg_read_icc_profile(&d.cinfo, &d.icc, &iccLength) && d.icc) d.profile.assign(d.icc, d.icc + iccLength);

    // islow and fancy upsampling are libjpeg's defaults and what other
    // programs decode with, so our pixels agree with theirs.
    d.cinfo.dct_method = JDCT_ISLOW;
    d.cinfo.do_fancy_upsampling = TRUE;
    bool cmyk = false;
    bool grey = false;
    switch (d.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        d.cinfo.out_color_space = JCS_GRAYSCALE;
        grey = true;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        d.cinfo.out_color_space = JCS_CMYK;
        cmyk = true;
        break;
    default: d.cinfo.out_color_space = JCS_EXT_RGB; break;
    }
    jpeg_start_decompress(&d.cinfo);

    const int width = static_cast<int>(d.cinfo.output_width);
    const int height = static_cast<int>(d.cinfo.output_height);
    auto allocated = allocate(width, height, grey ? 8 : 24, "jpeg");
    if (!allocated) {
        why = allocated.error().message;
        d.errors.kind = allocated.error().kind;
        return false;
    }
    d.image = std::move(allocated.value());
    if (grey) {
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            d.image.palette[static_cast<std::size_t>(i)] = Rgb{v, v, v};
        }
    }
    d.image.orientation = orientationOf(d.cinfo);
    if (cmyk) {
        d.cmykRow.resize(static_cast<std::size_t>(width) * 4);
        // A CMYK profile is used here, where the inks still are; one that
        // cannot be is left on the picture for the caller to report.
        if (limits.colourManage && !d.profile.empty())
            d.cmykProfile = colour::CmykToSrgb::create(d.profile, true, nullptr);
        if (!d.cmykProfile) d.image.iccProfile = std::move(d.profile);
    } else {
        d.image.iccProfile = std::move(d.profile);
    }

    // Rows past damaged or missing data come out as libjpeg fills them
    // (grey where no coefficient was read).
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        const int y = static_cast<int>(d.cinfo.output_scanline);
        JSAMPROW target = cmyk ? d.cmykRow.data() : d.image.row(y);
        if (jpeg_read_scanlines(&d.cinfo, &target, 1) != 1) {
            why = "jpeg: no more scanlines";
            return false;
        }
        if (d.cmykProfile)
            d.cmykProfile->convert(d.cmykRow.data(), d.image.row(y), static_cast<std::size_t>(width));
        else if (cmyk)
            cmykRowToRgb(d.cmykRow.data(), d.image.row(y), width);
        if (d.errors.nothingDecoded) break;
    }
    if (!d.errors.nothingDecoded) jpeg_finish_decompress(&d.cinfo);
    if (d.errors.nothingDecoded) {
        why = "jpeg: no row could be decoded: " + d.errors.message;
        return false;
    }
    return true;
}

// The frame header only: libjpeg reads the markers up to the first scan.
bool readHeader(Decoder& d, Bytes data, const Limits& limits, ImageInfo& info, std::string& why) {
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    jpeg_mem_src(&d.cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_save_markers(&d.cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&d.cinfo, TRUE);
    if (!withinLimits(limits, d.cinfo.image_width, d.cinfo.image_height, &why, "jpeg")) {
        d.errors.kind = ErrorKind::TooLarge;
        return false;
    }
    info = ImageInfo{static_cast<int>(d.cinfo.image_width), static_cast<int>(d.cinfo.image_height),
                     d.cinfo.jpeg_color_space == JCS_GRAYSCALE ? 8 : 24, orientationOf(d.cinfo)};
    return true;
}

}  // namespace

bool sniffJpeg(Bytes data) {
    // SOI, then the first marker as libjpeg finds it: bytes other than 0xFF
    // are skipped (junk some writers leave before the first segment), so are
    // fill bytes of 0xFF and a stuffed 0xFF 0x00, and the marker must be one
    // that libjpeg reads as a segment.
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    std::size_t i = 2;
    while (i < data.size()) {
        if (data[i] != 0xFF) {
            ++i;
            continue;
        }
        while (i < data.size() && data[i] == 0xFF) ++i;
        if (i == data.size()) return false;
        if (data[i] != 0x00) return data[i] >= 0xC0;
        ++i;
    }
    return false;
}

Result<ImageInfo> probeJpeg(Bytes data, const Limits& limits) {
    if (!sniffJpeg(data)) return fail("jpeg: not a JPEG file");
    auto decoder = std::make_unique<Decoder>();
    ImageInfo info;
    std::string why;
    if (!jpeg::guarded(decoder->errors, decoder->cinfo.err, why,
                       [&] { return readHeader(*decoder, data, limits, info, why); })) {
        if (why.rfind("jpeg", 0) != 0) why = "jpeg: " + why;
        return fail(why, decoder->errors.kind);
    }
    return info;
}

Result<Image> decodeJpeg(Bytes data, const Limits& limits) {
    if (!sniffJpeg(data)) return fail("jpeg: not a JPEG file");
    auto decoder = std::make_unique<Decoder>();
    std::string why;
    if (!jpeg::guarded(decoder->errors, decoder->cinfo.err, why,
                       [&] { return decodeRows(*decoder, data, limits, why); })) {
        if (why.rfind("jpeg", 0) != 0) why = "jpeg: " + why;
        return fail(why, decoder->errors.kind);
    }
    return std::move(decoder->image);
}

}  // namespace img
