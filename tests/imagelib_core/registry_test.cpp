// Choosing the reader by content, reading host files, the save format
// codes and the checks made before an encoder runs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "codecs/codecs.h"
#include "core/codec.h"
#include "test_support.h"

namespace {

using namespace kvtest;

// A 2 x 1 24-bit TGA, bottom-left, optionally with the version 2 footer.
std::vector<std::uint8_t> tinyTga(bool footer) {
    // An 18-byte header followed by 2 x 1 x 3 = 6 pixel bytes. Byte 2 is the image type, byte 12
    // the width, byte 14 the height and byte 16 the bits per pixel; the zero in byte 17 puts the
    // origin at the bottom left.
    std::vector<std::uint8_t> b{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 1, 2, 3, 4, 5, 6};
    if (footer) {
        // The footer opens with two 4-byte offsets, and zero in both means there is no extension
        // or developer area.
        b.insert(b.end(), 8, 0);
        const char sig[] = "TRUEVISION-XFILE.";
        // sizeof counts the terminating NUL, which belongs to the signature: 17 characters and the
        // NUL make 18 bytes, 26 with the offsets.
        b.insert(b.end(), sig, sig + sizeof sig);
    }
    return b;
}

std::vector<std::uint8_t> tinyBmp() {
    img::Image image = gradient(3, 2);
    return img::encodeBmp(image).value();
}

// The two TGA cases under x.bin differ only in the footer. Without it the content has no firm
// signature and the name gives no hint, so decoding must fail; with it the content is enough. A
// BMP is recognised under a wrong name or none at all.
TEST(Registry, ContentDecidesAndTheExtensionOnlyBreaksTies) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* name;
        bool decodes;
    };
    const std::vector<Case> cases{
        {"a BMP named .tga is still a BMP", tinyBmp(), "x.tga", true},
        {"a BMP without a name", tinyBmp(), "", true},
        {"a TGA named .tga", tinyTga(false), "PIC.TGA", true},
        {"a TGA without footer under another name is not guessed", tinyTga(false), "x.bin", false},
        {"a TGA with its footer under another name", tinyTga(true), "x.bin", true},
        {"text named .bmp", {'h', 'e', 'l', 'l', 'o', '\n'}, "x.bmp", false},
        {"nothing", {}, "x.bmp", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto decoded = img::decodeAny(c.bytes, c.name, img::Limits{});
        // The message is fetched only on failure, since a successful result holds no error to
        // read.
        EXPECT_EQ(decoded.ok(), c.decodes) << (decoded.ok() ? "" : decoded.error().message);
        if (!decoded) {
            EXPECT_FALSE(decoded.error().message.empty());
        }
    }
    // Unrecognised content gets the reason of the reader its name points to.
    std::vector<std::uint8_t> badTga = tinyTga(false);
    // Byte 2 is the image type; 7 makes the header unusable while the rest stays as it was. The
    // same bytes are then decoded under two names, so any difference in the message comes from the
    // name alone.
    badTga[2] = 7;
    auto named = img::decodeAny(badTga, "x.tga", img::Limits{});
    ASSERT_FALSE(named.ok());
    EXPECT_EQ(named.error().message, "tga: unsupported image type 7");
    auto unnamed = img::decodeAny(badTga, "x.dat", img::Limits{});
    ASSERT_FALSE(unnamed.ok());
    EXPECT_EQ(unnamed.error().message, "not an image file of a known format");

    auto bmp = img::decodeAny(tinyBmp(), "x.tga", img::Limits{});
    ASSERT_TRUE(bmp.ok());
    // Decoding without an error would not show that the right reader ran; comparing the last pixel
    // of the 3 x 2 gradient shows the BMP's own content came back despite the .tga name.
    EXPECT_EQ(bmp->at(2, 1), gradient(3, 2).at(2, 1));
}

// Every reader appears once in the table, TGA and PICT need the
// extension's hint, and the table's sniffers are the codecs' own.
TEST(Registry, TableCoversEveryFormat) {
    auto table = img::decoders();
    // A new format has to raise this count, and if its signature is weak it also has to join the
    // two exceptions to strongMagic below.
    ASSERT_EQ(table.size(), 14u);
    for (std::size_t i = 0; i < table.size(); ++i)
        for (std::size_t j = i + 1; j < table.size(); ++j) EXPECT_NE(table[i].format, table[j].format);
    for (const auto& entry : table) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.strongMagic, entry.format != img::Format::Tga && entry.format != img::Format::Pict);
        // Sniffers must accept empty input and answer false, because a file of no bytes can reach
        // them.
        EXPECT_FALSE(entry.sniff(img::Bytes{}));
    }
}

TEST(Registry, DecodeFileReportsWhatWentWrong) {
    ScratchDir dir;
    auto missing = img::decodeFile((dir / "none.bmp").string(), img::Limits{});
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().message.find("none.bmp"), std::string::npos);
    auto folder = img::decodeFile(dir.path().string(), img::Limits{});
    ASSERT_FALSE(folder.ok());
    EXPECT_NE(folder.error().message.find("not a regular file"), std::string::npos);
    // Opening a FIFO for reading normally blocks until a writer appears. No writer exists here, so
    // a reader that opened the path before checking its type could hang this test.
    ASSERT_EQ(::mkfifo((dir / "fifo.bmp").c_str(), 0600), 0);
    auto fifo = img::decodeFile((dir / "fifo.bmp").string(), img::Limits{});
    ASSERT_FALSE(fifo.ok());
    EXPECT_NE(fifo.error().message.find("not a regular file"), std::string::npos);
    // An empty file is still a regular file, so it must be refused for its content; the valid file
    // after it shows that the same directory and call do work.
    writeFile(dir / "empty.bmp", {});
    EXPECT_FALSE(img::decodeFile((dir / "empty.bmp").string(), img::Limits{}).ok());
    writeFile(dir / "ok.bmp", tinyBmp());
    auto ok = img::decodeFile((dir / "ok.bmp").string(), img::Limits{});
    ASSERT_TRUE(ok.ok()) << ok.error().message;
    EXPECT_EQ(ok->width, 3);
}

