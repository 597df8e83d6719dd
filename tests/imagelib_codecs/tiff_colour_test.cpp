// TIFF layouts whose colours we convert ourselves, from files built here
// tag by tag: signed grey, CIELab, 16-bit CMYK and planar YCbCr; each
// compared with what the TIFF format defines the pixels to be.
#include <gtest/gtest.h>

#include <filesystem>
#include <cmath>
#include <map>

#include "codecs/codecs.h"
#include "tool_support.h"

using namespace codectest;

namespace {

// A little-endian TIFF: tags with SHORT, LONG or RATIONAL values, one
// uncompressed strip per plane.
class TiffBuilder {
public:
    // 3, 4 and 5 are TIFF's type codes for SHORT, LONG and RATIONAL. Each setter returns the
    // builder so calls can be chained, and setting a tag again replaces its earlier values.
    TiffBuilder& shorts(unsigned tag, std::vector<unsigned> v) { return entry(tag, 3, v); }
    TiffBuilder& longs(unsigned tag, std::vector<unsigned> v) { return entry(tag, 4, v); }
    // Each value as a numerator over 1000.
    TiffBuilder& rationals(unsigned tag, std::vector<double> v) {
        // A RATIONAL is two 32-bit words, numerator then denominator, so 0.299 is kept as 299 and
        // 1000. Rounding matters because the product may land just below the whole number. The
        // words are unsigned, so values must not be negative.
        std::vector<unsigned> words;
        for (double x : v) {
            words.push_back(static_cast<unsigned>(std::lround(x * 1000)));
            words.push_back(1000);
        }
        return entry(tag, 5, words);
    }
    // The order of these calls is the order of the strips: for a planar file, the first call is
    // the first component.
    TiffBuilder& plane(std::vector<std::uint8_t> bytes) {
        planes_.push_back(std::move(bytes));
        return *this;
    }
    // Lays out the file as header, strips, long values, directory. Every offset is the size of the
    // output at the moment its data is appended, so nothing may be inserted earlier afterwards.
    // The strip tags are filled in here, so callers don't set them.
    std::vector<std::uint8_t> build() {
        // The byte order mark, the number 42 and four zero bytes, which are overwritten once the
        // directory's offset is known.
        std::vector<std::uint8_t> out{'I', 'I', 42, 0, 0, 0, 0, 0};
        std::vector<unsigned> offsets, counts;
        for (const auto& p : planes_) {
            offsets.push_back(static_cast<unsigned>(out.size()));
            counts.push_back(static_cast<unsigned>(p.size()));
            out.insert(out.end(), p.begin(), p.end());
            // Keeps the next item on an even offset, as TIFF asks. The count was taken before the
            // padding: a plane of 5 bytes at offset 8 ends at 13, is padded to 14 and still counts
            // 5.
            if (out.size() & 1) out.push_back(0);
        }
        // StripOffsets and StripByteCounts have one value per plane. They must be set before the
        // loop below, because with three planes each takes 12 bytes and needs room outside the
        // directory.
        longs(273, offsets).longs(279, counts);
        // Values longer than four bytes go before the directory.
        std::map<unsigned, unsigned> at;
        for (const auto& [tag, e] : tags_) {
            // A RATIONAL has two entries in values, so this comes to 8 bytes for each. Three
            // SHORTs are 6 bytes and go outside; one or two fit into the directory entry itself.
            const std::size_t size = e.values.size() * (e.type == 3 ? 2 : 4);
            if (size <= 4) continue;
            at[tag] = static_cast<unsigned>(out.size());
            put(out, e);
        }
        // Still even: the planes were padded, and the values after them take 2 or 4 bytes each.
        const unsigned ifd = static_cast<unsigned>(out.size());
        for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(ifd >> (8 * i));
        le(out, tags_.size(), 2);
        for (const auto& [tag, e] : tags_) {
            le(out, tag, 2);
            le(out, e.type, 2);
            // TIFF counts values, not words: six RATIONALs are held as 12 words and counted as 6.
            le(out, e.type == 5 ? e.values.size() / 2 : e.values.size(), 4);
            if (at.count(tag)) {
                le(out, at[tag], 4);
            } else {
                std::vector<std::uint8_t> inline4;
                put(inline4, e);
                // A short value sits at the start of the four-byte field, with zeros after it: the
                // SHORT 1 becomes 01 00 00 00.
                inline4.resize(4, 0);
                out.insert(out.end(), inline4.begin(), inline4.end());
            }
        }
        // A next-directory offset of zero ends the chain, so the file holds one image.
        le(out, 0, 4);
        return out;
    }

private:
    // For type 5, values holds numerator and denominator words in turn, twice as many as there are
    // RATIONALs.
    struct Entry {
        unsigned type;
        std::vector<unsigned> values;
    };
    TiffBuilder& entry(unsigned tag, unsigned type, std::vector<unsigned> v) {
        tags_[tag] = Entry{type, std::move(v)};
        return *this;
    }
    static void le(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    static void put(std::vector<std::uint8_t>& out, const Entry& e) {
        for (unsigned v : e.values) le(out, v, e.type == 3 ? 2 : 4);
    }
    std::map<unsigned, Entry> tags_;  // written in tag order, as TIFF wants
    std::vector<std::vector<std::uint8_t>> planes_;
};

// The tags every test file needs: size, bits for each sample, compression 1 (none), photometric,
// samples per pixel, and rows per strip equal to the height, so that a plane is one strip. Samples
// are interleaved unless the caller sets tag 284.
TiffBuilder base(unsigned width, unsigned height, unsigned bits, unsigned samples, unsigned photometric) {
    TiffBuilder t;
    t.longs(256, {width}).longs(257, {height}).shorts(258, std::vector<unsigned>(samples, bits)).shorts(259, {1});
    t.shorts(262, {photometric}).shorts(277, {samples}).longs(278, {height});
    return t;
}

// Writes the low 16 bits, so the same helper serves signed and unsigned samples: -1 becomes FF FF
// and -32768 becomes 00 80.
void le16(std::vector<std::uint8_t>& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

bool near(img::Rgb a, img::Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string show(img::Rgb c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

}  // namespace

// Signed samples run from black at the most negative to white at the most
// positive value; zero is the middle.
TEST(TiffColour, SignedGreyUsesTheSignedRange) {
    // Expected values come from moving the range up to zero and scaling it to 255: 16384 gives
    // (16384 + 32768) * 255 / 65535, about 191. Zero falls at 127.5 in 16 bits, hence the
    // tolerance of one step below.
    const struct {
        unsigned bits;
        std::vector<int> values;
        std::vector<int> expected;
    } rows[] = {
        {16, {-32768, -1, 0, 16384, 32767}, {0, 128, 128, 191, 255}},
        {8, {-128, 0, 64, 127}, {0, 128, 191, 255}},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const auto& row = rows[i];
        std::vector<std::uint8_t> pixels;
        for (int v : row.values) {
            if (row.bits == 16)
                le16(pixels, v);
            else
                pixels.push_back(static_cast<std::uint8_t>(v));
        }
        auto t = base(static_cast<unsigned>(row.values.size()), 1, row.bits, 1, 1);
        // SampleFormat 2 marks the samples as signed. Without it they would be unsigned by
        // default, and the bytes of -1 would mean white.
        t.shorts(339, {2}).plane(pixels);
        auto image = img::decodeTiff(t.build(), img::Limits{});
        ASSERT_TRUE(image.ok()) << image.error().message;
        EXPECT_EQ(image->depth, 8);
        for (std::size_t x = 0; x < row.values.size(); ++x)
            EXPECT_NEAR(image->at(static_cast<int>(x), 0).r, row.expected[x], 1) << "value " << row.values[x];
    }
}

// CIELab relative to D50: white is white (libtiff's RGBA path makes it
// cream), and the sRGB primaries' D50 coordinates (Bradford) come back as
// the primaries.
TEST(TiffColour, CieLabIsAdaptedToSrgbsWhite) {
    struct Colour {
        double l, a, b;
        img::Rgb rgb;
    };
    // The first three are neutral, with a and b exactly zero. For L 50 the luminance is ((50 + 16)
    // / 116)^3, about 0.184, which sRGB's curve turns into 119.
    const Colour colours[] = {
        {100, 0, 0, {255, 255, 255}},        {0, 0, 0, {0, 0, 0}},
        {50, 0, 0, {119, 119, 119}},         {54.29, 80.82, 69.88, {255, 0, 0}},
        {87.82, -79.28, 80.98, {0, 255, 0}}, {29.57, 68.30, -112.05, {0, 0, 255}},
    };
    for (unsigned bits : {8u, 16u}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        // 8-bit a and b are whole units, too coarse for a primary's zeros.
        const std::size_t checked = bits == 8 ? 3 : std::size(colours);
        // All six colours are written at both depths, so the image is always six pixels wide; only
        // the comparison stops early at 8 bits.
        std::vector<std::uint8_t> pixels;
        for (const Colour& c : colours) {
            if (bits == 8) {
                // L is unsigned and fills the whole sample range, so 100 becomes 255, while a and
                // b are signed bytes: -79.28 rounds to -79 and is stored as B1.
                pixels.push_back(static_cast<std::uint8_t>(std::lround(c.l * 255 / 100)));
                pixels.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(c.a))));
                pixels.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(c.b))));
            } else {
                // At 16 bits a and b are signed in steps of 1/256: 80.82 becomes 20690, and
                // -112.05 becomes -28685, still within the signed range.
                le16(pixels, static_cast<int>(std::lround(c.l * 65535 / 100)));
                le16(pixels, static_cast<int>(std::lround(c.a * 256)));
                le16(pixels, static_cast<int>(std::lround(c.b * 256)));
            }
        }
        // Photometric 8 is CIELab.
        auto t = base(static_cast<unsigned>(std::size(colours)), 1, bits, 3, 8);
        t.plane(pixels);
        auto image = img::decodeTiff(t.build(), img::Limits{});
        ASSERT_TRUE(image.ok()) << image.error().message;
        const int tolerance = 2;
        for (std::size_t i = 0; i < checked; ++i) {
            const img::Rgb got = image->at(static_cast<int>(i), 0);
            EXPECT_TRUE(near(got, colours[i].rgb, tolerance)) << "colour " << i << ": " << show(got);
        }
    }
}

