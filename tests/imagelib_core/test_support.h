// Fixtures shared by the core's tests: a scratch folder, running tools
// without a shell (tool_run.h), and ImageMagick's view of a file's pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/image.h"
#include "tool_run.h"

namespace kvtest {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// True when ImageMagick runs; when it does not, the calling test fails with
// the name of the package to install.
bool haveImageMagick();

// ImageMagick's decode of a file as 8-bit RGB rows, with its size.
struct Reference {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};
std::optional<Reference> imageMagickPixels(const fs::path& file);

// Makes a file with ImageMagick's convert: args are the options between
// the input and the output.
bool convert(const std::vector<std::string>& args);

std::vector<std::uint8_t> readFile(const fs::path& file);
void writeFile(const fs::path& file, const std::vector<std::uint8_t>& bytes);

// Counts pixels that differ from the reference by more than tolerance in
// any channel; prints the first few.
std::size_t differingPixels(const img::Image& image, const Reference& ref, int tolerance,
                            std::string* firstDifferences);

// A small image whose red, green and blue all differ, so a channel swap or
// a flipped row shows.
img::Image gradient(int width, int height);

}  // namespace kvtest
