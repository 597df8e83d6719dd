// sway: "output * bg FILE MODE COLOUR" through swaymsg. swaymsg joins its
// arguments into one command that sway parses again (and sway expands the
// file name like a shell word), so the file it is given must be a plain
// name: a picture whose path holds anything else is copied into a private
// folder with a plain name first.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "desktop/wallpaper_host.h"

namespace kv::wallpaper {

// sway's and swaybg's modes. Neither spans: each output is filled.
const char* BackgroundMode(Style style) {
    switch (style) {
    case Style::Tile: return "tile";
    case Style::Center: return "center";
    case Style::Stretch: return "stretch";
    case Style::Fit: return "fit";
    case Style::Fill:
    case Style::Span: return "fill";
    }
    return "tile";
}

namespace {

bool PlainPath(const std::string& path) {
    for (const unsigned char c : path)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
              c == '_' || c == '-'))
            return false;
    return !path.empty();
}

// A folder only we can write, with a plain name.
std::string PrivateFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base = runtime && PlainPath(runtime) ? runtime : "/tmp";
    std::string folder = base + "/korvalen-wallpaper-" + std::to_string(getuid());
    mkdir(folder.c_str(), 0700);
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 0077))
        return {};
    return folder;
}

}  // namespace

bool ShowOnSway(const Request& request) {
    const std::string colour = HexColour(request.background);
    if (!request.image) return RunHelper({"swaymsg", "output", "*", "bg", colour, "solid_color"}) == 0;
    std::string file = request.png;
    if (!PlainPath(file)) {
        const std::string folder = PrivateFolder();
        if (folder.empty()) return false;
        const std::size_t slash = file.find_last_of('/');
        std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
        if (!PlainPath(name)) name = "wallpaper.png";
        const std::string copy = folder + "/" + name;
        std::ifstream in(file, std::ios::binary);
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
        out.close();
        if (!in || !out) return false;
        // Only the newest copy is kept.
        static std::string previousCopy;
        if (!previousCopy.empty() && previousCopy != copy) unlink(previousCopy.c_str());
        previousCopy = copy;
        file = copy;
    }
    return RunHelper({"swaymsg", "output", "*", "bg", file, BackgroundMode(request.style), colour}) == 0;
}

}  // namespace kv::wallpaper
