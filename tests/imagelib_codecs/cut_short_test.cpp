// Files whose image data stops a few rows early (a download or a copy cut
// short): the rows that are there are shown, as truncated JPEGs are, and
// the rest stay blank (black, or the palette's first colour); a file
// without one whole row is still refused.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/codecs.h"
#include "tool_support.h"

using namespace codectest;

namespace {

using Decode = img::Result<img::Image> (*)(img::Bytes, const img::Limits&);

// How many leading rows of a match b exactly; the rows after them must be
// blank in a.
int rowsShown(const img::Image& a, const img::Image& b) {
    int y = 0;
    for (; y < a.height; ++y) {
        bool same = true;
        for (int x = 0; x < a.width && same; ++x) same = a.at(x, y) == b.at(x, y);
        if (!same) break;
    }
    return y;
}

bool blankFrom(const img::Image& a, int first) {
    const img::Rgb blank = a.depth == 24 ? img::Rgb{} : a.palette[0];
    for (int y = first + 1; y < a.height; ++y)  // the row at first may be partly there
        for (int x = 0; x < a.width; ++x)
            if (!(a.at(x, y) == blank)) return false;
    return true;
}

void checkCut(const std::vector<std::uint8_t>& whole, std::size_t keep, Decode decode, int minRows) {
    auto full = decode(whole, img::Limits{});
    ASSERT_TRUE(full.ok()) << full.error().message;
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
    auto shown = decode(cut, img::Limits{});
    ASSERT_TRUE(shown.ok()) << shown.error().message;
    ASSERT_EQ(shown->width, full->width);
    ASSERT_EQ(shown->height, full->height);
    const int rows = rowsShown(*shown, *full);
    EXPECT_GE(rows, minRows);
    EXPECT_LT(rows, full->height);
    EXPECT_TRUE(blankFrom(*shown, rows));
}

}  // namespace

TEST(CutShort, PcxShowsTheRowsThatAreThere) {
    TempDir dir;
    writePpm(dir / "src.ppm", testPicture(120, 90));
    // 24-bit run-length (ImageMagick) and four 1-bit planes (netpbm).
    ASSERT_TRUE(
        mustRun({"convert", (dir / "src.ppm").string(), "-type", "truecolor", "PCX:" + (dir / "a.pcx").string()}));
    ASSERT_TRUE(mustRun({"sh", "-c", "pnmquant 16 \"$1\" 2>/dev/null | ppmtopcx -planes 4 > \"$2\"", "sh",
                         (dir / "src.ppm").string(), (dir / "b.pcx").string()}));
    for (const char* name : {"a.pcx", "b.pcx"}) {
        SCOPED_TRACE(name);
        const auto whole = readFile(dir / name);
        ASSERT_GT(whole.size(), 1000u);
        checkCut(whole, whole.size() * 9 / 10, img::decodePcx, 60);
        checkCut(whole, 128 + (whole.size() - 128) / 3, img::decodePcx, 20);
        // The header and not one whole row: refused.
        std::vector<std::uint8_t> header(whole.begin(), whole.begin() + 130);
        auto refused = img::decodePcx(header, img::Limits{});
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.error().message.find("ends early"), std::string::npos) << refused.error().message;
    }
}

namespace {

std::uint32_t get(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<std::size_t>(i));
    return v;
}

