// SystemParametersInfo(SPI_SETDESKWALLPAPER): what it accepts, the virtual
// desktop it draws, WIN.INI, and the host desktops' helper programs, which
// must get every file name exactly, however hostile.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/journal.h"
#include "gdi/gdi.h"
#include "gdi/surface.h"
#include "user/user.h"
#include "desktop/wallpaper_host.h"
#include "wallpaper_fixture.h"

namespace fs = std::filesystem;
namespace wp = kv::wallpaper;

namespace wptest {

// A static inside the function is built on first use and shared by the test files of the program.
// It is empty until Environment::SetUp fills it.
std::string& Home() {
    static std::string h;
    return h;
}
std::string& Root() {
    static std::string r;
    return r;
}
std::string JournalPath() { return Root() + "/journal.jsonl"; }

// Goes through a binary PPM, which needs no more than a short header and three bytes a pixel, and
// lets ImageMagick write the BMP. The PPM has one fixed name and is overwritten by the next call.
bool MakeBmp(const std::string& hostPath, int width, int height, const std::vector<std::uint32_t>& pixels) {
    const std::string ppm = Root() + "/source.ppm";
    {
        // The block closes the stream, so the pixels are on disk before convert reads them.
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        for (std::uint32_t p : pixels)
            out.put(static_cast<char>(p >> 16)).put(static_cast<char>(p >> 8)).put(static_cast<char>(p));
    }
    // TrueColor keeps a picture of few colours from becoming a palette BMP. 2>&1 brings error
    // output into the returned text.
    const std::string command = "convert " + Quote(ppm) + " -type TrueColor BMP3:" + Quote(hostPath) + " 2>&1";
    const std::string said = Shell(command);
    // A file may be left from an earlier call, so its existence is not enough: convert must also
    // have said nothing.
    return fs::exists(hostPath) && said.empty();
}

// Pixels come back as 32-bit words whose top byte is not part of the colour; Png::At masks it off,
// and code that reads pixels directly has to do the same. On failure png is left as it was.
bool ReadPng(const std::string& path, Png* png) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports a failed load through the status of a surface object, which still has to be
    // destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    png->width = cairo_image_surface_get_width(s);
    png->height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    png->pixels.resize(static_cast<std::size_t>(png->width) * png->height);
    // Rows are copied one at a time because cairo's stride is in bytes and may be longer than
    // width * 4.
    for (int y = 0; y < png->height; ++y)
        std::memcpy(&png->pixels[static_cast<std::size_t>(y) * png->width], data + static_cast<std::size_t>(y) * stride,
                    static_cast<std::size_t>(png->width) * 4);
    cairo_surface_destroy(s);
    return true;
}

// A file that cannot be opened gives an empty string, just like an empty file. Binary mode keeps
// the NULs that Helpers::Calls splits on.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace wptest

using namespace wptest;

namespace {

// Runs once round the whole test program. The order matters: the data folder must exist before the
// kernel starts on it, and the PICS folder before the pictures are written. The tests then share
// this folder, WIN.INI and the journal, so a test that changes a setting puts it back.
class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the real name over the
        // X's.
        char folder[] = "/tmp/kv-wallpaper-XXXXXX";
        ASSERT_TRUE(mkdtemp(folder));
        Root() = folder;
        // Quotes, blanks, a semicolon and a command substitution.
        Home() = Root() + "/it's \"a\" $(touch PWNED); x&y";
        fs::create_directories(Home());
        kv::KernelConfig config;
        config.dataFolder = Home();
        std::string error;
        ASSERT_TRUE(kv::StartKernel(config, &error)) << error;
        ASSERT_TRUE(kv::journal::Open(JournalPath()));
        // The tests reach this folder as C:\PICS.
        fs::create_directories(Home() + "/drive_c/PICS");
        // 3 x 2: each pixel its own colour, red and blue apart.
        const std::vector<std::uint32_t> small = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
        ASSERT_TRUE(MakeBmp(Home() + "/drive_c/PICS/SMALL.BMP", 3, 2, small));
        // The same picture as SMALL.BMP, so a refusal of the PNG is due to its format alone.
        ASSERT_EQ(Shell("convert " + Quote(Home() + "/drive_c/PICS/SMALL.BMP") + " " +
                        Quote(Home() + "/drive_c/PICS/SMALL.PNG")),
                  "");
        // Starts with the BMP signature, so looking at the first two bytes is not enough to refuse
        // it.
        std::ofstream(Home() + "/drive_c/PICS/JUNK.BMP") << "BM this is no bitmap at all";
        std::ofstream(Home() + "/drive_c/PICS/EMPTY.BMP");
        // A folder with a bitmap's name: the path exists but holds no file to read.
        fs::create_directories(Home() + "/drive_c/PICS/DIR.BMP");
    }
    void TearDown() override { fs::remove_all(Root()); }
};
// Being a namespace-scope variable, it registers the environment before RUN_ALL_TESTS starts.
// GoogleTest owns the object from then on, so it must not be deleted here.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new Environment);

