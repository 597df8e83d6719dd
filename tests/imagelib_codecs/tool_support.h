// Helpers for codec tests: run the reference tools without a shell, read
// their decode, and compare pixels.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/image.h"

namespace codectest {

// Runs argv[0] from PATH with the rest as arguments; stdout is returned,
// stderr dropped. ok is false when the program failed.
struct ToolRun {
    bool ok = false;
    std::vector<std::uint8_t> out;
};
ToolRun runTool(const std::vector<std::string>& argv);
// Runs the tool; a failure names the command. Callers assert on it, so a
// failed run stops the test.
[[nodiscard]] ::testing::AssertionResult mustRun(const std::vector<std::string>& argv);

// A decode by ImageMagick: RGB and, where the file has one, alpha.
struct Reference {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;    // 3 bytes a pixel
    std::vector<std::uint8_t> alpha;  // empty, or 1 byte a pixel
};
// Decodes the first image of path with ImageMagick (extra options go
// before the output); false when ImageMagick cannot read it.
bool referenceDecode(const std::filesystem::path& path, Reference& out, const std::vector<std::string>& options = {});

std::vector<std::uint8_t> readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A fresh directory under the test temp directory, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The largest per-channel difference between image and reference over the
// pixels the reference shows opaque; -1 and a reason when sizes differ.
int maxDifference(const img::Image& image, const Reference& reference, std::string* why = nullptr);
// Every pixel of two images, looked up through their palettes.
int maxDifference(const img::Image& a, const img::Image& b);
double psnr(const img::Image& a, const img::Image& b);

// A test picture whose red and blue differ everywhere, with smooth ramps
// and sharp edges, written as a 24-bit PPM.
img::Image testPicture(int width, int height);
void writePpm(const std::filesystem::path& path, const img::Image& image);

// The shared corpus folder. The corpus tests are built only when it was there
// at configure time, so here its absence is a failure, never a skip.
std::string corpusDir();

// Success when ImageMagick's convert lists `format` as readable; otherwise a
// failure naming the Debian package that brings that reader, so a missing
// reference decoder reads as such and not as a pixel difference.
::testing::AssertionResult imageMagickReads(const std::string& format, const std::string& package);

}  // namespace codectest
