// libFuzzer entry for one reader (KV_FUZZ_CODEC=Bmp, Gif, ...) or, with
// KV_FUZZ_CODEC=Any, the whole path by content. A decoded image must be
// well formed and must survive a BMP round trip and a scale.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "codecs/codecs.h"
#include "core/codec.h"

#define KV_CAT2(a, b) a##b
#define KV_CAT(a, b) KV_CAT2(a, b)
#define KV_IS_ANY_Any 1
#define KV_IS_ANY(codec) KV_CAT(KV_IS_ANY_, codec)

namespace {

// A small limit keeps each run fast; refusing by the limit is still reached.
img::Limits fuzzLimits() {
    img::Limits limits;
    limits.maxPixels = 1u << 20;
    return limits;
}

void check(const img::Image& image) {
    std::string why;
    if (!img::isWellFormed(image, &why)) std::abort();
    // Touch the corners so a short buffer shows under the sanitizers.
    volatile unsigned sink = image.at(0, 0).r + image.at(image.width - 1, image.height - 1).b;
    (void)sink;
    // The round trip is for small images; large ones only cost time.
    if (static_cast<long>(image.width) * image.height > (1 << 16)) return;
    auto bmp = img::encodeBmp(image);
    if (!bmp) return;  // too large for a BMP file
    auto back = img::decodeBmp(bmp.value(), fuzzLimits());
    if (!back || back->width != image.width || back->height != image.height) std::abort();
    (void)img::scale(image, image.width / 2 + 1, image.height * 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const img::Bytes bytes(data, size);
#if KV_IS_ANY(KV_FUZZ_CODEC) == 1
    // The last byte picks the name hint, so weak-magic readers are reached.
    static const char* const kHints[] = {"a.bmp", "a.gif", "a.tif", "a.pcx",  "a.tga",  "a.jpg", "a.wmf",
                                         "a.wpg", "a.pct", "a.png", "a.webp", "a.heic", "a.jxl", "a"};
    const char* hint = size ? kHints[data[size - 1] % std::size(kHints)] : "a";
    auto decoded = img::decodeAny(bytes, hint, fuzzLimits());
#else
    (void)KV_CAT(img::sniff, KV_FUZZ_CODEC)(bytes);
    auto decoded = KV_CAT(img::decode, KV_FUZZ_CODEC)(bytes, fuzzLimits());
#endif
    if (decoded) check(decoded.value());
    return 0;
}
