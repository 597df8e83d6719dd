// The built-in PDF printer end to end: the escapes, the job file on disk
// (checked with poppler's pdfinfo and pdftoppm), abandoned jobs, names
// that never overwrite, the driver's settings and the journal's events.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/journal.h"
#include "gdi/gdi.h"
#include "gdi/printer_backend.h"
#include "kernel/kernel.h"
#include "kernel_home.h"
#include "ppm.h"
#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

// Both paths are filled in by the environment before the first test runs. The tests share one
// kernel, one drive and one journal, so they print into separate folders under PRINTS, and a test
// that counts journal lines starts from the number already there.
std::string home;
std::string journalPath;

class Environment : public ::testing::Environment {
public:
    // The order matters: starting the kernel yields the home folder that the journal's path is
    // built from, and the printer profile is written once the kernel is up. The fatal assertions
    // stop the sequence at the first step that fails.
    void SetUp() override {
        ASSERT_TRUE(kvtest::StartKernelInNewHome("kv-gdi-printer", &home));
        journalPath = home + "/journal.jsonl";
        ASSERT_TRUE(kv::journal::Open(journalPath));
        InitPrinterProfile();
    }
    void TearDown() override { fs::remove_all(home); }
};
// Registered during static initialisation, so it is known before the tests are run. GoogleTest
// takes ownership of the object; the variable exists to have an initialiser that makes the call.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new Environment);

using kvtest::Quote;
using kvtest::Shell;

// Reads the whole file anew at each call, so lines added since the last call are seen.
std::vector<std::string> JournalLines() {
    std::ifstream in(journalPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that was not created counts as empty, so a job that ends in error passes the "no
    // file" checks whether or not its folder was made first.
    if (!fs::exists(folder)) return names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A 2x2 top-down 24-bit DIB: red, green over blue, black.
struct Quad {
    BITMAPINFO info{};
    // Pixels are stored blue, green, red. Two of them take 6 bytes, and a DIB row is padded to a
    // multiple of four, so each row is 8 bytes: 0,0,FF is red, 0,FF,0 is green, then two bytes of
    // padding before the blue and black row.
    std::uint8_t bits[16] = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0};
    Quad() { info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, -2, 1, 24, BI_RGB, 0, 0, 0, 0, 0}; }
};

// File-level state because the abort procedure receives just a DC and an int, with no room for a
// context pointer. PrintQuad resets both values; a test that installs the procedure itself must do
// the same.
int abortCalls = 0;
int abortAfter = 1 << 30;  // the call from which the procedure says stop
// Counts before comparing: with abortAfter 1 the very first question is answered with stop, with 2
// the first is let through and the second stops. The default of 1 << 30 is out of reach for a
// test.
BOOL CountingAbort(HDC, int) { return ++abortCalls < abortAfter ? TRUE : FALSE; }

struct JobResult {
    int startdoc, image, newframe, enddoc;
};

// One job as the program's PrintImage runs it.
JobResult PrintQuad(const char* port, const char* doc, int x, int y, int w, int h, int stopAt = 1 << 30) {
    abortCalls = 0;
    abortAfter = stopAt;
    HDC dc = CreateDC("PDFPRINT", "Korvalen PDF", port, nullptr);
    EXPECT_TRUE(dc);
    Quad q;
    JobResult r{};
    // Installed before STARTDOC, because STARTDOC asks the procedure too and that question has to
    // be counted.
    Escape(dc, SETABORTPROC, 0, reinterpret_cast<const void*>(&CountingAbort), nullptr);
    r.startdoc = Escape(dc, STARTDOC, static_cast<int>(std::strlen(doc)), doc, nullptr);
    r.image = StretchDIBits(dc, x, y, w, h, 0, 0, 2, 2, q.bits, &q.info, DIB_RGB_COLORS, SRCCOPY);
    r.newframe = Escape(dc, NEWFRAME, 0, nullptr, nullptr);
    r.enddoc = Escape(dc, ENDDOC, 0, nullptr, nullptr);
    DeleteDC(dc);
    return r;
}

