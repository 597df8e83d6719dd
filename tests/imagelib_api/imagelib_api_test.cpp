// The imaging library's handle and status rules, end to end: fixtures made by
// ImageMagick on drive C:, output checked with identify, tiffinfo and
// pdftoppm, pixels read back from memory DCs.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/img_reasons.h"
#include "shells/driver/shell_driver.h"
#include "user/user.h"
#include "gdi/gdi.h"
#include "imaging/imaging_library.h"
#include "kernel/kernel.h"
#include "desktop/written_bitmap.h"
#include "ppm.h"
#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

// Set by the environment before the first test. Host() and Dos() name the same fixture from two
// sides: the path the tools and std::filesystem use, and the one the library is given.
std::string home;

using kvtest::Quote;
using kvtest::Shell;

std::string Host(const std::string& nameUnderFix) { return home + "/drive_c/FIX/" + nameUnderFix; }
std::string Dos(const std::string& nameUnderFix) { return "C:\\FIX\\" + nameUnderFix; }

// convert ARGS... OUT, with the output given as FORMAT:path.
void Make(const std::string& args, const std::string& format, const std::string& name) {
    // The format prefix overrides the file's extension, which lets the tests choose between BMP3
    // and BMP2 or put any format under any name. The tool's error text is joined to its output so
    // that a failed assertion shows it.
    const std::string command = "convert " + args + " " + format + ":" + Quote(Host(name)) + " 2>&1";
    const std::string out = Shell(command);
    ASSERT_TRUE(fs::exists(Host(name))) << command << "\n" << out;
}

// Left half red, right half blue, a green bottom row: a channel swap, a flip
// or a shift each changes some pixel.
const char* kPattern = "-size 4x3 xc:red -size 4x3 xc:blue +append -fill lime -draw 'rectangle 0,2 7,2'";

class Environment : public ::testing::Environment {
public:
    // The kernel gets its data folder first; the folders on drive C: are made after it has
    // started. The headless shell is what later gives the clipboard test a host clipboard to fill.
    void SetUp() override {
        char folder[] = "/tmp/kv-imagelib-api-XXXXXX";
        ASSERT_TRUE(mkdtemp(folder));
        home = folder;
        setenv("KORVALEN_HOME", folder, 1);
        kv::KernelConfig config;
        config.dataFolder = home;
        std::string error;
        ASSERT_TRUE(kv::StartKernel(config, &error)) << error;
        kv::SetShell(kv::CreateHeadlessShell());
        fs::create_directories(home + "/drive_c/FIX");
        fs::create_directories(home + "/drive_c/OUT");
        fs::create_directories(home + "/drive_c/PRINTS");
    }
    void TearDown() override { fs::remove_all(home); }
};
// Registers the environment before the tests are run; GoogleTest owns and deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new Environment);

// Starts from -7, which is no valid size, depth or status, so a value the call did not write shows
// up in a comparison.
struct Info {
    INT16 width = -7, height = -7, bits = -7;
    INT16 status = -7;
};
Info GetInfo(IMGHANDLE h) {
    Info i;
    i.status = ImgGetInfo(h, &i.width, &i.height, &i.bits);
    return i;
}

// An open handle closed at the end of the test.
struct Open {
    IMGHANDLE handle;
    explicit Open(const std::string& dos) : handle(ImgOpen(dos.c_str(), 0)) {}
    ~Open() {
        if (handle != IMG_NONE) ImgClose(handle);
    }
};

