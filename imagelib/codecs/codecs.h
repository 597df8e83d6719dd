// Entry points of every codec, so the registry and the writers agree on
// names while each codec keeps its file pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/image.h"

namespace img {

// probe reads the header only (a metafile's header and frame, with its
// records walked but not played) and gives the size and depth that decode
// would; it does not look at the pixels, so a file whose pixel data is
// damaged probes well and still fails to decode.
#define IMG_DECLARE_DECODER(Name) \
    bool sniff##Name(Bytes data); \
    Result<ImageInfo> probe##Name(Bytes data, const Limits& limits); \
    Result<Image> decode##Name(Bytes data, const Limits& limits)
IMG_DECLARE_DECODER(Bmp);
IMG_DECLARE_DECODER(Gif);
IMG_DECLARE_DECODER(Tiff);
IMG_DECLARE_DECODER(Pcx);
IMG_DECLARE_DECODER(Tga);
IMG_DECLARE_DECODER(Jpeg);
IMG_DECLARE_DECODER(Wmf);
IMG_DECLARE_DECODER(Wpg);
IMG_DECLARE_DECODER(Pict);
#undef IMG_DECLARE_DECODER

// Where a streaming writer puts its bytes; false when they could not be
// written (the sink keeps the reason).
class ByteSink {
public:
    virtual bool write(const std::uint8_t* data, std::size_t size) = 0;

protected:
    ~ByteSink() = default;
};

Result<std::vector<std::uint8_t>> encodeBmp(const Image& image);
// The size of the BMP file an image makes, or why it cannot be written;
// writeBmp streams that file row by row, so a save need not hold it whole.
Result<std::uint64_t> bmpFileSize(const Image& image);
Result<bool> writeBmp(const Image& image, ByteSink& sink);
// 1, 4 and 8 bits as they are; 24 bits through the quantizer.
Result<std::vector<std::uint8_t>> encodeGif(const Image& image);
// 4:2:0, optimised Huffman tables.
Result<std::vector<std::uint8_t>> encodeJpeg(const Image& image, int quality);
// compressed: LZW, with the horizontal predictor for 24 bits.
Result<std::vector<std::uint8_t>> encodeTiff(const Image& image, bool compressed);

}  // namespace img