// The colour at device pixel (x, y) of the printable area, rendered at 30 dpi
// (a tenth of the device's): the margin is a quarter inch, 7.5 pixels.
struct Render : kvtest::Ppm {
    // Device units are 300 to the inch, the rendering has 30, hence the division by ten: device x
    // 900 becomes 7.5 + 90 = 97.5, pixel 97.
    std::uint32_t At(int deviceX, int deviceY) const {
        const int px = static_cast<int>(7.5 + deviceX / 10.0), py = static_cast<int>(7.5 + deviceY / 10.0);
        // The value for points off the page has the channels AD, DE and AD, each more than 40 away
        // from 00 and FF, so Near() cannot take it for one of the pure colours tested.
        if (px < 0 || py < 0 || px >= width || py >= height) return 0xDEADDEAD;
        return at(px, py);
    }
};

Render RenderPdf(const std::string& pdf) {
    const std::string root = home + "/render";
    // With -singlefile the output is root plus ".ppm" without a page number, the name read back
    // below. One file name serves all renderings, so a page must be read before the next call.
    Shell("pdftoppm -r 30 -singlefile " + Quote(pdf) + " " + Quote(root));
    Render r;
    if (auto page = kvtest::readPpm(root + ".ppm"))
        static_cast<kvtest::Ppm&>(r) = std::move(*page);
    else
        ADD_FAILURE() << "pdftoppm wrote no page for " << pdf;
    return r;
}

// pdfinfo's "Pages:" and "Page size:" lines.
int PdfPages(const std::string& pdf) {
    const std::string info = Shell("pdfinfo " + Quote(pdf));
    const std::size_t at = info.find("Pages:");
    // The 6 skips "Pages:", and atoi passes over the blanks that follow. -1 keeps an unreadable
    // PDF apart from any real page count.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}
std::pair<double, double> PdfPageSize(const std::string& pdf) {
    const std::string info = Shell("pdfinfo " + Quote(pdf));
    const std::size_t at = info.find("Page size:");
    if (at == std::string::npos) return {0, 0};
    double w = 0, h = 0;
    // The 10 is the length of "Page size:". A line such as "Page size: 612 x 792 pts" gives {612,
    // 792}; the text after the second number is ignored.
    std::sscanf(info.c_str() + at + 10, " %lf x %lf", &w, &h);
    return {w, h};
}

// Compares the three colour channels one by one and ignores the top byte. A difference of up to 40
// passes, so 0xE01010 is near 0xFF0000 (31, 16 and 16 apart), while white and any pure colour are
// 255 apart in some channel.
bool Near(std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 40) return false;
    return true;
}

TEST(PdfPrinter, FreshProfileMakesItTheDefault) {
    char device[256] = {}, entry[256] = {};
    // The default printer is kept as "name,driver,port" under [windows], and the same driver and
    // port stand under the printer's name in [devices].
    GetProfileString("windows", "device", "", device, sizeof(device));
    GetProfileString("devices", "Korvalen PDF", "", entry, sizeof(entry));
    EXPECT_STREQ(device, "Korvalen PDF,PDFPRINT,C:\\PRINTS");
    EXPECT_STREQ(entry, "PDFPRINT,C:\\PRINTS");
}

TEST(PdfPrinter, DefaultPageIs300DpiLetter) {
    HDC dc = CreateDC("PDFPRINT", "Korvalen PDF", "C:\\PRINTS", nullptr);
    ASSERT_TRUE(dc);
    // Letter is 8.5 by 11 inches; with a quarter inch of margin on each side, 8 by 10.5 remain,
    // and at 300 dpi that is 2400 by 3150.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2400);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 3150);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    HDC memory = CreateCompatibleDC(dc);
    EXPECT_EQ(GetDeviceCaps(memory, HORZRES), 2400) << "a memory DC answers for its printer";
    DeleteDC(memory);
    DeleteDC(dc);
    EXPECT_EQ(CreateDC("NOSUCH", "Korvalen PDF", "C:\\PRINTS", nullptr), nullptr);
}

