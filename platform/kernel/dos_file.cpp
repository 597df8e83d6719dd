// The C runtime's DOS file calls on the DOS view: findfirst over a folder,
// attributes and deletion.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/journal.h"
#include "base/temp_file.h"
#include "kernel/kernel.h"
#include "kernel/kernel_internal.h"

using namespace kv::kernel;

namespace {

bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// DOS matching on the name and the extension apart: "*" fills the rest of
// its part, "?" matches one character or nothing at the part's end. So
// "*.*" matches every name and "*" only names without an extension.
bool MatchPart(std::string_view pattern, std::string_view text, std::size_t width) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    std::size_t fixed = 0;
    bool star = false;
    for (char c : pattern) {
        if (c == '*') {
            star = true;
            break;
        }
        ++fixed;
    }
    if (fixed > width || text.size() > width) return false;
    for (std::size_t i = 0; i < fixed; ++i) {
        if (pattern[i] == '?') continue;
        if (upper(pattern[i]) != upper(i < text.size() ? text[i] : ' ')) return false;
    }
    if (star) return true;
    // The pattern is padded with blanks: the text must end where it does.
    for (std::size_t i = fixed; i < text.size(); ++i)
        if (text[i] != ' ') return false;
    return true;
}

bool MatchDos(std::string_view pattern, std::string_view name) {
    if (name == "..") return pattern == "*.*" || pattern == "*" || pattern == "..";
    auto split = [](std::string_view s, std::string_view* stem, std::string_view* ext) {
        std::size_t dot = s.rfind('.');
        *stem = dot == std::string_view::npos ? s : s.substr(0, dot);
        *ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    };
    std::string_view ps, pe, ns, ne;
    split(pattern, &ps, &pe);
    split(name, &ns, &ne);
    return MatchPart(ps, ns, 8) && MatchPart(pe, ne, 3);
}

unsigned AttributesOf(const std::string& hostName, const struct stat& st) {
    unsigned a = 0;
    if (S_ISDIR(st.st_mode)) a |= FA_DIREC;
    if (!(st.st_mode & S_IWUSR)) a |= FA_RDONLY;
    if (!hostName.empty() && hostName[0] == '.') a |= FA_HIDDEN;
    return a;
}

// Ordinary entries always; hidden, system and directories only when asked.
bool Fits(unsigned entry, unsigned wanted) {
    const unsigned special = FA_HIDDEN | FA_SYSTEM | FA_DIREC;
    return (entry & special & ~wanted) == 0;
}

bool Fill(const std::string& hostDir, const std::string& hostName, const std::string& dosName, DosFindData* out) {
    std::string host = JoinHost(hostDir, hostName);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return false;  // a dangling link is nothing
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
    out->attrib = AttributesOf(hostName, st);
    out->size = S_ISDIR(st.st_mode) ? 0 : st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<DWORD>(st.st_size);
    std::memset(out->name, 0, sizeof out->name);
    std::strncpy(out->name, dosName.c_str(), sizeof out->name - 1);
    out->hostPath = host;
    return true;
}

// What a listing gives of each entry: everything (a stat each), or the
// names and kinds from the listing alone (no size and no read-only bit).
enum class Detail { Full, Names };

// The attributes of an entry from the listing alone where it knows its kind.
unsigned ListedAttributes(const DosEntry& e) {
    return (e.type == DT_DIR ? FA_DIREC : 0) | (e.hostName[0] == '.' ? FA_HIDDEN : 0);
}

// The same as Fill from the listing alone where it knows the kind of entry.
bool FillName(const std::string& hostDir, const DosEntry& e, DosFindData* out) {
    if (e.type != DT_REG && e.type != DT_DIR) return Fill(hostDir, e.hostName, e.dosName, out);
    out->attrib = ListedAttributes(e);
    out->size = 0;
    std::memset(out->name, 0, sizeof out->name);
    std::strncpy(out->name, e.dosName.c_str(), sizeof out->name - 1);
    if (!hostDir.empty() && hostDir.back() != '/')
        out->hostPath.assign(hostDir).append(1, '/').append(e.hostName);
    else
        out->hostPath.assign(hostDir).append(e.hostName);
    return true;
}

// Splits a DOS path into its folder (as a DOS path) and last component.
void SplitLast(const std::string& path, std::string* folder, std::string* last) {
    std::size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) {
        bool drive = path.size() >= 2 && path[1] == ':';
        *folder = drive ? path.substr(0, 2) : std::string(".");
        *last = drive ? path.substr(2) : path;
        return;
    }
    *folder = path.substr(0, cut + 1);
    *last = path.substr(cut + 1);
}

}  // namespace

