// KDE Plasma: a desktop script through Plasma's D-Bus interface. The file
// reaches the script as a percent-escaped URI inside a JSON-escaped string,
// so no name can change what the script does.
#include <cstdio>

#include "desktop/wallpaper_host.h"

namespace kv::wallpaper {

namespace {

std::string JsString(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Plasma's fill modes: 0 stretched, 1 fitted, 2 cropped to fill, 3 tiled,
// 6 centred at its own size. It has no span: each screen is filled.
const char* FillMode(Style style) {
    switch (style) {
    case Style::Tile: return "3";
    case Style::Center: return "6";
    case Style::Stretch: return "0";
    case Style::Fit: return "1";
    case Style::Fill:
    case Style::Span: return "2";
    }
    return "3";
}

}  // namespace

std::string KdeScript(const Request& request) {
    const std::string colour = JsString(HexColour(request.background));
    std::string body;
    if (request.image) {
        body =
            "d.wallpaperPlugin = \"org.kde.image\";"
            "d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];"
            "d.writeConfig(\"Image\", " +
            JsString(FileUri(request.png)) +
            ");"
            "d.writeConfig(\"FillMode\", " +
            std::string(FillMode(request.style)) +
            ");"
            "d.writeConfig(\"Color\", " +
            colour + ");";
    } else {
        body =
            "d.wallpaperPlugin = \"org.kde.color\";"
            "d.currentConfigGroup = [\"Wallpaper\", \"org.kde.color\", \"General\"];"
            "d.writeConfig(\"Color\", " +
            colour + ");";
    }
    return "var all = desktops(); for (var i = 0; i < all.length; i++) { var d = all[i]; " + body + " }";
}

bool ShowOnKde(const Request& request) {
    const std::string script = KdeScript(request);
    for (const char* qdbus : {"qdbus6", "qdbus", "qdbus-qt5"}) {
        const int status =
            RunHelper({qdbus, "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript", script});
        if (status == 0) return true;
        if (status > 0) break;  // there, but Plasma refused: dbus-send will not do better
    }
    return RunHelper({"dbus-send", "--session", "--type=method_call", "--dest=org.kde.plasmashell", "/PlasmaShell",
                      "org.kde.PlasmaShell.evaluateScript", "string:" + script}) == 0;
}

}  // namespace kv::wallpaper
