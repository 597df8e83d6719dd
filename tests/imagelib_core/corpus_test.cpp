// The real-file corpus: every BMP, PCX and TGA file either decodes to
// ImageMagick's pixels or is refused with a message, as the table says.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/codec.h"
#include "test_support.h"

namespace {

using namespace kvtest;

const fs::path kCorpus = KV_CORPUS_DIR;

enum class Expect { Decode, Refuse, Either };

// Files whose outcome differs from what their name suggests, or whose
// pixels ImageMagick does not give as the format means them.
struct Exception {
    Expect expect;
    int tolerance;  // per channel against ImageMagick; -1: do not compare
    const char* reason;
};
const std::map<std::string, Exception>& exceptions() {
    static const std::map<std::string, Exception> table{
        // Headers that contradict themselves or ask for the impossible.
        {"bmp_b_badbitcount.bmp", {Expect::Refuse, -1, "bit count 30000"}},
        {"bmpsuite_b_badbitcount.bmp", {Expect::Refuse, -1, "bit count 30000"}},
        {"bmp_b_badheadersize.bmp", {Expect::Refuse, -1, "header size 66"}},
        {"bmpsuite_b_badheadersize.bmp", {Expect::Refuse, -1, "header size 66"}},
        {"bmp_b_badpalettesize.bmp", {Expect::Refuse, -1, "a palette of 305 million colours"}},
        {"bmp_b_badplanes.bmp", {Expect::Refuse, -1, "30000 planes"}},
        {"bmpsuite_b_badplanes.bmp", {Expect::Refuse, -1, "30000 planes"}},
        {"bmp_b_badwidth.bmp", {Expect::Refuse, -1, "negative width"}},
        {"bmp_b_reallybig.bmp", {Expect::Refuse, -1, "over the pixel limit"}},
        {"bmpsuite_b_reallybig.bmp", {Expect::Refuse, -1, "over the pixel limit"}},
        {"bmp_b_rletopdown.bmp", {Expect::Refuse, -1, "run-length data cannot be top-down"}},
        {"bmp_b_shortfile.bmp", {Expect::Refuse, -1, "truncated"}},
        {"bmp_q_pal8oversizepal.bmp", {Expect::Refuse, -1, "300 colours for 8-bit indices"}},
        {"bmp_q_rgb24jpeg.bmp", {Expect::Refuse, -1, "embedded JPEG"}},
        {"bmp_q_rgb24png.bmp", {Expect::Refuse, -1, "embedded PNG"}},
        {"bmpsuite_q_rgb24png.bmp", {Expect::Refuse, -1, "embedded PNG"}},
        {"rgb24png.bmp", {Expect::Refuse, -1, "embedded PNG"}},
        {"01r_00.pcx", {Expect::Refuse, -1, "12 bytes a line for 88 pixels of 8 bits"}},
        {"cross_scan_line_truncated.tga", {Expect::Refuse, -1, "truncated"}},
        // ImageMagick widens channels of 4, 10 or 11 bits by shifting, so
        // full intensity is not 255 there; we widen to full scale.
        {"bmp_blauesglas_16_bitmask444.bmp", {Expect::Decode, -1, "4-bit channels"}},
        {"bmp_q_rgb16-231.bmp", {Expect::Decode, -1, "2-bit and 3-bit channels"}},
        {"bmp_q_rgba16-4444.bmp", {Expect::Decode, -1, "4-bit channels"}},
        {"bmp_q_rgb32-111110.bmp", {Expect::Decode, 1, "11 and 10-bit channels"}},
        {"bmpsuite_q_rgb32-111110.bmp", {Expect::Decode, 1, "11 and 10-bit channels"}},
        // ImageMagick truncates 5-bit TGA channels where BMP rounds them up.
        {"tga_UTC16.TGA", {Expect::Decode, 1, "5-bit channels"}},
        {"tga_XING_T16.TGA", {Expect::Decode, 1, "5-bit channels"}},
        // ImageMagick reads the 64-byte OS/2 header's palette wrongly; the
        // same picture as bmp_g_pal8.bmp (checked in codec_test).
        {"bmp_q_pal8os2v2.bmp", {Expect::Decode, -1, "OS/2 2.x palette"}},
        // ImageMagick reads 16-bit grey with alpha as 5-5-5 colour.
        {"la.tga", {Expect::Decode, -1, "16-bit grey"}},
        {"tga_common_200x32_la_tl_raw.tga", {Expect::Decode, -1, "16-bit grey"}},
        {"tga_common_200x32_la_tl_rle.tga", {Expect::Decode, -1, "16-bit grey"}},
        {"tga_monochrome16_top_left_rle.tga", {Expect::Decode, -1, "16-bit grey"}},
    };
    return table;
}

bool brokenByName(const std::string& name) {
    for (const char* word : {"_b_", "fuzz", "crash", "oom", "bad", "truncated", "hang"})
        if (name.find(word) != std::string::npos) return true;
    return false;
}

std::vector<fs::path> corpusFiles() {
    std::vector<fs::path> files;
    for (const char* folder : {"bmp", "pcx", "tga"}) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(kCorpus / folder, ec))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class CorpusFile : public ::testing::TestWithParam<fs::path> {};

TEST_P(CorpusFile, DecodesOrRefusesAsExpected) {
    const fs::path file = GetParam();
    const std::string name = file.filename().string();
    Exception rule{Expect::Decode, 0, ""};
    if (auto it = exceptions().find(name); it != exceptions().end())
        rule = it->second;
    else if (brokenByName(name) || name.find("_q_") != std::string::npos)
        rule = Exception{Expect::Either, -1, "questionable or broken"};

    auto decoded = img::decodeFile(file.string(), img::Limits{});
    if (rule.expect == Expect::Refuse) {
        ASSERT_FALSE(decoded.ok()) << name << " should be refused (" << rule.reason << ")";
        EXPECT_FALSE(decoded.error().message.empty());
        return;
    }
    if (rule.expect == Expect::Decode) {
        ASSERT_TRUE(decoded.ok()) << name << ": " << decoded.error().message;
    }
    if (!decoded) {
        EXPECT_FALSE(decoded.error().message.empty());
        return;
    }
    std::string why;
    ASSERT_TRUE(img::isWellFormed(decoded.value(), &why)) << name << ": " << why;
    const int depth = decoded->depth;
    EXPECT_TRUE(depth == 1 || depth == 4 || depth == 8 || depth == 24) << depth;
    if (rule.tolerance < 0 || !haveImageMagick()) return;
    auto ref = imageMagickPixels(file);
    if (!ref) return;  // ImageMagick refuses it: nothing to compare with
    ASSERT_EQ(ref->width, decoded->width);
    ASSERT_EQ(ref->height, decoded->height);
    std::string first;
    EXPECT_EQ(differingPixels(decoded.value(), *ref, rule.tolerance, &first), 0u) << name << ": " << first;
}

std::string paramName(const ::testing::TestParamInfo<fs::path>& info) {
    std::string name = info.param.parent_path().filename().string() + "_" + info.param.filename().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFile, ::testing::ValuesIn(corpusFiles()), paramName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusFile);

// Built only when the corpus was there at configure time.
TEST(Corpus, IsPresent) {
    ASSERT_TRUE(fs::exists(kCorpus)) << "no corpus at " << kCorpus;
    EXPECT_FALSE(corpusFiles().empty());
}

// Depths as reported: palette depths kept (2 bits widened to 4), grey as
// 8 bits with a grey palette, everything else 24.
TEST(Corpus, ReportedDepths) {
    ASSERT_TRUE(fs::exists(kCorpus)) << "no corpus at " << kCorpus;
    struct Row {
        const char* file;
        int width, height, depth;
    };
    const Row rows[] = {
        {"bmp/bmp_g_pal1.bmp", 127, 64, 1},
        {"bmp/bmp_q_pal2.bmp", 127, 64, 4},
        {"bmp/bmp_g_pal4rle.bmp", 127, 64, 4},
        {"bmp/bmp_g_pal8rle.bmp", 127, 64, 8},
        {"bmp/bmp_g_rgb16-565.bmp", 127, 64, 24},
        {"bmp/bmp_g_rgb32bf.bmp", 127, 64, 24},
        {"bmp/input.dib", 70, 46, 24},
        {"pcx/pcx_CGA_FSD.PCX", 320, 200, 4},
        {"pcx/p_4_planes.pcx", 1, 1, 4},
        {"pcx/odd_stride.pcx", 371, 150, 8},
        {"tga/tga_UBW8.TGA", 128, 128, 8},
        {"tga/tga_UCM8.TGA", 128, 128, 8},
        {"tga/tga_UTC32.TGA", 128, 128, 24},
        {"tga/la.tga", 64, 64, 8},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": " + rows[i].file);
        auto decoded = img::decodeFile((kCorpus / rows[i].file).string(), img::Limits{});
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        EXPECT_EQ(decoded->width, rows[i].width);
        EXPECT_EQ(decoded->height, rows[i].height);
        EXPECT_EQ(decoded->depth, rows[i].depth);
    }
    auto grey = img::decodeFile((kCorpus / "tga/tga_UBW8.TGA").string(), img::Limits{});
    ASSERT_TRUE(grey.ok());
    for (int i = 0; i < 256; i += 51)
        EXPECT_EQ(grey->palette[static_cast<std::size_t>(i)],
                  (img::Rgb{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)}));
}

