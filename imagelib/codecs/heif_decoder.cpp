/*
 * Turns the primary image of a HEIF or AVIF buffer into 24-bit RGB. The ftyp brands gate both
 * entry points; open then parses the container into an Opened and checks the size limits. A probe
 * stops there, while a decode asks libheif for interleaved RGB or RGBA and copies, reduces or
 * blends it row by row into the result. The libheif objects sit in unique_ptrs, so an early error
 * return releases them.
 */
#include "heif_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <libheif/heif.h>

#include "codecs/rgba_rows.h"
#include "core/pixel_formats.h"

namespace img {

namespace {

// The brands of the ftyp box (major and compatible).
bool hasBrand(Bytes data, std::initializer_list<const char*> brands) {
    // Sixteen bytes cover the box size, the type, the major brand and the minor version, so the
    // fixed reads below stay inside the data.
    if (data.size() < 16 || std::memcmp(data.data() + 4, "ftyp", 4) != 0) return false;
    const std::uint32_t size =
        (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) | (std::uint32_t{data[2]} << 8) | data[3];
    // The declared box size is cut to the bytes at hand, so a truncated file cannot push the scan
    // past its end.
    const std::size_t end = std::min<std::size_t>(size, data.size());
    if (end < 16) return false;
    auto matches = [&](std::size_t at) {
        for (const char* brand : brands)
            if (std::memcmp(data.data() + at, brand, 4) == 0) return true;
        return false;
    };
    if (matches(8)) return true;
    // Compatible brands start at 16; bytes 12 to 15 are the minor version and are skipped. A
    // 24-byte box has brands tested at 8, 16 and 20.
    for (std::size_t at = 16; at + 4 <= end; at += 4)
        if (matches(at)) return true;
    return false;
}

struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

// What open hands to its caller. Members are destroyed in reverse order, so the handle is released
// before its context.
struct Opened {
    std::unique_ptr<heif_context, ContextDeleter> context;
    std::unique_ptr<heif_image_handle, HandleDeleter> handle;
    int width = 0, height = 0;
};

Error heifError(const char* what, const heif_error& error) {
    return fail(std::string("heif: ") + what + ": " + (error.message ? error.message : "unknown error"));
}

Result<bool> open(Bytes data, const Limits& limits, Opened& o) {
    o.context.reset(heif_context_alloc());
    if (!o.context) return fail("heif: out of memory");
    // The library's own cap on a side, beside ours on the pixel count.
    heif_context_set_maximum_image_size_limit(o.context.get(), 1 << 16);
    // hardware_concurrency may return 0 when the count is unknown; the floor of 1 keeps a decoding
    // thread.
    heif_context_set_max_decoding_threads(o.context.get(),
                                          static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    // The context reads the caller's bytes in place, so data must stay alive and unchanged as long
    // as the Opened is used.
    heif_error error = heif_context_read_from_memory_without_copy(o.context.get(), data.data(), data.size(), nullptr);
    if (error.code != heif_error_Ok) return heifError("cannot read the file", error);
    heif_image_handle* handle = nullptr;
    error = heif_context_get_primary_image_handle(o.context.get(), &handle);
    if (error.code != heif_error_Ok || !handle) return heifError("no primary image", error);
    o.handle.reset(handle);
    // The size after the transforms (a quarter turn swaps the sides).
    o.width = heif_image_handle_get_width(handle);
    o.height = heif_image_handle_get_height(handle);
    std::string why;
    // Checked on the declared size, before any pixels are decoded.
    if (!withinLimits(limits, o.width, o.height, &why, "heif")) return fail(why);
    return true;
}

}  // namespace

bool sniffAvif(Bytes data) { return hasBrand(data, {"avif", "avis"}); }

// An AVIF file commonly lists mif1 or miaf among its compatible brands, so AVIF is ruled out first
// and a file matches only one of the two sniffers.
bool sniffHeif(Bytes data) {
    return !sniffAvif(data) &&
           hasBrand(data, {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1", "msf1", "miaf"});
}

Result<ImageInfo> probeHeif(Bytes data, const Limits& limits) {
    if (!sniffAvif(data) && !sniffHeif(data)) return fail("heif: not a HEIF or AVIF file");
    Opened o;
    if (auto opened = open(data, limits, o); !opened) return opened.error();
    // The depth is fixed at 24 because decodeHeif produces that for grey, deep and alpha sources
    // alike.
    return ImageInfo{o.width, o.height, 24};
}

Result<Image> decodeHeif(Bytes data, const Limits& limits) {
    if (!sniffAvif(data) && !sniffHeif(data)) return fail("heif: not a HEIF or AVIF file");
    Opened o;
    if (auto opened = open(data, limits, o); !opened) return opened.error();
    heif_image_handle* handle = o.handle.get();
    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    // libheif gives -1 when the depth is undefined, which then takes the 8-bit path.
    const int bits = heif_image_handle_get_luma_bits_per_pixel(handle);
    const bool deep = bits > 8;
    // Deep samples are requested as little-endian on every host, to match the px::le16 reads
    // below.
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    if (!options) return fail("heif: out of memory");
    options->ignore_transformations = 0;
    heif_image* decodedRaw = nullptr;
    const heif_error error = heif_decode_image(handle, &decodedRaw, heif_colorspace_RGB, chroma, options.get());
    // Owned before the error check, so a picture returned along with an error is still released.
    std::unique_ptr<heif_image, ImageDeleter> decoded(decodedRaw);
    if (error.code != heif_error_Ok || !decoded) return heifError("cannot decode the picture", error);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    if (!plane || stride <= 0) return fail("heif: the decoded picture has no pixels");
    std::string why;
    // Checked again because the allocation below follows the decoded plane, whose size is reported
    // separately from the handle's.
    if (!withinLimits(limits, width, height, &why, "heif")) return fail(why);

    auto allocated = allocate(width, height, 24, "heif");
    if (!allocated) return allocated.error();
    Image image = std::move(allocated.value());
    // The significant bits in each 16-bit sample, which rgba::reduce needs to scale to 8: 10 for a
    // 10-bit picture. The clamp keeps a failed query (-1) or an odd value within 9 to 16.
    const int range =
        deep ? std::clamp(heif_image_get_bits_per_pixel_range(decoded.get(), heif_channel_interleaved), 9, 16) : 8;
    const int channels = alpha ? 4 : 3;
    // Holds one RGBA row before blending; it stays empty without alpha, where rows go straight to
    // the image.
    std::vector<std::uint8_t> line(alpha ? static_cast<std::size_t>(width) * 4 : 0);
    for (int y = 0; y < height; ++y) {
        // The stride may include padding, so rows are located by it and not by width. Widening
        // before the multiplication avoids int overflow on large pictures.
        const std::uint8_t* src = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        std::uint8_t* dst = image.row(y);
        if (!deep && !alpha) {
            std::memcpy(dst, src, static_cast<std::size_t>(width) * 3);
            continue;
        }
        std::uint8_t* to = alpha ? line.data() : dst;
        if (deep) {
            // Counts samples, not bytes: 100 RGBA pixels give 400 samples read from 800 bytes,
            // with sample 5 at byte 10.
            const std::size_t samples = static_cast<std::size_t>(width) * channels;
            for (std::size_t i = 0; i < samples; ++i) to[i] = rgba::reduce(px::le16(src + 2 * i), range);
        } else {
            std::memcpy(to, src, static_cast<std::size_t>(width) * 4);
        }
        if (alpha) rgba::overBackground(line.data(), dst, width, Rgb{});
    }
    // The embedded profile; an nclx description is the library's to apply.
    if (heif_image_handle_get_color_profile_type(handle) == heif_color_profile_type_prof ||
        heif_image_handle_get_color_profile_type(handle) == heif_color_profile_type_rICC) {
        const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        // A profile of 64 MiB or more is left out, and the picture is still returned.
        if (size > 0 && size < (64u << 20)) {
            image.iccProfile.resize(size);
            // A failed read clears the buffer, so a partly filled profile is not handed on.
            if (heif_image_handle_get_raw_color_profile(handle, image.iccProfile.data()).code != heif_error_Ok)
                image.iccProfile.clear();
        }
    }
    return image;
}

}  // namespace img
