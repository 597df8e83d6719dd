// The virtual desktop drawn from the part of the wallpaper that shows:
// pictures larger and smaller than the screen in each direction, tiled and
// centred, true-colour and palette BMPs, every pixel of desktop.png checked.
// And the BMP just written handed over without reading it back, but only
// while the file on disk is still that one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "codecs/codecs.h"
#include "gdi/gdi.h"
#include "gdi/surface.h"
#include "user/user.h"
#include "desktop/wallpaper_host.h"
#include "desktop/wallpaper_png.h"
#include "desktop/written_bitmap.h"
#include "wallpaper_fixture.h"

namespace fs = std::filesystem;
namespace wp = kv::wallpaper;
using namespace wptest;

namespace {

BOOL Install(const char* dosPath) {
    return SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(dosPath), SPIF_UPDATEINIFILE);
}

// Colours that differ from pixel to pixel and from red to blue; with a
// palette, 40 of them, so that a palette BMP holds them exactly.
std::vector<std::uint32_t> Pattern(int width, int height, bool palette) {
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t k = static_cast<std::uint32_t>(x * 7 + y * 13) % (palette ? 40 : 1 << 20);
            const std::uint32_t dx = palette ? 0 : static_cast<std::uint32_t>(x),
                                dy = palette ? 0 : static_cast<std::uint32_t>(y);
            pixels.push_back(((k * 53) & 0xFF) << 16 | ((k * 29 + dy) & 0xFF) << 8 | ((k * 11 + dx + 1) & 0xFF));
        }
    return pixels;
}

// The desktop as it must be: tiled from the corner, or centred with
// Windows' integer arithmetic on the background colour.
void ExpectDesktop(const Png& desktop, int iw, int ih, const std::vector<std::uint32_t>& image, bool tile,
                   const std::string& what) {
    const int w = desktop.width, h = desktop.height;
    const int ox = (w - iw) / 2, oy = (h - ih) / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t want = kv::SysColor(COLOR_BACKGROUND);
            if (tile) {
                want = image[static_cast<std::size_t>(y % ih) * iw + x % iw];
            } else if (x >= ox && x < ox + iw && y >= oy && y < oy + ih) {
                want = image[static_cast<std::size_t>(y - oy) * iw + (x - ox)];
            }
            ASSERT_EQ(desktop.At(x, y), want) << what << " at " << x << "," << y;
        }
}

TEST(VirtualDesktop, EachSizeTiledAndCentredMatchesEveryPixel) {
    wp::SetCurrentHost(wp::HostKind::None);
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    struct Row {
        int width, height;
        const char* type;  // ImageMagick's -type: a 24-bit or an 8-bit BMP
    };
    const Row rows[] = {
        {sw + 61, sh + 43, "TrueColor"},  // larger both ways: cut on every side when centred
        {sw + 200, 7, "TrueColor"},       // wide and short
        {5, sh + 3, "TrueColor"},         // narrow and tall
        {1, 1, "TrueColor"},
        {70, 50, "Palette"},          // a palette BMP: indices looked up row by row
        {sw + 1, sh + 1, "Palette"},  // odd sizes: the centre rounds towards zero
    };
    int n = 0;
    for (const Row& r : rows) {
        ++n;
        const std::vector<std::uint32_t> pixels = Pattern(r.width, r.height, std::string(r.type) == "Palette");
        const std::string dos = "C:\\PICS\\DESK" + std::to_string(n) + ".BMP";
        const std::string host = kv::DosToHost(dos);
        ASSERT_FALSE(host.empty());
        const std::string ppm = Root() + "/desk.ppm";
        {
            std::ofstream out(ppm, std::ios::binary);
            out << "P6\n" << r.width << " " << r.height << "\n255\n";
            for (std::uint32_t p : pixels)
                out.put(static_cast<char>(p >> 16)).put(static_cast<char>(p >> 8)).put(static_cast<char>(p));
        }
        ASSERT_EQ(Shell("convert " + Quote(ppm) + " -type " + r.type + " BMP3:" + Quote(host) + " 2>&1"), "");
        for (int tile : {1, 0}) {
            const std::string what = "row " + std::to_string(n) + " " + std::to_string(r.width) + "x" +
                                     std::to_string(r.height) + " " + r.type + (tile ? " tiled" : " centred");
            WriteProfileString("Desktop", "TileWallpaper", tile ? "1" : "0");
            ASSERT_TRUE(Install(dos.c_str())) << what;
            Png desktop;
            ASSERT_TRUE(ReadPng(Home() + "/desktop.png", &desktop)) << what;
            ASSERT_EQ(desktop.width, sw);
            ASSERT_EQ(desktop.height, sh);
            ExpectDesktop(desktop, r.width, r.height, pixels, tile == 1, what);
        }
    }
    WriteProfileString("Desktop", "TileWallpaper", "1");
}

