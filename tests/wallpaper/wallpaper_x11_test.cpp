// The X11 root window under a private Xvfb: the root pixmap, the two
// properties that announce it, the old pixmap freed, the pixels tiled.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "codecs/codecs.h"
#include "gdi/gdi.h"
#include "gdi/surface.h"
#include "core/codec.h"
#include "user/user.h"
#include "desktop/wallpaper_ahead.h"
#include "desktop/wallpaper_host.h"
#include "desktop/written_bitmap.h"
#include "wallpaper_fixture.h"

namespace wp = kv::wallpaper;
using namespace wptest;

namespace {

// Runs a private Xvfb for each test and checks what SystemParametersInfo leaves on its root
// window. SetUp starts the server and points DISPLAY at it before choosing the X11 host; TearDown
// undoes this in reverse. The tests get a pixmap's id by parsing xprop's text, then read its
// pixels over a separate xcb connection, so they see what any other client would see. The later
// tests also save a bitmap through the Note and Drop calls, and follow the wallpaper prepared for
// it from pending to used, replaced or dropped. That state is looked up by the image's address, so
// the same picture object must stay alive through a test.
class X11Root : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(access("/usr/bin/Xvfb", X_OK), 0)
            << "Xvfb is missing: install the package xvfb (scripts/install-deps.sh)";
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        server = fork();
        ASSERT_GE(server, 0);
        if (server == 0) {
            // The -displayfd option below names descriptor 3, so the pipe's write end has to sit
            // there before the exec. With -noreset the server keeps its state when the last client
            // disconnects; otherwise the root properties could vanish between one short-lived
            // xprop or xcb client and the next.
            dup2(fds[1], 3);
            close(fds[0]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "320x240x24", "-nolisten", "tcp",
                  "-noreset", static_cast<char*>(nullptr));
            // Reached only when the exec fails. _exit skips the exit handlers and buffers copied
            // from the test process, and ending the child closes its pipe ends, so the parent
            // reads end of file and finds the number empty.
            _exit(127);
        }
        // The parent must drop its own write end: while it stays open, the read loop would wait
        // for ever on a server that died without writing.
        close(fds[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        const char* old = std::getenv("DISPLAY");
        oldDisplay = old ? old : "";
        display = ":" + number;
        setenv("DISPLAY", display.c_str(), 1);
        wp::SetCurrentHost(wp::HostKind::X11);
    }
    void TearDown() override {
        wp::SetCurrentHost(wp::HostKind::None);
        // TearDown also runs after a failed SetUp, when server may still be -1. kill with -1 would
        // signal every process the user may signal, hence the test for a positive id.
        if (server > 0) {
            kill(server, SIGTERM);
            // Waiting reaps the child, so the server is gone before the next test starts its own.
            waitpid(server, nullptr, 0);
        }
        if (oldDisplay.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", oldDisplay.c_str(), 1);
    }

    std::string RootProperty(const char* name) {
        // Error output is merged in, so a failure message that prints this text also shows why
        // xprop failed.
        return Shell("xprop -display " + display + " -root " + name + " 2>&1");
    }

    pid_t server = -1;
    std::string display, oldDisplay;
};

// Takes the id from text such as "pixmap id # 0x200001": the search stops at the hash sign, two
// characters on is "0x200001", and base 16 accepts the prefix. Text without that pattern, as for
// an absent property, gives 0.
std::uint32_t PixmapId(const std::string& xprop) {
    const std::size_t hash = xprop.find("# 0x");
    return hash == std::string::npos ? 0
                                     : static_cast<std::uint32_t>(std::strtoul(xprop.c_str() + hash + 2, nullptr, 16));
}

// The root pixmap's pixels, 0x00RRGGBB, top row first.
std::vector<std::uint32_t> RootPixels(const std::string& display, std::uint32_t pixmap, int width, int height) {
    std::vector<std::uint32_t> out;
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns an object even on failure, and that object still has to be disconnected.
    // The caller gets an empty vector, which is why the tests check the size before indexing.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return out;
    }
    xcb_get_image_reply_t* image =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, static_cast<std::uint16_t>(width),
                                          static_cast<std::uint16_t>(height), ~0u),
                            nullptr);
    if (image) {
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
        // At depth 24 each pixel fills 32 bits, and the top byte is padding that must not enter
        // the comparison.
        for (int i = 0; i < width * height; ++i) out.push_back(pixels[i] & 0xFFFFFF);
        // The pixel pointer points into the reply, so the reply is freed only after the copy.
        std::free(image);
    }
    xcb_disconnect(c);
    return out;
}

// The temporary files (".name.kv<pid>-tag") left in a folder.
int Leftovers(const std::string& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(".kv") != std::string::npos) ++count;
    return count;
}

// 5 x 3, every pixel its own colour.
img::Image Picture() {
    img::Image image = img::allocate(5, 3, 24, "test").value();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // The first byte depends only on x and the second only on y, so no two of the 15
            // pixels match and a shift by one column or row shows. The values stay within a byte:
            // at x = 4, y = 2 they are 170, 145 and 40.
            std::uint8_t* p = image.row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(40 * x + 10);
            p[1] = static_cast<std::uint8_t>(70 * y + 5);
            p[2] = static_cast<std::uint8_t>(200 - 30 * x - 20 * y);
        }
    return image;
}

