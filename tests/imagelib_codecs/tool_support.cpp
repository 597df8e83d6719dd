/*
 * Runs outside programs and turns what they write into pixels that codec tests can hold against
 * the library's own decode. A reference decode goes through runTool to ImageMagick's convert,
 * whose PAM output parsePam splits into colour and alpha arrays for maxDifference to walk beside
 * the image. The rest supplies inputs and places for them: temporary directories, whole-file reads
 * and writes, a synthetic picture and the corpus folder. The only state kept between calls is the
 * format list that imageMagickReads caches.
 */
#include "tool_support.h"

#include "tool_run.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace codectest {

namespace fs = std::filesystem;

ToolRun runTool(const std::vector<std::string>& argv) {
    const kvtest::RunResult result = kvtest::run(argv);
    // The output is kept even when the status is not 0, so a caller may look at what a failing
    // tool still wrote.
    return {result.status == 0, std::vector<std::uint8_t>(result.out.begin(), result.out.end())};
}

::testing::AssertionResult mustRun(const std::vector<std::string>& argv) {
    if (runTool(argv).ok) return ::testing::AssertionSuccess();
    std::string line;
    for (const auto& a : argv) line += a + " ";
    return ::testing::AssertionFailure() << "tool failed: " << line;
}

namespace {

// PAM (P7) as ImageMagick writes it: a text header, then raw samples.
bool parsePam(const std::vector<std::uint8_t>& data, Reference& out) {
    // Shared with the lambda: once ENDHDR has been read, pos stands on the first raw sample.
    std::size_t pos = 0;
    auto line = [&]() {
        std::string s;
        while (pos < data.size() && data[pos] != '\n') s += static_cast<char>(data[pos++]);
        ++pos;
        return s;
    };
    if (line() != "P7") return false;
    int depth = 0, maxval = 0;
    for (;;) {
        // Ends the loop when the data runs out before an ENDHDR line; line() may leave pos one
        // past the end, hence >= and not ==.
        if (pos >= data.size()) return false;
        std::istringstream in(line());
        std::string key;
        in >> key;
        // Keys not named below, such as TUPLTYPE, are passed over: DEPTH alone decides the layout.
        if (key == "ENDHDR") break;
        if (key == "WIDTH")
            in >> out.width;
        else if (key == "HEIGHT")
            in >> out.height;
        else if (key == "DEPTH")
            in >> depth;
        else if (key == "MAXVAL")
            in >> maxval;
    }
    // The walk below takes one byte a sample, which holds for a MAXVAL of 255. Depths 1 to 4 are
    // grey, grey with alpha, RGB and RGBA.
    if (maxval != 255 || depth < 1 || depth > 4) return false;
    const std::size_t count = static_cast<std::size_t>(out.width) * out.height;
    if (data.size() - pos < count * depth) return false;
    out.rgb.resize(count * 3);
    const bool hasAlpha = depth == 2 || depth == 4;
    if (hasAlpha) out.alpha.resize(count);
    const std::uint8_t* p = data.data() + pos;
    for (std::size_t i = 0; i < count; ++i, p += depth) {
        if (depth <= 2) {
            out.rgb[i * 3] = out.rgb[i * 3 + 1] = out.rgb[i * 3 + 2] = p[0];
        } else {
            std::memcpy(&out.rgb[i * 3], p, 3);
        }
        // Alpha is the last sample of a pixel: p[1] at depth 2, p[3] at depth 4.
        if (hasAlpha) out.alpha[i] = p[depth - 1];
    }
    return true;
}

}  // namespace

