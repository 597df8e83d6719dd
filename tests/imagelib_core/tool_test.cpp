// korvalen-img from the outside: its output, its exit status, its files.
#include <gtest/gtest.h>

#include "core/codec.h"
#include "codecs/codecs.h"
#include "test_support.h"

namespace {

using namespace kvtest;

// The path of the built program comes from the build as a macro, so the tests run the real
// executable.
const std::string kTool = KV_IMG_TOOL;

// GoogleTest builds a new fixture object for each test, so each one starts with its own scratch
// folder holding the same three files, and nothing a test writes reaches the next.
class Tool : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir_ / "a.bmp", img::encodeBmp(gradient(7, 3)).value());
        img::Image pal = img::allocate(4, 2, 4, "test").value();
        pal.palette[1] = img::Rgb{200, 10, 30};
        // Pixels are stored one index to a byte even at 4 bits, so 4 x 2 needs eight entries; the
        // encoder does the packing.
        pal.pixels = {0, 1, 1, 0, 1, 0, 0, 1};
        writeFile(dir_ / "p.bmp", img::encodeBmp(pal).value());
        // The "BM" signature is right and all the rest is zero, so the file is recognised as a
        // bitmap and then refused by the BMP decoder, whose message starts with "bmp: ".
        std::vector<std::uint8_t> junk(30, 0);
        junk[0] = 'B';
        junk[1] = 'M';
        writeFile(dir_ / "junk.bmp", junk);
    }
    ScratchDir dir_;
};

TEST_F(Tool, InfoPrintsOneLineAFile) {
    const RunResult ok = run({kTool, "info", (dir_ / "a.bmp").string(), (dir_ / "p.bmp").string()});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, (dir_ / "a.bmp").string() + ": 7 x 3, 24 bits per pixel\n" + (dir_ / "p.bmp").string() +
                          ": 4 x 2, 4 bits per pixel\n");
    EXPECT_TRUE(ok.err.empty());

    // The good file comes first and the missing one last: its line in the output shows that a bad
    // file does not stop the run. The reason stands in the file's own line on standard output, and
    // the error stream is not empty either.
    const RunResult bad =
        run({kTool, "info", (dir_ / "a.bmp").string(), (dir_ / "junk.bmp").string(), (dir_ / "gone.bmp").string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("a.bmp: 7 x 3, 24 bits per pixel\n"), std::string::npos);
    EXPECT_NE(bad.out.find("junk.bmp: cannot be read: bmp: "), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("gone.bmp: cannot be read: "), std::string::npos) << bad.out;
    EXPECT_FALSE(bad.err.empty());
    // info reads the header: a bitmap whose pixels were lost still tells
    // its size, where convert refuses it.
    auto head = readFile(dir_ / "a.bmp");
    // 54 bytes are the 14-byte file header and the 40-byte info header. A 24-bit bitmap has no
    // palette, so the cut takes exactly the pixels: three rows of 21 bytes, each padded to 24.
    head.resize(54);
    writeFile(dir_ / "head.bmp", head);
    const RunResult headOnly = run({kTool, "info", (dir_ / "head.bmp").string()});
    EXPECT_EQ(headOnly.status, 0) << headOnly.err;
    EXPECT_EQ(headOnly.out, (dir_ / "head.bmp").string() + ": 7 x 3, 24 bits per pixel\n");
    EXPECT_EQ(run({kTool, "convert", (dir_ / "head.bmp").string(), (dir_ / "out.bmp").string()}).status, 1);
}

