// A large picture is written in bands on several threads and joined with
// restart markers. The joined file must be an ordinary baseline JPEG that
// every decoder reads, decoding to exactly the pixels of the same picture
// written whole, and about as small as cjpeg's optimised file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <thread>

#include "codecs/codecs.h"
#include "codecs/jpeg_huffman.h"
#include "tool_support.h"

using namespace codectest;

namespace {

// A photograph-like picture made by ImageMagick, read through our BMP reader.
const img::Image& photo() {
    static const img::Image picture = [] {
        TempDir dir;
        const auto path = dir / "photo.bmp";
        EXPECT_TRUE(mustRun({"convert", "-size", "600x450", "-seed", "7", "plasma:fractal", "-blur", "0x2", "-resize",
                             "1501x1123!", "-attenuate", "0.4", "+noise", "Gaussian", "-depth", "8", "-type",
                             "TrueColor", "BMP3:" + path.string()}));
        const auto bytes = readFile(path);
        auto image = img::decodeBmp(bytes, img::Limits{});
        EXPECT_TRUE(image.ok());
        return image.ok() ? image.value() : img::Image{};
    }();
    return picture;
}

img::Image crop(const img::Image& from, int width, int height) {
    img::Image out;
    out.width = width;
    out.height = height;
    out.depth = from.depth;
    out.palette = from.palette;
    out.pixels.resize(out.stride() * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) std::memcpy(out.row(y), from.row(y), out.stride());
    return out;
}

// The picture as palette indices: a grey ramp (written as a one-channel
// file) or 256 colours (written as colour).
img::Image asPalette(const img::Image& rgb, bool grey) {
    img::Image out;
    out.width = rgb.width;
    out.height = rgb.height;
    out.depth = 8;
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        out.palette.push_back(grey ? img::Rgb{v, v, v}
                                   : img::Rgb{v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v * 7)});
    }
    out.pixels.resize(out.stride() * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const std::uint8_t* p = rgb.row(y) + 3 * x;
            out.row(y)[x] = static_cast<std::uint8_t>((p[0] * 2 + p[1] * 5 + p[2]) / 8);
        }
    return out;
}

std::vector<std::uint8_t> encode(const img::Image& image, unsigned threads) {
    auto bytes = img::encodeJpeg(image, 90, threads);
    EXPECT_TRUE(bytes.ok()) << (bytes.ok() ? "" : bytes.error().message);
    return bytes.ok() ? bytes.value() : std::vector<std::uint8_t>{};
}

// The markers of a file up to its scan data, and how many restart markers
// its scan data holds.
struct Markers {
    std::vector<int> headers;
    int restarts = 0;
};
Markers markersOf(const std::vector<std::uint8_t>& file) {
    Markers m;
    std::size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        m.headers.push_back(file[at + 1]);
        const std::size_t length = static_cast<std::size_t>(file[at + 2]) << 8 | file[at + 3];
        at += 2 + length;
        if (m.headers.back() == 0xDA) break;
    }
    for (; at + 1 < file.size(); ++at)
        if (file[at] == 0xFF && file[at + 1] >= 0xD0 && file[at + 1] <= 0xD7) ++m.restarts;
    return m;
}

bool has(const Markers& m, int marker) {
    return std::find(m.headers.begin(), m.headers.end(), marker) != m.headers.end();
}

