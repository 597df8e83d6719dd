/*
 * Sorts a file into uncompressed, other or unsupported, first by its extension and then, if the
 * caller asks, by its content. CutExtension prepares the upper-case text that ClassifyExtension
 * matches. For a name refused there, ClassifyContent asks the imaging library what the file holds
 * and lets the Formats setting decide. The hint function keeps a flag for the whole run, so it
 * writes at most one line.
 */
#include "actions/image_class.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "imaging/imaging_library.h"
#include "kernel/kernel.h"
#include "settings/settings_keys.h"

namespace {

struct ExtensionPattern {
    const char* pattern;
    ImageClass kind;
};
constexpr ExtensionPattern Patterns[] = {
    {".BMP", ImageClass::Uncompressed}, {".GIF", ImageClass::Other},        {".TIF", ImageClass::Other},
    {".PCX", ImageClass::Uncompressed}, {".TGA", ImageClass::Uncompressed}, {".JPG", ImageClass::Other},
    {".WMF", ImageClass::Other},        {".WPG", ImageClass::Other},        {".PCT", ImageClass::Other},
};

// A range test: it holds only while the codes from PNG to JXL stay contiguous.
bool IsTodaysFormat(INT16 content) { return content >= IMG_CONTENT_PNG && content <= IMG_CONTENT_JXL; }

const char* ContentName(INT16 content) {
    // Indexed by content code, so the order must follow the IMG_CONTENT values.
    static const char* const Names[] = {"",    "BMP",  "GIF", "TIFF", "PCX",  "TGA",       "JPEG",   "WMF",
                                        "WPG", "PICT", "PNG", "WebP", "AVIF", "HEIC/HEIF", "JPEG XL"};
    return content >= 0 && content <= IMG_CONTENT_JXL ? Names[content] : "";
}

}  // namespace

FormatsSetting ReadFormatsSetting() {
    char value[16] = {};
    GetPrivateProfileString(ImagingSection, KeyFormats, "modern", value, sizeof value, ProgramIni);
    std::string text(value);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (text == "all") return FormatsSetting::All;
    if (text == "classic") return FormatsSetting::Classic;
    return FormatsSetting::Modern;
}

ImageClass ClassifyExtension(LPCSTR extension) {
    for (const ExtensionPattern& p : Patterns) {
        // The match is case-sensitive and the patterns are upper case, so a lower-case extension
        // is unsupported.
        if (std::strstr(extension, p.pattern) != nullptr) return p.kind;
    }
    return ImageClass::Unsupported;
}

void CutExtension(LPCSTR name, char (&extension)[5]) {
    extension[0] = '\0';
    LPCSTR dot = std::strchr(name, '.');
    if (dot == nullptr) return;
    std::size_t n = 0;
    // "photo.tiff" gives ".TIF" and matches a pattern; "photo.jpeg" gives ".JPE" and matches none,
    // which leaves it to its content.
    for (; n < 4 && dot[n] != '\0'; ++n)
        extension[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(dot[n])));
    extension[n] = '\0';
}

ImageClass ClassifyContent(LPCSTR path, FormatsSetting setting) {
    // Classic returns before the file is looked at.
    if (setting == FormatsSetting::Classic) return ImageClass::Unsupported;
    const INT16 content = ImgFileFormat(path);
    if (IsTodaysFormat(content)) return ImageClass::Other;
    // Under modern, a BMP with a foreign extension stops here; under all it goes on and is classed
    // as uncompressed.
    if (setting != FormatsSetting::All || content == IMG_CONTENT_NONE) return ImageClass::Unsupported;
    const bool uncompressed = content == IMG_CONTENT_BMP || content == IMG_CONTENT_PCX || content == IMG_CONTENT_TGA;
    return uncompressed ? ImageClass::Uncompressed : ImageClass::Other;
}

void HintAtFormatsSetting(LPCSTR path, FormatsSetting setting) {
    static bool said = false;
    if (said || setting == FormatsSetting::All) return;
    const INT16 content = ImgFileFormat(path);
    if (content == IMG_CONTENT_NONE) return;
    // Today's formats are refused only by classic; the nine formats under
    // another name by all but all.
    const char* value = IsTodaysFormat(content) ? "modern" : "all";
    // Set only once a picture is recognised, so a refused non-picture does not use up the single
    // hint.
    said = true;
    char line[400];
    std::snprintf(line, sizeof line, "korvalen: %s is a %s picture; [%s] %s=%s in %s opens it\n", path,
                  ContentName(content), ImagingSection, KeyFormats, value, ProgramIni);
    OutputDebugString(line);
}
