/*
 * Turns argv into a CommandLine, or into a single error sentence for the caller to print.
 * ParseCommandLine walks the arguments once and writes straight into the caller's struct, so after
 * a failure that struct is half filled. Every mode option goes through SetMode, which holds the
 * one-mode rule. Combinations that depend on the mode are judged after the walk, so the order of
 * the options doesn't matter to them.
 */
#include "startup/command_line.h"

#ifndef KV_VERSION
// Must be a string literal, since VersionText joins it to another literal at compile time.
#define KV_VERSION "0"
#endif

namespace kv::startup {
namespace {

// Spells a mode for error messages. Run has no option of its own and yields the empty string.
const char* ModeOption(Mode mode) {
    switch (mode) {
    case Mode::Help: return "--help";
    case Mode::Version: return "--version";
    case Mode::DosPath: return "--dos-path";
    case Mode::Restore: return "--restore";
    case Mode::Next: return "--next";
    case Mode::Run: break;
    }
    return "";
}

// Run doubles as "no mode chosen yet". Repeating one mode is accepted; a different second one
// fails and leaves the first in place: "--next --restore" reports "--next and --restore cannot be
// given together".
bool SetMode(CommandLine* line, Mode mode, std::string* error) {
    if (line->mode != Mode::Run && line->mode != mode) {
        *error = std::string(ModeOption(line->mode)) + " and " + ModeOption(mode) + " cannot be given together";
        return false;
    }
    line->mode = mode;
    return true;
}

}  // namespace

const char* VersionText() { return "korvalen " KV_VERSION; }

// The text is itself the format string, so a percent sign added to it must be doubled.
void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: korvalen [--shell=qt|headless] [--script=FILE] [--journal=FILE] [--style=STYLE] [--] [IMAGE]\n"
                 "       korvalen --next [--journal=FILE]\n"
                 "       korvalen --restore [--style=STYLE] [--journal=FILE]\n"
                 "       korvalen --dos-path HOSTPATH\n"
                 "       korvalen --help | --version\n"
                 "\n"
                 "  IMAGE            opened as the program mode says (wallpaper, view or compress)\n"
                 "  --shell=NAME     qt: windows on the display; headless: no windows\n"
                 "  --script=FILE    a scripted session: FILE plays the user\n"
                 "  --journal=FILE   append what the user would see to FILE, as JSON lines\n"
                 "  --style=STYLE    how the wallpaper covers each monitor, kept in WIN.INI for every later\n"
                 "                   one: tile, center, stretch, fit (whole, bars in the desktop colour),\n"
                 "                   fill (covers, cropped) or span (one picture across all monitors)\n"
                 "  --next           Load Next Image: the running copy does it, or one without windows\n"
                 "  --restore        show the wallpaper WIN.INI records on the desktop, then end\n"
                 "  --dos-path PATH  print the DOS path of a host path\n"
                 "  --help           this text\n"
                 "  --version        the program's version\n"
                 "\n"
                 "The data folder is $KORVALEN_HOME, by default ~/.local/share/korvalen.\n"
                 "Images: BMP, GIF, TIF, PCX, TGA, JPG, WMF, WPG and PCT files by their extension; and,\n"
                 "as [imaging] Formats= in KORVALEN.INI says, by their content:\n"
                 "  modern (the default)  also PNG, WebP, AVIF, HEIC/HEIF and JPEG XL files under any other name\n"
                 "  all                   also the nine formats under other names (.JPEG, .TIFF, .DIB, ...)\n"
                 "  classic               the nine extensions alone\n"
                 "[imaging] of its KORVALEN.INI: MaxMegapixels=256 the largest picture opened;\n"
                 "  AutoOrient=1 turns photos upright by their EXIF orientation (0: as stored);\n"
                 "  ColorManage=1 converts an embedded colour profile to sRGB (0: as stored).\n");
}

// main returns this 2 as the exit status, apart from the 1 and 4 it uses for later failures.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "korvalen: %s\n", message.c_str());
    PrintUsage(stderr);
    return 2;
}

// Expects a fresh CommandLine: args are appended, and a mode already set would count as chosen.
// *error is written only when the result is false.
bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* error) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // "-x" is a mistaken option, not an image; a file so named comes after "--".
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            // The size test comes before a[0], so an empty argument and a lone "-" land here as
            // images too.
            line->args.push_back(a);
            continue;
        }
        if (a == "--") {
            // A second "--" is an image name, because optionsEnded is tested first.
            optionsEnded = true;
        } else if (a.rfind("--shell=", 0) == 0) {
            // 8 is the length of "--shell=", so "--shell=qt" leaves "qt". A bare "--shell=" is
            // refused below, which keeps empty meaning "not given".
            line->shell = a.substr(8);
            if (line->shell != "qt" && line->shell != "headless") {
                *error = "unknown shell " + line->shell;
                return false;
            }
        } else if (a.rfind("--script=", 0) == 0) {
            // Not checked here; an empty value counts as no script. A repeated option overwrites
            // the earlier value.
            line->script = a.substr(9);
        } else if (a.rfind("--style=", 0) == 0) {
            line->style = a.substr(8);
            static const char* const styles[] = {"tile", "center", "stretch", "fit", "fill", "span"};
            bool known = false;
            for (const char* s : styles) known = known || line->style == s;
            if (!known) {
                *error = "unknown wallpaper style " + line->style + " (tile, center, stretch, fit, fill or span)";
                return false;
            }
        } else if (a.rfind("--journal=", 0) == 0) {
            line->journal = a.substr(10);
        } else if (a == "--dos-path") {
            if (i + 1 >= argc) {
                *error = "--dos-path needs a host path";
                return false;
            }
            if (!SetMode(line, Mode::DosPath, error)) return false;
            // Takes the next word whatever it looks like, even "--help", and steps past it so the
            // loop doesn't read it again.
            line->dosPathArg = argv[++i];
        } else if (a == "--help") {
            if (!SetMode(line, Mode::Help, error)) return false;
        } else if (a == "--version") {
            if (!SetMode(line, Mode::Version, error)) return false;
        } else if (a == "--restore") {
            if (!SetMode(line, Mode::Restore, error)) return false;
        } else if (a == "--next") {
            if (!SetMode(line, Mode::Next, error)) return false;
        } else {
            *error = "unknown option " + a;
            // "--shell qt" without the equals sign ends here too.
            return false;
        }
    }
    // --restore and --next act on the data folder alone, without a user.
    if (line->mode == Mode::Restore || line->mode == Mode::Next) {
        const std::string option = ModeOption(line->mode);
        // Both "--restore a.bmp" and "a.bmp --restore" are caught, as args is complete by now.
        if (!line->args.empty()) {
            *error = option + " takes no image";
            return false;
        }
        if (!line->script.empty()) {
            *error = option + " takes no script";
            return false;
        }
        if (!line->shell.empty()) {
            *error = option + " opens no window and takes no shell";
            return false;
        }
    }
    // --restore may carry a style: main records it before showing the wallpaper.
    if (line->mode == Mode::Next && !line->style.empty()) {
        *error = "--next takes no style: give it with the image or --restore";
        return false;
    }
    // Help, Version and DosPath pass with other valid options beside them; main acts on those
    // modes before it looks at the rest.
    return true;
}

}  // namespace kv::startup
