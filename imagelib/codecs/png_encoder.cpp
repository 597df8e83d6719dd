// PNG writer through libpng: an 8-bit palette or 24-bit RGB picture, for
// korvalen-img convert.
#include <csetjmp>
#include <cstring>
#include <png.h>

#include "codecs/png_decoder.h"

namespace img {

namespace {

// libpng holds one Writer as both its I/O pointer and its error pointer, so it must outlive the
// png struct.
struct Writer {
    std::vector<std::uint8_t> out;
    char message[200] = {};
};

void writeBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* writer = static_cast<Writer*>(png_get_io_ptr(png));
    writer->out.insert(writer->out.end(), data, data + length);
}
void flushBytes(png_structp) {}

// libpng does not allow an error handler to return. The text is copied first, cut to 199
// characters, and the jump lands at the setjmp in writeAll, which then returns false.
void onError(png_structp png, png_const_charp text) {
    auto* writer = static_cast<Writer*>(png_get_error_ptr(png));
    std::snprintf(writer->message, sizeof writer->message, "%s", text ? text : "unknown error");
    std::longjmp(png_jmpbuf(png), 1);
}
void onWarning(png_structp, png_const_charp) {}

// Holds only trivially destructible state between setjmp and any jump.
bool writeAll(png_structp png, png_infop info, const Image& image, const png_color* palette, int entries) {
    if (setjmp(png_jmpbuf(png))) return false;
    // Every depth but 24 goes out as 8-bit palette indices, so libpng reads one byte per pixel
    // from each row, against three for RGB.
    const bool indexed = image.depth != 24;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed) png_set_PLTE(png, info, palette, entries);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) png_write_row(png, const_cast<png_bytep>(image.row(y)));
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

Result<std::vector<std::uint8_t>> encodePng(const Image& image) {
    Writer writer;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, onError, onWarning);
    if (!png) return fail("png: out of memory");
    png_infop info = png_create_info_struct(png);
    // Holds the addresses of both pointers, so each return below frees what exists by then,
    // including when info is still null.
    struct Destroy {
        png_structp* png;
        png_infop* info;
        ~Destroy() { png_destroy_write_struct(png, info); }
    } destroy{&png, &info};
    if (!info) return fail("png: out of memory");
    png_set_write_fn(png, &writer, writeBytes, flushBytes);
    // Built here and not in writeAll, because a longjmp out of that frame would skip the vector's
    // destructor. It stays empty for an image without a palette.
    std::vector<png_color> palette;
    for (const Rgb& c : image.palette) palette.push_back(png_color{c.r, c.g, c.b});
    if (!writeAll(png, info, image, palette.data(), static_cast<int>(palette.size())))
        return fail(std::string("png: cannot write: ") + writer.message);
    return std::move(writer.out);
}

}  // namespace img