namespace {

// Gives each entry to `each`, or with `listed` appends its name and
// attributes there (names only, no host paths).
int FindAll(LPCSTR path, unsigned attrib, void (*each)(const DosFindData&, void*), void* context, Detail detail,
            std::vector<kv::DosListedName>* listed = nullptr) {
    auto give = [&](const DosFindData& d) {
        if (listed)
            listed->push_back({d.name, d.attrib});
        else if (each)
            each(d, context);
    };
    if (!path || !*path) return -1;
    std::string folder, last;
    SplitLast(path, &folder, &last);
    if (last.empty() || HasWildcards(folder)) return -1;
    std::string hostDir = kv::DosToHost(folder);
    struct stat st;
    if (hostDir.empty() || ::stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;

    int count = 0;
    DosFindData found{};
    if (!HasWildcards(last)) {
        std::string name = ResolveComponent(hostDir, last);
        if (name.empty() || !Fill(hostDir, name, DosNameOf(hostDir, name), &found)) return 0;
        if (!Fits(found.attrib, attrib)) return 0;
        give(found);
        return 1;
    }
    // ".." for every folder below a drive's root, as DOS lists it.
    if ((attrib & FA_DIREC) && MatchDos(last, "..")) {
        std::string parent = kv::DosToHost(folder + (folder.back() == '\\' || folder.back() == ':' ? "" : "\\") + "..");
        bool atRoot = false;
        char drive;
        std::vector<std::string> parts;
        {
            std::lock_guard<std::recursive_mutex> lock(StateMutex());
            atRoot = ParseDosPath(folder, &drive, &parts, nullptr) && parts.empty();
        }
        if (!atRoot && !parent.empty() && ::stat(parent.c_str(), &st) == 0) {
            found = DosFindData{};
            found.attrib = FA_DIREC;
            std::strcpy(found.name, "..");
            if (!listed) found.hostPath = parent;
            ++count;
            give(found);
        }
    }
    auto listing = ListFolder(hostDir);
    if (!listing) return -1;
    // "*.EXT" looks only at the names of that extension.
    const std::vector<std::size_t>* only = nullptr;
    static const std::vector<std::size_t> none;
    if (last.size() >= 2 && last.size() <= 5 && last[0] == '*' && last[1] == '.' &&
        last.find_first_of("*?.", 2) == std::string::npos) {
        auto bucket = listing->byExtension.find(UpperAscii(last.substr(2)));
        only = bucket != listing->byExtension.end() ? &bucket->second : &none;
    }
    const std::size_t total = only ? only->size() : listing->entries.size();
    if (listed) listed->reserve(listed->size() + total);
    for (std::size_t k = 0; k < total; ++k) {
        const DosEntry& e = listing->entries[only ? (*only)[k] : k];
        // A bucket's names all match "*.EXT": each has that extension and a
        // stem of eight characters at most.
        if (!only && !MatchDos(last, e.dosName)) continue;
        // Names alone straight from the listing where it knows the kind.
        if (listed && (e.type == DT_REG || e.type == DT_DIR)) {
            const unsigned attributes = ListedAttributes(e);
            if (!Fits(attributes, attrib)) continue;
            ++count;
            listed->push_back({e.dosName, attributes});
            continue;
        }
        // Each fill sets every field: the one record serves every entry, its
        // host path's buffer with it.
        const bool filled =
            detail == Detail::Full ? Fill(hostDir, e.hostName, e.dosName, &found) : FillName(hostDir, e, &found);
        if (!filled || !Fits(found.attrib, attrib)) continue;
        ++count;
        give(found);
    }
    return count;
}

}  // namespace

int DosFindAll(LPCSTR path, unsigned attrib, void (*each)(const DosFindData&, void*), void* context) {
    return FindAll(path, attrib, each, context, Detail::Full);
}

int kv::DosFindAllNames(LPCSTR path, unsigned attrib, void (*each)(const DosFindData&, void*), void* context) {
    return FindAll(path, attrib, each, context, Detail::Names);
}

int kv::DosListNames(LPCSTR path, unsigned attrib, std::vector<DosListedName>* names) {
    return FindAll(path, attrib, nullptr, nullptr, Detail::Names, names);
}

int DosFindFirst(LPCSTR path, unsigned attrib, DosFindData* found) {
    struct First {
        DosFindData data;
        bool have = false;
    } first;
    DosFindAll(
        path, attrib,
        [](const DosFindData& d, void* ctx) {
            auto* f = static_cast<First*>(ctx);
            if (!f->have) {
                f->data = d;
                f->have = true;
            }
        },
        &first);
    if (!first.have) return -1;
    if (found) *found = first.data;
    return 0;
}

int DosSetFileAttr(LPCSTR path, unsigned attrib) {
    if (!path || (attrib & (FA_DIREC | FA_LABEL))) return -1;
    std::string host = kv::DosToHost(path);
    struct stat st;
    if (host.empty() || ::lstat(host.c_str(), &st) != 0) return -1;
    // A symbolic link has no write bit of its own, and the file it names is
    // not ours to change: it stays as it is, and the link can always be
    // erased, so only marking it read-only fails.
    if (S_ISLNK(st.st_mode)) return (attrib & FA_RDONLY) ? -1 : 0;
    mode_t mode = st.st_mode & 07777;
    mode = (attrib & FA_RDONLY) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
    if (mode == (st.st_mode & 07777)) return 0;
    // Nor followed if a link takes the name after the check above.
    if (::fchmodat(AT_FDCWD, host.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0) return 0;
    if (errno != EOPNOTSUPP) return -1;
    // Without /proc the C library cannot do that; the file itself, opened
    // without following a link, can still be changed.
    const int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat now;
    const bool same = ::fstat(fd, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
    const bool ok = same && ::fchmod(fd, mode) == 0;
    ::close(fd);
    return ok ? 0 : -1;
}

int DosUnlink(LPCSTR path) {
    bool ok = false;
    if (path) {
        std::string host = kv::DosToHost(path);
        struct stat st;
        // DOS refuses to erase a directory or a read-only file. A symbolic
        // link is erased itself, whatever the mode of the file it names.
        if (!host.empty() && ::lstat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            bool readOnly = !S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR);
            ok = !readOnly && ::unlink(host.c_str()) == 0;
        }
        // A file from GetTempFileName has our mark beside it; it goes with
        // the file rather than waiting for the next start.
        if (ok) {
            const std::size_t cut = host.rfind('/');
            if (cut != std::string::npos)
                ::unlink(JoinHost(host.substr(0, cut),
                                  kv::temp::NameFor(host.substr(cut + 1), ::getpid(), kv::temp::kMarkTag))
                             .c_str());
        }
    }
    kv::journal::Emit("delete", {{"path", path}, {"ok", ok}});
    return ok ? 0 : -1;
}
