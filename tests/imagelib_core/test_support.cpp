/*
 * Gives the image tests their scratch folders, raw file access, a synthetic picture and a second
 * opinion on decoded pixels. For that opinion a file goes through ImageMagick's convert to PPM on
 * standard output, is parsed into a Reference, and is then compared pixel by pixel with the image
 * the library decoded. Tools are started with an argument list, so paths need no quoting. Failures
 * of the tool come back as an empty optional or false, which the caller must check.
 */
#include "test_support.h"

#include "ppm.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>

namespace kvtest {

// create_directory returns false for a name already taken as well as for an error, so both lead to
// another random name, up to 100 times. Only a folder made by this call is adopted, which matters
// because the destructor deletes it with all it holds.
ScratchDir::ScratchDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = fs::temp_directory_path() / ("kv-imgcore-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch folder");
}

// Every filesystem call here takes an error_code, since an exception leaving a destructor would
// end the test program. A folder gets its permissions back when the walk reaches it, before the
// next increment tries to enter it.
ScratchDir::~ScratchDir() {
    std::error_code ec;
    // Tests make folders read-only; give write back so they can be removed.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // The walk yields only what lies below path_, so the folder itself needs its own call.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

bool haveImageMagick() {
    // The tool is tried once per process, but the failure below is added at each call, so every
    // test that needs ImageMagick reports it.
    static const bool have = run({"convert", "-version"}).status == 0;
    if (!have)
        ADD_FAILURE()
            << "ImageMagick's convert does not run: install the package imagemagick (scripts/install-deps.sh)";
    return have;
}

std::optional<Reference> imageMagickPixels(const fs::path& file) {
    // PPM carries the size with the pixels; [0] takes the first frame and
    // -auto-orient applies the TGA origin, which ImageMagick only records.
    const RunResult r = run({"convert", file.string() + "[0]", "-auto-orient", "-strip", "-depth", "8", "ppm:-"});
    if (r.status != 0) return std::nullopt;
    auto ppm = parsePpm(r.out);
    if (!ppm) return std::nullopt;
    return Reference{ppm->width, ppm->height, std::move(ppm->rgb)};
}

bool convert(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"convert"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv).status == 0;
}

std::vector<std::uint8_t> readFile(const fs::path& file) {
    // A file that cannot be opened gives an empty vector, the same as an empty file. The
    // stream-buffer iterators take the bytes as they are, without skipping white space.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Only the area common to both pictures is compared and a difference in size is not counted, so
// callers need to check sizes separately. The first four differences are described in first, which
// may be null.
std::size_t differingPixels(const img::Image& image, const Reference& ref, int tolerance, std::string* first) {
    std::size_t count = 0;
    for (int y = 0; y < image.height && y < ref.height; ++y)
        for (int x = 0; x < image.width && x < ref.width; ++x) {
            const img::Rgb ours = image.at(x, y);
            const std::uint8_t* theirs = ref.rgb.data() + (static_cast<std::size_t>(y) * ref.width + x) * 3;
            if (std::abs(ours.r - theirs[0]) > tolerance || std::abs(ours.g - theirs[1]) > tolerance ||
                std::abs(ours.b - theirs[2]) > tolerance) {
                if (count < 4 && first) {
                    char line[128];
                    std::snprintf(line, sizeof line, "(%d,%d) ours %d,%d,%d imagemagick %d,%d,%d; ", x, y, ours.r,
                                  ours.g, ours.b, theirs[0], theirs[1], theirs[2]);
                    *first += line;
                }
                ++count;
            }
        }
    return count;
}

img::Image gradient(int width, int height) {
    img::Image image;
    image.width = width;
    image.height = height;
    image.depth = 24;
    image.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.row(y) + 3 * x;
            // Red runs from 0 to 255 across and green from 0 to 255 down; at width 7, x = 3 gives
            // 3 * 255 / 6 = 127. The max keeps a picture one pixel wide or high from dividing by
            // zero.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF);
        }
    return image;
}

}  // namespace kvtest
