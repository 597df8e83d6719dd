// Each failure says what kind it is, so a caller can tell a file that is
// refused (bad, unsupported, too large) from a read or write that failed.
#include <gtest/gtest.h>

#include "codecs/codecs.h"
#include "core/codec.h"
#include "test_support.h"

namespace {

using namespace kvtest;
using img::ErrorKind;

// A 3 x 2 picture from the writer, so the tests start from a file whose header is sound and then
// spoil one thing in it.
std::vector<std::uint8_t> tinyBmp() { return img::encodeBmp(gradient(3, 2)).value(); }

// Rewrites only the two size fields of the encoded header. The pixel data still belongs to the 3 x
// 2 picture, so a refusal has to come from the size the header claims, and a huge size costs no
// memory here.
std::vector<std::uint8_t> bmpOfSize(std::int32_t width, std::int32_t height) {
    std::vector<std::uint8_t> b = tinyBmp();
    for (int i = 0; i < 4; ++i) {
        // Little-endian, lowest byte first: a width of 1 << 29 becomes 00 00 00 20 at offsets 18
        // to 21. Going through uint32_t makes the shift and the narrowing well defined for
        // negative sizes too.
        b[18 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (8 * i));
        b[22 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (8 * i));
    }
    return b;
}

// A JPEG whose frame header claims 12 bits a sample, which libjpeg built
// for 8 refuses with its "unsupported precision" code.
std::vector<std::uint8_t> twelveBitJpeg() {
    std::vector<std::uint8_t> b = img::encodeJpeg(gradient(8, 8), 75).value();
    // Adding 4 to i rather than subtracting it from the size avoids unsigned wrap-around on a
    // short buffer, and keeps b[i + 4] in range.
    for (std::size_t i = 0; i + 4 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            // Two marker bytes and two length bytes come first, so the sample precision is the
            // fifth byte of the segment.
            b[i + 4] = 12;
            return b;
        }
    // ASSERT_* cannot be used in a function that returns a value; this records the failure and
    // lets the unpatched bytes go back.
    ADD_FAILURE() << "no SOF0 marker";
    return b;
}

// A version 1 WPG header with an encryption key set.
std::vector<std::uint8_t> encryptedWpg() {
    return {0xFF, 'W', 'P', 'C', 16, 0, 0, 0, 1, 0x16, 1, 0, 0x34, 0x12, 0, 0, 0x10, 0};
}

TEST(ErrorKind, ReadersSayWhatKindOfRefusalItIs) {
    // Size, depth and the six pixel bytes agree with each other (2 x 1 at 24 bits); only the image
    // type in byte 2, a 7, is at fault.
    std::vector<std::uint8_t> tga7{0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 1, 2, 3, 4, 5, 6};
    std::vector<std::uint8_t> shortBmp = tinyBmp();
    // Twenty bytes end halfway through the width field, which occupies offsets 18 to 21.
    shortBmp.resize(20);
    struct Row {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* name;
        img::Limits limits;
        ErrorKind kind;
    };
    // The same three bytes of text appear twice: under a .bmp name they are bad BMP data, under
    // .dat they are an unsupported format. In the pixel limit row the file is sound, but its 6
    // pixels exceed a limit of 2.
    const Row rows[] = {
        {"a BMP cut inside its header", shortBmp, "x.bmp", {}, ErrorKind::BadData},
        {"a BMP of no size", bmpOfSize(0, 2), "x.bmp", {}, ErrorKind::BadData},
        {"text under a BMP's name", {'h', 'i', '\n'}, "x.bmp", {}, ErrorKind::BadData},
        {"a TGA of an image type no reader knows", tga7, "x.tga", {}, ErrorKind::Unsupported},
        {"content of no known format", {'h', 'i', '\n'}, "x.dat", {}, ErrorKind::Unsupported},
        {"an encrypted WPG", encryptedWpg(), "x.wpg", {}, ErrorKind::Unsupported},
        {"a 12-bit JPEG", twelveBitJpeg(), "x.jpg", {}, ErrorKind::Unsupported},
        {"a BMP past the pixel limit", tinyBmp(), "x.bmp", img::Limits{2}, ErrorKind::TooLarge},
        {"a BMP wider than any image", bmpOfSize(1 << 29, 1), "x.bmp", {}, ErrorKind::TooLarge},
    };
    for (std::size_t n = 0; n < std::size(rows); ++n) {
        const Row& row = rows[n];
        SCOPED_TRACE(testing::Message() << "row " << n + 1 << ": " << row.what);
        auto decoded = img::decodeAny(row.bytes, row.name, row.limits);
        ASSERT_FALSE(decoded.ok());
        // Comparing names instead of enum values makes a failure readable, and the std::string on
        // one side makes it a comparison of text, not of pointers.
        EXPECT_EQ(img::kindName(decoded.error().kind), std::string(img::kindName(row.kind))) << decoded.error().message;
        EXPECT_TRUE(img::isRefusal(decoded.error().kind));
    }
}

TEST(ErrorKind, FilesThatCannotBeReadOrWrittenAreIoFailures) {
    ScratchDir dir;
    auto missing = img::decodeFile((dir / "none.bmp").string(), img::Limits{});
    auto folder = img::decodeFile(dir.path().string(), img::Limits{});
    // Neither "no" nor "such" has been created in the scratch directory, so there is no folder to
    // put the output file in.
    auto unwritable = img::saveFile(gradient(3, 2), (dir / "no" / "such" / "OUT.BMP").string(), img::SaveFormat::Bmp,
                                    img::SaveOptions{});
    auto ontoFolder = img::saveFile(gradient(3, 2), dir.path().string(), img::SaveFormat::Bmp, img::SaveOptions{});
    const std::pair<const char*, img::Error> rows[] = {
        {"a missing file", missing.error()},
        {"a folder", folder.error()},
        {"a folder that does not exist", unwritable.error()},
        {"over a folder", ontoFolder.error()},
    };
    ASSERT_FALSE(missing.ok() || folder.ok() || unwritable.ok() || ontoFolder.ok());
    for (const auto& [what, error] : rows) {
        SCOPED_TRACE(what);
        EXPECT_EQ(error.kind, ErrorKind::Io) << error.message;
        // The counterpart of the check in the test above: an Io error must not count as a refusal,
        // or callers would blame the file's content for a failed read or write.
        EXPECT_FALSE(img::isRefusal(error.kind));
    }
}

// Both calls return false, so only the kind tells them apart: a zero side is bad data, while 20000
// x 20000, 400 million pixels, is a sound size over the default limit.
TEST(ErrorKind, LimitsTellAnEmptySizeFromATooLargeOne) {
    img::Error why;
    EXPECT_FALSE(img::withinLimits(img::Limits{}, 0, 5, &why, "tga"));
    EXPECT_EQ(why.kind, ErrorKind::BadData);
    EXPECT_FALSE(img::withinLimits(img::Limits{}, 20000, 20000, &why, "tga"));
    EXPECT_EQ(why.kind, ErrorKind::TooLarge);
    // rfind with position 0 can match only at the start, so this tests for a prefix that includes
    // the format name passed in.
    EXPECT_EQ(why.message.rfind("tga: the image is too large", 0), 0u) << why.message;
    // The string form says the same words.
    std::string text;
    EXPECT_FALSE(img::withinLimits(img::Limits{}, 20000, 20000, &text, "tga"));
    // The Error still holds the result of the previous call, made with the same size and name, so
    // the two overloads are compared on equal input.
    EXPECT_EQ(text, why.message);
}

}  // namespace