TEST(ImgOpen, MissingOrUnreadableFilesGiveMinusOne) {
    std::ofstream(Host("EMPTY.BMP")).close();
    std::ofstream(Host("JUNK.GIF")) << "GIF89a but nothing after the signature";
    std::ofstream(Host("TEXT.BMP")) << "plain text, not a bitmap at all";
    {
        // A truncated JPEG: the header is there, the scan is not.
        Make("-size 64x64 gradient:red-blue", "JPG", "WHOLE.JPG");
        std::ifstream in(Host("WHOLE.JPG"), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        // Keeps the first 200 bytes of the whole picture.
        std::ofstream(Host("CUT.JPG"), std::ios::binary).write(bytes.data(), 200);
    }
    // A folder with a picture's name: the path exists, but there is no file to read.
    fs::create_directories(Host("SUBDIR.BMP"));
    const char* rows[] = {"C:\\FIX\\NOSUCH.BMP", "C:\\NOWHERE\\A.BMP", "Q:\\A.BMP",         "",
                          "C:\\FIX\\EMPTY.BMP",  "C:\\FIX\\JUNK.GIF",  "C:\\FIX\\TEXT.BMP", "C:\\FIX\\CUT.JPG",
                          "C:\\FIX\\SUBDIR.BMP"};
    for (const char* path : rows) EXPECT_EQ(ImgOpen(path, 0), IMG_NONE) << path;
    EXPECT_EQ(ImgOpen(nullptr, 0), IMG_NONE);
}

// The library prints nothing itself: a refused open or a failed save goes to
// the sink its host installed, with the name the program gave and the kind.
struct Heard {
    std::string operation, path;
    img::Error error;
};
// Global because the sink is a plain function with no context argument. The operation and path are
// stored as strings, since the entries are read after the library calls have returned.
std::vector<Heard> heard;
void Hear(const char* operation, const char* path, const img::Error& error) {
    heard.push_back({operation, path, error});
}

TEST(ImgOpen, ReasonsGoToTheHostsSinkWithTheirKind) {
    std::ofstream(Host("WORDS.BMP")) << "plain text, not a bitmap at all";
    Make(kPattern, "BMP3", "GOOD.BMP");
    // A folder in the way of the output name makes the save fail on disk, although the image and
    // the format are fine.
    fs::create_directories(home + "/drive_c/OUT/FOLDER.BMP");
    heard.clear();
    // The sink is shared by the whole process; the one found here is put back before the results
    // are checked, so an early return cannot leave Hear installed.
    const img::api::ReasonSink before = img::api::SetReasonSink(Hear);
    EXPECT_EQ(ImgOpen("C:\\FIX\\WORDS.BMP", 0), IMG_NONE);
    EXPECT_EQ(ImgOpen("C:\\FIX\\ABSENT.BMP", 0), IMG_NONE);
    {
        Open good(Dos("GOOD.BMP"));
        ASSERT_NE(good.handle, IMG_NONE);
        EXPECT_LT(ImgSave(good.handle, "C:\\OUT\\FOLDER.BMP", IMG_FORMAT_BY_EXTENSION), 0);
        EXPECT_EQ(ImgSave(good.handle, "C:\\OUT\\HEARD.BMP", IMG_FORMAT_BY_EXTENSION), 0);
    }
    img::api::SetReasonSink(before);
    // Both outputs are removed because the dead-handle test further down expects an empty OUT
    // folder.
    fs::remove_all(home + "/drive_c/OUT/FOLDER.BMP");
    fs::remove(home + "/drive_c/OUT/HEARD.BMP");
    // Five opens and saves were made and three of them failed, so successes report nothing. The
    // check is fatal because the loop uses the same index for the table of three rows.
    ASSERT_EQ(heard.size(), 3u);
    const std::tuple<const char*, const char*, img::ErrorKind> expected[] = {
        {"open", "C:\\FIX\\WORDS.BMP", img::ErrorKind::BadData},
        {"open", "C:\\FIX\\ABSENT.BMP", img::ErrorKind::Io},
        {"save", "C:\\OUT\\FOLDER.BMP", img::ErrorKind::Io},
    };
    for (std::size_t n = 0; n < heard.size(); ++n) {
        SCOPED_TRACE(testing::Message() << "row " << n + 1 << ": " << heard[n].error.message);
        const auto& [operation, path, kind] = expected[n];
        EXPECT_EQ(heard[n].operation, operation);
        EXPECT_EQ(heard[n].path, path);
        EXPECT_EQ(heard[n].error.kind, kind);
        EXPECT_FALSE(heard[n].error.message.empty());
    }
}

TEST(Handles, DeadOrUnknownHandleFailsInEveryOperation) {
    Make(kPattern, "BMP3", "DEAD.BMP");
    const IMGHANDLE opened = ImgOpen(Dos("DEAD.BMP").c_str(), 0);
    ASSERT_GE(opened, 0);
    ASSERT_EQ(ImgClose(opened), 0);

    HDC memory = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(memory);
    HDC printer = CreateDC("PDFPRINT", "Korvalen PDF", "C:\\PRINTS\\DEAD", nullptr);
    ASSERT_TRUE(printer);
    // A handle that was valid and is closed, the value of a failed open, both ends of the 16-bit
    // range, and a number well past the one just given out.
    const IMGHANDLE rows[] = {opened, IMG_NONE, -32768, 32767, static_cast<IMGHANDLE>(opened + 1000)};
    for (IMGHANDLE h : rows) {
        SCOPED_TRACE(h);
        EXPECT_LT(ImgClose(h), 0);
        const Info info = GetInfo(h);
        EXPECT_LT(info.status, 0);
        EXPECT_NE(ImgReduceTo8Bit(h), 0);
        // Host() starts in FIX, so "../" climbs to the drive's root and on into OUT.
        const std::string out = Host("../OUT/DEAD.BMP");
        EXPECT_LT(ImgSave(h, "C:\\OUT\\DEAD.BMP", IMG_FORMAT_BY_EXTENSION), 0);
        EXPECT_FALSE(fs::exists(out));
        EXPECT_LT(ImgSave(h, "C:\\OUT\\DEAD.TIF", IMG_FORMAT_COMPRESSED_TIFF), 0);
        // This call and the reduction are checked for a result other than zero, the others for a
        // negative one.
        EXPECT_NE(ImgPrepareDC(h, memory), 0);
        EXPECT_EQ(ImgMakeBitmap(h, 8, 3), nullptr);
        EXPECT_LT(ImgPrint(h, printer, 0, 0, 100, 100), 0);
    }
    EXPECT_LT(ImgDrawBitmap(nullptr, memory, 0, 0), 0);
    EXPECT_TRUE(fs::is_empty(home + "/drive_c/OUT"));
    DeleteDC(printer);
    DeleteDC(memory);
}

TEST(Handles, ClosedHandleIsNotReusedAtOnceAndOtherHandlesLive) {
    Make(kPattern, "BMP3", "REUSE.BMP");
    Make("-size 9x5 xc:white", "GIF", "OTHER.GIF");
    const IMGHANDLE first = ImgOpen(Dos("REUSE.BMP").c_str(), 0);
    const IMGHANDLE other = ImgOpen(Dos("OTHER.GIF").c_str(), 0);
    ASSERT_GE(first, 0);
    ASSERT_GE(other, 0);
    ASSERT_NE(first, other);
    ASSERT_EQ(ImgClose(first), 0);
    // Opened straight after the close, when taking the same number again would be most tempting
    // for a handle table.
    const IMGHANDLE second = ImgOpen(Dos("REUSE.BMP").c_str(), 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(second, first) << "a stale copy of the closed handle would reach the new image";
    // The old number must stay dead even while the same file is open again under a new one.
    EXPECT_LT(GetInfo(first).status, 0);
    // Closing one image leaves the others alone.
    const Info o = GetInfo(other);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.width, 9);
    EXPECT_EQ(o.height, 5);
    EXPECT_EQ(ImgClose(second), 0);
    EXPECT_EQ(ImgClose(other), 0);
    EXPECT_LT(ImgClose(other), 0) << "a second close is a failure";
}

TEST(ImgGetInfo, SizeAndDepthOfFilesMadeByImageMagick) {
    struct Row {
        const char* name;
        const char* format;
        const char* args;
        INT16 width, height, bits;
    };
    // Odd widths bring row padding into play: 33 pixels at one bit need 5 bytes and are stored in
    // 8. The colour counts pick the depth, as 10 colours fit into 4 bits while 64 need 8.
    const Row rows[] = {
        {"B1.BMP", "BMP3", "-size 33x17 pattern:checkerboard -monochrome", 33, 17, 1},
        {"B4.BMP", "BMP3", "-size 31x7 gradient:red-blue -colors 10 -type palette", 31, 7, 4},
        {"B8.BMP", "BMP3", "-size 37x23 gradient:red-blue -colors 64 -type palette", 37, 23, 8},
        {"B24.BMP", "BMP3", "-size 41x19 gradient:red-blue -type truecolor", 41, 19, 24},
        {"G.GIF", "GIF", "-size 29x31 gradient:red-blue -colors 64", 29, 31, 8},
        {"J.JPG", "JPG", "-size 45x27 gradient:red-blue", 45, 27, 24},
        {"T.TIF", "TIFF", "-size 38x21 gradient:red-blue -type truecolor", 38, 21, 24},
        {"P8.PCX", "PCX", "-size 35x13 gradient:red-blue -colors 64 -type palette", 35, 13, 8},
        {"P24.PCX", "PCX", "-size 35x13 gradient:red-blue -type truecolor", 35, 13, 24},
        {"A.TGA", "TGA", "-size 27x14 gradient:red-blue -type truecolor", 27, 14, 24},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Make(r.args, r.format, r.name);
        Open image(Dos(r.name));
        ASSERT_GE(image.handle, 0);
        const Info i = GetInfo(image.handle);
        EXPECT_EQ(i.status, 0);
        EXPECT_EQ(i.width, r.width);
        EXPECT_EQ(i.height, r.height);
        EXPECT_EQ(i.bits, r.bits);
    }
}

TEST(ImgReduceTo8Bit, TwentyFourBecomesEightAndEightStays) {
    // Gives one image above 8 bits, one at 8 and one below, because reducing must lower the first
    // and leave the other two as they are, while still reporting success.
    Make("-size 40x30 gradient:red-blue -type truecolor", "BMP3", "DEEP.BMP");
    Make("-size 40x30 gradient:red-blue -colors 64 -type palette", "BMP3", "FLAT.BMP");
    Make("-size 6x4 xc:white -colors 2 -type bilevel", "BMP3", "MONO.BMP");
    const struct {
        const char* name;
        INT16 before, after;
    } rows[] = {{"DEEP.BMP", 24, 8}, {"FLAT.BMP", 8, 8}, {"MONO.BMP", 1, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Open image(Dos(r.name));
        ASSERT_GE(image.handle, 0);
        const Info before = GetInfo(image.handle);
        EXPECT_EQ(before.bits, r.before);
        EXPECT_EQ(ImgReduceTo8Bit(image.handle), 0);
        const Info after = GetInfo(image.handle);
        EXPECT_EQ(after.bits, r.after);
        EXPECT_EQ(after.width, before.width);
        EXPECT_EQ(after.height, before.height);
    }
    // The reduced image is what is written: an 8-bit palette BMP.
    Open deep(Dos("DEEP.BMP"));
    // Opened anew, since the handles of the loop are closed and the file on disk still has its 24
    // bits.
    ASSERT_EQ(ImgReduceTo8Bit(deep.handle), 0);
    ASSERT_EQ(ImgSave(deep.handle, "C:\\OUT\\REDUCED.BMP", IMG_FORMAT_BY_EXTENSION), 0);
    EXPECT_EQ(Shell("identify -format '%m %z %[type]' " + Quote(home + "/drive_c/OUT/REDUCED.BMP")), "BMP3 8 Palette");
}

TEST(ImgSave, FormatByExtensionAndCompressedTiff) {
    Make("-size 30x20 gradient:red-blue -type truecolor", "BMP3", "SRC24.BMP");
    Make("-size 30x20 gradient:red-blue -colors 64 -type palette", "BMP3", "SRC8.BMP");
    const struct {
        const char* source;
        const char* out;
        INT16 code;
        const char* magick;
    } rows[] = {
        {"SRC24.BMP", "A.BMP", IMG_FORMAT_BY_EXTENSION, "BMP3"},
        {"SRC8.BMP", "A.GIF", IMG_FORMAT_BY_EXTENSION, "GIF"},
        {"SRC24.BMP", "A.JPG", IMG_FORMAT_BY_EXTENSION, "JPEG"},
        {"SRC24.BMP", "A.TIF", IMG_FORMAT_BY_EXTENSION, "TIFF"},
        {"SRC24.BMP", "b.jpg", IMG_FORMAT_BY_EXTENSION, "JPEG"},
        {"SRC24.BMP", "C24.TIF", IMG_FORMAT_COMPRESSED_TIFF, "TIFF"},
        {"SRC8.BMP", "C8.TIF", IMG_FORMAT_COMPRESSED_TIFF, "TIFF"},
        // Code 9 decides the format, whatever the name says.
        {"SRC24.BMP", "NINE.BMP", IMG_FORMAT_COMPRESSED_TIFF, "TIFF"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.out);
        Open image(Dos(r.source));
        ASSERT_GE(image.handle, 0);
        const std::string dos = std::string("C:\\OUT\\") + r.out;
        const std::string host = home + "/drive_c/OUT/" + r.out;
        ASSERT_EQ(ImgSave(image.handle, dos.c_str(), r.code), 0);
        // identify prints a line for each picture in a file; one line is enough for the format and
        // size.
        EXPECT_EQ(Shell("identify -format '%m %wx%h\\n' " + Quote(host) + " | head -1"),
                  std::string(r.magick) + " 30x20\n");
    }
    const std::string c24 = Shell("tiffinfo " + Quote(home + "/drive_c/OUT/C24.TIF") + " 2>&1");
    // The special code has to give LZW, and for the 24-bit image also the predictor, which stores
    // differences between neighbouring samples. The 8-bit file is checked for LZW alone.
    EXPECT_NE(c24.find("Compression Scheme: LZW"), std::string::npos) << c24;
    EXPECT_NE(c24.find("Predictor: horizontal differencing 2"), std::string::npos) << c24;
    EXPECT_NE(c24.find("Bits/Sample: 8"), std::string::npos) << c24;
    EXPECT_NE(c24.find("Samples/Pixel: 3"), std::string::npos) << c24;
    const std::string c8 = Shell("tiffinfo " + Quote(home + "/drive_c/OUT/C8.TIF") + " 2>&1");
    EXPECT_NE(c8.find("Compression Scheme: LZW"), std::string::npos) << c8;
    // The plain TIF of format -1 is a valid TIFF as well (any scheme).
    EXPECT_EQ(Shell("tiffinfo " + Quote(home + "/drive_c/OUT/A.TIF") + " 2>&1 | grep -ci error"), "0\n");
}

TEST(ImgSave, RefusedNamesWriteNothing) {
    Make("-size 30x20 gradient:red-blue -type truecolor", "BMP3", "SRCR.BMP");
    Open image(Dos("SRCR.BMP"));
    ASSERT_GE(image.handle, 0);
    // An unknown extension, none at all, a folder that does not exist, and a name that is itself a
    // folder.
    const char* rows[] = {"C:\\OUT\\PHOTO.XYZ", "C:\\OUT\\NOEXT", "C:\\NOWHERE\\A.BMP", "C:\\OUT"};
    // The folder may hold the output of earlier tests, so the number of entries before and after
    // is compared instead of expecting none.
    const auto before = std::distance(fs::directory_iterator(home + "/drive_c/OUT"), fs::directory_iterator{});
    for (const char* path : rows) EXPECT_LT(ImgSave(image.handle, path, IMG_FORMAT_BY_EXTENSION), 0) << path;
    const auto after = std::distance(fs::directory_iterator(home + "/drive_c/OUT"), fs::directory_iterator{});
    EXPECT_EQ(after, before);
    EXPECT_TRUE(fs::is_directory(home + "/drive_c/OUT"));
}

TEST(ImgSave, WriteThatFailsPartWayLeavesNoFileAndTheEarlierOneUntouched) {
    const std::string full = home + "/drive_c/FULL";
    fs::create_directories(full);
    // Needs root for the mount. Skipping returns here, before the guard below exists, so nothing
    // is unmounted that was not mounted.
    if (geteuid() != 0 || mount("tmpfs", full.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here";
    // Declared ahead of the two open images, so it is destroyed after them; it also runs when an
    // ASSERT leaves the test early.
    struct Unmount {
        std::string dir;
        ~Unmount() { umount(dir.c_str()); }
    } unmount{full};

    // 400x300 at 24 bits is about 360 KB as a BMP: it cannot fit.
    Make("-size 400x300 plasma:red-blue -seed 7 -type truecolor", "BMP3", "BIG.BMP");
    Make("-size 8x8 xc:green -type truecolor", "BMP3", "SMALL.BMP");
    Open big(Dos("BIG.BMP"));
    Open small(Dos("SMALL.BMP"));
    ASSERT_GE(big.handle, 0);
    ASSERT_GE(small.handle, 0);
    const struct {
        const char* name;
        INT16 code;
    } rows[] = {
        {"A.BMP", IMG_FORMAT_BY_EXTENSION}, {"A.TIF", IMG_FORMAT_BY_EXTENSION}, {"C.TIF", IMG_FORMAT_COMPRESSED_TIFF}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string dos = std::string("C:\\FULL\\") + r.name;
        const std::string host = full + "/" + r.name;
        // A fresh name: nothing at all is left.
        ASSERT_LT(ImgSave(big.handle, dos.c_str(), r.code), 0);
        // Holds for each row because the loop empties the folder at its end.
        EXPECT_TRUE(fs::is_empty(full)) << "a partial or temporary file was left";
        // An earlier file of that name keeps its bytes.
        ASSERT_EQ(ImgSave(small.handle, dos.c_str(), r.code), 0);
        // The bytes are read before the failing save and compared after it, so even a file cut
        // short or rewritten in part would show.
        std::ifstream in(host, std::ios::binary);
        const std::string earlier((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(earlier.empty());
        ASSERT_LT(ImgSave(big.handle, dos.c_str(), r.code), 0);
        std::ifstream again(host, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), earlier);
        // The one entry is the earlier file; a temporary one beside it would make two.
        EXPECT_EQ(std::distance(fs::directory_iterator(full), fs::directory_iterator{}), 1);
        fs::remove(host);
    }
}

// A 32-bit top-down DIB section selected into a memory DC, filled with grey.
struct MemorySurface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    std::uint8_t* bits = nullptr;
    int width, height;
    MemorySurface(int w, int h) : width(w), height(h) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // Negative for a top-down bitmap, so row 0 in memory is the top row and At() can index
        // without flipping.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<std::uint8_t*>(p);
        // The grey is none of the pattern's colours, so a pixel that was not drawn can be told
        // from one that was.
        if (bits) std::memset(bits, 0x80, static_cast<std::size_t>(w) * h * 4);
        if (dc && bitmap) old = SelectObject(dc, ToObject(bitmap));
    }
    ~MemorySurface() {
        // The order counts: GDI does not delete a bitmap properly while it is selected into a DC,
        // so the old one goes back first.
        if (dc && old) SelectObject(dc, old);
        if (bitmap) DeleteObject(ToObject(bitmap));
        if (dc) DeleteDC(dc);
    }
    std::uint32_t At(int x, int y) const {
        // Four bytes to a pixel, in the order blue, green, red, unused, so rows need no padding.
        // In a surface 12 wide, (2, 1) starts at byte (12 + 2) x 4 = 56. The result is 0xRRGGBB,
        // red on top.
        const std::uint8_t* p = bits + (static_cast<std::size_t>(y) * width + x) * 4;
        return (p[2] << 16) | (p[1] << 8) | p[0];
    }
};

TEST(ImgDrawBitmap, MemoryDcGetsTheImagePixelsAtTheGivenCorner) {
    // The same pattern in an 8-bit and a 24-bit file, and as a GIF.
    Make(kPattern, "BMP3", "PAT8.BMP");
    Make(std::string(kPattern) + " -type truecolor", "BMP3", "PAT24.BMP");
    Make(kPattern, "GIF", "PAT.GIF");
    for (const char* name : {"PAT8.BMP", "PAT24.BMP", "PAT.GIF"}) {
        SCOPED_TRACE(name);
        Open image(Dos(name));
        ASSERT_GE(image.handle, 0);
        // The 8x3 picture drawn at (2, 1) leaves two columns free on both sides, one row above and
        // two below, so a wrong offset or size would colour some of the grey.
        MemorySurface surface(12, 6);
        ASSERT_TRUE(surface.bits);
        EXPECT_EQ(ImgPrepareDC(image.handle, surface.dc), 0);
        HBITMAP picture = ImgMakeBitmap(image.handle, 8, 3);
        ASSERT_TRUE(picture);
        EXPECT_EQ(ImgDrawBitmap(picture, surface.dc, 2, 1), 0);
        // Deleted before the pixels are compared: they must already have been copied to the
        // surface.
        DeleteObject(ToObject(picture));
        for (int y = 0; y < surface.height; ++y) {
            for (int x = 0; x < surface.width; ++x) {
                const int ix = x - 2, iy = y - 1;
                std::uint32_t want = 0x808080;
                // Works back from the surface to the picture. (2, 1) is picture (0, 0) and red,
                // (6, 1) is (4, 0) and blue, (2, 3) is (0, 2) and green; outside 8x3 the grey must
                // remain.
                if (ix >= 0 && ix < 8 && iy >= 0 && iy < 3) want = iy == 2 ? 0x00FF00 : ix < 4 ? 0xFF0000 : 0x0000FF;
                EXPECT_EQ(surface.At(x, y), want) << "at " << x << "," << y;
            }
        }
    }
}

TEST(ImgMakeBitmap, OtherSizeIsScaledAndBadSizesRefused) {
    Make(kPattern, "BMP3", "SCALE.BMP");
    Open image(Dos("SCALE.BMP"));
    ASSERT_GE(image.handle, 0);
    HBITMAP doubled = ImgMakeBitmap(image.handle, 16, 6);
    ASSERT_TRUE(doubled);
    BITMAP described{};
    ASSERT_TRUE(GetObject(ToObject(doubled), sizeof(described), &described));
    EXPECT_EQ(described.bmWidth, 16);
    // bmHeight may carry a sign for the direction of the rows; the size alone matters here.
    EXPECT_EQ(std::abs(described.bmHeight), 6);
    MemorySurface surface(16, 6);
    ASSERT_EQ(ImgDrawBitmap(doubled, surface.dc, 0, 0), 0);
    // At double size the points go back to the source pixels (0, 0), (7, 0) and (3, 2): red, blue
    // and the green bottom row.
    EXPECT_EQ(surface.At(1, 0), 0xFF0000u);
    EXPECT_EQ(surface.At(14, 1), 0x0000FFu);
    EXPECT_EQ(surface.At(7, 5), 0x00FF00u);
    DeleteObject(ToObject(doubled));
    // Zero and negative sizes are refused with a null bitmap; there is no mirroring by sign.
    EXPECT_EQ(ImgMakeBitmap(image.handle, 0, 3), nullptr);
    EXPECT_EQ(ImgMakeBitmap(image.handle, 8, -3), nullptr);
}

// What another program puts on the clipboard, written to a file: the same
// pixels whatever header its DIB carries, offered as CF_DIB or only as
// CF_BITMAP. ImageMagick writes the fixtures and reads both sides back.
TEST(ImgClipboardToFile, EveryDibHeaderGivesThePixelsImageMagickSees) {
    struct Row {
        const char* what;
        const char* format;
        const char* extra;
    };
    const Row rows[] = {
        {"Windows 3, 24 bits", "BMP3", "-type truecolor"},
        {"Windows 3, 4 bits", "BMP3", "-type palette"},
        {"OS/2 core header, 24 bits", "BMP2", "-type truecolor"},
        {"OS/2 core header, 4 bits (three-byte colours)", "BMP2", "-type palette"},
        {"Windows 3, 8 bits, run-length", "BMP3", "-type palette -compress RLE"},
    };
    int n = 0;
    for (const Row& row : rows) {
        ++n;
        const std::string name = "CLIP" + std::to_string(n) + ".BMP";
        Make(std::string(kPattern) + " " + row.extra, row.format, name);
        std::ifstream in(Host(name), std::ios::binary);
        const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GT(file.size(), 14u) << name;
        // The reference is the fixture's raw RGB as a hex dump. The -v makes od print repeated
        // lines in full, so the text covers all the pixels.
        const std::string want = Shell("convert " + Quote(Host(name)) + " -depth 8 rgb:- | od -An -tx1 -v");
        for (const bool offersDib : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "row " << n << " (" << row.what << "), " << (offersDib ? "CF_DIB" : "CF_BITMAP only"));
            kv::HostClipboardContent content;
            content.hasImage = true;
            // The bytes handed over are the same in both passes; what changes is whether CF_DIB is
            // announced. CF_BITMAP must be there either way, so the second pass makes the library
            // take the other road.
            content.offersDib = offersDib;
            // A clipboard DIB begins at the info header, so the 14 bytes of the BMP file header
            // are left out. The size check above makes sure there is something after them.
            content.dib.assign(file.begin() + 14, file.end());
            // The host's content goes in before the clipboard is opened, and the file is written
            // while it is open.
            ASSERT_TRUE(kv::Shell().SetHostClipboard(content));
            ASSERT_TRUE(OpenClipboard(nullptr));
            EXPECT_EQ(IsClipboardFormatAvailable(CF_DIB), offersDib ? TRUE : FALSE);
            EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
            const std::string out = "C:\\OUT\\" + name;
            EXPECT_EQ(ImgClipboardToFile(out.c_str(), nullptr), 0);
            CloseClipboard();
            const std::string host = home + "/drive_c/OUT/" + name;
            ASSERT_TRUE(fs::exists(host));
            EXPECT_EQ(Shell("convert " + Quote(host) + " -depth 8 rgb:- | od -An -tx1 -v"), want);
            // Both passes write to the same name; without this the second could pass on the file
            // left by the first.
            fs::remove(host);
        }
    }
}

std::vector<fs::path> FilesIn(const std::string& folder) {
    std::vector<fs::path> out;
    if (fs::exists(folder))
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
    return out;
}

TEST(ImgPrint, ImageFillsTheRectangleOfThePdfPage) {
    Make("-size 40x30 xc:red -size 40x30 xc:blue +append -type truecolor", "BMP3", "PRINT.BMP");
    Open image(Dos("PRINT.BMP"));
    ASSERT_GE(image.handle, 0);
    fs::create_directories(home + "/drive_c/PRINTS/API");
    HDC dc = CreateDC("PDFPRINT", "Korvalen PDF", "C:\\PRINTS\\API", nullptr);
    ASSERT_TRUE(dc);
    // Lengths are taken from the DC's own resolution, so the rectangle stays two inches by one
    // whatever the printer's dpi.
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ASSERT_GT(dpi, 0);
    const char* doc = "C:\\FIX\\PRINT.BMP";
    ASSERT_GT(Escape(dc, STARTDOC, static_cast<int>(std::strlen(doc)), doc, nullptr), 0);
    // Two inches by one, an inch from the printable area's corner.
    EXPECT_EQ(ImgPrint(image.handle, dc, static_cast<INT16>(dpi), static_cast<INT16>(dpi), static_cast<INT16>(2 * dpi),
                       static_cast<INT16>(dpi)),
              0);
    ASSERT_GT(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 0);
    ASSERT_GT(Escape(dc, ENDDOC, 0, nullptr, nullptr), 0);
    DeleteDC(dc);

    const auto files = FilesIn(home + "/drive_c/PRINTS/API");
    ASSERT_EQ(files.size(), 1u);
    // grep -c prints how many lines match, so any answer but 0 means that pdfinfo counted exactly
    // one page.
    EXPECT_NE(Shell("pdfinfo " + Quote(files[0].string()) + " | grep -c '^Pages: *1$'"), "0\n");
    // Rendered at 10 dpi: one page pixel per tenth of an inch. The printable
    // area's corner lies at the margin; take the image's known centres
    // relative to the red area found on the page.
    const std::string root = home + "/render";
    Shell("pdftoppm -r 10 -singlefile " + Quote(files[0].string()) + " " + Quote(root));
    const auto page = kvtest::readPpm(root + ".ppm");
    ASSERT_TRUE(page) << "pdftoppm wrote no page";
    const int w = page->width, h = page->height;
    auto at = [&](int x, int y) { return static_cast<int>(page->at(x, y)); };
    // The limits 200 and 60 leave out white paper, where all channels are high, and edge pixels
    // mixed from two colours.
    auto redish = [](int c) { return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) < 60; };
    auto blueish = [](int c) { return ((c >> 16) & 0xFF) < 60 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) > 200; };
    // The bounds start inside out, so the first coloured pixel sets all four. If none is found the
    // width comes to -1 - w + 1 = -w, and the size check fails.
    int red = 0, blue = 0, minX = w, minY = h, maxX = -1, maxY = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = at(x, y);
            if (redish(c) || blueish(c)) {
                minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
                if (redish(c))
                    ++red;
                else
                    ++blue;
            }
        }
    // 20 by 10 page pixels, red on the left half and blue on the right.
    EXPECT_NEAR(maxX - minX + 1, 20, 1);
    EXPECT_NEAR(maxY - minY + 1, 10, 1);
    // At 10 dpi two inches by one are 20 x 10 = 200 pixels, 100 to each colour. The tolerance
    // covers an edge row or column that falls between pixels.
    EXPECT_NEAR(red, 100, 15);
    EXPECT_NEAR(blue, 100, 15);
    // Three pixels in from the sides and half way down, clear of the outline and of the seam in
    // the middle.
    EXPECT_TRUE(redish(at(minX + 3, minY + 5)));
    EXPECT_TRUE(blueish(at(maxX - 3, minY + 5)));
    // An inch of margin plus the printable area's own offset: the picture
    // starts at least ten page pixels in from the edges.
    EXPECT_GE(minX, 10);
    EXPECT_GE(minY, 10);
}