// 16-bit CMYK gives what the same inks at 8 bits give.
TEST(TiffColour, SixteenBitCmykMatchesEightBit) {
    const unsigned inks[][4] = {{0, 0, 0, 0},      {255, 0, 0, 0}, {0, 128, 255, 0},
                                {30, 60, 90, 120}, {0, 0, 0, 255}, {200, 10, 100, 40}};
    std::vector<std::uint8_t> eight, sixteen;
    for (const auto& p : inks)
        for (unsigned v : p) {
            eight.push_back(static_cast<std::uint8_t>(v));
            // 257 is 65535 / 255, so the full range maps onto the full range exactly: 255 becomes
            // 65535 and 128 becomes 32896.
            le16(sixteen, static_cast<int>(v * 257));
        }
    const unsigned n = static_cast<unsigned>(std::size(inks));
    // Photometric 5 is separated inks, four samples a pixel, where 0 means no ink.
    auto t8 = base(n, 1, 8, 4, 5);
    auto t16 = base(n, 1, 16, 4, 5);
    auto a = img::decodeTiff(t8.plane(eight).build(), img::Limits{});
    auto b = img::decodeTiff(t16.plane(sixteen).build(), img::Limits{});
    ASSERT_TRUE(a.ok()) << a.error().message;
    ASSERT_TRUE(b.ok()) << b.error().message;
    // The two ends are checked outright, since the comparison below would also pass if both depths
    // were wrong in the same way. Pixel 4 is full black ink alone.
    EXPECT_EQ(b->at(0, 0), (img::Rgb{255, 255, 255}));
    EXPECT_EQ(b->at(4, 0), (img::Rgb{0, 0, 0}));
    for (unsigned x = 0; x < n; ++x)
        EXPECT_TRUE(near(a->at(static_cast<int>(x), 0), b->at(static_cast<int>(x), 0), 1))
            << "pixel " << x << ": " << show(a->at(static_cast<int>(x), 0)) << " vs "
            << show(b->at(static_cast<int>(x), 0));
}