TEST(PdfPrinter, JobBecomesOnePagePdfWithTheImageWhereTheRectangleSays) {
    // 1/2 page of a 300 x 200 image: 1200 x 800 at (600, 1175).
    const JobResult r = PrintQuad("C:\\PRINTS\\HALF", "C:\\PICS\\SUNSET.BMP", 600, 1175, 1200, 800);
    EXPECT_GT(r.startdoc, 0);
    // The result counts the source's scan lines, two for the quad, not the 800 device rows they
    // are stretched to.
    EXPECT_EQ(r.image, 2);
    EXPECT_GT(r.newframe, 0);
    EXPECT_GT(r.enddoc, 0);
    const std::string folder = home + "/drive_c/PRINTS/HALF";
    // The port is used as a folder on drive C:, and the file takes the document's last path
    // component, extension included, plus a number.
    ASSERT_EQ(FilesIn(folder), std::vector<std::string>{"SUNSET.BMP-1.pdf"});
    const std::string pdf = folder + "/SUNSET.BMP-1.pdf";
    EXPECT_EQ(PdfPages(pdf), 1);
    // PDF points are 72 to the inch: 8.5 x 72 = 612 and 11 x 72 = 792. At 30 dpi the same width
    // gives the 255 pixels checked below.
    EXPECT_EQ(PdfPageSize(pdf), std::make_pair(612.0, 792.0));
    const Render page = RenderPdf(pdf);
    ASSERT_EQ(page.width, 255);
    // The rectangle spans 600 to 1800 across and 1175 to 1975 down, so its quarters meet at (1200,
    // 1575). The four points are the quarters' centres, well away from edges that scaling may
    // blur.
    EXPECT_TRUE(Near(page.At(900, 1375), 0xFF0000)) << std::hex << page.At(900, 1375);
    EXPECT_TRUE(Near(page.At(1500, 1375), 0x00FF00)) << std::hex << page.At(1500, 1375);
    EXPECT_TRUE(Near(page.At(900, 1775), 0x0000FF)) << std::hex << page.At(900, 1775);
    EXPECT_TRUE(Near(page.At(1500, 1775), 0x000000)) << std::hex << page.At(1500, 1775);
    EXPECT_TRUE(Near(page.At(300, 1375), 0xFFFFFF)) << "left of the rectangle";
    EXPECT_TRUE(Near(page.At(900, 1000), 0xFFFFFF)) << "above it";
    EXPECT_TRUE(Near(page.At(2000, 2100), 0xFFFFFF)) << "below and right of it";
}

TEST(PdfPrinter, NamesNeverOverwrite) {
    const std::string folder = home + "/drive_c/PRINTS/AGAIN";
    fs::create_directories(folder);
    { std::ofstream(folder + "/PHOTO.GIF-1.pdf") << "someone's file"; }
    // Number 1 is taken by a file that is no print job, so the first job must move on to 2 and the
    // second to 3, leaving the text in number 1 alone.
    PrintQuad("C:\\PRINTS\\AGAIN", "C:\\PICS\\PHOTO.GIF", 0, 0, 100, 100);
    PrintQuad("C:\\PRINTS\\AGAIN", "C:\\PICS\\PHOTO.GIF", 0, 0, 100, 100);
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"PHOTO.GIF-1.pdf", "PHOTO.GIF-2.pdf", "PHOTO.GIF-3.pdf"}));
    std::ifstream kept(folder + "/PHOTO.GIF-1.pdf");
    std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "someone's file");
}

TEST(PdfPrinter, AbandonedJobsLeaveNoFile) {
    struct Row {
        const char* port;
        int stopAt;  // the abort procedure's call that says stop
        const char* when;
    } rows[] = {{"C:\\PRINTS\\AB1", 1, "at STARTDOC"}, {"C:\\PRINTS\\AB2", 2, "after the first band"}};
    for (const Row& row : rows) {
        // The picture covers the whole page so that it is sent in more than one band; the second
        // question, where the second row stops, then falls inside the image and not at NEWFRAME.
        const JobResult r = PrintQuad(row.port, "C:\\PICS\\ARCHES.BMP", 0, 0, 2400, 3150, row.stopAt);
        // Ten characters make up "C:\\PRINTS\\" once the escapes are resolved, so
        // "C:\\PRINTS\\AB1" leaves "AB1".
        const std::string folder = home + "/drive_c/PRINTS/" + std::string(row.port).substr(10);
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{}) << row.when;
        // The abort sticks to the job: both later escapes still report it, although the procedure
        // is not asked again.
        EXPECT_EQ(r.newframe, SP_APPABORT) << row.when;
        EXPECT_EQ(r.enddoc, SP_APPABORT) << row.when;
        EXPECT_EQ(abortCalls, row.stopAt) << row.when << ": nobody asks again once the job is abandoned";
        if (row.stopAt == 1) {
            EXPECT_EQ(r.startdoc, SP_APPABORT);
        }
    }
    // Read before the next DC is used, since that one may add journal lines of its own.
    const std::string last = JournalLines().back();
    EXPECT_EQ(last, R"({"ev":"print","op":"enddoc","aborted":true,"host":null})");

    // A DC deleted in the middle of a job leaves nothing either.
    HDC dc = CreateDC("PDFPRINT", "Korvalen PDF", "C:\\PRINTS\\AB3", nullptr);
    Escape(dc, STARTDOC, 4, "DOC1", nullptr);
    Quad q;
    StretchDIBits(dc, 0, 0, 100, 100, 0, 0, 2, 2, q.bits, &q.info, DIB_RGB_COLORS, SRCCOPY);
    // There was no NEWFRAME or ENDDOC, so deleting the DC has to drop the unfinished job.
    DeleteDC(dc);
    EXPECT_EQ(FilesIn(home + "/drive_c/PRINTS/AB3"), std::vector<std::string>{});
}

