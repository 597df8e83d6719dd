// GIF writer: one non-interlaced GIF87a image with a global colour table of
// 2, 16 or 256 entries; a 24-bit image goes through the quantizer first.
#include "gif_encoder.h"

#include <gif_lib.h>
#include <memory>

#include "codecs.h"
#include "core/codec.h"

namespace img {

namespace {

// giflib hands back the vector given to EGifOpen through UserData, so that vector must outlive the
// handle. Returning the full count reports success; giflib takes any other number as a failed
// write.
int writeToMemory(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// Cleans up on the early error returns. The close status is dropped because an earlier error is
// already on its way to the caller.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        EGifCloseFile(gif, &ignored);
    }
};

Error gifError(const char* what, int code) {
    const char* text = GifErrorString(code);
    return fail(std::string("gif: ") + what + (text ? std::string(": ") + text : std::string()));
}

Result<std::vector<std::uint8_t>> encodePalette(const Image& image) {
    const int bits = image.depth;
    const int colours = 1 << bits;
    // Value-initialised, so slots past the end of a short palette stay black: a 4-bit image with
    // 10 colours still writes 16 entries.
    std::vector<GifColorType> table(static_cast<std::size_t>(colours));
    for (std::size_t i = 0; i < table.size() && i < image.palette.size(); ++i)
        table[i] = GifColorType{image.palette[i].r, image.palette[i].g, image.palette[i].b};
    // Checked before giflib sees a row. At depth 4 an index of 15 passes and 16 is refused; at
    // depth 8 no byte can fail.
    for (std::uint8_t index : image.pixels)
        if (index >= colours) return fail("gif: a pixel is outside the palette");

    std::vector<std::uint8_t> out;
    out.reserve(image.pixels.size() / 2 + 1024);
    int code = 0;
    GifFileType* raw = EGifOpen(&out, writeToMemory, &code);
    if (!raw) return gifError("cannot start the file", code);
    std::unique_ptr<GifFileType, GifCloser> gif(raw);
    ColorMapObject* map = GifMakeMapObject(colours, table.data());
    if (!map) return fail("gif: out of memory", ErrorKind::OutOfMemory);
    // The version stamp is written together with the screen descriptor, so it has to be chosen
    // before that call.
    EGifSetGifVersion(gif.get(), false);
    const int status = EGifPutScreenDesc(gif.get(), image.width, image.height, bits, 0, map);
    // giflib keeps its own copy of the map. Freeing ours before looking at the status covers both
    // outcomes.
    GifFreeMapObject(map);
    if (status == GIF_ERROR) return gifError("cannot write the screen descriptor", gif->Error);
    if (EGifPutImageDesc(gif.get(), 0, 0, image.width, image.height, false, nullptr) == GIF_ERROR)
        return gifError("cannot write the image descriptor", gif->Error);
    for (int y = 0; y < image.height; ++y) {
        if (EGifPutLine(gif.get(), const_cast<GifPixelType*>(image.row(y)), image.width) == GIF_ERROR)
            return gifError("cannot write the pixels", gif->Error);
    }
    // Closing writes the trailer, so it is done by hand to catch a failure there. The release
    // comes first, or GifCloser would close the same handle again.
    GifFileType* closing = gif.release();
    if (EGifCloseFile(closing, &code) == GIF_ERROR) return gifError("cannot finish the file", code);
    return out;
}

}  // namespace

Result<std::vector<std::uint8_t>> encodeGif(const Image& image) {
    if (image.width <= 0 || image.height <= 0) return fail("gif: the image is empty");
    // GIF stores each side in a 16-bit field.
    if (image.width > 65535 || image.height > 65535)
        return fail("gif: the image is larger than 65535 pixels a side", ErrorKind::TooLarge);
    if (image.pixels.size() < image.stride() * static_cast<std::size_t>(image.height))
        return fail("gif: the pixel buffer is too small");
    if (image.depth == 1 || image.depth == 4 || image.depth == 8) return encodePalette(image);
    if (image.depth != 24) return fail("gif: unsupported depth", ErrorKind::Unsupported);
    // The quantizer works on a copy, since the caller's image is const; encodePalette then sizes
    // its table from the depth of the reduced copy.
    Image reduced = image;
    auto done = reduceTo8Bit(reduced);
    if (!done) return done.error();
    return encodePalette(reduced);
}

}  // namespace img
