// Stand-ins for codecs built in other files: weak, so the real definition
// wins wherever it is linked, and the registry still links without it.
#include "codecs/codecs.h"

namespace img {

#define IMG_FALLBACK_DECODER(Name, label)                                                       \
    __attribute__((weak)) bool sniff##Name(Bytes) { return false; }                            \
    __attribute__((weak)) Result<Image> decode##Name(Bytes, const Limits&) { return fail(label ": not built"); }

IMG_FALLBACK_DECODER(Gif, "gif")
IMG_FALLBACK_DECODER(Tiff, "tiff")
IMG_FALLBACK_DECODER(Jpeg, "jpeg")
IMG_FALLBACK_DECODER(Wmf, "wmf")
IMG_FALLBACK_DECODER(Wpg, "wpg")
IMG_FALLBACK_DECODER(Pict, "pict")
#undef IMG_FALLBACK_DECODER

__attribute__((weak)) Result<std::vector<std::uint8_t>> encodeGif(const Image&) { return fail("gif: not built"); }
__attribute__((weak)) Result<std::vector<std::uint8_t>> encodeJpeg(const Image&, int) { return fail("jpeg: not built"); }
__attribute__((weak)) Result<std::vector<std::uint8_t>> encodeTiff(const Image&, bool) { return fail("tiff: not built"); }

}  // namespace img