TEST(PdfPrinter, AbortProcedureIsAskedAtStartAfterBandsAndAtEachPage) {
    PrintQuad("C:\\PRINTS\\ASK", "C:\\PICS\\A.BMP", 0, 0, 2400, 3150);
    // STARTDOC, at least two bands of a full page, NEWFRAME.
    EXPECT_GE(abortCalls, 4);
    // Kept before the second job, which resets the counter.
    const int full = abortCalls;
    PrintQuad("C:\\PRINTS\\ASK", "C:\\PICS\\B.BMP", 0, 0, 0, 0);
    EXPECT_EQ(abortCalls, 2) << "an empty rectangle draws no band; STARTDOC and NEWFRAME still ask";
    EXPECT_LT(abortCalls, full);
}

TEST(PdfPrinter, JournalTellsTheJobAsThePrinterSawIt) {
    const std::size_t before = JournalLines().size();
    PrintQuad("C:\\PRINTS\\LOG", "C:\\PICS\\SUNSET.BMP", -300, 70, 3000, 3010);
    const std::vector<std::string> lines = JournalLines();
    // One line each for the start, the image, the page and the end. This must be a fatal check, as
    // the lines after the old count are indexed next.
    ASSERT_EQ(lines.size(), before + 4);
    EXPECT_EQ(
        lines[before],
        R"({"ev":"print","op":"startdoc","doc":"C:\\PICS\\SUNSET.BMP","device":"Korvalen PDF","port":"C:\\PRINTS\\LOG"})");
    // The journal keeps the rectangle as the program gave it, negative x included, not the part
    // clipped to the page.
    EXPECT_EQ(lines[before + 1], R"({"ev":"print","op":"image","x":-300,"y":70,"w":3000,"h":3010})");
    EXPECT_EQ(lines[before + 2], R"({"ev":"print","op":"newframe"})");
    const std::string host = home + "/drive_c/PRINTS/LOG/SUNSET.BMP-1.pdf";
    EXPECT_EQ(lines[before + 3], R"({"ev":"print","op":"enddoc","aborted":false,"host":")" + host + R"("})");
    // Wider than the page: the part on it is printed, up to the edges.
    const Render page = RenderPdf(host);
    // The rectangle runs from -300 to 2700 across and 70 to 3080 down, so its centre is at (1200,
    // 1575). (5, 100) lies in the red quarter, (2370, 3000) in the black one, and y 3120 is below
    // it but still inside the 3150 rows of the page.
    EXPECT_TRUE(Near(page.At(5, 100), 0xFF0000));
    EXPECT_TRUE(Near(page.At(2370, 3000), 0x000000)) << std::hex << page.At(2370, 3000);
    EXPECT_TRUE(Near(page.At(1200, 3120), 0xFFFFFF)) << "below the rectangle";
}

TEST(PdfPrinter, ZeroRectangleGivesABlankPage) {
    PrintQuad("C:\\PRINTS\\ZERO", "C:\\PICS\\BIG.BMP", 1200, 1575, 0, 0);
    const std::string pdf = home + "/drive_c/PRINTS/ZERO/BIG.BMP-1.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(PdfPages(pdf), 1);
    const Render page = RenderPdf(pdf);
    // Checks each channel of each pixel: above 200 throughout means nothing but paper.
    for (std::size_t i = 0; i < page.rgb.size(); ++i) ASSERT_GT(page.rgb[i], 200) << "byte " << i;
}