// Planar YCbCr with the file's reference black and white (studio range
// here) and luma coefficients.
TEST(TiffColour, PlanarYCbCrUsesTheFilesReferenceAndCoefficients) {
    struct Pixel {
        unsigned y, cb, cr;
        img::Rgb rgb;
    };
    // Rec. 601 studio codes of white, black, red and blue.
    const Pixel pixels[] = {
        {235, 128, 128, {255, 255, 255}},
        {16, 128, 128, {0, 0, 0}},
        {81, 90, 240, {255, 0, 0}},
        {41, 240, 110, {0, 0, 255}},
    };
    std::vector<std::uint8_t> planes[3];
    for (const Pixel& p : pixels) {
        // One vector for each component, in the order Y, Cb, Cr that the strips must have.
        planes[0].push_back(static_cast<std::uint8_t>(p.y));
        planes[1].push_back(static_cast<std::uint8_t>(p.cb));
        planes[2].push_back(static_cast<std::uint8_t>(p.cr));
    }
    auto t = base(static_cast<unsigned>(std::size(pixels)), 1, 8, 3, 6);
    // PlanarConfiguration 2 stores each component apart. Subsampling has to be given as 1, 1
    // because TIFF's default is 2, 2, and these planes hold one byte for every pixel.
    t.shorts(284, {2}).shorts(530, {1, 1}).rationals(529, {0.299, 0.587, 0.114});
    // Black and white codes in pairs for Y, Cb and Cr. For the red pixel, luma is (81 - 16) * 255
    // / 219, about 76, and Cr at its top code adds about 178, which gives roughly 254.
    t.rationals(532, {16, 235, 128, 240, 128, 240});
    for (auto& p : planes) t.plane(p);
    auto image = img::decodeTiff(t.build(), img::Limits{});
    ASSERT_TRUE(image.ok()) << image.error().message;
    for (std::size_t i = 0; i < std::size(pixels); ++i) {
        const img::Rgb got = image->at(static_cast<int>(i), 0);
        // The studio codes are rounded to whole numbers, so the primaries come back a little off;
        // 3 leaves room for that.
        EXPECT_TRUE(near(got, pixels[i].rgb, 3)) << "pixel " << i << ": " << show(got);
    }
}