std::uint32_t PictureAt(const img::Image& image, int x, int y) {
    const img::Rgb c = image.at(x, y);
    return (static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8) | c.b;
}

// As the imaging library saves a bitmap: told before, the file written, told after.
bool SaveAsTheLibraryDoes(const img::Image& image, const std::string& host) {
    // The image's address links the three calls. A failed save withdraws the announcement, so
    // nothing stays announced for a file that was not written.
    kv::NoteBitmapComing(host, &image);
    if (!img::saveFile(image, host, img::SaveFormat::Bmp, img::SaveOptions{})) {
        kv::DropBitmapComing(&image);
        return false;
    }
    kv::NoteWrittenBitmap(host, &image);
    return true;
}

TEST_F(X11Root, EachWallpaperIsANewRootPixmapAndTheOldOneIsFreed) {
    WriteProfileString("Desktop", "TileWallpaper", "1");
    ASSERT_TRUE(
        SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, const_cast<char*>("C:\\PICS\\SMALL.BMP"), SPIF_UPDATEINIFILE));
    const std::uint32_t first = PixmapId(RootProperty("_XROOTPMAP_ID"));
    ASSERT_NE(first, 0u) << RootProperty("_XROOTPMAP_ID");
    EXPECT_EQ(PixmapId(RootProperty("ESETROOT_PMAP_ID")), first);

    // The same path is set again on purpose: an unchanged name must still produce a new pixmap.
    ASSERT_TRUE(
        SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, const_cast<char*>("C:\\PICS\\SMALL.BMP"), SPIF_UPDATEINIFILE));
    const std::uint32_t second = PixmapId(RootProperty("_XROOTPMAP_ID"));
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(PixmapId(RootProperty("ESETROOT_PMAP_ID")), second);

    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    // The first pixmap went with its client.
    xcb_generic_error_t* error = nullptr;
    // Only the error matters here. For a pixmap that no longer exists the reply is null, which
    // free accepts, and error is filled in.
    std::free(xcb_get_geometry_reply(c, xcb_get_geometry(c, first), &error));
    EXPECT_NE(error, nullptr) << "the previous pixmap still exists";
    std::free(error);
    error = nullptr;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, second), &error);
    ASSERT_NE(geometry, nullptr) << "the new pixmap outlives the connection that made it";
    EXPECT_EQ(geometry->width, 320);
    EXPECT_EQ(geometry->height, 240);
    std::free(geometry);

    // Its pixels: the 3 x 2 picture repeated from the corner.
    const std::uint32_t expected[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFF00, 0x00FFFF, 0xFF00FF}};
    xcb_get_image_reply_t* image =
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, second, 0, 0, 320, 240, ~0u), nullptr);
    ASSERT_NE(image, nullptr);
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
    // Columns 0 to 3 cross the first seam between tiles. Column 319 lies in a tile cut off by the
    // right edge, as 320 is no multiple of 3: 319 % 3 is 1, the middle column.
    for (int y : {0, 1, 2, 5, 239})
        for (int x : {0, 1, 2, 3, 160, 319})
            EXPECT_EQ(pixels[y * 320 + x] & 0xFFFFFF, expected[y % 2][x % 3]) << x << "," << y;
    std::free(image);
    xcb_disconnect(c);

    // "(None)" takes the pixmap and its properties away.
    ASSERT_TRUE(SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, const_cast<char*>("(None)"), SPIF_UPDATEINIFILE));
    EXPECT_EQ(PixmapId(RootProperty("_XROOTPMAP_ID")), 0u) << RootProperty("_XROOTPMAP_ID");
}

// A bitmap just written has its wallpaper made while it is written; what
// shows is what the bitmap read from the disk shows.
TEST_F(X11Root, AWallpaperMadeWhileItsBitmapIsWrittenShowsTheSamePixels) {
    const img::Image picture = Picture();
    const std::string host = Home() + "/drive_c/PICS/READY.BMP";
    WriteProfileString("Desktop", "TileWallpaper", "1");
    ASSERT_TRUE(SaveAsTheLibraryDoes(picture, host));
    ASSERT_TRUE(wp::AheadPending(&picture));
    ASSERT_TRUE(
        SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, const_cast<char*>("C:\\PICS\\READY.BMP"), SPIF_UPDATEINIFILE));
    // Setting the wallpaper uses up the prepared one, so it is no longer pending.
    EXPECT_FALSE(wp::AheadPending(&picture));
    const std::uint32_t made = PixmapId(RootProperty("_XROOTPMAP_ID"));
    ASSERT_NE(made, 0u);
    const std::vector<std::uint32_t> ready = RootPixels(display, made, 320, 240);
    ASSERT_EQ(ready.size(), 320u * 240u);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(ready[static_cast<std::size_t>(y) * 320 + x], PictureAt(picture, x % 5, y % 3)) << x << "," << y;
    Png desktop;
    ASSERT_TRUE(ReadPng(Home() + "/desktop.png", &desktop));
    // The steps 7 and 3 share no factor with the tile's height 3 and width 5, so the samples still
    // reach every row and column of the picture.
    for (int y = 0; y < desktop.height; y += 7)
        for (int x = 0; x < desktop.width; x += 3) ASSERT_EQ(desktop.At(x, y), PictureAt(picture, x % 5, y % 3));
    EXPECT_EQ(Leftovers(Home()), 0);

    // The same file again, now read from the disk: the same root.
    kv::ForgetWrittenBitmap(&picture);
    ASSERT_TRUE(
        SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, const_cast<char*>("C:\\PICS\\READY.BMP"), SPIF_UPDATEINIFILE));
    const std::uint32_t read = PixmapId(RootProperty("_XROOTPMAP_ID"));
    EXPECT_NE(read, made);
    // Comparing whole vectors also catches a failed read, which would be empty.
    EXPECT_EQ(RootPixels(display, read, 320, 240), ready);
}