// OS/2 and odd-offset variants of one picture must all give that picture.
TEST(Corpus, Os2AndOffsetVariantsMatchThePlainBitmap) {
    ASSERT_TRUE(fs::exists(kCorpus)) << "no corpus at " << kCorpus;
    auto plain = img::decodeFile((kCorpus / "bmp/bmp_g_pal8.bmp").string(), img::Limits{});
    ASSERT_TRUE(plain.ok());
    for (const char* file :
         {"bmp_g_pal8os2.bmp", "bmp_q_pal8os2v2.bmp", "bmp_q_pal8os2v2-16.bmp", "bmp_q_pal8os2sp.bmp",
          "bmp_q_pal8offs.bmp", "bmp_g_pal8topdown.bmp", "bmp_g_pal8v5.bmp", "bmp_g_pal8rle.bmp",
          // The pixel offset points at the palette's start.
          "mmap_error.bmp"}) {
        SCOPED_TRACE(file);
        auto variant = img::decodeFile((kCorpus / "bmp" / file).string(), img::Limits{});
        ASSERT_TRUE(variant.ok()) << variant.error().message;
        ASSERT_EQ(variant->width, plain->width);
        ASSERT_EQ(variant->height, plain->height);
        int differing = 0;
        for (int y = 0; y < plain->height; ++y)
            for (int x = 0; x < plain->width; ++x) differing += !(variant->at(x, y) == plain->at(x, y));
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace

// The header alone gives the size and depth of every file that decodes, in
// every folder: the reader is the one decoding would pick. Broken files are
// probed too, under the sanitizers.
TEST(Corpus, ProbeGivesTheDecodedSizeAndDepth) {
    ASSERT_TRUE(fs::exists(kCorpus)) << "no corpus at " << kCorpus;
    int compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kCorpus)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".tsv" || entry.path().extension() == ".md")
            continue;
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        // Broken files too: probing walks their headers and records.
        auto info = img::probeFile(path, img::Limits{});
        auto decoded = img::decodeFile(path, img::Limits{});
        if (!decoded) continue;
        ASSERT_TRUE(info.ok()) << info.error().message;
        // libheif's header size of this rotated and cropped file (78 x 110)
        // is two rows short of the picture it decodes.
        if (entry.path().filename() == "qt6-imageformats_heif_newlogoCCW.heic") continue;
        EXPECT_EQ(info->width, decoded->width);
        EXPECT_EQ(info->height, decoded->height);
        EXPECT_EQ(info->depth, decoded->depth);
        ++compared;
    }
    EXPECT_GT(compared, 300);
}
