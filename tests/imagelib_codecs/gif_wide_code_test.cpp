// GIF files whose LZW minimum code size is 9 to 11: giflib refuses them,
// Pillow reads them, and their codes still fit in 12 bits. Files built here
// with a real LZW encoder (strings, not only literals), compared with
// Pillow's decode.
#include <gtest/gtest.h>

#include <map>

#include "codecs/codecs.h"
#include "tool_support.h"

using namespace codectest;

namespace {

// GIF's LZW: codes packed from the low bit, the width growing once the
// last code of the current width has been given out.
std::vector<std::uint8_t> lzw(const std::vector<std::uint16_t>& indices, int minCodeSize) {
    const int clear = 1 << minCodeSize, end = clear + 1;
    int width = minCodeSize + 1, next = end + 1;
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int count = 0;
    auto emit = [&](int code) {
        bits |= static_cast<std::uint32_t>(code) << count;
        count += width;
        while (count >= 8) {
            out.push_back(static_cast<std::uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    std::map<std::pair<int, int>, int> table;
    emit(clear);
    int prefix = -1;
    for (std::uint16_t v : indices) {
        if (prefix < 0) {
            prefix = v;
            continue;
        }
        if (auto found = table.find({prefix, v}); found != table.end()) {
            prefix = found->second;
            continue;
        }
        emit(prefix);
        table[{prefix, v}] = next++;
        if (next > (1 << width) && width < 12) ++width;
        prefix = v;
    }
    emit(prefix);
    emit(end);
    if (count > 0) out.push_back(static_cast<std::uint8_t>(bits));
    return out;
}

// A one-frame GIF of the screen's size with a global table of four colours.
std::vector<std::uint8_t> gif(int width, int height, const std::vector<std::uint16_t>& indices, int minCodeSize,
                              bool interlaced = false) {
    std::vector<std::uint8_t> f{'G', 'I', 'F', '8', '9', 'a'};
    auto le16 = [&](int v) {
        f.push_back(static_cast<std::uint8_t>(v));
        f.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    le16(width);
    le16(height);
    f.insert(f.end(), {0x81, 0, 0});  // global table of 4 entries
    f.insert(f.end(), {200, 30, 10, 20, 180, 40, 10, 40, 220, 250, 250, 250});
    f.push_back(',');
    le16(0);
    le16(0);
    le16(width);
    le16(height);
    f.push_back(interlaced ? 0x40 : 0);
    f.push_back(static_cast<std::uint8_t>(minCodeSize));
    const auto data = lzw(indices, minCodeSize);
    for (std::size_t i = 0; i < data.size(); i += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - i);
        f.push_back(static_cast<std::uint8_t>(n));
        f.insert(f.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                 data.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    f.push_back(0);
    f.push_back(';');
    return f;
}

// Runs of one index (so the encoder writes codes for strings it is still
// defining) between stretches of changing ones.
std::vector<std::uint16_t> pattern(int width, int height) {
    std::vector<std::uint16_t> v;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            v.push_back(static_cast<std::uint16_t>(x < width / 4 ? (y % 4) : (x * x * 7 + y * 13 + x * y) % 4));
    return v;
}

// Pillow's RGB decode of a file, row by row.
std::vector<std::uint8_t> pillowRgb(const std::filesystem::path& path) {
    const ToolRun run = runTool({"/usr/bin/python3", "-c",
                                 "import sys\nfrom PIL import Image\n"
                                 "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGB').tobytes())",
                                 path.string()});
    EXPECT_TRUE(run.ok) << "Pillow (python3-pil) cannot read " << path;
    return run.out;
}

std::vector<std::uint8_t> rgbOf(const img::Image& image) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const img::Rgb c = image.at(x, y);
            out.insert(out.end(), {c.r, c.g, c.b});
        }
    return out;
}

}  // namespace

TEST(GifWideCodes, DecodeAsPillowDoes) {
    TempDir dir;
    const int width = 80, height = 40;  // enough strings that 9-bit codes widen to 11
    const auto indices = pattern(width, height);
    const auto narrow = img::decodeGif(gif(width, height, indices, 8), img::Limits{});
    ASSERT_TRUE(narrow.ok()) << narrow.error().message;
    for (int size : {9, 10, 11}) {
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE("minimum code size " + std::to_string(size) + (interlaced ? ", interlaced" : ""));
            // Interlaced rows are stored in pass order.
            std::vector<std::uint16_t> stored;
            if (interlaced) {
                static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
                for (int pass = 0; pass < 4; ++pass)
                    for (int y = kStart[pass]; y < height; y += kStep[pass])
                        stored.insert(stored.end(), indices.begin() + y * width, indices.begin() + (y + 1) * width);
            } else {
                stored = indices;
            }
            const auto bytes = gif(width, height, stored, size, interlaced);
            const auto path = dir / ("wide" + std::to_string(size) + (interlaced ? "i" : "") + ".gif");
            writeFile(path, bytes);
            auto image = img::decodeGif(bytes, img::Limits{});
            ASSERT_TRUE(image.ok()) << image.error().message;
            ASSERT_EQ(image->width, width);
            ASSERT_EQ(image->height, height);
            EXPECT_EQ(rgbOf(*image), pillowRgb(path));
            EXPECT_EQ(maxDifference(*image, narrow.value()), 0);
            // The header tells the depth the decode gives.
            auto info = img::probeGif(bytes, img::Limits{});
            ASSERT_TRUE(info.ok()) << info.error().message;
            EXPECT_EQ(info.value(), (img::ImageInfo{image->width, image->height, image->depth}));
        }
    }
}

TEST(GifWideCodes, IndicesPastTheTableAreBlackAndBadDataIsRefused) {
    // Codes of 9 bits reach index 511; one past the four colours shows
    // black, as an index past a short table does in 8-bit files.
    auto indices = pattern(8, 2);
    indices[3] = 300;
    auto image = img::decodeGif(gif(8, 2, indices, 9), img::Limits{});
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_EQ(image->at(3, 0), (img::Rgb{0, 0, 0}));
    EXPECT_EQ(image->at(2, 0), (img::Rgb{200, 30, 10}));

    // 12 leaves no room for codes past the clear and end codes.
    const auto twelve = gif(8, 2, pattern(8, 2), 12);
    EXPECT_FALSE(img::decodeGif(twelve, img::Limits{}).ok());
    EXPECT_FALSE(img::probeGif(twelve, img::Limits{}).ok());

    // Data cut short, and a code not yet defined, are refused.
    auto whole = gif(20, 10, pattern(20, 10), 10);
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + 40);
    auto refused = img::decodeGif(cut, img::Limits{});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message.rfind("gif: ", 0), 0u);
    auto undefined = whole;
    const std::size_t data = 6 + 7 + 12 + 10 + 1 + 1;  // header, screen, table, descriptor, code size, block length
    undefined[data + 1] = 0xFF;                        // the second code's bits: past any defined code
    undefined[data + 2] = 0xFF;
    EXPECT_FALSE(img::decodeGif(undefined, img::Limits{}).ok());
}
