// Files written by other programs, decoded by us and by ImageMagick: the
// pixels must agree (exactly for lossless formats, within 1 for JPEG) and
// the depth must be the one the file's form calls for.
#include <gtest/gtest.h>

#include "codecs/codecs.h"
#include "tool_support.h"

using namespace codectest;

namespace {

// Rows are filled in by position, so the order of the fields matters. A row that leaves out
// compareOptions gets the empty string, which runCases takes as no extra options.
struct ToolCase {
    const char* name;
    const char* file;                  // written into the temp directory
    std::vector<std::string> command;  // {src} and {out} are replaced
    int depth;
    int tolerance;
    const char* compareOptions = "";  // extra ImageMagick options for the reference
};

// Builds the argument list for one command, working on copies so the table keeps its placeholders.
// They are replaced inside longer arguments too: with out as /tmp/x/f.tif, "{out}.raw.tif" becomes
// "/tmp/x/f.tif.raw.tif".
std::vector<std::string> expand(const std::vector<std::string>& command, const std::string& src,
                                const std::string& out) {
    std::vector<std::string> argv;
    for (std::string a : command) {
        for (auto [key, value] : {std::pair<std::string, std::string>{"{src}", src}, {"{out}", out}}) {
            // The search starts again from the beginning after each replacement, so it handles
            // repeated placeholders, but a path that itself contained the placeholder would keep
            // the loop from ending.
            for (auto at = a.find(key); at != std::string::npos; at = a.find(key)) a.replace(at, key.size(), value);
        }
        argv.push_back(a);
    }
    return argv;
}

using Decode = img::Result<img::Image> (*)(img::Bytes, const img::Limits&);

// Each row goes through the same steps: run the tool, sniff its output, decode it, then compare
// with ImageMagick's reading of that same output. Because the reference is not the source picture,
// whatever the tool lost through compression or colour reduction does not count as a difference.
// The ASSERT checks return from this function, so a row that fails one also stops the rows after
// it.
void runCases(const std::vector<ToolCase>& cases, Decode decode, bool (*sniff)(img::Bytes)) {
    // One directory serves the whole table, so rows need different file names to keep their
    // outputs apart.
    TempDir dir;
    // Odd sizes so partial MCUs, strips and tiles are exercised.
    const img::Image source = testPicture(97, 61);
    const auto src = dir / "src.ppm";
    writePpm(src, source);
    int row = 0;
    for (const ToolCase& c : cases) {
        // Counted up before the trace is set, so the first row is reported as 1.
        ++row;
        SCOPED_TRACE(std::to_string(row) + ": " + c.name);
        const auto out = dir / c.file;
        ASSERT_TRUE(mustRun(expand(c.command, src.string(), out.string())));
        const auto bytes = readFile(out);
        ASSERT_TRUE(sniff(bytes));
        auto decoded = decode(bytes, img::Limits{});
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
        // A wrong depth is recorded without stopping, so the pixels of this row are still
        // compared.
        EXPECT_EQ(decoded->depth, c.depth);
        Reference reference;
        std::vector<std::string> options;
        // The whole string is passed as one argument; it is not split at spaces.
        if (*c.compareOptions) options = {c.compareOptions};
        ASSERT_TRUE(referenceDecode(out, reference, options));
        std::string why;
        const int difference = maxDifference(*decoded, reference, &why);
        // Kept apart from the tolerance check because a negative result would satisfy that one.
        EXPECT_GE(difference, 0) << why;
        EXPECT_LE(difference, c.tolerance) << why;
    }
}

}  // namespace

// The rows vary the coding (baseline, progressive, arithmetic, restart markers) and the chroma
// sampling, where 1x1 keeps full colour resolution and 2x1 halves it across. Colour files, CMYK
// among them, must come out at depth 24, and the grey one at depth 8.
TEST(JpegFromTools, MatchesImageMagickWithinOne) {
    runCases(
        {
            {"cjpeg baseline", "a.jpg", {"cjpeg", "-quality", "85", "-outfile", "{out}", "{src}"}, 24, 1},
            {"cjpeg progressive", "b.jpg", {"cjpeg", "-progressive", "-outfile", "{out}", "{src}"}, 24, 1},
            {"cjpeg restart markers every row",
             "c.jpg",
             {"cjpeg", "-restart", "1", "-outfile", "{out}", "{src}"},
             24,
             1},
            {"cjpeg arithmetic", "d.jpg", {"cjpeg", "-arithmetic", "-outfile", "{out}", "{src}"}, 24, 1},
            {"cjpeg grey", "e.jpg", {"cjpeg", "-grayscale", "-outfile", "{out}", "{src}"}, 8, 1},
            {"cjpeg 4:4:4", "f.jpg", {"cjpeg", "-sample", "1x1", "-outfile", "{out}", "{src}"}, 24, 1},
            {"cjpeg 4:2:2", "g.jpg", {"cjpeg", "-sample", "2x1", "-outfile", "{out}", "{src}"}, 24, 1},
            {"ImageMagick CMYK", "h.jpg", {"convert", "{src}", "-colorspace", "CMYK", "{out}"}, 24, 1},
            {"GraphicsMagick progressive", "i.jpg", {"gm", "convert", "{src}", "-interlace", "Line", "{out}"}, 24, 1},
            {"netpbm pnmtojpeg", "j.jpg", {"sh", "-c", "pnmtojpeg --quality=70 {src} > {out}"}, 24, 1},
        },
        img::decodeJpeg, img::sniffJpeg);
}