bool referenceDecode(const fs::path& path, Reference& out, const std::vector<std::string>& options) {
    std::vector<std::string> argv{"convert", path.string() + "[0]"};
    argv.insert(argv.end(), options.begin(), options.end());
    // Eight bits make convert write the MAXVAL of 255 that parsePam insists on, and "pam:-" sends
    // the picture to the stdout that runTool captures.
    argv.insert(argv.end(), {"-depth", "8", "pam:-"});
    ToolRun run = runTool(argv);
    if (!run.ok) return false;
    return parsePam(run.out, out);
}

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened comes back as an empty vector, with no failure raised here.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    fs::path root = base ? base : "/tmp";
    std::string pattern = (root / "kvcodec-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer;
    // path_ copies the result before pattern goes away.
    path_ = mkdtemp(pattern.data());
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// Callers must check for -1 as well as an upper bound, since -1 would pass a test such as "at most
// 1".
int maxDifference(const img::Image& image, const Reference& reference, std::string* why) {
    if (image.width != reference.width || image.height != reference.height) {
        if (why)
            *why = "size " + std::to_string(image.width) + "x" + std::to_string(image.height) + " vs reference " +
                   std::to_string(reference.width) + "x" + std::to_string(reference.height);
        return -1;
    }
    int worst = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * image.width + x;
            // The image has no alpha, so a see-through pixel's colour depends on the background
            // chosen and cannot be compared.
            if (!reference.alpha.empty() && reference.alpha[i] != 255) continue;
            const img::Rgb c = image.at(x, y);
            const int d = std::max({std::abs(c.r - reference.rgb[i * 3]), std::abs(c.g - reference.rgb[i * 3 + 1]),
                                    std::abs(c.b - reference.rgb[i * 3 + 2])});
            // Must come before worst is updated. Only a strictly larger difference rewrites the
            // text, so it names the first pixel, in row order, with the final worst value.
            if (d > worst && why)
                *why = "at (" + std::to_string(x) + "," + std::to_string(y) + ") ours " + std::to_string(c.r) + "," +
                       std::to_string(c.g) + "," + std::to_string(c.b) + " reference " +
                       std::to_string(reference.rgb[i * 3]) + "," + std::to_string(reference.rgb[i * 3 + 1]) + "," +
                       std::to_string(reference.rgb[i * 3 + 2]);
            worst = std::max(worst, d);
        }
    return worst;
}

int maxDifference(const img::Image& a, const img::Image& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int worst = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const img::Rgb p = a.at(x, y), q = b.at(x, y);
            worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
        }
    return worst;
}

// Walks the sides of a, so b must be at least as large.
double psnr(const img::Image& a, const img::Image& b) {
    double sum = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const img::Rgb p = a.at(x, y), q = b.at(x, y);
            sum += (p.r - q.r) * (p.r - q.r) + (p.g - q.g) * (p.g - q.g) + (p.b - q.b) * (p.b - q.b);
        }
    const double mse = sum / (3.0 * a.width * a.height);
    // Identical pictures give 99 instead of a division by zero. A mean squared error of 65.025
    // gives 10 * log10(1000) = 30 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

img::Image testPicture(int width, int height) {
    img::Image image;
    image.width = width;
    image.height = height;
    image.depth = 24;
    image.pixels.resize(image.stride() * height);
    // The fixed seed gives the same picture on every run.
    std::mt19937 noise(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.row(y) + x * 3;
            // A checkerboard of 16-pixel squares: green is a flat 200 in one kind and noise from
            // 40 to 55 in the other. Pixel (20, 5) has 1 + 0, odd, so it gets noise.
            const bool block = ((x / 16) + (y / 16)) % 2 == 0;
            // Red climbs from 0 at the left to 255 at the right: at width 37, x = 18 gives 4590 /
            // 36 = 127. The max avoids dividing by zero when the picture is one pixel wide.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<std::uint8_t>(block ? 200 : 40 + (noise() % 16));
            p[2] = static_cast<std::uint8_t>(255 - y * 255 / std::max(1, height - 1));
        }
    return image;
}

void writePpm(const fs::path& path, const img::Image& image) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const img::Rgb c = image.at(x, y);
            out.put(static_cast<char>(c.r)).put(static_cast<char>(c.g)).put(static_cast<char>(c.b));
        }
}

std::string corpusDir() {
    const std::string dir = KV_CORPUS_DIR;
    if (fs::is_directory(dir)) return dir;
    // Records the failure without leaving the test, so the caller goes on with an empty path.
    ADD_FAILURE() << "the corpus " << dir << " has gone since the build was configured";
    return {};
}

::testing::AssertionResult imageMagickReads(const std::string& format, const std::string& package) {
    // Static, so convert is asked once per process and later calls reuse the answer, a failed run
    // included.
    static const ToolRun list = runTool({"convert", "-list", "format"});
    if (!list.ok)
        return ::testing::AssertionFailure()
               << "ImageMagick's convert does not run: install the package imagemagick (scripts/install-deps.sh)";
    // Lines read "   WMF*  WMF   r--   Windows Meta File": name (a '*' marks
    // a native blob), module, mode.
    std::istringstream lines(std::string(list.out.begin(), list.out.end()));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, module, mode;
        if (!(fields >> name >> module >> mode)) continue;
        if (!name.empty() && name.back() == '*') name.pop_back();
        // The length check also drops the table's heading, whose third word is not a three-letter
        // mode.
        if (name == format && mode.size() == 3 && mode[0] == 'r') return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "ImageMagick cannot read " << format << " here: install the package "
                                         << package << " (scripts/install-deps.sh)";
}

}  // namespace codectest