// A picture that does not compress: its PDF is some hundred KB.
struct Noise {
    static constexpr int kSide = 200;
    BITMAPINFO info{};
    std::vector<std::uint8_t> bits;
    // A row of 200 pixels is 600 bytes, already a multiple of four, so the 120000 bytes need no
    // padding.
    Noise() : bits(static_cast<std::size_t>(kSide) * kSide * 3) {
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kSide, -kSide, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        // The fixed start value makes the picture, and with it the size of the PDF, the same on
        // each run. The top byte of the state is taken because the low bits of such a generator
        // repeat after short periods.
        std::uint32_t state = 12345;
        for (auto& b : bits) {
            state = state * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(state >> 24);
        }
    }
};

JobResult PrintNoise(const char* port, const char* doc) {
    HDC dc = CreateDC("PDFPRINT", "Korvalen PDF", port, nullptr);
    EXPECT_TRUE(dc);
    Noise n;
    JobResult r{};
    r.startdoc = Escape(dc, STARTDOC, static_cast<int>(std::strlen(doc)), doc, nullptr);
    r.image = StretchDIBits(dc, 0, 0, 2400, 2400, 0, 0, Noise::kSide, Noise::kSide, n.bits.data(), &n.info,
                            DIB_RGB_COLORS, SRCCOPY);
    r.newframe = Escape(dc, NEWFRAME, 0, nullptr, nullptr);
    r.enddoc = Escape(dc, ENDDOC, 0, nullptr, nullptr);
    DeleteDC(dc);
    return r;
}

// A write that fails part way through the job: the process may write no
// file larger than 32 KB, which the PDF of the noise outgrows. The job's
// ENDDOC reports the error and nothing is left, under the job's name or
// any other.
TEST(PdfPrinter, WriteFailureEndsTheJobWithAnErrorAndNoFile) {
    const std::string folder = home + "/drive_c/PRINTS/LIMIT";
    fs::create_directories(folder);
    // The control run: it shows that the job succeeds and that its file is more than twice the
    // limit set below, so the later failure can be put down to the limit.
    const JobResult fits = PrintNoise("C:\\PRINTS\\LIMIT", "FITS");
    ASSERT_EQ(fits.enddoc, 1) << "the job is fine without the limit";
    ASSERT_GT(fs::file_size(folder + "/FITS-1.pdf"), 64u * 1024) << "the fixture must outgrow the limit";
    fs::remove(folder + "/FITS-1.pdf");

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default the signal sent for outgrowing the limit ends the process. Ignored, it lets the
    // write return an error that the printer can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Just the soft limit goes down; the hard one stays, so the process may raise it again
    // afterwards.
    small.rlim_cur = 32 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const JobResult r = PrintNoise("C:\\PRINTS\\LIMIT", "TOOBIG");
    // The limit holds for every file the process writes, the journal included, so it is lifted
    // straight after the job and before the results are checked.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(r.startdoc, 1);
    EXPECT_EQ(r.enddoc, SP_ERROR) << "NEWFRAME " << r.newframe;
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{});
}

// The same on a full file system, where we may mount a tiny one, and in
// folders the job cannot write in: the error comes at STARTDOC or ENDDOC,
// and nothing is left.
TEST(PdfPrinter, UnwritablePlacesEndTheJobWithAnError) {
    const std::string prints = home + "/drive_c/PRINTS";
    fs::create_directories(prints + "/FULL");
    { std::ofstream(prints + "/AFILE") << "not a folder"; }
    struct Row {
        const char* port;
        const char* folder;
        bool needsMount;
    } rows[] = {
        {"C:\\PRINTS\\AFILE", nullptr, false},       // the port names a file
        {"C:\\PRINTS\\AFILE\\SUB", nullptr, false},  // below a file
        {"C:\\PRINTS\\FULL", "FULL", true},          // a full disk
    };
    // Mounting needs root, and the test on the user id keeps mount() from being tried otherwise.
    // The 48 KB are less than the 64 KB that the noise is known to exceed from the test above.
    const bool mounted = geteuid() == 0 && mount("tmpfs", (prints + "/FULL").c_str(), "tmpfs", 0, "size=48k") == 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.port);
        // Without the small file system the folder would be on a normal disk and the job would
        // succeed, so the row is passed over.
        if (row.needsMount && !mounted) continue;
        const JobResult r = PrintNoise(row.port, "LOST");
        EXPECT_EQ(r.enddoc, SP_ERROR) << "STARTDOC " << r.startdoc << ", NEWFRAME " << r.newframe;
        if (row.folder) {
            EXPECT_EQ(FilesIn(prints + "/" + row.folder), std::vector<std::string>{});
        }
    }
    // Has to be undone before the environment removes the home folder, since a mount point cannot
    // be deleted while it is in use.
    if (mounted) umount((prints + "/FULL").c_str());
    std::ifstream kept(prints + "/AFILE");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "not a folder");
}