// Paints share one conversion of the image. Each bitmap must still show the
// image's pixels as they were when it was made, outlive the image, and
// keep drawing into it from reaching the image or its other bitmaps.
namespace shared {

// The bitmap's pixels, as ImgDrawBitmap puts them on a memory DC.
std::vector<std::uint32_t> Pixels(HBITMAP bitmap, int w, int h) {
    MemorySurface surface(w, h);
    std::vector<std::uint32_t> out;
    if (!surface.bits || ImgDrawBitmap(bitmap, surface.dc, 0, 0) != 0) return out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(surface.At(x, y));
    return out;
}

// The pattern of kPattern at 8x3: red left, blue right, green bottom row.
std::vector<std::uint32_t> PatternPixels() {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x) out.push_back(y == 2 ? 0x00FF00u : x < 4 ? 0xFF0000u : 0x0000FFu);
    return out;
}

// The address of the bitmap's pixel memory: two bitmaps with the same address share one
// conversion. Null when GetObject cannot describe the bitmap.
void* BitsOf(HBITMAP bitmap) {
    BITMAP described{};
    return GetObject(ToObject(bitmap), sizeof(described), &described) ? described.bmBits : nullptr;
}

TEST(SharedBitmaps, RepeatedPaintsShareOneConversionUntilTheSizeChanges) {
    Make(std::string(kPattern) + " -type truecolor", "BMP3", "SHARE24.BMP");
    Open image(Dos("SHARE24.BMP"));
    ASSERT_GE(image.handle, 0);
    HBITMAP first = ImgMakeBitmap(image.handle, 8, 3);
    HBITMAP second = ImgMakeBitmap(image.handle, 8, 3);
    ASSERT_TRUE(first && second);
    // Two handles over one set of pixels, so each caller can delete its own without asking about
    // the other.
    EXPECT_NE(first, second);
    EXPECT_EQ(BitsOf(first), BitsOf(second));
    EXPECT_EQ(Pixels(first, 8, 3), PatternPixels());
    EXPECT_EQ(Pixels(second, 8, 3), PatternPixels());
    // Another size is converted anew; the bitmaps of the old size keep theirs.
    HBITMAP doubled = ImgMakeBitmap(image.handle, 16, 6);
    ASSERT_TRUE(doubled);
    EXPECT_NE(BitsOf(doubled), BitsOf(first));
    const std::vector<std::uint32_t> big = Pixels(doubled, 16, 6);
    // 16 x 6 pixels. Fatal because a failed drawing gives an empty list, and it is indexed next.
    ASSERT_EQ(big.size(), 96u);
    EXPECT_EQ(big[0], 0xFF0000u);
    EXPECT_EQ(big[15], 0x0000FFu);
    // Row 5, column 7, number 87 of the list: the bottom row, which must be green.
    EXPECT_EQ(big[5 * 16 + 7], 0x00FF00u);
    // Read after the conversion for the new size was made, so the old pixels must have been kept
    // for the bitmaps that still use them.
    EXPECT_EQ(Pixels(first, 8, 3), PatternPixels());
    // Back to the first size, so a conversion left over from 16x6 must not be handed out here.
    HBITMAP again = ImgMakeBitmap(image.handle, 8, 3);
    EXPECT_EQ(Pixels(again, 8, 3), PatternPixels());
    for (HBITMAP b : {first, second, doubled, again}) EXPECT_TRUE(DeleteObject(ToObject(b)));
}