// The default text tells a missing key from one with an empty value. Values longer than 511
// characters would be cut.
std::string Profile(const char* section, const char* key) {
    char buffer[512] = {};
    GetProfileString(section, key, "<missing>", buffer, sizeof(buffer));
    return buffer;
}

BOOL Install(const char* dosPath, UINT flags = SPIF_UPDATEINIFILE) {
    return SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(dosPath), flags);
}

std::string DesktopPng() { return Home() + "/desktop.png"; }

class Wallpaper : public ::testing::Test {
protected:
    // The chosen host outlasts a test, so it is set again before each one; with None the call
    // draws the virtual desktop and a host chosen by an earlier test is not used.
    void SetUp() override { wp::SetCurrentHost(wp::HostKind::None); }
};

TEST_F(Wallpaper, ReadableBmpIsAcceptedAndRecorded) {
    WriteProfileString("Desktop", "TileWallpaper", "1");
    ASSERT_TRUE(Install("C:\\PICS\\SMALL.BMP"));
    EXPECT_EQ(Profile("Desktop", "Wallpaper"), "C:\\PICS\\SMALL.BMP");
    Png desktop;
    ASSERT_TRUE(ReadPng(DesktopPng(), &desktop));
    EXPECT_EQ(desktop.width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(desktop.height, GetSystemMetrics(SM_CYSCREEN));
}

TEST_F(Wallpaper, AnythingElseIsRefusedAndNothingChanges) {
    ASSERT_TRUE(Install("C:\\PICS\\SMALL.BMP"));
    // The raw bytes are kept, so even a redraw with the same pixels but another encoding would
    // count as a change.
    const std::string before = ReadFile(DesktopPng());
    const char* refused[] = {"C:\\PICS\\SMALL.PNG",
                             "C:\\PICS\\JUNK.BMP",
                             "C:\\PICS\\EMPTY.BMP",
                             "C:\\PICS\\MISSING.BMP",
                             "C:\\PICS\\DIR.BMP",
                             "Q:\\NO\\DRIVE.BMP",
                             ""};
    for (std::size_t i = 0; i + 1 < std::size(refused); ++i) {
        EXPECT_FALSE(Install(refused[i])) << refused[i];
        EXPECT_EQ(Profile("Desktop", "Wallpaper"), "C:\\PICS\\SMALL.BMP") << refused[i];
        EXPECT_EQ(ReadFile(DesktopPng()), before) << refused[i];
    }
    EXPECT_FALSE(SystemParametersInfo(SPI_SETDESKWALLPAPER, 0, nullptr, SPIF_UPDATEINIFILE));
    EXPECT_FALSE(SystemParametersInfo(21, 0, const_cast<char*>("C:\\PICS\\SMALL.BMP"), SPIF_UPDATEINIFILE))
        << "other actions";
    // The journal is JSON, so a backslash in the path is doubled, and the raw string shows it as
    // it stands in the file. The pattern stops after "tile": and leaves that value open.
    const std::string journal = ReadFile(JournalPath());
    EXPECT_NE(journal.find(R"({"ev":"wallpaper","path":"C:\\PICS\\JUNK.BMP","accepted":false,"tile":)"),
              std::string::npos);
}

TEST_F(Wallpaper, NoneRemovesItAndIsRecorded) {
    ASSERT_TRUE(Install("C:\\PICS\\SMALL.BMP"));
    ASSERT_TRUE(Install("(None)"));
    EXPECT_EQ(Profile("Desktop", "Wallpaper"), "(None)");
    Png desktop;
    ASSERT_TRUE(ReadPng(DesktopPng(), &desktop));
    // Read straight from the array, so the top byte is masked here.
    for (std::uint32_t p : desktop.pixels) ASSERT_EQ(p & 0xFFFFFF, kv::SysColor(COLOR_BACKGROUND));
}

TEST_F(Wallpaper, WithoutUpdateIniFileWinIniIsLeftAlone) {
    // Puts a known value into WIN.INI first; the next call succeeds with flags 0 and must leave
    // that value there.
    ASSERT_TRUE(Install("(None)"));
    ASSERT_TRUE(Install("C:\\PICS\\SMALL.BMP", 0));
    EXPECT_EQ(Profile("Desktop", "Wallpaper"), "(None)");
}

TEST_F(Wallpaper, TiledFromTheCornerOrCentredAsTileWallpaperSaysNow) {
    const std::uint32_t image[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFF00, 0x00FFFF, 0xFF00FF}};
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    WriteProfileString("Desktop", "TileWallpaper", "1");
    ASSERT_TRUE(Install("C:\\PICS\\SMALL.BMP"));
    Png tiled;
    ASSERT_TRUE(ReadPng(DesktopPng(), &tiled));
    // The picture repeats from the screen's corner: the point 4,3 takes row 3 % 2 = 1 and column 4
    // % 3 = 1, which is 0x00FFFF. The points at the far edges show that the repeat holds to the
    // end.
    for (int y : {0, 1, 2, 3, h / 2, h - 1})
        for (int x : {0, 1, 2, 3, 4, w / 2 + 1, w - 1}) ASSERT_EQ(tiled.At(x, y), image[y % 2][x % 3]) << x << "," << y;

    // Anything but 1 is centred, read at the moment of the call.
    for (const char* value : {"0", "2"}) {
        WriteProfileString("Desktop", "TileWallpaper", value);
        ASSERT_TRUE(Install("C:\\PICS\\SMALL.BMP"));
        Png centred;
        ASSERT_TRUE(ReadPng(DesktopPng(), &centred));
        // Integer division drops the half: on a screen 640 wide the picture starts at 637 / 2 =
        // 318, leaving 318 columns on the left and 319 on the right.
        const int ox = (w - 3) / 2, oy = (h - 2) / 2;
        for (int y = 0; y < h; y += 1)
            for (int x = 0; x < w; x += 1) {
                const bool in = x >= ox && x < ox + 3 && y >= oy && y < oy + 2;
                const std::uint32_t expected = in ? image[y - oy][x - ox] : kv::SysColor(COLOR_BACKGROUND);
                ASSERT_EQ(centred.At(x, y), expected) << "TileWallpaper=" << value << " at " << x << "," << y;
            }
    }
    WriteProfileString("Desktop", "TileWallpaper", "1");
}