TEST(PdfDriver, ExtDeviceModeSettingsChangeThePage) {
    HMODULE driver = LoadLibrary("PDFPRINT.DRV");
    // LoadLibrary follows the old Windows rule that a result below 32 is an error code and not a
    // module.
    ASSERT_GE(reinterpret_cast<std::uintptr_t>(driver), 32u);
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(LoadLibrary("NOSUCH.DRV")), 32u);
    auto extDeviceMode = reinterpret_cast<EXTDEVICEMODEPROC>(GetProcAddress(driver, "ExtDeviceMode"));
    ASSERT_TRUE(extDeviceMode);
    EXPECT_TRUE(GetProcAddress(driver, "DeviceMode"));
    EXPECT_EQ(GetProcAddress(driver, "Nothing"), nullptr);
    const char* device = "Settings PDF";
    const char* port = "C:\\PRINTS";
    // With no mode flags the call fills in nothing and returns the size of the settings block,
    // which is how a program learns how much to allocate.
    EXPECT_EQ(extDeviceMode(nullptr, driver, nullptr, device, port, nullptr, nullptr, 0),
              static_cast<int>(sizeof(DEVMODE)));
    DEVMODE mode{};
    ASSERT_EQ(extDeviceMode(nullptr, driver, &mode, device, port, nullptr, nullptr, DM_COPY), IDOK);
    EXPECT_EQ(mode.dmPaperSize, DMPAPER_LETTER);
    EXPECT_EQ(mode.dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(mode.dmPrintQuality, 300);

    struct Row {
        short paper, orientation, dpi;
        int horz, vert;
    } rows[] = {
        {DMPAPER_LETTER, DMORIENT_PORTRAIT, 300, 2400, 3150}, {DMPAPER_LETTER, DMORIENT_LANDSCAPE, 300, 3150, 2400},
        {DMPAPER_LEGAL, DMORIENT_PORTRAIT, 300, 2400, 4050},  {DMPAPER_A4, DMORIENT_PORTRAIT, 300, 2330, 3357},
        {DMPAPER_LETTER, DMORIENT_PORTRAIT, 600, 4800, 6300}, {DMPAPER_LETTER, DMORIENT_PORTRAIT, 75, 600, 787},
    };
    // The expected sizes are paper less half an inch, times the resolution, rounded down. Legal:
    // (14 - 0.5) x 300 = 4050. A4 is 210 mm, or 8.268 inches: 7.768 x 300 gives 2330. Letter at 75
    // dpi: 10.5 x 75 = 787.5, so 787.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        mode.dmPaperSize = rows[i].paper;
        mode.dmOrientation = rows[i].orientation;
        mode.dmPrintQuality = rows[i].dpi;
        HDC dc = CreateDC("PDFPRINT", device, port, &mode);
        ASSERT_TRUE(dc);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), rows[i].horz) << "row " << i + 1;
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), rows[i].vert) << "row " << i + 1;
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), rows[i].dpi) << "row " << i + 1;
        DeleteDC(dc);
    }
    // DM_MODIFY | DM_UPDATE keeps the settings as the driver's own.
    DEVMODE a4{};
    // dmFields names the one member that counts; the zeros left in the others must not be taken as
    // settings.
    a4.dmFields = DM_PAPERSIZE;
    a4.dmPaperSize = DMPAPER_A4;
    ASSERT_EQ(extDeviceMode(nullptr, driver, nullptr, device, port, &a4, nullptr, DM_MODIFY | DM_UPDATE), IDOK);
    // Without a DEVMODE the DC uses what was stored for this device name, hence the A4 width and
    // not Letter's 2400.
    HDC dc = CreateDC("PDFPRINT", device, port, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2330);
    DeleteDC(dc);
    HDC other = CreateDC("PDFPRINT", "Korvalen PDF", port, nullptr);
    EXPECT_EQ(GetDeviceCaps(other, HORZRES), 2400) << "another printer keeps its own";
    DeleteDC(other);
    // A landscape A4 page is that size in the PDF too.
    mode.dmPaperSize = DMPAPER_A4;
    mode.dmOrientation = DMORIENT_LANDSCAPE;
    mode.dmPrintQuality = 300;
    HDC land = CreateDC("PDFPRINT", device, "C:\\PRINTS\\LAND", &mode);
    Escape(land, STARTDOC, 3, "A4L", nullptr);
    Escape(land, NEWFRAME, 0, nullptr, nullptr);
    Escape(land, ENDDOC, 0, nullptr, nullptr);
    DeleteDC(land);
    const auto [w, h] = PdfPageSize(home + "/drive_c/PRINTS/LAND/A4L-1.pdf");
    // 297 mm are 841.9 points and 210 mm are 595.3. The tolerance of half a point allows for
    // rounding in the PDF or in what pdfinfo prints.
    EXPECT_NEAR(w, 841.9, 0.5);
    EXPECT_NEAR(h, 595.3, 0.5);
}

