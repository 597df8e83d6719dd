// The mangled-name map: every alias the DOS view has shown, by folder
// (device and inode) and file (inode and host name), kept in the data folder
// so that an alias stays with its file across runs and beside other
// processes on the same data folder.
//
// The file is text, one alias a line:
//   korvalen-dos-names 1
//   <folder device> <folder inode> <file inode> <ALIAS> <host name, %XX escaped>
// New aliases are appended, one whole line a write, so that recording a
// few costs no rewrite of a map that holds a phone folder's hundred
// thousand; a later line wins over an earlier one of the same file. Lines of
// files gone stay until the file holds twice what is live, then the map is
// replaced atomically by what is live. A file that cannot be read as such
// (junk, a foreign header, a truncated line) counts as empty or loses the
// bad lines; the next rewrite makes it whole again.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "kernel/kernel_internal.h"

namespace kv::kernel {

namespace {

constexpr char kHeader[] = "korvalen-dos-names 1";
// A map beyond this is not ours: a folder of a million aliases fits.
constexpr off_t kMaxMapBytes = 256ll << 20;

struct FolderKeyHash {
    std::size_t operator()(const FolderKey& k) const {
        return std::hash<std::uint64_t>()(k.device) ^ (std::hash<std::uint64_t>()(k.inode) * 0x9E3779B97F4A7C15ull);
    }
};

struct LoadedMap {
    std::string path;
    bool loaded = false;
    // What the file was when read: another process's write changes these.
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    struct timespec mtime {};
    std::unordered_map<FolderKey, FolderAliases, FolderKeyHash> folders;
    std::size_t fileLines = 0;  // alias lines in the file, live or not
    std::size_t liveLines = 0;  // aliases in `folders`
    bool appendable = false;    // ours, and its last line whole
};

LoadedMap& Map() {
    // Never destroyed, as the listings: a large map is costly to free at exit.
    static auto* map = new LoadedMap;
    return *map;
}

std::string Escape(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (unsigned char c : name) {
        if (c <= 0x20 || c == '%' || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool Unescape(std::string_view text, std::string* name) {
    name->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '%') {
            *name += c;
            continue;
        }
        if (i + 2 >= text.size()) return false;
        auto digit = [](char d) -> int {
            if (d >= '0' && d <= '9') return d - '0';
            if (d >= 'A' && d <= 'F') return d - 'A' + 10;
            return -1;
        };
        int hi = digit(text[i + 1]), lo = digit(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        *name += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return !name->empty() && name->find('/') == std::string::npos;
}

bool ParseNumber(std::string_view text, std::uint64_t* value) {
    if (text.empty() || text.size() > 20) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        std::uint64_t next = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (next < v) return false;
        v = next;
    }
    *value = v;
    return true;
}

// One line into the map; false for a line that is not one of ours.
bool ParseLine(std::string_view line, LoadedMap& map) {
    std::string_view fields[5];
    for (int f = 0; f < 5; ++f) {
        std::size_t cut = f < 4 ? line.find(' ') : line.size();
        if (cut == std::string_view::npos) return false;
        fields[f] = line.substr(0, cut);
        line.remove_prefix(f < 4 ? cut + 1 : cut);
    }
    std::uint64_t device, folderInode, inode;
    std::string name;
    if (!ParseNumber(fields[0], &device) || !ParseNumber(fields[1], &folderInode) || !ParseNumber(fields[2], &inode) ||
        !Unescape(fields[4], &name))
        return false;
    std::string alias(fields[3]);
    if (!IsValid83(alias) || alias != UpperAscii(alias)) return false;
    FolderAliases& aliases = map.folders[{device, folderInode}];
    auto [it, fresh] = aliases.insert_or_assign({inode, name}, alias);
    (void)it;
    if (fresh) ++map.liveLines;
    ++map.fileLines;
    return true;
}

void ReadMap(LoadedMap& map) {
    map.folders.clear();
    map.fileLines = map.liveLines = 0;
    map.appendable = false;
    map.loaded = true;
    map.size = -1;
    int fd = ::open(map.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st;
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxMapBytes) {
        map.device = st.st_dev;
        map.inode = st.st_ino;
        map.size = st.st_size;
        map.mtime = st.st_mtim;
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        text.resize(done);
    }
    ::close(fd);
    std::string_view rest(text);
    std::size_t end = rest.find('\n');
    if (end == std::string_view::npos || rest.substr(0, end) != kHeader) return;
    map.appendable = text.back() == '\n';
    rest.remove_prefix(end + 1);
    while (!rest.empty()) {
        end = rest.find('\n');
        // A last line without its newline was cut short: not trusted.
        if (end == std::string_view::npos) break;
        ParseLine(rest.substr(0, end), map);
        rest.remove_prefix(end + 1);
    }
}

bool ChangedOnDisk(const LoadedMap& map) {
    struct stat st;
    if (::stat(map.path.c_str(), &st) != 0) return map.size >= 0;
    return map.size != st.st_size || map.device != st.st_dev || map.inode != st.st_ino ||
           map.mtime.tv_sec != st.st_mtim.tv_sec || map.mtime.tv_nsec != st.st_mtim.tv_nsec;
}

// Makes the loaded map the file's present state.
LoadedMap& CurrentMap() {
    LoadedMap& map = Map();
    std::string path = MangledNameMapPath();
    if (path != map.path) {
        map = LoadedMap{};
        map.path = path;
    }
    if (!map.path.empty() && (!map.loaded || ChangedOnDisk(map))) ReadMap(map);
    return map;
}

std::string Line(const FolderKey& folder, const AliasKey& file, const std::string& alias) {
    return std::to_string(folder.device) + " " + std::to_string(folder.inode) + " " + std::to_string(file.inode) + " " +
           alias + " " + Escape(file.hostName) + "\n";
}

void NoteFile(LoadedMap& map, const struct stat& st) {
    map.device = st.st_dev;
    map.inode = st.st_ino;
    map.size = st.st_size;
    map.mtime = st.st_mtim;
}

// Replaces the file by the live aliases.
void WriteMap(LoadedMap& map) {
    std::string text = std::string(kHeader) + "\n";
    for (const auto& [folder, aliases] : map.folders)
        for (const auto& [file, alias] : aliases) text += Line(folder, file, alias);
    // A data folder we cannot write keeps the aliases for this run only;
    // deferred deletions and renames hold their files by identity, so they
    // stay safe, but the person is told once that aliases will move.
    if (!WriteKernelFile(map.path, text)) {
        static bool told = false;
        if (!told) {
            told = true;
            std::fprintf(stderr,
                         "korvalen: the alias table %s cannot be written: the 8.3 aliases shown now are kept "
                         "for this run only, and a later run may show them for other files\n",
                         map.path.c_str());
        }
        return;
    }
    map.fileLines = map.liveLines;
    map.appendable = true;
    struct stat st;
    if (::stat(map.path.c_str(), &st) == 0) NoteFile(map, st);
}

// Appends lines to the file as it was read; false when it has changed
// meanwhile or is not there to append to (the caller rewrites it then).
bool AppendToMap(LoadedMap& map, const std::string& lines) {
    if (map.size <= 0 || !map.appendable) return false;
    const int fd = ::open(map.path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    bool ok = false;
    struct stat st;
    // Two processes append whole lines in turn.
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == map.device &&
        st.st_ino == map.inode && st.st_size == map.size) {
        std::size_t done = 0;
        while (done < lines.size()) {
            const ssize_t n = ::write(fd, lines.data() + done, lines.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ok = done == lines.size();
        if (::fstat(fd, &st) == 0) NoteFile(map, st);
    }
    ::close(fd);
    return ok;
}

void SetFolder(LoadedMap& map, const FolderKey& folder, const FolderAliases& aliases) {
    auto it = map.folders.find(folder);
    if (it != map.folders.end()) map.liveLines -= it->second.size();
    map.liveLines += aliases.size();
    if (aliases.empty())
        map.folders.erase(folder);
    else
        map.folders[folder] = aliases;
}

}  // namespace

std::string MangledNameMapPath() {
    const std::string& data = State().dataFolder;
    return data.empty() ? std::string() : JoinHost(data, "dos-names.map");
}

const FolderAliases& RecordedAliases(const FolderKey& folder) {
    static const FolderAliases none;
    LoadedMap& map = CurrentMap();
    auto it = map.folders.find(folder);
    return it == map.folders.end() ? none : it->second;
}

void RecordAliases(const FolderKey& folder, const FolderAliases& aliases) {
    LoadedMap& map = CurrentMap();
    auto it = map.folders.find(folder);
    if (it == map.folders.end() ? aliases.empty() : it->second == aliases) return;
    // Only aliases not yet in the file need writing; those of files gone
    // may stay there, as a file never shown again never claims them.
    std::string added;
    std::size_t addedLines = 0;
    for (const auto& [file, alias] : aliases) {
        if (it != map.folders.end()) {
            auto old = it->second.find(file);
            if (old != it->second.end() && old->second == alias) continue;
        }
        added += Line(folder, file, alias);
        ++addedLines;
    }
    SetFolder(map, folder, aliases);
    if (map.path.empty() || added.empty()) return;
    const bool bloated = map.fileLines + addedLines > 2 * map.liveLines + 1000;
    if (!bloated && AppendToMap(map, added)) {
        map.fileLines += addedLines;
        return;
    }
    // Another process's lines are kept in the rewrite.
    if (ChangedOnDisk(map)) {
        ReadMap(map);
        SetFolder(map, folder, aliases);
    }
    WriteMap(map);
}

void ResetMangledNameMap() { Map() = LoadedMap{}; }

}  // namespace kv::kernel