// The corpus's planar YCbCr file: GraphicsMagick, Pillow and ImageMagick
// agree on its pixels.
TEST(TiffColourCorpus, PlanarYCbCr) {
    const std::string root = corpusDir();
    // corpusDir has already recorded the failure when it returns an empty string; this stops the
    // test before a path is built from it.
    ASSERT_FALSE(root.empty());
    const auto path = std::filesystem::path(root) / "tif" / "tiff_planar-yuv444-jpeg-lzw.tif";
    auto image = img::decodeTiff(readFile(path), img::Limits{});
    ASSERT_TRUE(image.ok()) << image.error().message;
    Reference reference;
    // The option makes ImageMagick convert to sRGB before writing, so that its samples are RGB
    // like ours.
    ASSERT_TRUE(referenceDecode(path, reference, {"-colorspace", "sRGB"}));
    std::string why;
    EXPECT_LE(maxDifference(*image, reference, &why), 2) << why;
}

// Subsampled planar YCbCr (4:2:2, 4:2:0, 4:1:1, 4:1:0), at a size that is
// no multiple of the blocks: each chroma sample covers its block of luma,
// exactly as the same picture with the chroma repeated at full size.
TEST(TiffColour, SubsampledPlanarYCbCrSpreadsEachChromaSampleOverItsBlock) {
    const unsigned width = 22, height = 13;
    std::vector<std::uint8_t> luma;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) luma.push_back(static_cast<std::uint8_t>(40 + (x * 7 + y * 11) % 180));
    const std::pair<unsigned, unsigned> blocks[] = {{2, 1}, {2, 2}, {4, 1}, {4, 2}};
    for (const auto& [h, v] : blocks) {
        SCOPED_TRACE(std::to_string(h) + "x" + std::to_string(v));
        const unsigned cw = (width + h - 1) / h, ch = (height + v - 1) / v;
        std::vector<std::uint8_t> cb, cr, fullCb, fullCr;
        for (unsigned j = 0; j < ch; ++j)
            for (unsigned i = 0; i < cw; ++i) {
                cb.push_back(static_cast<std::uint8_t>(60 + (i * 29 + j * 13) % 140));
                cr.push_back(static_cast<std::uint8_t>(200 - (i * 17 + j * 31) % 150));
            }
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x) {
                fullCb.push_back(cb[(y / v) * cw + x / h]);
                fullCr.push_back(cr[(y / v) * cw + x / h]);
            }
        auto sub = base(width, height, 8, 3, 6);
        sub.shorts(284, {2}).shorts(530, {h, v}).plane(luma).plane(cb).plane(cr);
        auto full = base(width, height, 8, 3, 6);
        full.shorts(284, {2}).shorts(530, {1, 1}).plane(luma).plane(fullCb).plane(fullCr);
        auto a = img::decodeTiff(sub.build(), img::Limits{});
        auto b = img::decodeTiff(full.build(), img::Limits{});
        ASSERT_TRUE(a.ok()) << a.error().message;
        ASSERT_TRUE(b.ok()) << b.error().message;
        EXPECT_EQ(maxDifference(*a, *b), 0);
    }
}