// The CUPS driver speaks to whatever backend the shell installed.
class RecordingBackend : public kv::PrinterBackend {
public:
    struct Sink : kv::PrinterJobSink {
        RecordingBackend* owner;
        explicit Sink(RecordingBackend* o) : owner(o) {}
        // Turns the rectangle's corners into a size and looks at the first pixel, which must be
        // 0xFF0000: that catches swapped channels and a picture handed over bottom row first.
        bool DrawImage(const std::uint32_t* p, int w, int h, const RECT& d) override {
            owner->log += "image " + std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(d.left) +
                          "," + std::to_string(d.top) + " " + std::to_string(d.right - d.left) + "x" +
                          std::to_string(d.bottom - d.top) + (p[0] == 0xFF0000 ? " red first;" : " wrong first pixel;");
            return true;
        }
        bool FillRect(const RECT&, std::uint32_t) override { return true; }
        bool NewPage() override {
            owner->log += "page;";
            return true;
        }
        bool End() override {
            owner->log += "end;";
            return true;
        }
        void Abort() override { owner->log += "abort;"; }
    };
    // The second name contains "=", the character that parts key from value in a profile.
    std::vector<std::string> ListPrinters() override { return {"Office_Laser", "bad=name"}; }
    std::unique_ptr<kv::PrinterJobSink> StartJob(const std::string& printer, const std::string& document,
                                                 const kv::PrintSettings& s) override {
        log += "start " + printer + " " + document + " " + std::to_string(s.dpi) + ";";
        return std::make_unique<Sink>(this);
    }
    std::string log;
};

TEST(CupsDriver, PrintersAreListedAndJobsReachTheBackend) {
    RecordingBackend backend;
    kv::SetPrinterBackend(&backend);
    // Run again after the backend is installed, since the host's printers are entered into the
    // profile here.
    InitPrinterProfile();
    char entry[256] = {}, device[256] = {};
    GetProfileString("devices", "Office_Laser", "", entry, sizeof(entry));
    EXPECT_STREQ(entry, "CUPS,Office_Laser");
    // Had "bad=name" been written as a line, it would read back as the key "bad", so that is the
    // key to look for.
    GetProfileString("devices", "bad", "", entry, sizeof(entry));
    EXPECT_STREQ(entry, "") << "a name that cannot be a key stays out";
    GetProfileString("windows", "device", "", device, sizeof(device));
    EXPECT_STREQ(device, "Korvalen PDF,PDFPRINT,C:\\PRINTS") << "a host printer is not made the default";

    HDC dc = CreateDC("CUPS", "Office_Laser", "Office_Laser", nullptr);
    ASSERT_TRUE(dc);
    Quad q;
    EXPECT_GT(Escape(dc, STARTDOC, 3, "DOC", nullptr), 0);
    StretchDIBits(dc, 10, 20, 200, 100, 0, 0, 2, 2, q.bits, &q.info, DIB_RGB_COLORS, SRCCOPY);
    Escape(dc, NEWFRAME, 0, nullptr, nullptr);
    Escape(dc, ENDDOC, 0, nullptr, nullptr);
    // The first job ran without an abort procedure. From here the first question is answered with
    // stop, so STARTDOC of the second job must already report the abort.
    abortAfter = 1;
    abortCalls = 0;
    Escape(dc, SETABORTPROC, 0, reinterpret_cast<const void*>(&CountingAbort), nullptr);
    EXPECT_EQ(Escape(dc, STARTDOC, 3, "TWO", nullptr), SP_APPABORT);
    EXPECT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), SP_APPABORT);
    DeleteDC(dc);
    // The first job shows no "page;" although NEWFRAME was called, because nothing was drawn after
    // it. The second was started at the host before the procedure was asked, so it has to be ended
    // with an abort.
    EXPECT_EQ(backend.log,
              "start Office_Laser DOC 300;image 2x2 at 10,20 200x100 red first;end;start Office_Laser TWO 300;abort;");
    // The backend is a local that the driver knows by pointer, so it is taken out before it goes
    // out of scope.
    kv::SetPrinterBackend(nullptr);
    EXPECT_EQ(CreateDC("CUPS", "Office_Laser", "Office_Laser", nullptr), nullptr) << "no backend, no host printers";
}

