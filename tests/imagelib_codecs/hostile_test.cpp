// Broken and hostile input: truncated files are refused (JPEG: shown once
// its headers are whole), corrupted ones are
// refused or decoded (never a crash; the sanitizers watch the reads), and a
// header asking for too many pixels is refused before anything is allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "codecs/codecs.h"
#include "core/codec.h"
#include "tool_support.h"

using namespace codectest;

namespace {

using Decode = img::Result<img::Image> (*)(img::Bytes, const img::Limits&);

struct Sample {
    const char* name;
    const char* file;
    std::vector<std::string> command;  // {src} {out}
    Decode decode;
    // Shown as far as the data goes once the headers are whole (JPEG, as
    // libjpeg and every viewer show it); the others are refused when cut.
    bool showsCutData = false;
};

std::vector<Sample> samples() {
    return {
        {"jpeg baseline", "a.jpg", {"cjpeg", "-outfile", "{out}", "{src}"}, img::decodeJpeg, true},
        {"jpeg progressive", "b.jpg", {"cjpeg", "-progressive", "-outfile", "{out}", "{src}"}, img::decodeJpeg, true},
        {"gif", "c.gif", {"convert", "{src}", "-colors", "200", "{out}"}, img::decodeGif},
        {"gif interlaced",
         "d.gif",
         {"convert", "{src}", "-colors", "60", "-interlace", "GIF", "{out}"},
         img::decodeGif},
        // Directory first, so a cut falls in the pixels and not the header.
        {"tiff lzw strips", "e.tif", {"sh", "-c", "ppm2tiff -c lzw -r 8 {src} {out}"}, img::decodeTiff},
        {"tiff jpeg", "f.tif", {"sh", "-c", "ppm2tiff -c jpeg -r 16 {src} {out}"}, img::decodeTiff},
    };
}

std::string replaceAll(std::string a, const std::string& key, const std::string& value) {
    for (auto at = a.find(key); at != std::string::npos; at = a.find(key)) a.replace(at, key.size(), value);
    return a;
}

std::vector<std::uint8_t> make(const TempDir& dir, const Sample& s) {
    const auto src = dir / "src.ppm";
    if (!std::filesystem::exists(src)) writePpm(src, testPicture(120, 90));
    std::vector<std::string> argv;
    for (const auto& a : s.command)
        argv.push_back(replaceAll(replaceAll(a, "{src}", src.string()), "{out}", (dir / s.file).string()));
    EXPECT_TRUE(runTool(argv).ok) << s.name;
    return readFile(dir / s.file);
}

}  // namespace

TEST(HostileInput, TruncatedFilesAreRefusedOrShown) {
    TempDir dir;
    for (const Sample& s : samples()) {
        const auto whole = make(dir, s);
        ASSERT_GT(whole.size(), 200u) << s.name;
        ASSERT_TRUE(s.decode(whole, img::Limits{}).ok()) << s.name;
        for (double keep : {0.02, 0.3, 0.6, 0.9}) {
            const std::size_t n = static_cast<std::size_t>(static_cast<double>(whole.size()) * keep);
            std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            auto decoded = s.decode(cut, img::Limits{});
            // 2% of these files ends inside the headers; past them a JPEG
            // may be shown (jpeg_damage_test says exactly when).
            if (!s.showsCutData || keep <= 0.02) {
                EXPECT_FALSE(decoded.ok()) << s.name << " cut to " << n << " of " << whole.size() << " bytes";
            }
            if (!decoded.ok()) {
                EXPECT_FALSE(decoded.error().message.empty());
            } else {
                EXPECT_EQ(decoded->width, 120);
                EXPECT_EQ(decoded->height, 90);
            }
        }
    }
}

