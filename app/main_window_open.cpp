// OpenImageFile: every image that reaches the program is split, classified
// by its extension and sent on as the program mode says.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "actions/file_ops.h"
#include "actions/image_class.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "view/bit_window.h"

namespace {

void CopyCut(char* destination, std::size_t capacity, LPCSTR begin, std::size_t length) {
    length = std::min(length, capacity - 1);
    std::memcpy(destination, begin, length);
    destination[length] = '\0';
}

void UpperCase(char* text) {
    for (; *text != '\0'; ++text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

}  // namespace

void TMainWindow::OpenImageFile(LPCSTR path) {
    char argument[256] = {};
    std::strncpy(argument, path ? path : "", sizeof argument - 1);

    ShowWaitCursor();
    const std::string loading = std::string("LOADING ") + argument;
    SetCaption(loading.c_str());

    // The name begins after the last backslash, else after the last colon;
    // the extension at the first dot of the name.
    LPCSTR name = std::strrchr(argument, '\\');
    if (name == nullptr) name = std::strrchr(argument, ':');
    name = name == nullptr ? argument : name + 1;
    LPCSTR dot = std::strchr(name, '.');
    LPCSTR nameEnd = dot != nullptr ? dot : name + std::strlen(name);

    CopyCut(FileDir, sizeof FileDir, argument, static_cast<std::size_t>(name - argument));
    CopyCut(FileName, sizeof FileName, name, static_cast<std::size_t>(nameEnd - name));
    CopyCut(FileExt, sizeof FileExt, nameEnd, std::strlen(nameEnd));

    char working[sizeof FileDir + sizeof FileName + sizeof FileExt] = {};
    std::strcat(working, FileDir);
    std::strcat(working, FileName);
    std::strcat(working, FileExt);
    UpperCase(working);
    UpperCase(FileExt);

    if (ViewMode && ViewCount > 0) CloseViewWindows();

    // Content decides only for names the nine patterns refuse.
    ImageClass kind = ClassifyExtension(FileExt);
    if (kind == ImageClass::Unsupported) {
        const FormatsSetting formats = ReadFormatsSetting();
        kind = ClassifyContent(working, formats);
        if (kind == ImageClass::Unsupported) HintAtFormatsSetting(working, formats);
    }
    if (kind == ImageClass::Unsupported) {
        MessageBox(HWindow, FileExt, "File format not supported", MB_ICONEXCLAMATION | MB_OK);
    } else if (ViewMode) {
        // A window whose image did not load has told the user already.
        TBitWindow* window = new TBitWindow(this, working);
        if (window->Loaded())
            GetApplication()->MakeWindow(window);
        else
            delete window;
    } else if (CompressMode && kind == ImageClass::Other) {
        MessageBox(HWindow, "File already in compressed format", working, MB_ICONHAND | MB_OK);
    } else {
        INT16 result;
        if (CompressMode)
            result = CompressImageFile(working);
        else if (kind == ImageClass::Uncompressed)
            result = InstallUncompressedWallpaper(working);
        else
            result = InstallWallpaper(working);
        if (result == -1) MessageBox(HWindow, "Unable to load File", working, MB_ICONHAND | MB_OK);
        ImageHandle = IMG_NONE;
    }

    RestoreTitle();
}

void TMainWindow::RestoreTitle() {
    SetCaption(AppName);
    ShowArrowCursor();
}

void TMainWindow::CloseViewWindows() {
    // Closing removes the window from the children: work on a copy.
    std::vector<TBitWindow*> views;
    for (TWindowsObject* child : Children()) {
        if (auto* view = dynamic_cast<TBitWindow*>(child)) views.push_back(view);
    }
    for (TBitWindow* view : views) view->ShutDownWindow();
}
