// The paste's temporary file in TEMP against someone who can write there:
// a link planted at a name GetTempFileName may pick, or swapped in for the
// file between its creation and its write. Driven step by step, in the
// order the paste takes, so the race is hit every time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shells/driver/shell_driver.h"
#include "imaging/imaging_library.h"
#include "kernel/kernel.h"
#include "kernel_home.h"
#include "user/user.h"

namespace fs = std::filesystem;

namespace {

std::string home;

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(kvtest::StartKernelInNewHome("kv-links", &home));
        kv::SetShell(kv::CreateHeadlessShell());
    }
    void TearDown() override {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(home, ec); it != fs::recursive_directory_iterator();
             it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(home, ec);
    }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new Environment);

std::string TempFolder() { return kv::DosToHost("C:\\WINDOWS\\TEMP"); }

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Someone's file outside TEMP, read-only, that a link will point at.
struct Victim {
    std::string path;
    Victim() {
        path = home + "/thesis.txt";
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        std::ofstream(path, std::ios::trunc) << "four years of work\n";
        ::chmod(path.c_str(), 0444);
    }
    void ExpectUntouched() const {
        EXPECT_EQ(Read(path), "four years of work\n");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0444u);
    }
    std::error_code ec;
};

// A 2 x 2 24-bit packed DIB on the (virtual) clipboard.
void PutImageOnClipboard() {
    kv::HostClipboardContent content;
    content.hasImage = true;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 2;
    header.biHeight = 2;
    header.biPlanes = 1;
    header.biBitCount = 24;
    content.dib.resize(sizeof header + 2 * 8, 0x7F);
    std::memcpy(content.dib.data(), &header, sizeof header);
    ASSERT_TRUE(kv::Shell().SetHostClipboard(content));
}

// The paste's own steps after the name is made: the bitmap written to the
// file, which is then made writable and deleted.
void PasteInto(const char* tempName) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(ImgClipboardToFile(tempName, nullptr), 0);
    CloseClipboard();
    DosSetFileAttr(tempName, 0);
    EXPECT_EQ(DosUnlink(tempName), 0);
}

std::vector<std::string> TempFilesNamedLikeThePaste() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(TempFolder()))
        if (e.path().filename().string().rfind("~WR", 0) == 0) names.push_back(e.path().filename().string());
    return names;
}

TEST(PasteTempFile, ALinkSwappedInAfterCreationIsReplacedNotFollowed) {
    Victim victim;
    PutImageOnClipboard();
    char tempName[256] = {};
    ASSERT_NE(GetTempFileName(0, "WR", 0, tempName), 0);
    const std::string host = kv::DosToHost(tempName);
    // The swap: the empty file goes, a link to the victim takes its name.
    ASSERT_EQ(::unlink(host.c_str()), 0);
    ASSERT_EQ(::symlink(victim.path.c_str(), host.c_str()), 0);
    PasteInto(tempName);
    victim.ExpectUntouched();
    EXPECT_TRUE(TempFilesNamedLikeThePaste().empty());
}

TEST(PasteTempFile, LinksPlantedAtEveryOtherNameAreSkipped) {
    // Every name but one is taken by a link to the victim; the one left is
    // the only answer, and nothing is written through a link.
    Victim victim;
    const std::string temp = TempFolder();
    const unsigned freeNumber = 0xBEEF;
    for (unsigned n = 1; n <= 0xFFFF; ++n) {
        if (n == freeNumber) continue;
        char name[32];
        std::snprintf(name, sizeof name, "/~WR%04X.TMP", n);
        ASSERT_EQ(::symlink(victim.path.c_str(), (temp + name).c_str()), 0) << name;
    }
    char tempName[256] = {};
    EXPECT_EQ(GetTempFileName(0, "WR", 0, tempName), static_cast<int>(freeNumber));
    EXPECT_STREQ(tempName, "C:\\WINDOWS\\TEMP\\~WRBEEF.TMP");
    PutImageOnClipboard();
    PasteInto(tempName);
    victim.ExpectUntouched();
    // Now every name is a link: no name at all, and still nothing written.
    ::symlink(victim.path.c_str(), (temp + "/~WRBEEF.TMP").c_str());
    EXPECT_EQ(GetTempFileName(0, "WR", 0, tempName), 0);
    victim.ExpectUntouched();
    for (const auto& name : TempFilesNamedLikeThePaste()) ::unlink((temp + "/" + name).c_str());
}

}  // namespace