// The expected depth steps from 1 to 4 to 8, with nothing between: two colours give 1, 16 give 4,
// and the rows asking for 32, 40, 64 or 100 give 8 just as 256 does. The tolerance is 0 because
// GIF compression loses nothing once the tool has reduced the colours.
TEST(GifFromTools, MatchesImageMagickExactly) {
    runCases(
        {
            {"256 colours", "a.gif", {"convert", "{src}", "-colors", "256", "{out}"}, 8, 0},
            {"16 colours", "b.gif", {"convert", "{src}", "-colors", "16", "{out}"}, 4, 0},
            {"two colours", "c.gif", {"convert", "{src}", "-monochrome", "{out}"}, 1, 0},
            {"interlaced", "d.gif", {"convert", "{src}", "-colors", "100", "-interlace", "GIF", "{out}"}, 8, 0},
            {"GraphicsMagick", "e.gif", {"gm", "convert", "{src}", "-colors", "64", "{out}"}, 8, 0},
            {"netpbm pamtogif", "f.gif", {"sh", "-c", "pnmquant 32 {src} | pamtogif > {out}"}, 8, 0},
            {"transparent colour",
             "g.gif",
             {"convert", "{src}", "-colors", "40", "-fill", "blue", "-draw", "rectangle 10,10 30,30", "-transparent",
              "blue", "{out}"},
             8,
             0},
        },
        img::decodeGif, img::sniffGif);
}

// Rows that need a pipe, a redirection or two commands go through sh -c, and expand fills in the
// paths inside that string. The intermediate .raw.tif is named after {out}, so it lands in the
// same temporary directory. With 16 by 16 tiles the 97 by 61 picture takes 7 by 4 tiles, the last
// column using one pixel of its width and the last row 13 of its height. Samples of 16 bits are
// expected at 8 bits each, so colour gives depth 24 and grey gives 8, while 4-bit grey stays at 4.
TEST(TiffFromTools, MatchesImageMagick) {
    runCases(
        {
            {"uncompressed RGB", "a.tif", {"convert", "{src}", "-compress", "none", "{out}"}, 24, 0},
            {"LZW", "b.tif", {"convert", "{src}", "-compress", "LZW", "{out}"}, 24, 0},
            {"Deflate", "c.tif", {"convert", "{src}", "-compress", "Zip", "{out}"}, 24, 0},
            {"PackBits", "d.tif", {"convert", "{src}", "-compress", "RLE", "{out}"}, 24, 0},
            {"JPEG in TIFF", "e.tif", {"convert", "{src}", "-compress", "JPEG", "{out}"}, 24, 1},
            {"tiffcp LZW predictor",
             "f.tif",
             {"sh", "-c", "ppm2tiff {src} {out}.raw.tif && tiffcp -c lzw:2 {out}.raw.tif {out}"},
             24,
             0},
            {"tiffcp tiles",
             "g.tif",
             {"sh", "-c", "ppm2tiff {src} {out}.raw.tif && tiffcp -t -w 16 -l 16 -c zip {out}.raw.tif {out}"},
             24,
             0},
            {"separate planes",
             "h.tif",
             {"convert", "{src}", "-interlace", "plane", "-compress", "LZW", "{out}"},
             24,
             0},
            {"16 bits a sample", "i.tif", {"convert", "{src}", "-depth", "16", "{out}"}, 24, 0},
            {"grey", "j.tif", {"convert", "{src}", "-colorspace", "Gray", "{out}"}, 8, 0},
            // 16-bit samples and colour maps are scaled to 8 bits by libtiff with
            // rounding; ImageMagick truncates, so one level apart at most.
            {"grey 16 bits", "k.tif", {"convert", "{src}", "-colorspace", "Gray", "-depth", "16", "{out}"}, 8, 1},
            {"grey 4 bits", "l.tif", {"convert", "{src}", "-colorspace", "Gray", "-depth", "4", "{out}"}, 4, 0},
            {"CCITT group 4", "m.tif", {"convert", "{src}", "-monochrome", "-compress", "Group4", "{out}"}, 1, 0},
            {"CCITT group 3", "n.tif", {"convert", "{src}", "-monochrome", "-compress", "Fax", "{out}"}, 1, 0},
            {"tiff2bw", "o.tif", {"sh", "-c", "ppm2tiff {src} {out}.raw.tif && tiff2bw {out}.raw.tif {out}"}, 8, 0},
            {"palette 16", "p.tif", {"convert", "{src}", "-colors", "16", "-type", "Palette", "{out}"}, 4, 1},
            {"palette 256", "q.tif", {"convert", "{src}", "-colors", "200", "-type", "Palette", "{out}"}, 8, 1},
            {"palette with an 8-bit colour map", "u.tif", {"sh", "-c", "pnmquant 50 {src} | pamtotiff > {out}"}, 8, 0},
            {"CMYK", "r.tif", {"convert", "{src}", "-colorspace", "CMYK", "{out}"}, 24, 1},
            {"GraphicsMagick LZW", "s.tif", {"gm", "convert", "{src}", "-compress", "LZW", "{out}"}, 24, 0},
            {"netpbm pamtotiff", "t.tif", {"sh", "-c", "pamtotiff -lzw {src} > {out}"}, 24, 0},
        },
        img::decodeTiff, img::sniffTiff);
}
