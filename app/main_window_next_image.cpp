// Load Next Image: steps through the image directory in the order of the
// names, one file a command, remembering the place in KORVALEN.INI.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "actions/image_class.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "kernel/kernel.h"
#include "settings/settings_keys.h"

namespace {

const char* const CompressPatterns[] = {"\\*.BMP", "\\*.PCX", "\\*.WPG", "\\*.TGA", "\\*.WMF", "\\*.PCT"};
const char* const ImagePatterns[] = {"\\*.BMP", "\\*.GIF", "\\*.TIF", "\\*.PCX", "\\*.JPG",
                                     "\\*.WPG", "\\*.TGA", "\\*.WMF", "\\*.PCT"};

enum class NextVariant { Compress, View, Wallpaper };

// The listing lives in a list box that is never shown; its own sort puts
// the names of every pattern into one alphabetical order.
class HiddenListing {
public:
    explicit HiddenListing(HWND parent, DWORD sort = LBS_SORT) {
        box = CreateWindow("LISTBOX", nullptr,
                           WS_CHILD | WS_BORDER | WS_VSCROLL | WS_GROUP | WS_TABSTOP | LBS_NOTIFY | sort, 0, 0, 0, 0,
                           parent, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(ID_NEXTIMAGE_LIST)),
                           ProgramInstance, nullptr);
    }
    ~HiddenListing() {
        if (box != nullptr) DestroyWindow(box);
    }
    HiddenListing(const HiddenListing&) = delete;
    HiddenListing& operator=(const HiddenListing&) = delete;

    bool Made() const { return box != nullptr; }
    void List(const std::string& pattern) {
        SendMessage(box, LB_DIR, DDL_READWRITE, reinterpret_cast<LPARAM>(pattern.c_str()));
    }
    void Add(const std::string& name) { SendMessage(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str())); }
    LONG Count() { return static_cast<LONG>(SendMessage(box, LB_GETCOUNT, 0, 0)); }
    // The entry's text and its length as LB_GETTEXT gives it (LB_ERR for
    // an index past the end). Sized first: an entry never overruns.
    LONG Text(DWORD index, std::string& text) {
        text.clear();
        const LONG length = static_cast<LONG>(SendMessage(box, LB_GETTEXTLEN, index, 0));
        if (length < 0) return length;
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
        const LONG got =
            static_cast<LONG>(SendMessage(box, LB_GETTEXT, index, reinterpret_cast<LPARAM>(buffer.data())));
        if (got > 0) text.assign(buffer.data());
        return got;
    }
    // The same for an entry of a DOS listing, which always fits an 8.3
    // name: no buffer made for each of a folder's thousands of names.
    bool DosName(DWORD index, char (&name)[16]) {
        const LONG length = static_cast<LONG>(SendMessage(box, LB_GETTEXTLEN, index, 0));
        if (length <= 0 || length >= static_cast<LONG>(sizeof name)) return false;
        return SendMessage(box, LB_GETTEXT, index, reinterpret_cast<LPARAM>(name)) == length;
    }

private:
    HWND box = nullptr;
};

// Files the patterns leave out that their content lets in under the
// [imaging] Formats setting: a picture of today's formats named .PNG, .WEB,
// .HEI, ... (never by its name alone: a video .AVI is not an AVIF), or under
// `all` one of the nine formats under another name. Compress mode takes
// only the uncompressed class.
void ListByContent(HiddenListing& listing, HWND parent, const std::string& directory, NextVariant variant) {
    const FormatsSetting formats = ReadFormatsSetting();
    if (formats == FormatsSetting::Classic) return;
    HiddenListing every(parent, 0);
    if (!every.Made()) return;
    every.List(directory + "\\*.*");
    const LONG count = every.Count();
    std::string path;
    char name[16];
    for (LONG i = 0; i < count; ++i) {
        if (!every.DosName(static_cast<DWORD>(i), name)) continue;
        char extension[5];
        CutExtension(name, extension);
        if (ClassifyExtension(extension) != ImageClass::Unsupported) continue;  // listed by its pattern
        path.assign(directory).append("\\").append(name);
        const ImageClass kind = ClassifyContent(path.c_str(), formats);
        if (variant == NextVariant::Compress ? kind == ImageClass::Uncompressed : kind != ImageClass::Unsupported)
            listing.Add(name);
    }
}

// One step: 16-bit, so 65535 wraps to 0; past the end (or an error count)
// starts again at the first entry.
WORD Advance(WORD lastUsed, LONG count) {
    lastUsed = static_cast<WORD>(lastUsed + 1);
    if (static_cast<LONG>(static_cast<DWORD>(lastUsed)) >= count) lastUsed = 0;
    return lastUsed;
}

void WriteLastUsed(WORD lastUsed) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(lastUsed));
    WritePrivateProfileString(NumberSection, KeyLastUsed, text, ProgramIni);
}

void LoadNext(TMainWindow& window, NextVariant variant) {
    if (variant == NextVariant::View && ViewCount > 0) window.CloseViewWindows();
    window.ReleaseTempBitmap();

    HiddenListing listing(window.HWindow);
    if (!listing.Made()) return;

    const std::string directory = window.Options.Directory;
    if (variant == NextVariant::Compress) {
        for (const char* pattern : CompressPatterns) listing.List(directory + pattern);
    } else {
        for (const char* pattern : ImagePatterns) listing.List(directory + pattern);
    }
    ListByContent(listing, window.HWindow, directory, variant);
    const LONG count = listing.Count();

    if (variant == NextVariant::Compress && count == 0) {
        MessageBox(window.HWindow, "No uncompressed images in this directory", "Nothing to do", MB_OKCANCEL);
        return;
    }

    window.LastUsed = Advance(window.LastUsed, count);
    std::string entry;
    LONG length = listing.Text(window.LastUsed, entry);
    std::string candidate = directory + "\\" + entry;

    // Wallpaper mode skips the wallpaper it has just installed: one more
    // step when the last name opened occurs in the candidate.
    if (variant == NextVariant::Wallpaper && window.FileName[0] != '\0' &&
        candidate.find(window.FileName) != std::string::npos) {
        window.LastUsed = Advance(window.LastUsed, count);
        length = listing.Text(window.LastUsed, entry);
        candidate = directory + "\\" + entry;
    }

    if (length > 0) {
        window.OpenImageFile(candidate.c_str());
        WriteLastUsed(window.LastUsed);
    } else if (variant == NextVariant::Compress) {
        // The place is kept even when nothing could be taken.
        WriteLastUsed(window.LastUsed);
    } else {
        MessageBox(window.HWindow, "No image files in this directory",
                   variant == NextVariant::View ? "Nothing to do" : "Sorry, nothing to do", MB_OK);
    }
}

}  // namespace

void TMainWindow::LoadNextCompress() { LoadNext(*this, NextVariant::Compress); }

void TMainWindow::LoadNextView() { LoadNext(*this, NextVariant::View); }

void TMainWindow::LoadNextWallpaper() { LoadNext(*this, NextVariant::Wallpaper); }