// Pictures large enough to be deflated in several pieces on several threads,
// joined into one stream: libpng (through cairo) checks the stream, its sum
// and every chunk's CRC, and each pixel is compared. Rows of noise, of one
// colour and of a short repeat, so pieces end inside each kind.
TEST(PngWriter, PicturesDeflatedInPiecesReadBackExactly) {
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{1920, 1080}, Size{1031, 1499}, Size{4000, 90}}) {
        const int w = size.width, h = size.height;
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
        std::uint32_t seed = 12345;
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = &rgb[static_cast<std::size_t>(y) * w * 3];
            for (int i = 0; i < w * 3; ++i) {
                seed = seed * 1103515245u + 12345u;
                switch ((y / 37) % 3) {
                case 0: row[i] = static_cast<std::uint8_t>(seed >> 24); break;         // noise
                case 1: row[i] = static_cast<std::uint8_t>(0x30 + i % 3); break;       // one colour
                default: row[i] = static_cast<std::uint8_t>((i / 3 % 5) * 40); break;  // a short repeat
                }
            }
        }
        const std::string path = Root() + "/pieces.png";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const bool written =
            wp::WritePngRows(fd, w, h, [&](int y) { return &rgb[static_cast<std::size_t>(y) * w * 3]; });
        ::close(fd);
        ASSERT_TRUE(written) << w << "x" << h;
        Png png;
        ASSERT_TRUE(ReadPng(path, &png)) << w << "x" << h;
        ASSERT_EQ(png.width, w);
        ASSERT_EQ(png.height, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
                ASSERT_EQ(png.At(x, y),
                          static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2])
                    << w << "x" << h << " at " << x << "," << y;
            }
    }
}

// A 2x1 image of one colour.
img::Image Solid(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    img::Image image;
    image.width = 2;
    image.height = 1;
    image.pixels = {r, g, b, r, g, b};
    return image;
}

bool WriteBmpFile(const std::string& path, const img::Image& image) {
    auto bytes = img::encodeBmp(image);
    if (!bytes) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    return static_cast<bool>(out);
}

std::uint32_t DesktopCorner() {
    Png desktop;
    if (!ReadPng(Home() + "/desktop.png", &desktop)) return 0xFFFFFFFF;
    return desktop.At(0, 0);
}

// The image noted as written is used only while the file is the one that
// was written; the noted image is made to differ from the file's on purpose,
// so the desktop shows which one was used.
TEST(WrittenBitmap, UsedOnlyWhileTheFileIsUnchanged) {
    wp::SetCurrentHost(wp::HostKind::None);
    WriteProfileString("Desktop", "TileWallpaper", "1");
    const std::string dos = "C:\\PICS\\NOTED.BMP";
    const std::string host = kv::DosToHost(dos);
    const img::Image onDisk = Solid(0x10, 0x20, 0x30), noted = Solid(0xA0, 0xB0, 0xC0), other = Solid(0x44, 0x55, 0x66);
    constexpr std::uint32_t kDisk = 0x102030, kNoted = 0xA0B0C0, kOther = 0x445566;

    struct Row {
        const char* what;
        void (*change)(const std::string& host, const img::Image& other);
        std::uint32_t shown;
    };
    const Row rows[] = {
        {"unchanged: the noted image, not read", [](const std::string&, const img::Image&) {}, kNoted},
        {"modification time moved: read",
         [](const std::string& h, const img::Image&) {
             const timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
             utimensat(AT_FDCWD, h.c_str(), times, 0);
         },
         kDisk},
        {"replaced by another file: read",
         [](const std::string& h, const img::Image& o) {
             const std::string temp = h + ".new";
             WriteBmpFile(temp, o);
             std::rename(temp.c_str(), h.c_str());
         },
         kOther},
        {"grown: read",
         [](const std::string& h, const img::Image&) { std::ofstream(h, std::ios::binary | std::ios::app) << "tail"; },
         kDisk},
        {"forgotten: read", [](const std::string&, const img::Image&) {}, kDisk},
    };
    int n = 0;
    for (const Row& r : rows) {
        ++n;
        ASSERT_TRUE(WriteBmpFile(host, onDisk));
        kv::NoteWrittenBitmap(host, &noted);
        r.change(host, other);
        if (std::string(r.what).rfind("forgotten", 0) == 0) kv::ForgetWrittenBitmap(&noted);
        ASSERT_TRUE(Install(dos.c_str())) << "row " << n << ": " << r.what;
        EXPECT_EQ(DesktopCorner(), r.shown) << "row " << n << ": " << r.what;
        kv::ForgetWrittenBitmap(&noted);
    }
    // Another path never gets the noted image.
    ASSERT_TRUE(WriteBmpFile(host, onDisk));
    const std::string otherHost = kv::DosToHost("C:\\PICS\\OTHER.BMP");
    ASSERT_TRUE(WriteBmpFile(otherHost, other));
    kv::NoteWrittenBitmap(host, &noted);
    ASSERT_TRUE(Install("C:\\PICS\\OTHER.BMP"));
    EXPECT_EQ(DesktopCorner(), kOther);
    kv::ForgetWrittenBitmap(&noted);
}

}  // namespace