// Each reference decoder's pixels for a file, as bytes.
std::vector<std::uint8_t> djpegPixels(const std::filesystem::path& path) {
    // -strict: any warning (a restart marker out of place, data cut short)
    // fails the run.
    ToolRun run = runTool({"djpeg", "-strict", "-ppm", path.string()});
    EXPECT_TRUE(run.ok) << "djpeg -strict refused " << path;
    return run.out;
}
std::vector<std::uint8_t> imageMagickPixels(const std::filesystem::path& path) {
    Reference reference;
    EXPECT_TRUE(referenceDecode(path, reference)) << "ImageMagick cannot read " << path;
    return reference.rgb;
}
std::vector<std::uint8_t> pillowPixels(const std::filesystem::path& path) {
    // Debian's interpreter, where its python3-pil is installed.
    ToolRun run = runTool({"/usr/bin/python3", "-c",
                           "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nim.load()\n"
                           "sys.stdout.buffer.write(im.convert('RGB').tobytes())",
                           path.string()});
    EXPECT_TRUE(run.ok) << "Pillow cannot read " << path << " (package python3-pil)";
    return run.out;
}

}  // namespace

TEST(JpegBands, DecodeToExactlyThePixelsOfTheWholeEncode) {
    // Heights just past a band, off the MCU grid, and widths off the block
    // grid: a band edge that moved a block, a padded edge that differed, or
    // a restart marker out of its cycle would each change pixels.
    const struct {
        int width, height;
        unsigned threads;
        const char* kind;
    } cases[] = {
        {1501, 1123, 8, "rgb"},   {1501, 1123, 3, "rgb"}, {640, 129, 2, "rgb"},  {7, 1000, 4, "rgb"},
        {999, 517, 5, "colours"}, {1001, 771, 6, "grey"}, {333, 257, 2, "grey"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.kind + " on " +
                     std::to_string(c.threads) + " threads");
        const img::Image rgb = crop(photo(), c.width, c.height);
        const std::string kind = c.kind;
        const img::Image source = kind == "rgb" ? rgb : asPalette(rgb, kind == "grey");
        const auto whole = encode(source, 1);
        const auto banded = encode(source, c.threads);
        const Markers markers = markersOf(banded);
        EXPECT_TRUE(has(markers, 0xC0)) << "not a baseline frame";
        EXPECT_TRUE(has(markers, 0xDD)) << "no restart interval";
        const int mcuRows = (c.height + (kind == "grey" ? 7 : 15)) / (kind == "grey" ? 8 : 16);
        EXPECT_EQ(markers.restarts, mcuRows - 1);
        EXPECT_EQ(markersOf(whole).restarts, 0);
        auto a = img::decodeJpeg(whole, img::Limits{});
        auto b = img::decodeJpeg(banded, img::Limits{});
        ASSERT_TRUE(a.ok() && b.ok());
        EXPECT_EQ(b->width, c.width);
        EXPECT_EQ(b->height, c.height);
        EXPECT_EQ(b->depth, a->depth);
        EXPECT_TRUE(a->pixels == std::vector<std::uint8_t>(b->pixels.begin(), b->pixels.end()));
    }
}

TEST(JpegBands, EveryDecoderReadsTheJoinedFileAsTheWholeOne) {
    ASSERT_TRUE(imageMagickReads("JPEG", "imagemagick"));
    TempDir dir;
    for (const char* kind : {"rgb", "grey"}) {
        SCOPED_TRACE(kind);
        const img::Image source = std::string(kind) == "rgb" ? photo() : asPalette(photo(), true);
        writeFile(dir / "whole.jpg", encode(source, 1));
        writeFile(dir / "banded.jpg", encode(source, 8));
        EXPECT_EQ(djpegPixels(dir / "banded.jpg"), djpegPixels(dir / "whole.jpg"));
        EXPECT_EQ(imageMagickPixels(dir / "banded.jpg"), imageMagickPixels(dir / "whole.jpg"));
        const auto pillow = pillowPixels(dir / "banded.jpg");
        EXPECT_EQ(pillow.size(), static_cast<std::size_t>(source.width) * source.height * 3);
        EXPECT_EQ(pillow, pillowPixels(dir / "whole.jpg"));
    }
}

