// The X11 root window under a private Xvfb: the root pixmap, the two
// properties that announce it, the old pixmap freed, the pixels tiled.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "user/user.h"
#include "user/wallpaper_host.h"
#include "wallpaper_fixture.h"

namespace wp = kv::wallpaper;
using namespace wptest;

namespace {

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
            dup2(fds[1], 3);
            close(fds[0]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "320x240x24", "-nolisten", "tcp",
                  "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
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
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        if (oldDisplay.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", oldDisplay.c_str(), 1);
    }

    std::string RootProperty(const char* name) {
        return Shell("xprop -display " + display + " -root " + name + " 2>&1");
    }

    pid_t server = -1;
    std::string display, oldDisplay;
};

std::uint32_t PixmapId(const std::string& xprop) {
    const std::size_t hash = xprop.find("# 0x");
    return hash == std::string::npos ? 0
                                     : static_cast<std::uint32_t>(std::strtoul(xprop.c_str() + hash + 2, nullptr, 16));
}

TEST_F(X11Root, EachWallpaperIsANewRootPixmapAndTheOldOneIsFreed) {
    WriteProfileString("Desktop", "TileWallpaper", "1");
    ASSERT_TRUE(
        SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, const_cast<char*>("C:\\PICS\\SMALL.BMP"), SPIF_UPDATEINIFILE));
    const std::uint32_t first = PixmapId(RootProperty("_XROOTPMAP_ID"));
    ASSERT_NE(first, 0u) << RootProperty("_XROOTPMAP_ID");
    EXPECT_EQ(PixmapId(RootProperty("ESETROOT_PMAP_ID")), first);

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
    for (int y : {0, 1, 2, 5, 239})
        for (int x : {0, 1, 2, 3, 160, 319})
            EXPECT_EQ(pixels[y * 320 + x] & 0xFFFFFF, expected[y % 2][x % 3]) << x << "," << y;
    std::free(image);
    xcb_disconnect(c);

    // "(None)" takes the pixmap and its properties away.
    ASSERT_TRUE(SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, const_cast<char*>("(None)"), SPIF_UPDATEINIFILE));
    EXPECT_EQ(PixmapId(RootProperty("_XROOTPMAP_ID")), 0u) << RootProperty("_XROOTPMAP_ID");
}

}  // namespace