void put(std::vector<std::uint8_t>& b, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// libtiff writes its directory after the strips; many writers (and the
// files a cut download leaves) have it first. The same little-endian file,
// directory first, then its values, then the strips in order.
std::vector<std::uint8_t> directoryFirst(const std::vector<std::uint8_t>& in) {
    static const int kSize[] = {0, 1, 1, 2, 4, 8};
    const std::uint32_t ifd = get(in, 4, 4);
    const std::uint32_t n = get(in, ifd, 2);
    struct Entry {
        std::uint32_t tag, type, count;
        std::vector<std::uint8_t> value;
    };
    std::vector<Entry> entries;
    std::vector<std::uint32_t> offsets, counts;
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::size_t at = ifd + 2 + k * 12;
        Entry e{get(in, at, 2), get(in, at + 2, 2), get(in, at + 4, 4), {}};
        const std::size_t size = e.count * static_cast<std::size_t>(kSize[e.type]);
        const std::size_t from = size <= 4 ? at + 8 : get(in, at + 8, 4);
        e.value.assign(in.begin() + static_cast<std::ptrdiff_t>(from),
                       in.begin() + static_cast<std::ptrdiff_t>(from + size));
        for (std::uint32_t i = 0; i < e.count; ++i) {
            const std::uint32_t v = get(e.value, i * static_cast<std::size_t>(kSize[e.type]), kSize[e.type]);
            if (e.tag == 273) offsets.push_back(v);
            if (e.tag == 279) counts.push_back(v);
        }
        entries.push_back(std::move(e));
    }
    std::vector<std::uint8_t> out{'I', 'I', 42, 0, 8, 0, 0, 0};
    std::size_t values = 8 + 2 + entries.size() * 12 + 4;
    std::vector<std::uint8_t> extra;
    for (const Entry& e : entries)
        if (e.value.size() > 4) extra.resize(extra.size() + ((e.value.size() + 1) & ~std::size_t{1}));
    std::uint32_t strip = static_cast<std::uint32_t>(values + extra.size());
    extra.clear();
    put(out, static_cast<std::uint32_t>(entries.size()), 2);
    for (Entry& e : entries) {
        if (e.tag == 273) {
            e.type = 4;
            e.value.clear();
            for (std::uint32_t c : counts) {
                put(e.value, strip, 4);
                strip += c;
            }
        }
        put(out, e.tag, 2);
        put(out, e.type, 2);
        put(out, e.count, 4);
        if (e.value.size() <= 4) {
            std::vector<std::uint8_t> v = e.value;
            v.resize(4, 0);
            out.insert(out.end(), v.begin(), v.end());
        } else {
            put(out, static_cast<std::uint32_t>(values + extra.size()), 4);
            extra.insert(extra.end(), e.value.begin(), e.value.end());
            if (extra.size() & 1) extra.push_back(0);
        }
    }
    put(out, 0, 4);
    out.insert(out.end(), extra.begin(), extra.end());
    for (std::size_t k = 0; k < offsets.size(); ++k)
        out.insert(out.end(), in.begin() + offsets[k], in.begin() + offsets[k] + counts[k]);
    return out;
}

}  // namespace

// A file whose directory comes first, cut in its last strip, shows every
// row before the cut; cut in an earlier strip, it is refused (strips
// missing, not cut).
TEST(CutShort, TiffCutInItsLastStripShowsTheRowsBeforeTheCut) {
    TempDir dir;
    writePpm(dir / "src.ppm", testPicture(120, 90));
    for (const char* compression : {"lzw", "lzw:2", "none", "packbits"}) {
        SCOPED_TRACE(compression);
        const auto out = dir / "out.tif";
        ASSERT_TRUE(mustRun({"ppm2tiff", "-c", compression, "-r", "16", (dir / "src.ppm").string(), out.string()}));
        const auto whole = directoryFirst(readFile(out));
        auto full = img::decodeTiff(whole, img::Limits{});
        ASSERT_TRUE(full.ok()) << full.error().message;
        // The last strip holds rows 80-89: cut into it.
        std::vector<std::uint8_t> cut(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(whole.size() / 40));
        auto shown = img::decodeTiff(cut, img::Limits{});
        ASSERT_TRUE(shown.ok()) << shown.error().message;
        const int rows = rowsShown(*shown, *full);
        EXPECT_GE(rows, 80);
        EXPECT_LT(rows, 90);
        EXPECT_TRUE(blankFrom(*shown, rows));
        std::vector<std::uint8_t> half(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
        EXPECT_FALSE(img::decodeTiff(half, img::Limits{}).ok());
    }
}