// ---- Host desktops through helper programs ---------------------------------

struct Call {
    std::vector<std::string> argv;  // argv[0] is the helper's name
};

// Puts small scripts named like the desktops' tools in a folder that becomes the whole PATH. A
// script appends its arguments to a log, and Calls, LastCallOf and ValueOf read that log back, so
// a test sees the exact arguments a tool would get. The log grows through a test; one that
// installs twice removes it in between or asks for the last call.
class Helpers : public Wallpaper {
protected:
    void SetUp() override {
        Wallpaper::SetUp();
        bin = Root() + "/bin";
        log = Root() + "/argv.log";
        fs::create_directories(bin);
        std::remove(log.c_str());
        for (const char* name : {"gsettings", "xfconf-query", "swaymsg", "qdbus6", "qdbus", "dbus-send"}) {
            const std::string path = bin + "/" + name;
            std::ofstream script(path);
            // Each argument as it arrived, NUL-terminated; a record per call.
            script << "#!/bin/sh\n"
                   << "printf '%s\\0' " << name << " \"$@\" >> \"$KV_ARGV_LOG\"\n"
                   << "printf '\\n\\0' >> \"$KV_ARGV_LOG\"\n";
            // With -c, a channel and -l as arguments, the third is -l and the script lists
            // properties. Workspace 1 has a last-image but no image-style in the list, which the
            // Xfce test relies on.
            if (std::string(name) == "xfconf-query")
                script
                    << "if [ \"$3\" = -l ]; then printf '/backdrop/screen0/monitorVirtual-1/workspace0/image-style\\n"
                       "/backdrop/screen0/monitorVirtual-1/workspace0/last-image\\n"
                       "/backdrop/screen0/monitorVirtual-1/workspace1/last-image\\n'; fi\n";
            // Closed before it is run: the text has to be on disk, and Linux refuses to execute a
            // file that is still open for writing.
            script.close();
            chmod(path.c_str(), 0755);
        }
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The scripts still work with this PATH, since they name /bin/sh in full and use only what
        // the shell has built in.
        setenv("PATH", bin.c_str(), 1);
        setenv("KV_ARGV_LOG", log.c_str(), 1);
    }
    // Later tests need the real PATH to find convert.
    void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }

    // Splits the log at its NULs, so blanks, quotes and line breaks within an argument survive.
    // The bytes gsettings NUL set NUL newline NUL give one call with the arguments gsettings and
    // set. A missing log gives no calls.
    std::vector<Call> Calls() const {
        std::vector<Call> calls;
        const std::string text = ReadFile(log);
        Call current;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\0', at);
            // Text after the last NUL is no complete argument and is left out.
            if (end == std::string::npos) break;
            std::string arg = text.substr(at, end - at);
            at = end + 1;
            // Only an argument that is exactly one newline ends a record.
            if (arg == "\n") {
                calls.push_back(current);
                current = {};
            } else {
                current.argv.push_back(arg);
            }
        }
        return calls;
    }
    // The arguments of the last call of a tool (empty when it was not run).
    std::vector<std::string> LastCallOf(const std::string& tool) const {
        std::vector<std::string> argv;
        for (const Call& c : Calls())
            if (!c.argv.empty() && c.argv[0] == tool) argv = c.argv;
        return argv;
    }
    // The argument after the given ones in the first call that has them.
    std::string ValueOf(const std::vector<std::string>& prefix) const {
        // The size test comes first because std::equal reads as many arguments as the prefix has,
        // and one more must follow to be returned. The first match wins, so an older call hides a
        // newer one with the same prefix.
        for (const Call& c : Calls())
            if (c.argv.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), c.argv.begin()))
                return c.argv[prefix.size()];
        return "<no such call>";
    }
    // The one picture made for the host.
    std::string Picture() const {
        // More than one file means that an earlier picture was not removed. The iterator throws
        // when the folder does not exist.
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(Home() + "/wallpaper")) files.push_back(e.path().string());
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? "" : files[0];
    }
    // The data folder's name contains a command that would create PWNED, so such a file in the
    // root, the working folder or the data folder means that a shell expanded the name.
    void ExpectNoInjection() const {
        EXPECT_FALSE(fs::exists(Root() + "/PWNED"));
        EXPECT_FALSE(fs::exists("PWNED"));
        EXPECT_FALSE(fs::exists(Home() + "/PWNED"));
    }
    std::string bin, log, oldPath;
};

