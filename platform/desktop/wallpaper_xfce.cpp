// XFCE: xfconf's xfce4-desktop channel, one last-image and image-style
// property for each monitor and workspace it knows.
#include <sstream>

#include "desktop/wallpaper_host.h"

namespace kv::wallpaper {

namespace {
// xfdesktop's styles: 0 none, 1 centred, 2 tiled, 3 stretched, 4 scaled
// (fit), 5 zoomed (fill), 6 spanning screens.
const char* ImageStyle(Style style) {
    switch (style) {
    case Style::Tile: return "2";
    case Style::Center: return "1";
    case Style::Stretch: return "3";
    case Style::Fit: return "4";
    case Style::Fill: return "5";
    case Style::Span: return "6";
    }
    return "2";
}
}  // namespace

bool ShowOnXfce(const Request& request) {
    std::string listing;
    // Nothing has been set yet when the listing fails, so false here leaves the desktop as it was.
    if (RunHelper({"xfconf-query", "-c", "xfce4-desktop", "-l"}, &listing) != 0) return false;
    std::vector<std::string> images;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const std::string suffix = "/last-image";
        // The strict size test keeps the subtraction from wrapping on short lines and skips a bare
        // /last-image.
        if (line.size() > suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
            images.push_back(line);
    }
    // Without an image the style becomes 0 and last-image keeps its old path, as both branches
    // below write it only for an image.
    const std::string style = !request.image ? "0" : ImageStyle(request.style);
    bool ok = true;
    if (images.empty()) {
        const std::string base = "/backdrop/screen0/monitor0/workspace0/";
        if (request.image)
            ok = RunHelper({"xfconf-query", "-c", "xfce4-desktop", "-p", base + "last-image", "-n", "-t", "string",
                            "-s", request.png}) == 0;
        return RunHelper({"xfconf-query", "-c", "xfce4-desktop", "-p", base + "image-style", "-n", "-t", "int", "-s",
                          style}) == 0 &&
               ok;
    }
    for (const std::string& property : images) {
        // The slash stays: /backdrop/screen0/monitor0/workspace1/last-image gives
        // /backdrop/screen0/monitor0/workspace1/image-style.
        const std::string styleProperty =
            property.substr(0, property.size() - std::string("last-image").size()) + "image-style";
        if (request.image)
            ok = RunHelper({"xfconf-query", "-c", "xfce4-desktop", "-p", property, "-s", request.png}) == 0 && ok;
        // The helper call stands before && ok, so one failing property does not stop the rest from
        // being set, yet the result stays false.
        ok = RunHelper({"xfconf-query", "-c", "xfce4-desktop", "-p", styleProperty, "-s", style}) == 0 && ok;
    }
    return ok;
}

}  // namespace kv::wallpaper