// Made for tiling, asked for centred: what was made is undone and the
// wallpaper is made as asked.
TEST_F(X11Root, AWallpaperMadeForOtherSettingsIsMadeAgainAsAsked) {
    const img::Image picture = Picture();
    const std::string host = Home() + "/drive_c/PICS/READY.BMP";
    WriteProfileString("Desktop", "TileWallpaper", "1");
    ASSERT_TRUE(SaveAsTheLibraryDoes(picture, host));
    ASSERT_TRUE(wp::AheadPending(&picture));
    // Changed after the save, so the pending wallpaper was made under a setting that no longer
    // holds.
    WriteProfileString("Desktop", "TileWallpaper", "0");
    ASSERT_TRUE(
        SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, const_cast<char*>("C:\\PICS\\READY.BMP"), SPIF_UPDATEINIFILE));
    const std::vector<std::uint32_t> root = RootPixels(display, PixmapId(RootProperty("_XROOTPMAP_ID")), 320, 240);
    ASSERT_EQ(root.size(), 320u * 240u);
    // Integer division gives 157 and 118, so the picture covers columns 157 to 161 and rows 118 to
    // 120, and the background colour fills the rest.
    const int ox = (320 - 5) / 2, oy = (240 - 3) / 2;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool in = x >= ox && x < ox + 5 && y >= oy && y < oy + 3;
            ASSERT_EQ(root[static_cast<std::size_t>(y) * 320 + x],
                      in ? PictureAt(picture, x - ox, y - oy) : kv::SysColor(COLOR_BACKGROUND))
                << x << "," << y;
        }
    EXPECT_EQ(Leftovers(Home()), 0);
    WriteProfileString("Desktop", "TileWallpaper", "1");
    kv::ForgetWrittenBitmap(&picture);
}

// A bitmap written and never made the wallpaper leaves the root and the
// data folder as they were, and the next bitmaps go without until one is
// made the wallpaper again.
TEST_F(X11Root, AWallpaperMadeAndNeverAskedForLeavesNothing) {
    // Gives the root and desktop.png a known state to compare with after the unused bitmap is
    // dropped.
    ASSERT_TRUE(
        SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, const_cast<char*>("C:\\PICS\\SMALL.BMP"), SPIF_UPDATEINIFILE));
    const std::uint32_t shown = PixmapId(RootProperty("_XROOTPMAP_ID"));
    const std::string desktop = ReadFile(Home() + "/desktop.png");
    const img::Image picture = Picture();
    ASSERT_TRUE(SaveAsTheLibraryDoes(picture, Home() + "/drive_c/PICS/UNUSED.BMP"));
    ASSERT_TRUE(wp::AheadPending(&picture));
    kv::ForgetWrittenBitmap(&picture);  // as closing the image does
    EXPECT_FALSE(wp::AheadPending(&picture));
    EXPECT_EQ(PixmapId(RootProperty("_XROOTPMAP_ID")), shown);
    EXPECT_EQ(ReadFile(Home() + "/desktop.png"), desktop);
    EXPECT_EQ(Leftovers(Home()), 0);

    ASSERT_TRUE(SaveAsTheLibraryDoes(picture, Home() + "/drive_c/PICS/UNUSED.BMP"));
    EXPECT_FALSE(wp::AheadPending(&picture)) << "made again after one went unused";
    // Nothing is pending for this file, so the wallpaper is made from the bitmap itself; that
    // request is what lets the next save prepare one again.
    ASSERT_TRUE(
        SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, const_cast<char*>("C:\\PICS\\UNUSED.BMP"), SPIF_UPDATEINIFILE));
    ASSERT_TRUE(SaveAsTheLibraryDoes(picture, Home() + "/drive_c/PICS/UNUSED.BMP"));
    EXPECT_TRUE(wp::AheadPending(&picture)) << "made again once a wallpaper found none";
    // The last prepared wallpaper is never asked for either, so it is dropped before the folder is
    // checked for temporary files.
    kv::ForgetWrittenBitmap(&picture);
    EXPECT_EQ(Leftovers(Home()), 0);
}

}  // namespace
