// Binary PPM (P6, 8 bits a sample) as pdftoppm and ImageMagick write it:
// the way a test reads back pixels another program rendered.
#pragma once

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace kvtest {

struct Ppm {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, top row first
    std::uint32_t at(int x, int y) const {
        const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
        return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
};

// Nothing when the data is not a whole 8-bit P6 picture.
inline std::optional<Ppm> parsePpm(const std::string& data) {
    std::size_t pos = 0;
    auto number = [&](int* value) {
        while (pos < data.size() && (std::isspace(static_cast<unsigned char>(data[pos])) || data[pos] == '#')) {
            if (data[pos] == '#')
                while (pos < data.size() && data[pos] != '\n') ++pos;
            else
                ++pos;
        }
        if (pos >= data.size() || !std::isdigit(static_cast<unsigned char>(data[pos]))) return false;
        long v = 0;
        while (pos < data.size() && std::isdigit(static_cast<unsigned char>(data[pos])) && v < 1'000'000)
            v = v * 10 + (data[pos++] - '0');
        *value = static_cast<int>(v);
        return true;
    };
    if (data.compare(0, 2, "P6") != 0) return std::nullopt;
    pos = 2;
    Ppm ppm;
    int maxval = 0;
    if (!number(&ppm.width) || !number(&ppm.height) || !number(&maxval) || maxval != 255) return std::nullopt;
    ++pos;  // the one white space character before the samples
    const std::size_t size = static_cast<std::size_t>(ppm.width) * static_cast<std::size_t>(ppm.height) * 3;
    if (pos > data.size() || data.size() - pos < size) return std::nullopt;
    ppm.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(pos),
                   data.begin() + static_cast<std::ptrdiff_t>(pos + size));
    return ppm;
}

inline std::optional<Ppm> readPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return parsePpm(std::string(std::istreambuf_iterator<char>(in), {}));
}

}  // namespace kvtest