TEST_F(Tool, ConvertWritesTheFormatOfTheCodeOrExtension) {
    const RunResult r = run({kTool, "convert", (dir_ / "p.bmp").string(), (dir_ / "copy.BMP").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Byte equality holds because both files come from the same encoder and the conversion keeps
    // the 4-bit depth and the palette. The upper-case extension must be understood as well.
    EXPECT_EQ(readFile(dir_ / "copy.BMP"), readFile(dir_ / "p.bmp"));

    // --reduce takes 24 bits to 8; the BMP written then has 8 bits.
    const RunResult reduced = run({kTool, "convert", (dir_ / "a.bmp").string(), (dir_ / "r.bmp").string(), "--reduce"});
    ASSERT_EQ(reduced.status, 0) << reduced.err;
    auto back = img::decodeFile((dir_ / "r.bmp").string(), img::Limits{});
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->depth, 8);

    // Code 9 writes compressed TIFF whatever the extension says, when the
    // TIFF writer is built.
    const bool tiffBuilt = img::encodeTiff(gradient(2, 2), true).ok();
    const RunResult tiff = run({kTool, "convert", (dir_ / "a.bmp").string(), (dir_ / "t.bmp").string(), "--code", "9"});
    EXPECT_EQ(tiff.status, tiffBuilt ? 0 : 1) << tiff.err;
    if (tiffBuilt) {
        const auto bytes = readFile(dir_ / "t.bmp");
        ASSERT_GE(bytes.size(), 4u);
        // A TIFF file opens with its byte order, "II" for little-endian or "MM" for big-endian,
        // and either is accepted. The size is asserted first so that the indexing stays in bounds.
        EXPECT_TRUE((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'));
    }

    // .PNG is the tool's own: a PNG with the same pixels, read back by content.
    const RunResult png = run({kTool, "convert", (dir_ / "a.bmp").string(), (dir_ / "a.Png").string()});
    ASSERT_EQ(png.status, 0) << png.err;
    auto original = img::decodeFile((dir_ / "a.bmp").string(), img::Limits{});
    auto again = img::decodeFile((dir_ / "a.Png").string(), img::Limits{});
    ASSERT_TRUE(original.ok() && again.ok());
    // The content is tested as well as the pixels, since a BMP written under this name would also
    // decode to the same picture.
    EXPECT_TRUE(img::sniffPng(readFile(dir_ / "a.Png")));
    EXPECT_EQ(again->pixels, std::vector<std::uint8_t>(original->pixels.begin(), original->pixels.end()));
    // The program's saves keep their four formats: no code for .PNG there.
    EXPECT_FALSE(img::saveFormatFor(-1, "C:\\PICS\\A.PNG").has_value());
}

TEST_F(Tool, HelpAndVersionGoToStandardOutput) {
    const RunResult help = run({kTool, "--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the very start, so this asks that the usage be the
    // first thing printed.
    EXPECT_EQ(help.out.rfind("usage: korvalen-img info FILE...\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--reduce"), std::string::npos);
    EXPECT_TRUE(help.err.empty()) << help.err;

    const RunResult version = run({kTool, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("korvalen-img ") + KV_PROJECT_VERSION + "\n");
    EXPECT_TRUE(version.err.empty());

    // A mistake still shows the usage, on the error stream only.
    const RunResult wrong = run({kTool, "--helpme"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_TRUE(wrong.out.empty());
    EXPECT_EQ(wrong.err.rfind("usage: korvalen-img", 0), 0u) << wrong.err;
}

TEST_F(Tool, FailuresExitOneWithAMessageAndWriteNothing) {
    const std::string a = (dir_ / "a.bmp").string();
    // The cases run from missing or unknown commands, through an extension with no writer and bad
    // options, to inputs that cannot be read and a folder that does not exist. Wherever the tool
    // gives up, the outcome must be the same.
    const std::vector<std::vector<std::string>> cases{
        {kTool},
        {kTool, "frobnicate"},
        {kTool, "info"},
        {kTool, "convert", a},
        {kTool, "convert", a, (dir_ / "out.pcx").string()},
        {kTool, "convert", a, (dir_ / "out.bmp").string(), "--code"},
        {kTool, "convert", a, (dir_ / "out.bmp").string(), "--code", "x7"},
        {kTool, "convert", a, (dir_ / "out.bmp").string(), "--code", "4"},
        {kTool, "convert", a, (dir_ / "out.bmp").string(), "--bogus"},
        {kTool, "convert", (dir_ / "junk.bmp").string(), (dir_ / "out.bmp").string()},
        {kTool, "convert", (dir_ / "gone.bmp").string(), (dir_ / "out.bmp").string()},
        {kTool, "convert", a, (dir_ / "no" / "out.bmp").string()},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const RunResult r = run(cases[i]);
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(r.err.empty());
        // Most cases share this output name, and it is looked for after each run, so the trace
        // names the first case that left a file behind.
        EXPECT_FALSE(fs::exists(dir_ / "out.bmp"));
        EXPECT_FALSE(fs::exists(dir_ / "out.pcx"));
    }
}

}  // namespace
