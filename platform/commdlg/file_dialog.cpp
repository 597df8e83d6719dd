// The open and save dialogs. The scripted user types a name; the person at
// a qt screen gets the shell's dialog. Either way the name is checked here,
// as the Windows dialog checked it: relative names start from the dialog's
// directory, the default extension is added to a name without one, a file
// or path that must exist is checked, and an existing file to be replaced
// is confirmed with a real message box.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "base/journal.h"
#include "commdlg/commdlg.h"
#include "shells/driver/shell_driver.h"
#include "kernel/kernel.h"
#include "user/host_input.h"
#include "user/scripted_user.h"
#include "user/user.h"

namespace {

// Each step passes a string and its null, so "BMP\0*.bmp\0\0" gives one pair and stops at the
// extra null. A null list gives no pairs.
std::vector<std::pair<std::string, std::string>> Filters(LPCSTR list) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!list) return out;
    const char* p = list;
    while (*p) {
        std::string description = p;
        p += description.size() + 1;
        // A description with no pattern after it ends the list and is kept with an empty pattern.
        if (!*p) {
            out.emplace_back(description, "");
            break;
        }
        std::string pattern = p;
        p += pattern.size() + 1;
        out.emplace_back(description, pattern);
    }
    return out;
}

std::string FilterText(const std::vector<std::pair<std::string, std::string>>& filters) {
    std::string text;
    for (const auto& [d, p] : filters) {
        if (!text.empty()) text += '|';
        text.append(d).append(1, '|').append(p);
    }
    return text;
}

// "\PICS" without a drive and "C:A.BMP" without a backslash both count, so neither is joined to
// the dialog's directory.
bool IsAbsoluteDos(const std::string& p) { return (p.size() >= 2 && p[1] == ':') || (!p.empty() && p[0] == '\\'); }

std::string JoinDos(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '\\' || dir.back() == ':') return dir + name;
    return dir + "\\" + name;
}

// Folds "." and ".." components of an absolute DOS path.
std::string Normalize(const std::string& path) {
    // The drive is set aside so that ".." can never remove it: "C:\A\..\..\B\.\X.BMP" becomes
    // "C:\B\X.BMP", the second ".." finding nothing left to drop. Doubled and trailing backslashes
    // vanish as empty parts.
    std::string drive;
    std::string rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        drive = rest.substr(0, 2);
        rest = rest.substr(2);
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        std::string part = rest.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    // The result always has a backslash after the drive, so a path with no parts left is the root
    // "C:\" and "C:A.BMP" becomes "C:\A.BMP".
    std::string out = drive + "\\";
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "\\" : "") + parts[i];
    return out;
}

// Missing also covers a path with no host name and one that stat cannot reach, such as a dangling
// link.
enum class Kind { Missing, File, Directory };

Kind HostKind(const std::string& dosPath) {
    const std::string host = kv::DosToHost(dosPath);
    struct stat st {};
    if (host.empty() || stat(host.c_str(), &st) != 0) return Kind::Missing;
    // stat follows links, so a link to a folder is a Directory. Anything else that is not a folder
    // counts as File.
    return S_ISDIR(st.st_mode) ? Kind::Directory : Kind::File;
}

