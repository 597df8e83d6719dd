// JPEG files cut short, damaged or with junk before a marker: shown as far
// as libjpeg decodes them, as every viewer does; refused only when not one
// row of the picture is there.
#include <gtest/gtest.h>

#include "codecs/codecs.h"
#include "tool_support.h"

using namespace codectest;

namespace {

std::vector<std::uint8_t> cjpeg(const TempDir& dir, const std::string& name, const std::vector<std::string>& options) {
    const auto src = dir / "src.ppm";
    if (!std::filesystem::exists(src)) writePpm(src, testPicture(120, 96));
    std::vector<std::string> argv{"cjpeg"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-outfile", (dir / name).string(), src.string()});
    EXPECT_TRUE(mustRun(argv));
    return readFile(dir / name);
}

std::vector<std::uint8_t> prefix(const std::vector<std::uint8_t>& bytes, std::size_t n) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size()))};
}

// Where the first scan's entropy-coded data starts: just past the SOS header.
std::size_t firstScanData(const std::vector<std::uint8_t>& jpeg) {
    for (std::size_t i = 2; i + 4 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + (std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
    return 0;
}

}  // namespace

// A cut file decodes to what libjpeg makes of it, which ImageMagick shows
// too; in a baseline file the rows past the cut are libjpeg's mid grey.
TEST(JpegDamage, TruncatedFilesShowWhatWasDecoded) {
    TempDir dir;
    const struct {
        const char* name;
        std::vector<std::string> options;
        bool greyTail;  // a progressive file cut short is the whole picture at lower quality
    } samples[] = {
        {"baseline", {}, true},
        {"progressive", {"-progressive"}, false},
        {"baseline 4:4:4 with restart markers", {"-sample", "1x1", "-restart", "1"}, true},
    };
    for (const auto& s : samples) {
        const auto whole = cjpeg(dir, "whole.jpg", s.options);
        auto full = img::decodeJpeg(whole, img::Limits{});
        ASSERT_TRUE(full.ok()) << s.name << ": " << full.error().message;
        // Cut at a share of the entropy-coded data, past the headers.
        const std::size_t scan = firstScanData(whole);
        ASSERT_GT(scan, 0u);
        for (double keep : {0.35, 0.6, 0.9}) {
            const std::size_t n = scan + static_cast<std::size_t>(static_cast<double>(whole.size() - scan) * keep);
            SCOPED_TRACE(std::string(s.name) + " cut to " + std::to_string(n) + " of " + std::to_string(whole.size()));
            const auto cut = prefix(whole, n);
            auto decoded = img::decodeJpeg(cut, img::Limits{});
            ASSERT_TRUE(decoded.ok()) << decoded.error().message;
            writeFile(dir / "cut.jpg", cut);
            Reference reference;
            ASSERT_TRUE(referenceDecode(dir / "cut.jpg", reference));
            std::string why;
            EXPECT_EQ(maxDifference(*decoded, reference, &why), 0) << why;
            if (s.greyTail && keep < 0.8) {
                // The top row comes before these cuts, the bottom row after them.
                const int last = decoded->height - 1;
                for (int x = 0; x < decoded->width; x += 7) {
                    EXPECT_EQ(decoded->at(x, 0), full->at(x, 0)) << "x " << x;
                    EXPECT_EQ(decoded->at(x, last), (img::Rgb{128, 128, 128})) << "x " << x;
                }
            } else if (!s.greyTail) {
                EXPECT_GT(psnr(*decoded, *full), 20.0);
            }
        }
    }
}

TEST(JpegDamage, WithoutOneDecodedRowTheFileIsRefused) {
    TempDir dir;
    for (const char* mode : {"-baseline", "-progressive"}) {
        SCOPED_TRACE(mode);
        const auto whole = cjpeg(dir, "whole.jpg", {mode});
        const std::size_t scan = firstScanData(whole);
        ASSERT_GT(scan, 0u);
        const struct {
            const char* what;
            std::size_t keep;
        } cuts[] = {
            {"inside the headers", scan / 3},
            {"right after the scan header", scan},
            {"a few bytes into the first scan", scan + 4},
        };
        for (const auto& c : cuts) {
            SCOPED_TRACE(c.what);
            auto decoded = img::decodeJpeg(prefix(whole, c.keep), img::Limits{});
            ASSERT_FALSE(decoded.ok());
            EXPECT_EQ(decoded.error().message.rfind("jpeg: ", 0), 0u) << decoded.error().message;
        }
    }
}

// libjpeg skips bytes that are not a marker wherever it looks for one,
// also right after SOI; the sniff finds the marker the same way.
TEST(JpegDamage, JunkBeforeMarkers) {
    struct SniffCase {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool jpeg;
    };
    const SniffCase sniffs[] = {
        {"plain", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, true},
        {"junk then APP1", {0xFF, 0xD8, 0xEC, 0x7F, 0xFF, 0xE1, 0}, true},
        {"fill bytes and a stuffed zero", {0xFF, 0xD8, 0xFF, 0x00, 0x12, 0xFF, 0xFF, 0xDB}, true},
        {"no marker at all", {0xFF, 0xD8, 0x12, 0x34, 0x56, 0x78}, false},
        {"a code libjpeg does not read as a segment", {0xFF, 0xD8, 0x00, 0xFF, 0x05, 0xFF, 0xDB}, false},
        {"0xFF at the very end", {0xFF, 0xD8, 0x00, 0xFF}, false},
        {"not SOI", {0xFF, 0xD9, 0xFF, 0xE0, 0, 16}, false},
    };
    for (std::size_t i = 0; i < std::size(sniffs); ++i)
        EXPECT_EQ(img::sniffJpeg(sniffs[i].bytes), sniffs[i].jpeg) << "row " << i << ": " << sniffs[i].what;

    TempDir dir;
    const auto clean = cjpeg(dir, "clean.jpg", {});
    auto expected = img::decodeJpeg(clean, img::Limits{});
    ASSERT_TRUE(expected.ok());
    // Junk after SOI and again before the scan header.
    std::vector<std::uint8_t> junk(clean.begin(), clean.begin() + 2);
    junk.insert(junk.end(), {0x00, 0x13, 0x37, 0xFF, 0x00});
    const std::size_t sos = firstScanData(clean);
    std::size_t sosMarker = 0;
    for (std::size_t i = 2; i + 1 < clean.size(); ++i)
        if (clean[i] == 0xFF && clean[i + 1] == 0xDA) {
            sosMarker = i;
            break;
        }
    ASSERT_GT(sos, sosMarker);
    junk.insert(junk.end(), clean.begin() + 2, clean.begin() + static_cast<std::ptrdiff_t>(sosMarker));
    junk.insert(junk.end(), {0x42, 0x42});
    junk.insert(junk.end(), clean.begin() + static_cast<std::ptrdiff_t>(sosMarker), clean.end());
    ASSERT_TRUE(img::sniffJpeg(junk));
    auto decoded = img::decodeJpeg(junk, img::Limits{});
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_EQ(maxDifference(*decoded, *expected), 0);
}

TEST(JpegDamageCorpus, FilesCutShort) {
    const std::string root = corpusDir();
    ASSERT_FALSE(root.empty());
    const std::filesystem::path jpg = std::filesystem::path(root) / "jpg";
    for (const char* name : {"truncated_jpeg.jpg", "peacock.progressive.truncated.jpeg"}) {
        SCOPED_TRACE(name);
        auto decoded = img::decodeJpeg(readFile(jpg / name), img::Limits{});
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        Reference reference;
        ASSERT_TRUE(referenceDecode(jpg / name, reference));
        std::string why;
        EXPECT_LE(maxDifference(*decoded, reference, &why), 1) << why;
    }
    // Junk between SOI and its first segment, and no frame after it: a JPEG
    // by its sniff, refused for holding no picture.
    const auto junkFirst = readFile(jpg / "broken-jpeg_5145e95a-02a8-11e7-8372-4787a7307ab8.jpg");
    EXPECT_TRUE(img::sniffJpeg(junkFirst));
    auto refused = img::decodeJpeg(junkFirst, img::Limits{});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message.rfind("jpeg: ", 0), 0u);
}
