// korvalen-img: the imaging core from the command line, for scripts and for
// checking files by hand.
//   korvalen-img info FILE...      size and depth from the header
//   (a damaged file's pixels are not looked at; convert reads them)
//   korvalen-img convert IN OUT [--code N] [--reduce] [--as-stored]
//   korvalen-img --help | --version
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/codec.h"

namespace {

#ifndef KV_VERSION
// Turns a command line into calls on the imaging core. main picks the command by its first word
// and hands the remaining words to info, which probes each file, or to convert, which settles its
// options and the output format before it decodes, optionally reduces, and saves. The status is 0
// on success and 1 on any failure. The version here is a fallback that a build can replace by
// defining KV_VERSION.
#define KV_VERSION "0"
#endif

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: korvalen-img info FILE...\n"
                 "       korvalen-img convert IN OUT [--code N] [--reduce] [--as-stored]\n"
                 "       korvalen-img --help | --version\n"
                 "  --code N   save format code: -1 (default) by OUT's extension .BMP .GIF .JPG .TIF .PNG,\n"
                 "             9 compressed TIFF\n"
                 "  --reduce   reduce a 24-bit image to 8 bits before saving\n"
                 "  --as-stored  keep the pixels as the file stores them: no turn by the EXIF\n"
                 "             orientation, no conversion from an embedded colour profile to sRGB\n"
                 "  info reads each file's header only (sizes of the upright picture);\n"
                 "  convert decodes the pixels\n"
                 "  reads BMP, GIF, TIFF, PCX, TGA, JPEG, WMF, WPG, PICT, PNG, WebP, AVIF, HEIC/HEIF and JPEG XL\n"
                 "  by content, whatever the program's [imaging] Formats setting\n");
}

// Returns the failure status so that callers can leave with it directly; --help calls printUsage
// itself, for stdout and status 0.
int usage() {
    printUsage(stderr);
    return 1;
}

// An unreadable file does not stop the run: its line takes its place among the others on stdout,
// and one failure is enough to make the status 1.
int info(const std::vector<std::string>& files) {
    int failed = 0;
    for (const auto& file : files) {
        auto decoded = img::probeFile(file, img::Limits{});
        if (decoded)
            std::printf("%s: %d x %d, %d bits per pixel\n", file.c_str(), decoded->width, decoded->height,
                        decoded->depth);
        else {
            std::printf("%s: cannot be read: %s\n", file.c_str(), decoded.error().message.c_str());
            ++failed;
        }
    }
    // stdout may be buffered while stderr is not; without the flush the summary could appear ahead
    // of the file lines it sums up.
    std::fflush(stdout);
    if (failed) std::fprintf(stderr, "korvalen-img: %d of %zu files cannot be read\n", failed, files.size());
    return failed ? 1 : 0;
}

bool parseCode(const std::string& text, int* code) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The empty text needs its own test, since strtol would give 0 with end on the terminator.
    // "9x" fails because end stops on the x. A number too large for long is clamped by strtol and
    // so falls outside the 16-bit range. On failure *code keeps its old value.
    if (text.empty() || *end != '\0' || value < -32768 || value > 32767) return false;
    *code = static_cast<int>(value);
    return true;
}

bool isPngName(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char for
    // bytes above 127.
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

int convert(const std::vector<std::string>& args) {
    std::vector<std::string> names;
    int code = -1;
    bool reduce = false;
    img::Limits limits;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--reduce") {
            reduce = true;
        } else if (args[i] == "--as-stored") {
            limits.autoOrient = false;
            limits.colourManage = false;
        } else if (args[i] == "--code") {
            if (i + 1 >= args.size() || !parseCode(args[i + 1], &code)) {
                std::fprintf(stderr, "korvalen-img: --code needs a number\n");
                return 1;
            }
            // Steps over the number, so that "--code -1" does not have its -1 collected as a file
            // name.
            ++i;
        } else if (args[i].size() > 1 && args[i][0] == '-' && args[i][1] == '-') {
            std::fprintf(stderr, "korvalen-img: unknown option %s\n", args[i].c_str());
            return 1;
        } else {
            // A word with a single dash, such as "-x", lands here as a file name; only two dashes
            // mark an option.
            names.push_back(args[i]);
        }
    }
    if (names.size() != 2) return usage();
    // PNG is written here only; the program's own saves keep their four formats.
    auto format = img::saveFormatFor(code, names[1]);
    // Applies only when no code was asked for: an explicit code without a format stays an error
    // even if the name ends in .png.
    if (!format && code == -1 && isPngName(names[1])) format = img::SaveFormat::Png;
    if (!format) {
        std::fprintf(stderr, "korvalen-img: %s: no save format for code %d and this extension\n", names[1].c_str(),
                     code);
        return 1;
    }
    std::string note;
    auto decoded = img::decodeFile(names[0], limits, &note);
    if (!decoded) {
        std::fprintf(stderr, "korvalen-img: %s: %s\n", names[0].c_str(), decoded.error().message.c_str());
        return 1;
    }
    // A note comes with a successful decode, so it is reported and the conversion goes on.
    if (!note.empty()) std::fprintf(stderr, "korvalen-img: %s: %s\n", names[0].c_str(), note.c_str());
    if (reduce) {
        // The returned value is used only for its error; the save below takes the same decoded
        // image, which is reduced in place.
        if (auto reduced = img::reduceTo8Bit(decoded.value()); !reduced) {
            std::fprintf(stderr, "korvalen-img: %s: %s\n", names[0].c_str(), reduced.error().message.c_str());
            return 1;
        }
    }
    if (auto saved = img::saveFile(decoded.value(), names[1], *format, img::SaveOptions{}); !saved) {
        std::fprintf(stderr, "korvalen-img: %s\n", saved.error().message.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    if (command == "--help") {
        printUsage(stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("korvalen-img %s\n", KV_VERSION);
        return 0;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    // info needs at least one file, while convert counts its own names after taking out the
    // options.
    if (command == "info") return args.empty() ? usage() : info(args);
    if (command == "convert") return convert(args);
    return usage();
}