TEST(SharedBitmaps, ABitmapKeptAfterImgCloseStillDrawsItsPixels) {
    Make(kPattern, "BMP3", "SHARE8.BMP");
    IMGHANDLE handle = ImgOpen(Dos("SHARE8.BMP").c_str(), 0);
    ASSERT_GE(handle, 0);
    HBITMAP kept = ImgMakeBitmap(handle, 8, 3);
    ASSERT_TRUE(kept);
    ASSERT_EQ(ImgClose(handle), 0);
    // The closed handle makes no new bitmaps, although the one made before lives on.
    EXPECT_EQ(ImgMakeBitmap(handle, 8, 3), nullptr);
    // A new image may take over the memory the old one had.
    Open other(Dos("SHARE8.BMP"));
    HBITMAP fresh = ImgMakeBitmap(other.handle, 8, 3);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(Pixels(kept, 8, 3), PatternPixels());
    EXPECT_TRUE(DeleteObject(ToObject(kept)));
    EXPECT_TRUE(DeleteObject(ToObject(fresh)));
}

TEST(SharedBitmaps, DrawingIntoOneChangesNeitherTheImageNorTheOthers) {
    Make(std::string(kPattern) + " -type truecolor", "BMP3", "SHAREW.BMP");
    Open image(Dos("SHAREW.BMP"));
    ASSERT_GE(image.handle, 0);
    HBITMAP written = ImgMakeBitmap(image.handle, 8, 3);
    HBITMAP other = ImgMakeBitmap(image.handle, 8, 3);
    ASSERT_TRUE(written && other);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, ToObject(written));
    ASSERT_TRUE(old);
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    const RECT all{0, 0, 8, 3};
    EXPECT_NE(FillRect(memory, &all, black), 0);
    // Taken out before the DC is deleted and before Pixels() draws from it, since GDI allows a
    // bitmap in one DC at a time.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(reinterpret_cast<HGDIOBJ>(black));
    // 8 x 3 = 24 black pixels: the fill did reach this bitmap, so the unchanged pattern in the
    // other means something.
    EXPECT_EQ(Pixels(written, 8, 3), std::vector<std::uint32_t>(24, 0));
    EXPECT_EQ(Pixels(other, 8, 3), PatternPixels());
    // Made after the drawing: a black result here would mean that the conversion kept for the
    // image had been written to.
    HBITMAP next = ImgMakeBitmap(image.handle, 8, 3);
    EXPECT_EQ(Pixels(next, 8, 3), PatternPixels());
    // The image itself is untouched too: what it saves is still the pattern.
    ASSERT_EQ(ImgSave(image.handle, "C:\\OUT\\SHAREW.BMP", IMG_FORMAT_BY_EXTENSION), 0);
    Open saved("C:\\OUT\\SHAREW.BMP");
    HBITMAP reread = ImgMakeBitmap(saved.handle, 8, 3);
    EXPECT_EQ(Pixels(reread, 8, 3), PatternPixels());
    for (HBITMAP b : {written, other, next, reread}) DeleteObject(ToObject(b));
}