// A code of -1 leaves the choice to the extension, in either case and after either style of path.
// Code 9 wins over the extension, so even SUNSET.BMP becomes a compressed TIFF. Codes 0 and 8 give
// no format, although their paths end in extensions that -1 would accept.
TEST(SaveFormat, CodesAndExtensions) {
    using img::SaveFormat;
    struct Row {
        int code;
        const char* path;
        std::optional<SaveFormat> expected;
    };
    const Row rows[] = {
        {-1, "C:\\PICS\\SUNSET.BMP", SaveFormat::Bmp},
        {-1, "C:\\PICS\\SUNSET.GIF", SaveFormat::Gif},
        {-1, "C:\\PICS\\SUNSET.JPG", SaveFormat::Jpeg},
        {-1, "C:\\PICS\\SUNSET.TIF", SaveFormat::Tiff},
        {-1, "/home/u/a.bmp", SaveFormat::Bmp},
        {-1, "/home/u/a.jpeg", SaveFormat::Jpeg},
        {-1, "/home/u/a.tiff", SaveFormat::Tiff},
        {9, "C:\\PICS\\SUNSET.TIF", SaveFormat::CompressedTiff},
        {9, "C:\\PICS\\SUNSET.BMP", SaveFormat::CompressedTiff},
        {-1, "C:\\PICS\\SUNSET.PCX", std::nullopt},
        {-1, "C:\\PICS\\SUNSET", std::nullopt},
        {-1, "", std::nullopt},
        {0, "C:\\PICS\\SUNSET.BMP", std::nullopt},
        {8, "C:\\PICS\\SUNSET.GIF", std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": " + rows[i].path);
        EXPECT_EQ(img::saveFormatFor(rows[i].code, rows[i].path), rows[i].expected);
    }
}

// Images a caller built wrongly are refused before any encoder reads them.
TEST(Encode, MalformedImagesAreRefused) {
    auto make = [](int depth) {
        img::Image image = img::allocate(5, 3, depth, "test").value();
        return image;
    };
    std::vector<std::pair<const char*, img::Image>> cases;
    img::Image shortPixels = make(24);
    // A 5 x 3 image at 24 bits needs at least 5 x 3 x 3 = 45 bytes.
    shortPixels.pixels.resize(10);
    cases.emplace_back("pixel buffer too short", shortPixels);
    img::Image odd = make(8);
    // Only the depth field changes; the pixels and palette remain those of an 8-bit image.
    odd.depth = 2;
    cases.emplace_back("depth 2", odd);
    img::Image bigPalette = make(4);
    // Four bits can address 16 colours, so 17 is the smallest palette that is too large.
    bigPalette.palette.resize(17);
    cases.emplace_back("palette too large", bigPalette);
    img::Image badIndex = make(4);
    // Pixels take one byte each even at 4 bits, so a value of 16 can be stored although the
    // highest valid index is 15.
    badIndex.pixels[3] = 16;
    cases.emplace_back("index beyond a 4-bit palette", badIndex);
    img::Image empty;
    cases.emplace_back("empty", empty);
    for (auto& [what, image] : cases) {
        SCOPED_TRACE(what);
        for (auto format : {img::SaveFormat::Bmp, img::SaveFormat::Gif, img::SaveFormat::Jpeg, img::SaveFormat::Tiff,
                            img::SaveFormat::CompressedTiff})
            EXPECT_FALSE(img::encode(image, format, img::SaveOptions{}).ok());
    }
}

TEST(Image, AtLooksUpThePaletteAndStaysInBounds) {
    img::Image image = img::allocate(2, 2, 4, "test").value();
    image.palette[3] = img::Rgb{1, 2, 3};
    image.pixels = {3, 0, 0, 15};
    // Pixel (1, 1) holds index 15, now past the four remaining entries. at() must answer with a
    // default Rgb there, as it does for coordinates outside the image, instead of reading beyond
    // the palette.
    image.palette.resize(4);  // shorter than the depth allows
    EXPECT_EQ(image.at(0, 0), (img::Rgb{1, 2, 3}));
    EXPECT_EQ(image.at(1, 1), (img::Rgb{}));
    EXPECT_EQ(image.at(-1, 0), (img::Rgb{}));
    EXPECT_EQ(image.at(0, 2), (img::Rgb{}));
    auto bad = img::allocate(0, 5, 8, "test");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message.rfind("test: ", 0), 0u);
    // The size is fine here, so it is the depth of 16 that allocate() turns down.
    EXPECT_FALSE(img::allocate(5, 5, 16, "test").ok());
    std::string why;
    EXPECT_FALSE(img::withinLimits(img::Limits{}, 20000, 20000, &why, "tga"));
    EXPECT_EQ(why.rfind("tga: ", 0), 0u);
    // 16000 x 16000 is 256 million pixels and passes; 20000 x 20000 is 400 million and does not.
    // The default limit therefore lies between the two, and changing it beyond either breaks this
    // test.
    EXPECT_TRUE(img::withinLimits(img::Limits{}, 16000, 16000, &why, "tga"));
    EXPECT_FALSE(img::withinLimits(img::Limits{}, -1, 5, &why, "tga"));
}

}  // namespace
