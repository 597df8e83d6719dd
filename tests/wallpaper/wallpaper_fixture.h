// One data folder for the whole test program, with a name no shell could
// take unquoted, and BMP files made by ImageMagick from pixels we choose.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "tool_run.h"

namespace wptest {

std::string& Home();
std::string& Root();
std::string JournalPath();

using kvtest::Quote;
using kvtest::Shell;

// width x height pixels 0x00RRGGBB, top row first, written as a BMP by ImageMagick.
bool MakeBmp(const std::string& hostPath, int width, int height, const std::vector<std::uint32_t>& pixels);

struct Png {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF; }
};
bool ReadPng(const std::string& path, Png* png);
std::string ReadFile(const std::string& path);

}  // namespace wptest