TEST(HostileInput, CorruptedBytesNeverCrash) {
    TempDir dir;
    std::mt19937 random(1234);
    for (const Sample& s : samples()) {
        const auto whole = make(dir, s);
        const auto entry = std::find_if(img::decoders().begin(), img::decoders().end(),
                                        [&](const img::DecoderEntry& e) { return e.decode == s.decode; });
        ASSERT_NE(entry, img::decoders().end()) << s.name;
        const auto probe = entry->probe;
        for (int round = 0; round < 40; ++round) {
            auto bytes = whole;
            for (int k = 0; k < 1 + round % 8; ++k)
                bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
            auto decoded = s.decode(bytes, img::Limits{});
            // The header alone gives what any decode of these bytes gives
            // (a GIF's depth aside: pixels past its table widen it).
            auto info = probe(bytes, img::Limits{});
            if (decoded.ok()) {
                EXPECT_EQ(decoded->pixels.size(), decoded->stride() * static_cast<std::size_t>(decoded->height));
                ASSERT_TRUE(info.ok()) << s.name << ": " << info.error().message;
                EXPECT_EQ(info->width, decoded->width) << s.name;
                EXPECT_EQ(info->height, decoded->height) << s.name;
                if (s.decode != img::decodeGif) {
                    EXPECT_EQ(info->depth, decoded->depth) << s.name;
                }
            }
        }
    }
}

TEST(HostileInput, PixelLimitIsAppliedToTheHeader) {
    TempDir dir;
    img::Limits small;
    small.maxPixels = 120 * 90 - 1;
    for (const Sample& s : samples()) {
        const auto whole = make(dir, s);
        auto decoded = s.decode(whole, small);
        ASSERT_FALSE(decoded.ok()) << s.name;
    }
}

TEST(HostileInput, HugeDimensionsInATinyFileAreRefused) {
    // Headers claiming 65000 x 65000 pixels over a few bytes of data; an
    // allocation of that size would abort under the sanitizers.
    TempDir dir;
    auto jpeg = make(dir, samples()[0]);
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // SOF0: length, precision, height, width
            jpeg[i + 5] = 0xFD;
            jpeg[i + 6] = 0xE8;
            jpeg[i + 7] = 0xFD;
            jpeg[i + 8] = 0xE8;
            break;
        }
    EXPECT_FALSE(img::decodeJpeg(jpeg, img::Limits{}).ok());

    auto gif = make(dir, samples()[2]);
    gif[6] = gif[7] = gif[8] = gif[9] = 0xFD;  // logical screen 64957 x 64957
    EXPECT_FALSE(img::decodeGif(gif, img::Limits{}).ok());

    // Rewrite a TIFF's size tags with libtiff's own tool.
    auto tiffPath = dir / "big.tif";
    writeFile(tiffPath, make(dir, samples()[4]));
    ASSERT_TRUE(runTool({"tiffset", "-s", "256", "65000", tiffPath.string()}).ok);
    ASSERT_TRUE(runTool({"tiffset", "-s", "257", "65000", tiffPath.string()}).ok);
    EXPECT_FALSE(img::decodeTiff(readFile(tiffPath), img::Limits{}).ok());
}

TEST(HostileInput, WrongMagicIsRefusedBySniffAndDecode) {
    const std::vector<std::uint8_t> junk{'B', 'M', 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<std::uint8_t> empty;
    for (const auto* bytes : {&junk, &empty}) {
        EXPECT_FALSE(img::sniffGif(*bytes));
        EXPECT_FALSE(img::sniffJpeg(*bytes));
        EXPECT_FALSE(img::sniffTiff(*bytes));
        EXPECT_FALSE(img::decodeGif(*bytes, img::Limits{}).ok());
        EXPECT_FALSE(img::decodeJpeg(*bytes, img::Limits{}).ok());
        EXPECT_FALSE(img::decodeTiff(*bytes, img::Limits{}).ok());
    }
}

TEST(HostileInput, RegressionFilesFromFuzzing) {
    // Each file is named after what it broke.
    const std::filesystem::path data = std::filesystem::path(KV_TEST_DATA_DIR);
    const struct {
        const char* file;
        Decode decode;
    } files[] = {
        {"tiff-huge-strip-of-many-samples.tif", img::decodeTiff},
    };
    for (const auto& f : files) {
        const auto bytes = readFile(data / f.file);
        ASSERT_FALSE(bytes.empty()) << f.file;
        EXPECT_FALSE(f.decode(bytes, img::Limits{}).ok()) << f.file;
    }
}
