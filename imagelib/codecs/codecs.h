// Entry points of every codec, each declared in the codec's own header:
// the registry, the writers and the tests take them all from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/image.h"
#include "codecs/bmp_decoder.h"
#include "codecs/bmp_encoder.h"
#include "codecs/gif_decoder.h"
#include "codecs/gif_encoder.h"
#include "codecs/heif_decoder.h"
#include "codecs/jpeg_decoder.h"
#include "codecs/jpeg_encoder.h"
#include "codecs/jxl_decoder.h"
#include "codecs/pcx_decoder.h"
#include "codecs/pict_decoder.h"
#include "codecs/png_decoder.h"
#include "codecs/tga_decoder.h"
#include "codecs/tiff_decoder.h"
#include "codecs/tiff_encoder.h"
#include "codecs/webp_decoder.h"
#include "codecs/wmf_decoder.h"
#include "codecs/wpg_decoder.h"

namespace img {

// Each decoder's probe reads the header only (a metafile's header and
// frame, with its records walked but not played) and gives the size and
// depth that decode would; it does not look at the pixels, so a file whose
// pixel data is damaged probes well and still fails to decode.

// Where a streaming writer puts its bytes; false when they could not be
// written (the sink keeps the reason).
class ByteSink {
public:
    virtual bool write(const std::uint8_t* data, std::size_t size) = 0;

protected:
    ~ByteSink() = default;
};

}  // namespace img
