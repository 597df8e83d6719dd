// GNOME, Cinnamon and MATE keep the wallpaper in GSettings. Values go to
// gsettings as GVariant text: strings single-quoted with \ and ' escaped.
#include "desktop/wallpaper_host.h"

namespace kv::wallpaper {

namespace {

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out + "'";
}

// The three desktops share GNOME's picture-options values.
const char* PictureOption(Style style) {
    switch (style) {
    case Style::Tile: return "'wallpaper'";
    case Style::Center: return "'centered'";
    case Style::Stretch: return "'stretched'";
    case Style::Fit: return "'scaled'";
    case Style::Fill: return "'zoom'";
    case Style::Span: return "'spanned'";
    }
    return "'wallpaper'";
}

bool Set(const char* schema, const char* key, const std::string& value) {
    return RunHelper({"gsettings", "set", schema, key, value}) == 0;
}

}  // namespace

bool ShowWithGsettings(HostKind kind, const Request& request) {
    const char* schema = kind == HostKind::Cinnamon ? "org.cinnamon.desktop.background"
                         : kind == HostKind::Mate   ? "org.mate.background"
                                                    : "org.gnome.desktop.background";
    bool ok = Set(schema, "primary-color", Quoted(HexColour(request.background)));
    if (!ok) return false;  // no gsettings, or not this desktop's schema
    Set(schema, "color-shading-type", "'solid'");
    if (!request.image) {
        // MATE's styles have no 'none': there no file name means no picture.
        if (kind == HostKind::Mate) return Set(schema, "picture-filename", "''");
        return Set(schema, "picture-options", "'none'");
    }
    if (kind == HostKind::Mate) {
        ok = Set(schema, "picture-filename", Quoted(request.png));
    } else {
        const std::string uri = Quoted(FileUri(request.png));
        ok = Set(schema, "picture-uri", uri);
        // GNOME 42 and later show this one while the dark style is on.
        if (kind == HostKind::Gnome) Set(schema, "picture-uri-dark", uri);
    }
    return Set(schema, "picture-options", PictureOption(request.style)) && ok;
}

}  // namespace kv::wallpaper