TEST(SharedBitmaps, ReducingTheImageDropsTheConversion) {
    // A photograph-like image with far more than 256 colours.
    Make("-size 48x32 -seed 4 plasma:fractal -type truecolor", "BMP3", "SHARERD.BMP");
    Open image(Dos("SHARERD.BMP"));
    ASSERT_GE(image.handle, 0);
    // Sorts a copy so that equal colours lie together, then counts the distinct ones; the caller's
    // pixels keep their order for later comparison.
    auto colours = [](const std::vector<std::uint32_t>& p) {
        std::vector<std::uint32_t> sorted = p;
        std::sort(sorted.begin(), sorted.end());
        return static_cast<std::size_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
    };
    HBITMAP before = ImgMakeBitmap(image.handle, 48, 32);
    ASSERT_TRUE(before);
    const std::vector<std::uint32_t> deep = Pixels(before, 48, 32);
    // Without more than 256 colours at the start, the limit checked after the reduction would
    // prove nothing.
    ASSERT_GT(colours(deep), 256u);
    ASSERT_EQ(ImgReduceTo8Bit(image.handle), 0);
    // Same size as before the reduction, so a conversion found by size alone would bring back the
    // old colours.
    HBITMAP after = ImgMakeBitmap(image.handle, 48, 32);
    ASSERT_TRUE(after);
    const std::vector<std::uint32_t> reduced = Pixels(after, 48, 32);
    EXPECT_LE(colours(reduced), 256u);
    // The reduced colours are the ones the image now saves.
    ASSERT_EQ(ImgSave(image.handle, "C:\\OUT\\SHARERD.BMP", IMG_FORMAT_BY_EXTENSION), 0);
    Open saved("C:\\OUT\\SHARERD.BMP");
    HBITMAP reread = ImgMakeBitmap(saved.handle, 48, 32);
    EXPECT_EQ(Pixels(reread, 48, 32), reduced);
    // The bitmap made before keeps the colours it was made with.
    EXPECT_EQ(Pixels(before, 48, 32), deep);
    for (HBITMAP b : {before, after, reread}) DeleteObject(ToObject(b));
}

}  // namespace shared

}  // namespace

