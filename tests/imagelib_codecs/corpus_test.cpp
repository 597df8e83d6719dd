// Real files from the shared corpus: good ones decode and agree with
// ImageMagick; broken ones (named so) are refused or decoded, never crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "codecs/codecs.h"
#include "tool_support.h"

using namespace codectest;
namespace fs = std::filesystem;

namespace {

// Matches anywhere in the name, ignoring case, so both "Truncated_2.gif" and "badge.gif" count as
// broken. A new corpus file whose name happens to contain one of these words loses all checks but
// the decode itself.
bool namedBroken(const std::string& name) {
    static const std::regex broken("fuzz|crash|oom|bad|truncated|hang|broken|bomb|segfault", std::regex::icase);
    return std::regex_search(name, broken);
}

// One exact file name and the reason it is listed. The reason serves as the lookup result, so it
// must not be null.
struct Known {
    const char* name;
    const char* why;
};

// Files we are right to refuse, and files whose pixels legitimately differ
// from ImageMagick's decode.
const Known kRefused[] = {
    {"jpeg_dnl-marker.jpg", "height given by a DNL marker, which libjpeg does not support"},
    {"jpeg-lossless_gradient_ls_pt.jpg", "lossless JPEG, which libjpeg-turbo 2.1 does not decode"},
    {"hopper_webp.tif", "WebP inside TIFF; not a TIFF compression libtiff here decodes"},
    {"artificial-gif_pixel-data-none.gif", "the image has no pixel data at all"},
    {"zero_width.gif", "the image descriptor is cut short"},
    {"tiff_part.tif", "its strips end before the image does"},
    {"tiff_incorrect-compression-rle-as-g3.tif", "says CCITT group 3 but holds other data"},
};
const Known kNoCompare[] = {
    {"tiff_planar-yuv422-bt601-lzw.tif",
     "subsampled planar YCbCr, which no reference shows; compared with its "
     "4:4:4 twin in tiff_colour_test"},
    {"16_bit_binary_pgm.tiff",
     "32-bit signed grey, which ImageMagick shows black; compared with Pillow in "
     "tiff_samples_test"},
    {"tiff_lzw-rgba-4444.tif", "alpha composed over black; ImageMagick keeps it apart"},
    {"tiff_planar-yuv444-jpeg-lzw.tif",
     "ImageMagick gives YCbCr unless asked for sRGB, and rounds its conversion "
     "apart from ours; compared in tiff_colour_test"},
};

// Min-is-white files whose stored values are the inverse of their plain
// twin: libtiff shows them as the twin, ImageMagick shows the raw values.
const std::pair<const char*, const char*> kSameAs[] = {
    {"tiff_gray_2_4_bpp_hopper2IR.tif", "tiff_gray_2_4_bpp_hopper2.tif"},
    {"tiff_gray_2_4_bpp_hopper4I.tif", "tiff_gray_2_4_bpp_hopper4.tif"},
    {"tiff_gray_2_4_bpp_hopper4IR.tif", "tiff_gray_2_4_bpp_hopper4.tif"},
};

// Returns the reason for a listed name, or null when there is none, so callers can use the result
// as a yes or no. The match is exact and case-sensitive, unlike namedBroken.
const char* lookup(const Known* table, std::size_t n, const std::string& name) {
    for (std::size_t i = 0; i < n; ++i)
        if (name == table[i].name) return table[i].why;
    return nullptr;
}

using Decode = img::Result<img::Image> (*)(img::Bytes, const img::Limits&);

// Must return void because the ASSERT macros leave it with a plain return. They guard the setup;
// inside the loop the checks are non-fatal, so one bad file does not hide the results of those
// after it.
void checkFolder(const char* folder, const char* format, Decode decode, int tolerance) {
    ASSERT_TRUE(imageMagickReads(format, "imagemagick"));
    const std::string root = corpusDir();
    ASSERT_FALSE(root.empty());
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(root) / folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    // Directory order is unspecified; sorting keeps failure reports in the same order from run to
    // run.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        const auto bytes = readFile(path);
        // Decoding comes before the skip below, so broken and refused files still exercise the
        // decoder, and either outcome is accepted for them.
        auto decoded = decode(bytes, img::Limits{});
        if (namedBroken(name) || lookup(kRefused, std::size(kRefused), name)) continue;
        if (!decoded.ok()) {
            ADD_FAILURE() << "refused: " << decoded.error().message;
            continue;
        }
        const int depth = decoded->depth;
        EXPECT_TRUE(depth == 1 || depth == 4 || depth == 8 || depth == 24) << depth;
        if (depth != 24) {
            // The palette must be full size, not just the colours in use: depth 4 needs exactly 16
            // entries, which makes 15 the highest valid pixel index.
            EXPECT_EQ(decoded->palette.size(), std::size_t{1} << depth);
            EXPECT_LT(*std::max_element(decoded->pixels.begin(), decoded->pixels.end()), decoded->palette.size());
        }
        if (lookup(kNoCompare, std::size(kNoCompare), name)) continue;
        Reference reference;
        std::vector<std::string> options;
        if (std::string(folder) == "gif") options = {"-background", "none", "-flatten"};
        fs::path referencePath = path;
        // Only the reference is swapped: the listed file's own decode is compared with
        // ImageMagick's reading of its twin in the same folder.
        for (const auto& [file, twin] : kSameAs)
            if (name == file) referencePath = path.parent_path() / twin;
        // Without a reference the file has still passed the depth and palette checks above; only
        // the pixel comparison is dropped.
        if (!referenceDecode(referencePath, reference, options)) continue;
        std::string why;
        const int difference = maxDifference(*decoded, reference, &why);
        // A negative difference would slip under the tolerance, so it needs its own check.
        EXPECT_GE(difference, 0) << why;
        EXPECT_LE(difference, tolerance) << why;
    }
}

}  // namespace

// GIF must match exactly, while JPEG and TIFF may be off by 1.
TEST(Corpus, Gif) { checkFolder("gif", "GIF", img::decodeGif, 0); }
TEST(Corpus, Jpeg) { checkFolder("jpg", "JPEG", img::decodeJpeg, 1); }
TEST(Corpus, Tiff) { checkFolder("tif", "TIFF", img::decodeTiff, 1); }