// The corpus's 4:2:2 file (LZW with a predictor, studio range) shows the
// same picture as its 4:4:4 twin: the same luma, and colours as close as
// halving the chroma leaves them on bars a few pixels wide.
TEST(TiffColourCorpus, SubsampledPlanarYCbCrMatchesItsFullTwin) {
    const auto folder = std::filesystem::path(corpusDir()) / "tif";
    auto sub = img::decodeTiff(readFile(folder / "tiff_planar-yuv422-bt601-lzw.tif"), img::Limits{});
    auto full = img::decodeTiff(readFile(folder / "tiff_planar-yuv444-jpeg-lzw.tif"), img::Limits{});
    ASSERT_TRUE(sub.ok()) << sub.error().message;
    ASSERT_TRUE(full.ok()) << full.error().message;
    ASSERT_EQ(sub->width, full->width);
    ASSERT_EQ(sub->height, full->height);
    auto luma = [](img::Rgb c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; };
    double lumaError = 0;
    for (int y = 0; y < sub->height; ++y)
        for (int x = 0; x < sub->width; ++x) {
            const double d = luma(sub->at(x, y)) - luma(full->at(x, y));
            lumaError += d * d;
        }
    lumaError /= static_cast<double>(sub->width) * sub->height;
    EXPECT_GT(10 * std::log10(255.0 * 255.0 / std::max(lumaError, 1e-9)), 40.0);
    EXPECT_GT(psnr(*sub, *full), 22.0);
}

// Four samples, InkSet CMYK and no Photometric tag (as some RIPs write
// them): read as the same file with Photometric separated.
TEST(TiffColour, FourSamplesWithCmykInksAndNoPhotometricAreCmyk) {
    const std::vector<std::uint8_t> inks{200, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0};
    auto tagged = base(4, 1, 8, 4, 5);
    tagged.shorts(332, {1}).plane(inks);
    TiffBuilder bare;
    bare.longs(256, {4}).longs(257, {1}).shorts(258, {8, 8, 8, 8}).shorts(259, {1}).shorts(277, {4}).longs(278, {1});
    bare.shorts(332, {1}).plane(inks);
    auto a = img::decodeTiff(tagged.build(), img::Limits{});
    auto b = img::decodeTiff(bare.build(), img::Limits{});
    ASSERT_TRUE(a.ok()) << a.error().message;
    ASSERT_TRUE(b.ok()) << b.error().message;
    EXPECT_EQ(maxDifference(*a, *b), 0);
    EXPECT_EQ(b->at(2, 0), (img::Rgb{0, 0, 0}));
    EXPECT_EQ(b->at(3, 0), (img::Rgb{255, 255, 255}));
    auto probed = img::probeTiff(bare.build(), img::Limits{});
    ASSERT_TRUE(probed.ok());
    EXPECT_EQ(probed->depth, 24);
}
