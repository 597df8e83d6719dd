// The DOS view of the host file system: drives, and the resolution of DOS
// paths to host paths and back. Folders and their 8.3 names come from
// dos_listing.cpp; a DOS name not present yet under an alias base stands for
// that base's long name with the new extension, so a derived file keeps the
// person-given name and never lands on a file of another long base.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <unordered_map>

#include "kernel/kernel.h"
#include "kernel/kernel_internal.h"
#include "kernel/profile_file.h"

namespace kv::kernel {

// The single state, built on first use (C++ makes that construction thread-safe) and alive until
// exit. Access to its contents is not guarded here: callers take StateMutex first, as DosToHost
// and DosSetCurrentDirectory do.
KernelState& State() {
    static KernelState state;
    return state;
}

// Recursive, so a thread that already holds it may call DosToHost, HostToDos or another locking
// entry point again without blocking on itself.
std::recursive_mutex& StateMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

// Folds only the ASCII letters a to z, whatever the locale; bytes of multi-byte characters pass
// through unchanged.
std::string UpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Must fold exactly the letters UpperHash folds: ClashesInUpperCase compares only names whose
// hashes agree, so a pair equal here but hashed differently would be missed.
bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

namespace {

// lstat, not stat: a symbolic link whose target is gone still occupies its name and counts as
// existing.
bool Exists(const std::string& hostPath) {
    struct stat st;
    return ::lstat(hostPath.c_str(), &st) == 0;
}

// stat follows links, so a link to a folder can be walked like the folder itself.
bool IsDirectory(const std::string& hostPath) {
    struct stat st;
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Appends text's components, split at separator, to parts: empty and "."
// components are dropped, ".." takes back the last one (never past the top).
// DOS paths and host paths are walked alike.
void AppendComponents(const std::string& text, char separator, std::vector<std::string>& parts) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t next = text.find(separator, pos);
        std::string part = text.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        // The parts already present count too: with A and B from a current directory, "..\C" gives
        // A, C. At the top ".." is simply ignored.
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        // Needed before the next line: npos + 1 wraps to 0 and would start the text over without
        // end.
        if (next == std::string::npos) break;
        pos = next + 1;
    }
}

}  // namespace

