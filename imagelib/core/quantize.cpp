// 24 to 8 bits: libimagequant picks up to 256 colours and remaps with
// Floyd-Steinberg dithering. Palette images are left as they are.
#include <libimagequant.h>
#include <memory>
#include <new>

#include "codec.h"

namespace img {

namespace {

struct AttrDeleter {
    void operator()(liq_attr* a) const { liq_attr_destroy(a); }
};
struct ImageDeleter {
    void operator()(liq_image* i) const { liq_image_destroy(i); }
};
struct ResultDeleter {
    void operator()(liq_result* r) const { liq_result_destroy(r); }
};

// Speed 4 is the library's default balance; higher speeds lose visible
// quality on photographs for little gain once the image is large.
constexpr int kSpeed = 4;

const char* describe(liq_error e) {
    switch (e) {
    case LIQ_OUT_OF_MEMORY: return "quantize: out of memory";
    case LIQ_VALUE_OUT_OF_RANGE: return "quantize: the image is too large";
    default: return "quantize: the colours could not be reduced";
    }
}

}  // namespace

Result<bool> reduceTo8Bit(Image& image) {
    if (image.depth != 24) return true;
    if (image.width <= 0 || image.height <= 0) return fail("quantize: the image is empty");
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    if (image.pixels.size() < count * 3) return fail("quantize: the pixel buffer is too small");

    std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
    if (!attr) return fail("quantize: out of memory");
    liq_set_max_colors(attr.get(), 256);
    liq_set_speed(attr.get(), kSpeed);

    std::vector<liq_color> rgba;
    std::vector<std::uint8_t> indices;
    try {
        rgba.resize(count);
        indices.resize(count);
    } catch (const std::bad_alloc&) {
        return fail("quantize: out of memory");
    }
    const std::uint8_t* src = image.pixels.data();
    for (std::size_t i = 0; i < count; ++i, src += 3) rgba[i] = liq_color{src[0], src[1], src[2], 255};

    std::unique_ptr<liq_image, ImageDeleter> input(
        liq_image_create_rgba(attr.get(), rgba.data(), image.width, image.height, 0));
    if (!input) return fail("quantize: the image is too large");
    liq_result* raw = nullptr;
    if (liq_error e = liq_image_quantize(input.get(), attr.get(), &raw); e != LIQ_OK) return fail(describe(e));
    std::unique_ptr<liq_result, ResultDeleter> result(raw);
    liq_set_dithering_level(result.get(), 1.0f);
    if (liq_error e = liq_write_remapped_image(result.get(), input.get(), indices.data(), indices.size()); e != LIQ_OK)
        return fail(describe(e));
    const liq_palette* chosen = liq_get_palette(result.get());
    if (!chosen) return fail("quantize: no palette");

    std::vector<Rgb> palette(256);
    for (unsigned i = 0; i < chosen->count && i < 256; ++i)
        palette[i] = Rgb{chosen->entries[i].r, chosen->entries[i].g, chosen->entries[i].b};
    image.depth = 8;
    image.palette = std::move(palette);
    image.pixels = std::move(indices);
    return true;
}

}  // namespace img