// Undoes the single quotes and backslashes of a GVariant string: 'it\'s' becomes it's. Text
// without both quotes comes back marked, so that a comparison fails and shows it.
std::string Unquoted(const std::string& gvariant) {
    // The length is tested first because a lone quote would pass as both the front and the back.
    if (gvariant.size() < 2 || gvariant.front() != '\'' || gvariant.back() != '\'')
        return "<not quoted: " + gvariant + ">";
    std::string out;
    for (std::size_t i = 1; i + 1 < gvariant.size(); ++i) {
        // The character after a backslash is kept as it is. The bound makes sure that this
        // character lies before the closing quote.
        if (gvariant[i] == '\\' && i + 2 < gvariant.size()) ++i;
        out += gvariant[i];
    }
    return out;
}

std::string PercentDecoded(const std::string& uri) {
    std::string out;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        // Two digits must follow the sign: in "%20" i is 0 and 2 < 3 holds, while a cut-off "%2"
        // is copied as it stands.
        if (uri[i] == '%' && i + 2 < uri.size()) {
            out += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            // Together with the loop's own step this passes the sign and both digits.
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

TEST_F(Helpers, GnomeGetsAFileUriAndTheDarkStyleKey) {
    wp::SetCurrentHost(wp::HostKind::Gnome);
    WriteProfileString("Desktop", "TileWallpaper", "1");
    ASSERT_TRUE(Install("C:\\PICS\\SMALL.BMP"));
    const std::string picture = Picture();
    const std::string uri = ValueOf({"gsettings", "set", "org.gnome.desktop.background", "picture-uri"});
    const std::string plain = Unquoted(uri);
    ASSERT_EQ(plain.rfind("file://", 0), 0u) << uri;
    EXPECT_EQ(PercentDecoded(plain.substr(7)), picture);
    EXPECT_EQ(ValueOf({"gsettings", "set", "org.gnome.desktop.background", "picture-uri-dark"}), uri);
    EXPECT_EQ(ValueOf({"gsettings", "set", "org.gnome.desktop.background", "picture-options"}), "'wallpaper'");
    Png png;
    ASSERT_TRUE(ReadPng(picture, &png));
    EXPECT_EQ(png.width, 3);
    // The last of the six source pixels; with the width of 3 it shows that GNOME is handed the
    // picture itself and not the drawn desktop.
    EXPECT_EQ(png.At(2, 1), 0xFF00FFu);
    ExpectNoInjection();

    // The same file again reaches GNOME under a new name; the old one goes.
    WriteProfileString("Desktop", "TileWallpaper", "0");
    // ValueOf returns the first match, so the calls of the first install have to go.
    std::remove(log.c_str());
    ASSERT_TRUE(Install("C:\\PICS\\SMALL.BMP"));
    const std::string second = Picture();
    EXPECT_NE(second, picture);
    EXPECT_FALSE(fs::exists(picture));
    EXPECT_EQ(PercentDecoded(
                  Unquoted(ValueOf({"gsettings", "set", "org.gnome.desktop.background", "picture-uri"})).substr(7)),
              second);
    EXPECT_EQ(ValueOf({"gsettings", "set", "org.gnome.desktop.background", "picture-options"}), "'centered'");

    std::remove(log.c_str());
    ASSERT_TRUE(Install("(None)"));
    EXPECT_EQ(ValueOf({"gsettings", "set", "org.gnome.desktop.background", "picture-options"}), "'none'");
    EXPECT_TRUE(fs::is_empty(Home() + "/wallpaper"));
    WriteProfileString("Desktop", "TileWallpaper", "1");
}

TEST_F(Helpers, MateAndCinnamonGetTheirOwnSchemas) {
    wp::SetCurrentHost(wp::HostKind::Mate);
    ASSERT_TRUE(Install("C:\\PICS\\SMALL.BMP"));
    // MATE's key takes a plain path, so it is unquoted but not percent-decoded.
    EXPECT_EQ(Unquoted(ValueOf({"gsettings", "set", "org.mate.background", "picture-filename"})), Picture());
    std::remove(log.c_str());
    wp::SetCurrentHost(wp::HostKind::Cinnamon);
    ASSERT_TRUE(Install("C:\\PICS\\SMALL.BMP"));
    EXPECT_EQ(PercentDecoded(
                  Unquoted(ValueOf({"gsettings", "set", "org.cinnamon.desktop.background", "picture-uri"})).substr(7)),
              Picture());
    ExpectNoInjection();
}

TEST_F(Helpers, XfceGetsThePathAsItIsForEveryWorkspace) {
    wp::SetCurrentHost(wp::HostKind::Xfce);
    WriteProfileString("Desktop", "TileWallpaper", "0");
    ASSERT_TRUE(Install("C:\\PICS\\SMALL.BMP"));
    const std::string picture = Picture();
    EXPECT_EQ(ValueOf({"xfconf-query", "-c", "xfce4-desktop", "-p",
                       "/backdrop/screen0/monitorVirtual-1/workspace0/last-image", "-s"}),
              picture);
    EXPECT_EQ(ValueOf({"xfconf-query", "-c", "xfce4-desktop", "-p",
                       "/backdrop/screen0/monitorVirtual-1/workspace1/last-image", "-s"}),
              picture);
    // The fake list has no image-style for workspace 1, so this call shows that the property is
    // set beside last-image even where it was not listed. The value 1 goes with TileWallpaper 0.
    EXPECT_EQ(ValueOf({"xfconf-query", "-c", "xfce4-desktop", "-p",
                       "/backdrop/screen0/monitorVirtual-1/workspace1/image-style", "-s"}),
              "1");
    ExpectNoInjection();
    WriteProfileString("Desktop", "TileWallpaper", "1");
}

TEST_F(Helpers, KdeScriptCarriesOnlyAnEscapedUri) {
    wp::SetCurrentHost(wp::HostKind::Kde);
    ASSERT_TRUE(Install("C:\\PICS\\SMALL.BMP"));
    const std::string script =
        ValueOf({"qdbus6", "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript"});
    EXPECT_NE(script.find("d.writeConfig(\"Image\", \"" + wp::FileUri(Picture()) + "\")"), std::string::npos) << script;
    // Both pieces occur in the data folder's name, so finding either one would mean that the path
    // went into the script unescaped.
    EXPECT_EQ(script.find("$("), std::string::npos);
    EXPECT_EQ(script.find("it's"), std::string::npos);
    // Goes with TileWallpaper 1, which this test does not set itself; tests that change the
    // setting put it back.
    EXPECT_NE(script.find("\"FillMode\", 3"), std::string::npos);
}

// The path must consist of plain characters only, although the data folder's name has quotes and
// blanks, so the file has to be reachable under a name outside that folder. Its bytes must equal
// those of the one in the wallpaper folder.
TEST_F(Helpers, SwayGetsAPlainNameHoldingTheSamePicture) {
    wp::SetCurrentHost(wp::HostKind::Sway);
    ASSERT_TRUE(Install("C:\\PICS\\SMALL.BMP"));
    const std::vector<std::string> argv = LastCallOf("swaymsg");
    // The tool's name, output, *, bg, the path, the mode and the background colour.
    ASSERT_EQ(argv.size(), 7u);
    EXPECT_EQ(argv[1], "output");
    EXPECT_EQ(argv[2], "*");
    EXPECT_EQ(argv[3], "bg");
    EXPECT_EQ(argv[4].find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-"),
              std::string::npos)
        << argv[4];
    EXPECT_EQ(ReadFile(argv[4]), ReadFile(Picture()));
    EXPECT_EQ(argv[5], "tile");
    EXPECT_EQ(argv[6], wp::HexColour(kv::SysColor(COLOR_BACKGROUND)));
}

TEST_F(Helpers, EachStyleReachesKdeAndSwayAsTheirOwnMode) {
    // The desktops scale the picture themselves; span, which neither has, fills each screen.
    const struct {
        const char* style;
        const char* kdeFillMode;
        const char* swayMode;
    } rows[] = {
        {"2", "0", "stretch"}, {"6", "1", "fit"}, {"10", "2", "fill"}, {"22", "2", "fill"}, {"0", "6", "center"}};
    WriteProfileString("Desktop", "TileWallpaper", "0");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.style);
        WriteProfileString("Desktop", "WallpaperStyle", r.style);
        wp::SetCurrentHost(wp::HostKind::Kde);
        ASSERT_TRUE(Install("C:\\PICS\\SMALL.BMP"));
        // The log is not removed between rows, so the last call is the one made for this row.
        const std::vector<std::string> kde = LastCallOf("qdbus6");
        ASSERT_EQ(kde.size(), 5u);
        const std::string& script = kde[4];
        // The closing bracket is part of the search, so a mode of 2 would not match a longer
        // number such as 20.
        EXPECT_NE(script.find(std::string("\"FillMode\", ") + r.kdeFillMode + ")"), std::string::npos) << script;
        wp::SetCurrentHost(wp::HostKind::Sway);
        ASSERT_TRUE(Install("C:\\PICS\\SMALL.BMP"));
        const std::vector<std::string> argv = LastCallOf("swaymsg");
        ASSERT_EQ(argv.size(), 7u);
        EXPECT_EQ(argv[5], r.swayMode);
    }
    // Style 0 lets TileWallpaper decide again, as the other tests expect.
    WriteProfileString("Desktop", "WallpaperStyle", "0");
    WriteProfileString("Desktop", "TileWallpaper", "1");
}