// An empty dir yields the bare name, and a dir ending in "/" gets no second one, so "/" and "tmp"
// give "/tmp".
std::string JoinHost(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// Takes either case. The pointer leads into the state's drive list, so it holds only while that
// list is unchanged; null means no such drive.
const Drive* FindDrive(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    for (const auto& d : State().drives)
        if (d.letter == letter) return &d;
    return nullptr;
}

// Turns a DOS path into a drive and its components from the root, by text alone without looking at
// the disk. The outputs are written only on success. "C:\X" is absolute, "C:X" starts at C's own
// current directory, "\X" at the root of the current drive, and "X" at the current drive's current
// directory.
bool ParseDosPath(const std::string& dosPath, char* drive, std::vector<std::string>* components,
                  bool* trailingSeparator) {
    if (dosPath.empty()) return false;
    std::string s = dosPath;
    std::replace(s.begin(), s.end(), '/', '\\');
    KernelState& st = State();
    char letter = st.currentDrive;
    std::string rest = s;
    if (s.size() >= 2 && s[1] == ':') {
        char c = s[0];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') return false;
        letter = c;
        rest = s.substr(2);
    }
    // Checked before the letter indexes currentDirs below, so an unknown drive fails here.
    if (!FindDrive(letter)) return false;
    std::vector<std::string> parts;
    if (rest.empty() || rest[0] != '\\') AppendComponents(st.currentDirs[letter - 'A'], '\\', parts);
    AppendComponents(rest, '\\', parts);
    *drive = letter;
    *components = std::move(parts);
    // Noted from the text because the components lose it: "A\" and "A" give the same parts.
    if (trailingSeparator) *trailingSeparator = !rest.empty() && rest.back() == '\\';
    return true;
}

bool LoadDriveTable(const std::string& dataFolder, std::vector<Drive>* drives, std::string* error) {
    const std::string tablePath = JoinHost(dataFolder, "drives.ini");
    std::string text;
    struct stat st {};
    // Only ENOENT counts as missing. lstat also sees a dangling link, and a folder that may not be
    // searched gives another error; in both cases nothing is written.
    const bool missing = ::lstat(tablePath.c_str(), &st) != 0 && errno == ENOENT;
    // Read as the profiles are: a regular file of at most 1 MiB. Anything
    // else (a FIFO, a device, a huge file) is left alone, never replaced,
    // and the default drives serve this run.
    std::optional<std::string> read = missing ? std::nullopt : ReadSmallFile(tablePath);
    if (read) {
        text = std::move(*read);
    } else {
        // The same text is written to disk and parsed below, so a first run gets the same drives
        // as a later one that reads the file back.
        text =
            "; Korvalen's drives: how the DOS view the program sees maps onto the\n"
            "; folders of this computer. One line per drive, LETTER=folder. A folder\n"
            "; not starting with \"/\" lies in this data folder; \"~\" is your home folder.\n"
            "; Drive C: holds the Windows directory C:\\WINDOWS (WIN.INI, KORVALEN.INI,\n"
            "; TEMP). Edit this file while Korvalen is not running.\n"
            "[drives]\n"
            "C=drive_c\n"
            "H=~\n"
            "Z=/\n";
        if (!missing) {
            std::fprintf(stderr,
                         "korvalen: the drive table %s is not a regular file of at most 1 MiB; "
                         "the default drives are used and it is left as it is\n",
                         tablePath.c_str());
        } else if (!WriteKernelFile(tablePath, text)) {
            // Returns before drives is cleared, so the caller's list is untouched on failure.
            if (error) *error = "Cannot write the drive table " + tablePath + ": " + std::strerror(errno);
            return false;
        }
    }
    ProfileFile table(text);
    const char* home = std::getenv("HOME");
    drives->clear();
    for (const auto& key : table.Keys("drives")) {
        if (key.size() != 1) continue;
        char letter = UpperAscii(key)[0];
        if (letter < 'A' || letter > 'Z') continue;
        std::string folder = *table.Get("drives", key);
        if (folder.empty()) continue;
        // Only "~" alone or "~/" is the home folder: with HOME=/home/u, "~/x" becomes /home/u/x. A
        // name such as "~x" falls through to the data folder.
        if (folder == "~" || folder.rfind("~/", 0) == 0) {
            // Without HOME the drive is left out; an empty prefix would turn "~/x" into "/x".
            if (!home || !*home) continue;
            folder = std::string(home) + folder.substr(1);
        } else if (folder[0] != '/') {
            folder = JoinHost(dataFolder, folder);
        }
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        drives->push_back({letter, folder});
    }
    // The Windows directory must live somewhere.
    if (std::none_of(drives->begin(), drives->end(), [](const Drive& d) { return d.letter == 'C'; }))
        drives->push_back({'C', JoinHost(dataFolder, "drive_c")});
    std::sort(drives->begin(), drives->end(), [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    return true;
}

namespace {

// Resolves a DOS path; the last component may be missing when allowed.
// Gives the host path and the DOS form of the components.
bool Resolve(const std::string& dosPath, bool lastMayBeMissing, char* driveOut, std::string* hostOut,
             std::vector<std::string>* dosComponents) {
    // Walks down from the drive's root, matching one component at a time against the real folder.
    // Only the last one may be missing, and then only if allowed: a missing folder in the middle
    // always fails. The last component may be a plain file, so a caller that needs a folder checks
    // for itself. On failure dosComponents may already hold the part walked.
    char drive;
    std::vector<std::string> parts;
    if (!ParseDosPath(dosPath, &drive, &parts, nullptr)) return false;
    // Not null: ParseDosPath has just found this drive, and the callers hold the mutex.
    const Drive* d = FindDrive(drive);
    std::string host = d->hostRoot;
    if (!IsDirectory(host)) return false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string name = ResolveComponent(host, parts[i]);
        bool last = i + 1 == parts.size();
        if (name.empty()) {
            if (!last || !lastMayBeMissing) return false;
            if (dosComponents) dosComponents->push_back(parts[i]);
            // The name a new file would get on the host; nothing is created here.
            host = JoinHost(host, NewHostName(host, parts[i]));
            break;
        }
        if (dosComponents) dosComponents->push_back(DosNameOf(host, name));
        host = JoinHost(host, name);
        if (!last && !IsDirectory(host)) return false;
    }
    if (driveOut) *driveOut = drive;
    *hostOut = host;
    return true;
}

std::vector<std::string> SplitHost(const std::string& path) {
    std::vector<std::string> parts;
    AppendComponents(path, '/', parts);
    return parts;
}

// Resolves links in the part of the path that exists and keeps the rest; on an error the path
// comes back as given.
std::string CanonicalDir(const std::string& dir) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(dir, ec);
    return ec ? dir : p.string();
}

}  // namespace

}  // namespace kv::kernel

using namespace kv::kernel;