// A BMP just saved is remembered with its image, so the wallpaper call that
// usually follows need not read it back; the memory ends when the image is
// about to change or close, and a save in another format is not a BMP.
TEST(ImgSave, TheBmpJustWrittenIsRememberedUntilTheImageChangesOrCloses) {
    Make(kPattern, "BMP3", "NOTE.BMP");
    // Looks the file up by its host path and a fresh stat. A missing file counts as not
    // remembered.
    auto remembered = [](const std::string& name) {
        const std::string host = home + "/drive_c/OUT/" + name;
        struct stat st {};
        if (stat(host.c_str(), &st) != 0) return false;
        return kv::WrittenBitmap(host, st) != nullptr;
    };
    struct Row {
        const char* what;
        // A plain function pointer, which the lambdas in the table fit because they capture
        // nothing.
        void (*after)(IMGHANDLE);
        bool remembered;
    };
    const Row rows[] = {
        {"saved", [](IMGHANDLE) {}, true},
        {"reduced to 8 bits", [](IMGHANDLE h) { ImgReduceTo8Bit(h); }, false},
        {"closed", [](IMGHANDLE h) { ImgClose(h); }, false},
    };
    int n = 0;
    for (const Row& r : rows) {
        ++n;
        IMGHANDLE h = ImgOpen(Dos("NOTE.BMP").c_str(), 0);
        ASSERT_NE(h, IMG_NONE);
        ASSERT_EQ(ImgSave(h, "C:\\OUT\\NOTED.BMP", -1), 0) << "row " << n;
        // Runs between the save and the check, so the answer shows what this one step does to the
        // remembered bitmap.
        r.after(h);
        EXPECT_EQ(remembered("NOTED.BMP"), r.remembered) << "row " << n << ": " << r.what;
        // In the last row the handle is closed already; this second close merely fails, and its
        // result is not looked at.
        ImgClose(h);
        EXPECT_FALSE(remembered("NOTED.BMP")) << "row " << n << ": closed at the end";
    }
    // Opened from a BMP but saved as JPEG: what counts is the format written, not the one read.
    // The -1 leaves the choice to the extension.
    Open jpeg(Dos("NOTE.BMP"));
    ASSERT_EQ(ImgSave(jpeg.handle, "C:\\OUT\\NOTED.JPG", -1), 0);
    EXPECT_FALSE(remembered("NOTED.JPG")) << "a JPEG is not a wallpaper bitmap";
}