// Both kinds of printer hold exactly the pages drawn on: a NEWFRAME after
// the last drawing, or one with nothing drawn since the one before, adds no
// page; a job with nothing drawn is one blank page. Steps: d draws on the
// page, o draws wholly beside it, f is NEWFRAME.
TEST(PrinterPages, AJobHoldsThePagesDrawnOn) {
    struct CountingBackend : kv::PrinterBackend {
        struct Sink : kv::PrinterJobSink {
            std::string* log;
            explicit Sink(std::string* l) : log(l) {}
            bool DrawImage(const std::uint32_t*, int, int, const RECT&) override {
                *log += "draw;";
                return true;
            }
            bool FillRect(const RECT&, std::uint32_t) override {
                *log += "fill;";
                return true;
            }
            bool NewPage() override {
                *log += "page;";
                return true;
            }
            bool End() override {
                *log += "end;";
                return true;
            }
            void Abort() override { *log += "abort;"; }
        };
        std::vector<std::string> ListPrinters() override { return {}; }
        std::unique_ptr<kv::PrinterJobSink> StartJob(const std::string&, const std::string&,
                                                     const kv::PrintSettings&) override {
            // Started afresh with each job, so the text compared at the end belongs to one row
            // alone.
            log.clear();
            return std::make_unique<Sink>(&log);
        }
        std::string log;
    };
    // A page break is passed on when the next drawing comes, not at NEWFRAME. In "dffdf" the first
    // f ends the page, the second finds nothing new, and the second d brings "page;" before its
    // "draw;"; the last f has no drawing after it. That makes two pages.
    struct Row {
        const char* steps;
        int pages;
        const char* host;  // what the host printer was asked
    } rows[] = {
        {"df", 1, "draw;end;"},
        {"f", 1, "end;"},  // the print options' zero scale: one blank page
        {"", 1, "end;"},
        {"d", 1, "draw;end;"},
        {"ddf", 1, "draw;draw;end;"},
        {"dfdf", 2, "draw;page;draw;end;"},
        {"dff", 1, "draw;end;"},
        {"dffdf", 2, "draw;page;draw;end;"},
        {"of", 1, "end;"},
        {"dfof", 1, "draw;end;"},
    };
    CountingBackend backend;
    kv::SetPrinterBackend(&backend);
    Quad q;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(std::string("steps \"") + row.steps + "\"");
        // Each row has a document name of its own, so its PDF is the one numbered 1.
        const std::string doc = "PAGES" + std::to_string(i);
        for (const bool pdf : {true, false}) {
            HDC dc = pdf ? CreateDC("PDFPRINT", "Korvalen PDF", "C:\\PRINTS\\PAGES", nullptr)
                         : CreateDC("CUPS", "Office_Laser", "Office_Laser", nullptr);
            ASSERT_TRUE(dc);
            ASSERT_EQ(Escape(dc, STARTDOC, static_cast<int>(doc.size()), doc.c_str(), nullptr), 1);
            for (const char* step = row.steps; *step; ++step) {
                if (*step == 'f') {
                    EXPECT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 1);
                } else {
                    // 2500 lies to the right of the 2400 units that can be printed, so the picture
                    // misses the page entirely. The call still reports its two scan lines, yet the
                    // page must not count as drawn on.
                    const int x = *step == 'd' ? 100 : 2500;
                    EXPECT_EQ(StretchDIBits(dc, x, 100, 200, 200, 0, 0, 2, 2, q.bits, &q.info, DIB_RGB_COLORS, SRCCOPY),
                              2);
                }
            }
            EXPECT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), 1);
            DeleteDC(dc);
            if (pdf) {
                EXPECT_EQ(PdfPages(home + "/drive_c/PRINTS/PAGES/" + doc + "-1.pdf"), row.pages);
            } else {
                EXPECT_EQ(backend.log, row.host);
            }
        }
    }
    kv::SetPrinterBackend(nullptr);
}

}  // namespace
