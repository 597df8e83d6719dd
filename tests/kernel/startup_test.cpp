// StartKernel, the version, the Windows directory and the environment.
#include <cstring>
#include <regex>

#include <sys/wait.h>

#include "base/temp_file.h"

#include "kernel_fixture.h"

namespace kvtest {
namespace {

std::vector<std::string> EnvironmentEntries() {
    std::vector<std::string> entries;
    for (LPCSTR p = GetDOSEnvironment(); *p; p += std::strlen(p) + 1) entries.push_back(p);
    return entries;
}

std::string EnvironmentValue(const std::string& name) {
    for (const auto& e : EnvironmentEntries())
        if (e.rfind(name + "=", 0) == 0) return e.substr(name.size() + 1);
    return "<none>";
}

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> dirs;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t next = path.find(';', pos);
        dirs.push_back(path.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return dirs;
}

using StartupTest = KernelTest;

TEST_F(StartupTest, MakesTheDataFolderAndKeepsWhatIsThere) {
    EXPECT_EQ(kv::DataFolder(), data);
    EXPECT_EQ(kv::HostWindowsDirectory(), windows);
    EXPECT_TRUE(fs::is_directory(windows + "/TEMP"));
    EXPECT_TRUE(fs::exists(data + "/drives.ini"));
    const std::string winIni = ReadBytes(windows + "/WIN.INI");
    EXPECT_NE(winIni.find("[windows]"), std::string::npos);
    // Tiled is what a WIN.INI without the key means; we do not write it.
    EXPECT_EQ(winIni.find("TileWallpaper"), std::string::npos);
    EXPECT_FALSE(fs::exists(windows + "/KORVALEN.INI"));
    // A second start keeps the user's files as they are.
    WriteBytes(windows + "/WIN.INI", "[Desktop]\nTileWallpaper=0\n");
    Start();
    EXPECT_EQ(ReadBytes(windows + "/WIN.INI"), "[Desktop]\nTileWallpaper=0\n");
}

TEST_F(StartupTest, CopiesOurWallpapersOnce) {
    std::vector<std::string> ours;
    for (const auto& e : fs::directory_iterator(std::string(KV_SOURCE_DIR) + "/resources/wallpapers"))
        if (e.path().extension() == ".BMP" || e.path().extension() == ".bmp")
            ours.push_back(e.path().filename().string());
    if (ours.empty()) GTEST_SKIP() << "no wallpapers in the source tree";
    for (const auto& name : ours) EXPECT_TRUE(fs::exists(windows + "/" + name)) << name;
    // The user's changes stay: a wallpaper replaced or deleted is not put back.
    WriteBytes(windows + "/" + ours[0], "mine");
    if (ours.size() > 1) fs::remove(windows + "/" + ours.back());
    Start();
    EXPECT_EQ(ReadBytes(windows + "/" + ours[0]), "mine");
    if (ours.size() > 1) {
        EXPECT_FALSE(fs::exists(windows + "/" + ours.back()));
    }
}

TEST_F(StartupTest, UnwritableDataFolderIsReportedNotFatal) {
    WriteBytes(root + "/plainfile", "");
    struct Case {
        std::string folder;
    } cases[] = {
        {root + "/plainfile"},           // a file where the folder should be
        {root + "/plainfile/korvalen"},  // below a file
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        kv::KernelConfig config;
        config.dataFolder = cases[i].folder;
        std::string error;
        EXPECT_FALSE(kv::StartKernel(config, &error)) << "row " << i;
        EXPECT_NE(error.find(root + "/plainfile"), std::string::npos) << "row " << i << ": " << error;
    }
    if (::geteuid() != 0) {
        fs::create_directories(root + "/locked");
        ::chmod((root + "/locked").c_str(), 0555);
        kv::KernelConfig config;
        config.dataFolder = root + "/locked";
        std::string error;
        EXPECT_FALSE(kv::StartKernel(config, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(StartupTest, VersionAsTheSessionSetIt) {
    EXPECT_EQ(GetVersion() & 0xFFFF, 0x0A03u);  // 3.10: major low, minor high
    EXPECT_EQ(GetVersion() >> 16, 0x0500u);     // DOS 5.0
    kv::KernelConfig config;
    config.versionMajor = 3;
    config.versionMinor = 0;
    std::string error;
    ASSERT_TRUE(kv::StartKernel(config, &error)) << error;
    EXPECT_EQ(LOBYTE(LOWORD(GetVersion())), 3);
    EXPECT_EQ(HIBYTE(LOWORD(GetVersion())), 0);
    kv::SetVersion(3, 10);
    EXPECT_EQ(GetVersion() & 0xFFFF, 0x0A03u);
}

TEST_F(StartupTest, WindowsDirectory) {
    char buf[144];
    EXPECT_EQ(GetWindowsDirectory(buf, sizeof buf), 10u);
    EXPECT_STREQ(buf, "C:\\WINDOWS");
    char small[5] = "xxxx";
    EXPECT_EQ(GetWindowsDirectory(small, sizeof small), 11u);  // the size it needs
    EXPECT_STREQ(small, "xxxx");
}

TEST_F(StartupTest, EnvironmentGivesDosPaths) {
    fs::create_directories(root + "/My Tools");
    const std::string hostPath = "/usr/bin:" + root + "/My Tools::relative/bin:" + root + "/missing:/usr/bin";
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", hostPath.c_str(), 1);
    Start();
    ::setenv("PATH", oldPath.c_str(), 1);

    EXPECT_EQ(EnvironmentValue("TEMP"), "C:\\WINDOWS\\TEMP");
    std::vector<std::string> dirs = SplitPath(EnvironmentValue("PATH"));
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    const std::string exeDir = fs::path(std::string(exe, static_cast<std::size_t>(n))).parent_path().string();
    const std::string tools = kv::HostToDos(root + "/My Tools");
    EXPECT_EQ(tools.find(' '), std::string::npos);
    std::vector<std::string> expected = {kv::HostToDos(exeDir), "Z:\\USR\\BIN", tools};
    if (expected[0] == expected[1]) expected.erase(expected.begin());
    EXPECT_EQ(dirs, expected);
    for (const auto& d : dirs) EXPECT_TRUE(fs::is_directory(kv::DosToHost(d))) << d;
}

TEST_F(StartupTest, TempFileNamesAreCreatedEmptyAndUnique) {
    char first[256], second[256];
    int a = GetTempFileName(0, "WR", 0, first);
    int b = GetTempFileName(0, "WR", 0, second);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    const std::regex shape(R"(C:\\WINDOWS\\TEMP\\~WR[0-9A-F]{4}\.TMP)");
    EXPECT_TRUE(std::regex_match(first, shape)) << first;
    EXPECT_STRNE(first, second);
    const std::string host = kv::DosToHost(first);
    EXPECT_EQ(fs::path(host).parent_path().string(), windows + "/TEMP");
    EXPECT_TRUE(fs::is_regular_file(host));
    EXPECT_EQ(fs::file_size(host), 0u);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", a);
    EXPECT_EQ(std::string(first).substr(19, 4), hex);
    // A number given by the caller only makes the name.
    char named[256];
    EXPECT_EQ(GetTempFileName(0, "WR", 0x1A2B, named), 0x1A2B);
    EXPECT_STREQ(named, "C:\\WINDOWS\\TEMP\\~WR1A2B.TMP");
    EXPECT_FALSE(fs::exists(windows + "/TEMP/~WR1A2B.TMP"));
}

TEST_F(StartupTest, TempFileNameFailsWithoutTheTempFolder) {
    fs::remove_all(windows + "/TEMP");
    char name[256] = "junk";
    EXPECT_EQ(GetTempFileName(0, "WR", 0, name), 0);
    EXPECT_STREQ(name, "");
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

pid_t DeadPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A run killed mid-write leaves its temporary files; the next start removes
// those whose process is gone, anywhere in the data folder, and keeps a
// live writer's. A stale mark in TEMP takes the file it owned with it.
TEST_F(StartupTest, StartRemovesTheTemporariesOfDeadProcesses) {
    const pid_t dead = DeadPid();
    const std::string temp = windows + "/TEMP";
    struct Row {
        std::string path;
        bool removed;
    } rows[] = {
        {data + "/" + kv::temp::NameFor("desktop.png", dead, "aaaaaa"), true},
        {windows + "/" + kv::temp::NameFor("KORVALEN.INI", dead, "bbbbbb"), true},
        {windows + "/" + kv::temp::NameFor("korvalen-print", dead, "cccccc"), true},
        {driveC + "/PICS/" + kv::temp::NameFor("SUNSET.BMP", dead, "dddddd"), true},
        {temp + "/" + kv::temp::NameFor("~WR1A2B.TMP", dead, kv::temp::kMarkTag), true},
        {temp + "/~WR1A2B.TMP", true},
        {temp + "/" + kv::temp::NameFor("~WR1A2B.TMP", dead, "eeeeee"), true},
        {windows + "/" + kv::temp::NameFor("WIN.INI", ::getpid(), "ffffff"), false},
        {temp + "/~WR3C4D.TMP", false},  // nobody's mark: not ours to judge
        {driveC + "/PICS/.SUNSET.BMP.a1b2c3", false},
    };
    for (const auto& r : rows) WriteBytes(r.path, "x");
    Start();
    for (std::size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(fs::exists(rows[i].path), !rows[i].removed) << "row " << i << ": " << rows[i].path;
}

// GetTempFileName's 8.3 name cannot hold a process id: a hidden mark beside
// the file says whose it is, and goes once the program has deleted the file.
TEST_F(StartupTest, TempFileNamesAreMarkedWithTheirProcess) {
    const std::string temp = windows + "/TEMP";
    auto markOf = [&](const char* dosName) {
        const std::string file = fs::path(kv::DosToHost(dosName)).filename().string();
        return temp + "/" + kv::temp::NameFor(file, ::getpid(), kv::temp::kMarkTag);
    };
    // Deleted as DOS deletes it: the mark goes with the file.
    char name[256];
    ASSERT_NE(GetTempFileName(0, "WR", 0, name), 0);
    EXPECT_TRUE(fs::exists(markOf(name)));
    ASSERT_EQ(DosUnlink(name), 0);
    EXPECT_FALSE(fs::exists(markOf(name)));
    // Deleted behind the program's back: the next name clears the spent mark.
    ASSERT_NE(GetTempFileName(0, "WR", 0, name), 0);
    ASSERT_TRUE(fs::remove(kv::DosToHost(name)));
    EXPECT_TRUE(fs::exists(markOf(name)));
    char next[256];
    ASSERT_NE(GetTempFileName(0, "WR", 0, next), 0);
    EXPECT_FALSE(fs::exists(markOf(name)));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(temp)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left.size(), 2u) << "the new file and its mark";
}

}  // namespace
}  // namespace kvtest