// The DOS path of the regular file a symbolic link at that name leads to,
// or nothing. Programs write a derived name as a new file that replaces a
// link there; a name the person chose to save under is the file it leads
// to, as an editor writes through a link.
std::string LinkedFile(const std::string& dosPath) {
    const std::string host = kv::DosToHost(dosPath);
    struct stat st {};
    // lstat looks at the name itself; stat would already describe the file behind it and a link
    // would never be seen.
    if (host.empty() || lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
    // Given a null buffer, realpath allocates the result, hence the free below. It follows a whole
    // chain of links and fails on a dangling one.
    char* real = realpath(host.c_str(), nullptr);
    if (!real) return {};
    const std::string target = real;
    std::free(real);
    if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return kv::HostToDos(target);
}

// Copies all or nothing, never a cut name: "C:\A.BMP" has 8 characters and needs a size of 9.
bool CopyOut(LPSTR buffer, DWORD size, const std::string& text) {
    if (!buffer || size == 0) return false;
    if (text.size() + 1 > size) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// Asks for a name, resolves and checks it, and asks again after each complaint until a name passes
// or the dialog is cancelled. Only then are the caller's fields written, so a cancelled dialog
// leaves the structure as it was.
BOOL RunFileDialog(OPENFILENAME* ofn, bool save) {
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
    kv::FileDialogRequest request;
    request.save = save;
    request.owner = ofn->hwndOwner;
    request.filters = Filters(ofn->lpstrFilter);
    // Filters count from 1, and a caller's 0 is taken as the first.
    request.index = ofn->nFilterIndex ? static_cast<int>(ofn->nFilterIndex) : 1;
    request.defaultExtension = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
    request.flags = ofn->Flags;
    request.initialDirectory =
        (ofn->lpstrInitialDir && *ofn->lpstrInitialDir) ? ofn->lpstrInitialDir : DosGetCurrentDirectory();
    request.title = ofn->lpstrTitle ? ofn->lpstrTitle : (save ? "Save As" : "Open");
    const char* caption = request.title.c_str();

    std::optional<std::string> result;
    std::string namePart;
    int chosenIndex = request.index;
    // In this loop continue shows the dialog again and break ends it. A break before result is set
    // is a cancel.
    for (;;) {
        std::optional<kv::FileDialogAnswer> answer;
        // While the program is closing the dialog is not shown, and one that
        // was open when the close came is cancelled.
        if (kv::host::CloseUnderway()) break;
        // The scripted user goes before the shell. With neither, answer stays empty and the dialog
        // counts as cancelled.
        if (kv::ScriptedUser* user = kv::CurrentScriptedUser())
            answer = user->AnswerFileDialog(request);
        else if (kv::HasShell()) {
            const kv::host::ModalScope modal;
            answer = kv::Shell().RunFileDialog(request);
        }
        if (!answer || kv::host::CloseUnderway()) break;  // cancelled

        std::string typed = answer->typedName;
        std::string path;
        // DOS names use the backslash, so a leading slash marks a host path, which must lie on
        // some drive to have a DOS name.
        if (!typed.empty() && typed[0] == '/') {
            path = kv::HostToDos(typed);
            if (path.empty()) {
                MessageBox(ofn->hwndOwner, (typed + "\nNo drive holds this file.").c_str(), caption,
                           MB_OK | MB_ICONEXCLAMATION);
                continue;
            }
        } else {
            path = IsAbsoluteDos(typed) ? typed : JoinDos(request.initialDirectory, typed);
        }
        if (path.size() >= 2 && path[1] == ':') path = Normalize(path);
        // The colon counts as a separator too, so a bare drive prefix never ends up in the name.
        const auto slash = path.find_last_of("\\:");
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (name.empty()) {
            MessageBox(ofn->hwndOwner, (path + "\nThis is not a valid file name.").c_str(), caption,
                       MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        // A dot anywhere in the name is enough to keep the extension off. Name and path grow
        // together, because the offsets below are worked out from the difference of their lengths.
        if (name.find('.') == std::string::npos && !request.defaultExtension.empty()) {
            name += "." + request.defaultExtension;
            path += "." + request.defaultExtension;
        }
        // The extension was added at the end, so slash still points to the right place. The
        // separator is kept, which leaves a root as "C:\".
        const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        if (HostKind(path) == Kind::Directory) {
            MessageBox(ofn->hwndOwner, (path + "\nThis is a directory, not a file.").c_str(), caption,
                       MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        // A file that must exist needs its folder too, so either flag makes this check, and the
        // missing folder is reported before the missing file.
        if ((ofn->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !dir.empty() &&
            HostKind(dir) != Kind::Directory) {
            MessageBox(ofn->hwndOwner,
                       (path + "\nPath does not exist.\nPlease verify the correct path was given.").c_str(), caption,
                       MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        const bool exists = HostKind(path) == Kind::File;
        if ((ofn->Flags & OFN_FILEMUSTEXIST) && !exists) {
            MessageBox(ofn->hwndOwner,
                       (path + "\nFile not found.\nPlease verify the correct filename was given.").c_str(), caption,
                       MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        // Answering no brings the dialog back and does not cancel it. The question comes before
        // the link is resolved, so it shows the name the user chose.
        if (save && exists && (ofn->Flags & OFN_OVERWRITEPROMPT)) {
            if (MessageBox(ofn->hwndOwner, (path + " already exists.\nDo you want to replace it?").c_str(), caption,
                           MB_YESNO | MB_ICONEXCLAMATION | MB_OKLOSESFILE) != IDYES)
                continue;
        }
        // For a link "C:\L.BMP" to "D:\ART\R.BMP" the program gets the second path, and name
        // becomes "R.BMP" to stay the tail of path. If LinkedFile finds nothing, the chosen path
        // stands.
        if (save && !(ofn->Flags & OFN_NODEREFERENCELINKS)) {
            if (std::string target = LinkedFile(path); !target.empty()) {
                path = target;
                name = path.substr(path.find_last_of("\\:") + 1);
            }
        }
        result = path;
        namePart = name;
        chosenIndex = answer->index;
        break;
    }

    BOOL ok = FALSE;
    if (result && CopyOut(ofn->lpstrFile, ofn->nMaxFile, *result)) {
        ok = TRUE;
        // A title that does not fit leaves its buffer untouched, and the dialog still succeeds.
        if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) CopyOut(ofn->lpstrFileTitle, ofn->nMaxFileTitle, namePart);
        ofn->nFilterIndex = static_cast<DWORD>(chosenIndex);
        // For "C:\PICS\A.BMP", 13 characters with a name of 5, the name starts at 8 and the
        // extension at 8 + 1 + 1 = 10. Without a dot the extension offset is the full length,
        // where the null stands.
        const std::size_t offset = result->size() - namePart.size();
        ofn->nFileOffset = static_cast<WORD>(offset);
        const auto dot = namePart.find_last_of('.');
        ofn->nFileExtension = static_cast<WORD>(dot == std::string::npos ? result->size() : offset + dot + 1);
        if (!(ofn->Flags & OFN_NOCHANGEDIR) && offset > 0) {
            std::string dir = result->substr(0, offset);
            // "C:\PICS\" loses its last backslash, but the three characters of "C:\" stay, since
            // "C:" alone would not name the root.
            if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
            DosSetCurrentDirectory(dir.c_str());
        }
    } else if (result) {
        result.reset();  // the program's buffer cannot hold the name
    }
    // Cancelled dialogs are recorded too, with null for the result, name and chosen index. "index"
    // is the filter asked for and "chosen_index" the one picked.
    kv::journal::Emit("filedialog",
                      {{"kind", save ? "save" : "open"},
                       {"filter", FilterText(request.filters)},
                       {"index", request.index},
                       {"defext", request.defaultExtension},
                       {"flags", static_cast<unsigned long>(request.flags)},
                       {"result", result ? kv::journal::Value(*result) : kv::journal::Value()},
                       {"name", result ? kv::journal::Value(namePart) : kv::journal::Value()},
                       {"chosen_index", result ? kv::journal::Value(chosenIndex) : kv::journal::Value()}});
    return ok;
}

}  // namespace

BOOL GetOpenFileName(OPENFILENAME* ofn) { return RunFileDialog(ofn, false); }
BOOL GetSaveFileName(OPENFILENAME* ofn) { return RunFileDialog(ofn, true); }