namespace kv {

std::string DosToHost(const std::string& dosPath) {
    std::lock_guard<std::recursive_mutex> lock(StateMutex());
    std::string host;
    if (!Resolve(dosPath, true, nullptr, &host, nullptr)) return {};
    return host;
}

std::string HostToDos(const std::string& hostPath) {
    if (hostPath.empty()) return {};
    std::string absolute = hostPath;
    if (absolute[0] != '/') {
        std::error_code ec;
        absolute = JoinHost(std::filesystem::current_path(ec).string(), absolute);
    }
    std::vector<std::string> parts = SplitHost(absolute);
    std::lock_guard<std::recursive_mutex> lock(StateMutex());

    // The path as given and with its parent's links resolved; each drive root
    // as written and resolved. The longest root that holds the path wins.
    std::vector<std::vector<std::string>> forms{parts};
    if (!parts.empty()) {
        std::string parent = "/";
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent = JoinHost(parent, parts[i]);
        // Only the parent is resolved: if the last component is itself a link, it keeps its own
        // name instead of turning into its target.
        std::vector<std::string> canon = SplitHost(CanonicalDir(parent));
        canon.push_back(parts.back());
        if (canon != parts) forms.push_back(canon);
    }
    const Drive* best = nullptr;
    std::size_t bestLength = 0;
    std::vector<std::string> bestRest;
    std::string bestRoot;
    for (const auto& drive : State().drives) {
        for (const std::string& rootForm : {drive.hostRoot, CanonicalDir(drive.hostRoot)}) {
            std::vector<std::string> root = SplitHost(rootForm);
            for (const auto& form : forms) {
                // Compares whole components, so /data/c2 does not count as lying under /data/c.
                if (root.size() > form.size() || !std::equal(root.begin(), root.end(), form.begin())) continue;
                // Testing best first lets a root of "/" win with its length of 0. With C at
                // /data/c and Z at /, the path /data/c/A.TXT matches Z with 0 components, then C
                // with 2, and becomes C:\A.TXT. On a tie the earlier match stays.
                if (best && root.size() <= bestLength) continue;
                best = &drive;
                bestLength = root.size();
                bestRoot = rootForm;
                bestRest.assign(form.begin() + static_cast<std::ptrdiff_t>(root.size()), form.end());
            }
        }
    }
    if (!best) return {};
    std::string dos = std::string(1, best->letter) + ":\\";
    // Starts from the form of the root that matched, since bestRest is what follows that form.
    std::string dir = bestRoot;
    for (std::size_t i = 0; i < bestRest.size(); ++i) {
        const std::string& name = bestRest[i];
        bool exists = Exists(JoinHost(dir, name));
        // A name kept as given must not read as a separator, drive or pattern.
        if (!exists && name.find_first_of("\\:*?") != std::string::npos) return {};
        // A missing name is passed on unchanged, so the path of a file yet to be created can be
        // converted too.
        std::string shown = exists ? DosNameOf(dir, name) : name;
        if (i) dos += "\\";
        dos += shown;
        dir = JoinHost(dir, name);
    }
    return dos;
}

const std::string& DataFolder() { return State().dataFolder; }

std::string HostWindowsDirectory() { return DosToHost("C:\\WINDOWS"); }

}  // namespace kv

std::string DosGetCurrentDirectory() {
    std::lock_guard<std::recursive_mutex> lock(StateMutex());
    const KernelState& st = State();
    std::string dir = st.currentDirs[st.currentDrive - 'A'];
    // An empty entry means the root, so the result always has a backslash after the colon.
    if (dir.empty()) dir = "\\";
    return std::string(1, st.currentDrive) + ":" + dir;
}

int DosSetCurrentDirectory(LPCSTR path) {
    if (!path) return -1;
    std::lock_guard<std::recursive_mutex> lock(StateMutex());
    char drive;
    std::string host;
    std::vector<std::string> parts;
    // Everything is checked before the state changes, so a failed call leaves drive and directory
    // as they were.
    if (!Resolve(path, false, &drive, &host, &parts) || !IsDirectory(host)) return -1;
    std::string dir;
    // Built from the names DosNameOf gave, so the stored directory holds DOS names even if the
    // caller passed a long one. It starts with a backslash and ends in one only for the root.
    for (const auto& p : parts) dir += "\\" + p;
    if (dir.empty()) dir = "\\";
    // A path on another drive also makes that drive current; the directories remembered for the
    // other drives stay.
    State().currentDrive = drive;
    State().currentDirs[drive - 'A'] = dir;
    return 0;
}