TEST(JpegBands, NoLargerThanCjpegOptimiseByMoreThanTwoPercent) {
    TempDir dir;
    writePpm(dir / "s.ppm", photo());
    ToolRun peer = runTool({"cjpeg", "-quality", "90", "-optimize", (dir / "s.ppm").string()});
    ASSERT_TRUE(peer.ok);
    const auto banded = encode(photo(), 8);
    EXPECT_LE(static_cast<double>(banded.size()), static_cast<double>(peer.out.size()) * 1.02)
        << banded.size() << " bytes against cjpeg's " << peer.out.size();
    // The quality stays what was asked for.
    writeFile(dir / "b.jpg", banded);
    ToolRun quality = runTool({"identify", "-format", "%Q", (dir / "b.jpg").string()});
    EXPECT_EQ(std::string(quality.out.begin(), quality.out.end()), "90");
}

TEST(JpegBands, SmallPicturesAreWrittenWholeLargeOnesInBands) {
    const img::Image small = crop(photo(), 1000, 1000);  // just under a mebipixel
    EXPECT_EQ(encode(small, 0), encode(small, 1));
    if (std::thread::hardware_concurrency() > 1) {
        const auto large = encode(photo(), 0);
        EXPECT_GT(markersOf(large).restarts, 0) << "a 1.7-megapixel picture was written on one thread";
    }
    // A band is at least 128 rows: a picture no taller is written whole
    // whatever the threads asked for.
    const img::Image flat = crop(photo(), 1501, 128);
    EXPECT_EQ(encode(flat, 8), encode(flat, 1));
}

TEST(JpegHuffman, TablesAreCompletePrefixCodesOfAtMostSixteenBits) {
    std::array<long, 256> single{}, pair{}, uniform{}, fibonacci{};
    single[0x11] = 5;
    pair[0] = 1;
    pair[0xF0] = 1000;
    uniform.fill(3);
    // Counts growing like Fibonacci numbers give the deepest Huffman tree:
    // deeper than 16 levels, which must be cut.
    long a = 1, b = 1;
    for (int i = 0; i < 40; ++i) {
        fibonacci[static_cast<std::size_t>(i) * 3] = a;
        const long next = a + b;
        a = b;
        b = next;
    }
    for (const auto* counts : {&single, &pair, &uniform, &fibonacci}) {
        const img::jpeg::Table table = img::jpeg::optimalTable(*counts);
        std::vector<int> used;
        for (int s = 0; s < 256; ++s)
            if ((*counts)[static_cast<std::size_t>(s)]) used.push_back(s);
        const int codes = std::accumulate(table.bits.begin(), table.bits.end(), 0);
        ASSERT_EQ(codes, static_cast<int>(used.size()));
        std::vector<int> values(table.values.begin(), table.values.begin() + codes);
        std::sort(values.begin(), values.end());
        EXPECT_EQ(values, used);
        // Kraft: the codes fill the code space but for the all-ones code.
        double space = 0;
        for (int n = 1; n <= 16; ++n) space += table.bits[static_cast<std::size_t>(n)] / double(1 << n);
        int longest = 16;
        while (table.bits[static_cast<std::size_t>(longest)] == 0) --longest;
        EXPECT_DOUBLE_EQ(space + 1.0 / double(1 << longest), 1.0);
        // The most frequent symbol has the shortest code.
        const auto most = std::max_element(counts->begin(), counts->end()) - counts->begin();
        int shortest = 1;
        while (table.bits[static_cast<std::size_t>(shortest)] == 0) ++shortest;
        const bool firstOfShortest =
            std::find(table.values.begin(), table.values.begin() + table.bits[shortest],
                      static_cast<std::uint8_t>(most)) != table.values.begin() + table.bits[shortest];
        EXPECT_TRUE(firstOfShortest || *counts == uniform);
        if (counts == &fibonacci) {
            EXPECT_EQ(longest, 16) << "the deep tree was not cut to 16 bits";
        }
    }
    EXPECT_TRUE(img::jpeg::optimalTable(std::array<long, 256>{}).empty());
}
