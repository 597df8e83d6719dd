// Build tool: writes the program's own 32x32 icon as the hicolor theme's PNGs.
//   korvalen-make-icons OUTDIR SIZE...   ->  OUTDIR/<S>x<S>/apps/korvalen.png
// The icon is pixel art: each size is first blown up by whole pixels
// (nearest neighbour) to the first multiple of 32 at least as large, then,
// where that is larger than asked, averaged down by area. Sizes that are
// multiples of 32 stay exact blocks; the others soften only along the edges
// of the icon's own pixels instead of dropping or doubling rows.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <zlib.h>

#include "resources/resources.h"

// The tool links icon.cpp alone; registering is the program's business.
void RegisterIconResource(const IconTemplate&) {}

namespace {

constexpr int IconSize = 32;

struct Rgb {
    double r = 0, g = 0, b = 0;
};

using Picture = std::vector<Rgb>;  // size x size, row by row

Picture Blown(int factor) {
    const IconTemplate& icon = ProgramIcon();
    const int size = IconSize * factor;
    Picture out(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const RGBQUAD& c = icon.palette[icon.pixels[(y / factor) * IconSize + x / factor] & 15];
            out[static_cast<std::size_t>(y) * size + x] = {double(c.rgbRed), double(c.rgbGreen), double(c.rgbBlue)};
        }
    }
    return out;
}

// How much of source cell j (of n) falls in destination cell i (of m),
// in units of a destination cell.
double Overlap(int i, int m, int j, int n) {
    const double lo = std::max(double(i) / m, double(j) / n);
    const double hi = std::min(double(i + 1) / m, double(j + 1) / n);
    return hi > lo ? (hi - lo) * m : 0.0;
}

// One line of n samples (the first at in[from], each next one `step` on)
// averaged by area down to m samples, written likewise to out.
void AverageLine(const Picture& in, std::size_t from, std::size_t step, int n, int m, Picture& out, std::size_t to,
                 std::size_t outStep) {
    for (int i = 0; i < m; ++i) {
        Rgb sum;
        for (int j = i * n / m; j < n && j <= (i + 1) * n / m; ++j) {
            const double w = Overlap(i, m, j, n);
            const Rgb& p = in[from + static_cast<std::size_t>(j) * step];
            sum.r += w * p.r;
            sum.g += w * p.g;
            sum.b += w * p.b;
        }
        out[to + static_cast<std::size_t>(i) * outStep] = sum;
    }
}

// Area average of an n x n picture down to m x m (m <= n), one axis at a time.
Picture Averaged(const Picture& in, int n, int m) {
    if (n == m) return in;
    const auto un = static_cast<std::size_t>(n), um = static_cast<std::size_t>(m);
    Picture rows(un * um);
    for (std::size_t y = 0; y < un; ++y) AverageLine(in, y * un, 1, n, m, rows, y * um, 1);
    Picture out(um * um);
    for (std::size_t x = 0; x < um; ++x) AverageLine(rows, x, um, n, m, out, x, um);
    return out;
}

void Put32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

void Chunk(std::vector<unsigned char>& png, const char* type, const std::vector<unsigned char>& data) {
    Put32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, png.data() + start, static_cast<uInt>(png.size() - start));
    Put32(png, static_cast<std::uint32_t>(crc));
}

// An 8-bit RGB PNG; nothing in it depends on when or where it was made.
bool WritePng(const std::filesystem::path& path, const Picture& picture, int size) {
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<std::size_t>(size) * (3 * size + 1));
    for (int y = 0; y < size; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < size; ++x) {
            const Rgb& p = picture[static_cast<std::size_t>(y) * size + x];
            for (double v : {p.r, p.g, p.b})
                raw.push_back(static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 255.0))));
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return false;
    packed.resize(packedSize);

    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<unsigned char> header;
    Put32(header, static_cast<std::uint32_t>(size));
    Put32(header, static_cast<std::uint32_t>(size));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", {});

    const std::filesystem::path partial = path.string() + ".part";
    std::FILE* f = std::fopen(partial.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    if (std::fclose(f) != 0 || !written) return false;
    std::error_code ec;
    std::filesystem::rename(partial, path, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTDIR SIZE...\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    for (int a = 2; a < argc; ++a) {
        const int size = std::atoi(argv[a]);
        if (size < 1 || size > 1024) {
            std::fprintf(stderr, "%s: bad size %s\n", argv[0], argv[a]);
            return 2;
        }
        const int factor = (size + IconSize - 1) / IconSize;
        const Picture picture = Averaged(Blown(factor), IconSize * factor, size);
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path dir = root / name / "apps";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec || !WritePng(dir / "korvalen.png", picture, size)) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], (dir / "korvalen.png").c_str());
            return 1;
        }
    }
    return 0;
}
