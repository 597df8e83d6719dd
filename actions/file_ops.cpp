/*
 * These helpers work out DOS names, test and erase files, and manage owned strings and the cursor.
 * A postponed deletion runs through a hold: HoldFile takes it, PendingFileExists and
 * DeletePendingFile go by it, or by the path when it is 0, and HoldFile with null gives it up.
 * Deriving a sibling name is pure text work and touches no disk.
 */
#include "actions/file_ops.h"

#include <cstring>
#include <strings.h>

#include "app/globals.h"
#include "kernel/kernel.h"
#include "user/user.h"

namespace {
constexpr unsigned AnyFile = FA_RDONLY | FA_HIDDEN | FA_SYSTEM | FA_ARCH;
}  // namespace

bool FileExists(LPCSTR path) {
    if (path == nullptr || *path == '\0') return false;
    // A hidden or system file exists as well: asking only for ordinary
    // entries would miss them, and a hidden original could not be deleted.
    DosFindData found;
    return DosFindFirst(path, AnyFile, &found) == 0;
}

bool DeleteDosFile(LPCSTR path) {
    DosSetFileAttr(path, 0);
    return DosUnlink(path) == 0;
}

void HoldFile(UINT& held, LPCSTR path) {
    if (held != 0) DosReleaseHold(held);
    held = path != nullptr ? DosHoldFile(path) : 0;
}

void HoldPendingFile(LPCSTR path) { HoldFile(TempBitmapFile, path); }

bool PendingFileExists(LPCSTR path, UINT held) {
    return held != 0 ? DosHeldFileExists(held) != FALSE : FileExists(path);
}

bool DeletePendingFile(LPCSTR path, UINT held) {
    if (held == 0) return DeleteDosFile(path);
    // The hold stays in place here; the caller still has to release it through HoldFile.
    return DosUnlinkHeld(held) == 0;
}

std::string ReplaceLastFour(LPCSTR path, LPCSTR extension) {
    std::string result = path ? path : "";
    std::size_t nameStart = result.find_last_of("\\:");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    const std::size_t nameLength = result.size() - nameStart;
    // "C:\A.GIF" with ".BMP" gives "C:\A.BMP" here; "C:\X.Y" has a name of only three characters
    // and goes on below.
    if (nameLength >= 4) {
        result.replace(result.size() - 4, 4, extension);
        return result;
    }
    const std::size_t dot = result.find_last_of('.');
    // A dot in a directory does not count: "C:\A.B\CD" becomes "C:\A.B\CD.BMP".
    if (dot != std::string::npos && dot >= nameStart) result.erase(dot);
    return result + extension;
}

std::string SiblingBitmapName(LPCSTR path) { return ReplaceLastFour(path, ".BMP"); }

std::string AbsoluteDosPath(LPCSTR path) {
    if (path == nullptr || *path == '\0') return std::string();
    if (std::strchr(path, ':') != nullptr || path[0] == '\\') return path;
    std::string current = DosGetCurrentDirectory();
    if (current.empty()) return path;
    if (current.back() != '\\') current += '\\';
    return current + path;
}

bool SameDosFile(LPCSTR a, LPCSTR b) {
    // Equal text answers without the disk, so it holds even for a file not yet written; differing
    // names match only if both exist.
    if (strcasecmp(a, b) == 0) return true;
    DosFindData first;
    DosFindData second;
    if (DosFindFirst(a, AnyFile, &first) != 0 || DosFindFirst(b, AnyFile, &second) != 0) return false;
    return !first.hostPath.empty() && first.hostPath == second.hostPath;
}

char* CopyString(LPCSTR text) {
    if (text == nullptr) return nullptr;
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

void ReplaceString(char*& slot, LPCSTR text) {
    // Copied before the old value is freed, since text may point into slot itself.
    char* copy = CopyString(text);
    delete[] slot;
    slot = copy;
}

void ShowWaitCursor() { SetCursor(LoadCursor(nullptr, MAKEINTRESOURCE(IDC_WAIT))); }

void ShowArrowCursor() { SetCursor(LoadCursor(nullptr, MAKEINTRESOURCE(IDC_ARROW))); }