TEST_F(Helpers, AHostWhoseWayIsMissingFailsTheCallAndRecordsNothing) {
    // The screen did not change, so the call must not say it did; the
    // virtual desktop is drawn all the same.
    setenv("PATH", (Root() + "/empty-bin").c_str(), 1);
    for (wp::HostKind kind :
         {wp::HostKind::Gnome, wp::HostKind::Kde, wp::HostKind::Xfce, wp::HostKind::Sway, wp::HostKind::Wayland}) {
        wp::SetCurrentHost(kind);
        // Both traces are reset for each host, so a value or a desktop.png left from the round
        // before cannot pass for this one's.
        WriteProfileString("Desktop", "Wallpaper", "(None)");
        unlink(DesktopPng().c_str());
        EXPECT_FALSE(Install("C:\\PICS\\SMALL.BMP")) << wp::HostName(kind);
        EXPECT_EQ(Profile("Desktop", "Wallpaper"), "(None)") << wp::HostName(kind);
        EXPECT_EQ(access(DesktopPng().c_str(), F_OK), 0) << wp::HostName(kind);
    }
}

// The setting is tried first, in any case of letters shown here: NONE wins over a running GNOME.
// An unknown value such as bogus falls back to detection. With neither display set the result is
// None, even when the desktop is named.
TEST(HostDetection, SettingOverridesAndDesktopsAreRecognised) {
    struct Row {
        const char* forced;
        const char* display;
        const char* desktop;
        const char* sway;
        wp::HostKind expected;
        // Rows that leave out this last value get nullptr, which means no Wayland display.
        const char* wayland = nullptr;
    } rows[] = {
        {"xfce", nullptr, nullptr, nullptr, wp::HostKind::Xfce},
        {"NONE", ":0", "GNOME", nullptr, wp::HostKind::None},
        {nullptr, nullptr, "GNOME", nullptr, wp::HostKind::None},
        {nullptr, ":0", "ubuntu:GNOME", nullptr, wp::HostKind::Gnome},
        {nullptr, ":0", "X-Cinnamon", nullptr, wp::HostKind::Cinnamon},
        {nullptr, ":0", "MATE", nullptr, wp::HostKind::Mate},
        {nullptr, ":0", "KDE", nullptr, wp::HostKind::Kde},
        {nullptr, ":0", "XFCE", nullptr, wp::HostKind::Xfce},
        {nullptr, ":0", "", "/run/sway.sock", wp::HostKind::Sway},
        {nullptr, ":0", "i3", nullptr, wp::HostKind::X11},
        {"bogus", ":0", "", nullptr, wp::HostKind::X11},
        // A Wayland session: XWayland's root is never the host.
        {nullptr, ":1", "Hyprland", nullptr, wp::HostKind::Wayland, "wayland-1"},
        {nullptr, nullptr, "", nullptr, wp::HostKind::Wayland, "wayland-1"},
        {nullptr, ":1", "GNOME", nullptr, wp::HostKind::Gnome, "wayland-0"},
        {nullptr, ":1", "river", "/run/sway.sock", wp::HostKind::Sway, "wayland-1"},
        {"wayland", nullptr, nullptr, nullptr, wp::HostKind::Wayland},
        {"x11", ":1", "Hyprland", nullptr, wp::HostKind::X11, "wayland-1"},
    };
    // A null value removes the variable, which is not the same as setting it to an empty string;
    // the rows use both.
    auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    const char* keep[] = {"KORVALEN_DESKTOP", "DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "SWAYSOCK"};
    std::vector<std::pair<std::string, std::string>> saved;
    // The one-character text marks a variable that was not set, so the last loop removes it again
    // and does not leave it empty.
    for (const char* k : keep) saved.emplace_back(k, std::getenv(k) ? std::getenv(k) : std::string("\x01"));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        set("KORVALEN_DESKTOP", rows[i].forced);
        set("DISPLAY", rows[i].display);
        set("WAYLAND_DISPLAY", rows[i].wayland);
        set("XDG_CURRENT_DESKTOP", rows[i].desktop);
        set("SWAYSOCK", rows[i].sway);
        EXPECT_EQ(wp::DetectHost(), rows[i].expected) << "row " << i + 1;
    }
    for (const auto& [k, v] : saved) v == "\x01" ? unsetenv(k.c_str()) : setenv(k.c_str(), v.c_str(), 1);
}

}  // namespace
