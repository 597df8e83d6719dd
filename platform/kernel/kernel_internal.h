// What the kernel's files share: the drive table, the DOS view's directory
// listing with its 8.3 names, and the state StartKernel sets up.
#pragma once

// Private to platform/kernel: other modules use its public headers.
#ifndef KV_MODULE_KERNEL
#error "kernel_internal.h is private to platform/kernel"
#endif

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

namespace kv::kernel {

// One drive of the DOS view.
struct Drive {
    char letter;           // 'A'..'Z'
    std::string hostRoot;  // absolute, no trailing slash except "/"
};

// The kernel's state; guarded by StateMutex().
struct KernelState {
    std::string dataFolder;
    std::vector<Drive> drives;
    char currentDrive = 'C';
    std::string currentDirs[26];  // per drive, DOS form without the drive: "\WINDOWS"
    int versionMajor = 3;
    int versionMinor = 10;
    std::string environment;  // NAME=value\0...\0\0
    std::string hostPath;     // the host's PATH at start, for the environment
};
KernelState& State();
std::recursive_mutex& StateMutex();

// An entry of a host directory as the DOS view shows it.
struct DosEntry {
    std::string hostName;  // the name on the host
    std::string dosName;   // upper-case 8.3 name or alias
    std::uint64_t inode = 0;
    unsigned char type = 0;  // the listing's DT_ type: DT_UNKNOWN asks for a stat
};

// One folder's recorded aliases in the mangled-name map: file (inode and
// host name, since hard links share the inode) to the alias it was shown as.
struct AliasKey {
    std::uint64_t inode;
    std::string hostName;
    bool operator==(const AliasKey&) const = default;
};
// The same without a copy of the name: for lookups.
struct AliasKeyView {
    std::uint64_t inode;
    std::string_view hostName;
};
struct AliasKeyHash {
    using is_transparent = void;
    std::size_t operator()(const AliasKeyView& k) const {
        return std::hash<std::string_view>()(k.hostName) ^
               (std::hash<std::uint64_t>()(k.inode) * 0x9E3779B97F4A7C15ull);
    }
    std::size_t operator()(const AliasKey& k) const { return (*this)(AliasKeyView{k.inode, k.hostName}); }
};
struct AliasKeyEqual {
    using is_transparent = void;
    static AliasKeyView View(const AliasKey& k) { return {k.inode, k.hostName}; }
    static AliasKeyView View(const AliasKeyView& k) { return k; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
        const AliasKeyView x = View(a), y = View(b);
        return x.inode == y.inode && x.hostName == y.hostName;
    }
};
using FolderAliases = std::unordered_map<AliasKey, std::string, AliasKeyHash, AliasKeyEqual>;

// Gives each entry (sorted by host name) its DOS name, keeping the aliases
// `recorded` holds for entries still present; `recorded` becomes the
// folder's aliases now. An entry left with an empty DOS name could not be
// named (only past 36^7 aliases of one prefix) and is not shown.
void AssignDosNames(std::vector<DosEntry>& entries, FolderAliases& recorded);
// The same leaving `recorded` as it is and giving the aliases now in `now`.
void AssignDosNames(std::vector<DosEntry>& entries, const FolderAliases& recorded, FolderAliases* now);

// The parts of a host name that the DOS view works with. The long base is
// the name without its extension (leading dots belong to the base).
struct HostNameParts {
    std::string longBase;
    std::string extension;  // after the last dot, as on the host
};
HostNameParts SplitHostName(const std::string& hostName);
// The DOS extension an alias gets: up to three valid characters, upper case.
std::string DosExtensionOf(const std::string& hostExtension);

// A folder as the DOS view shows it, with the lookups resolution needs.
struct DosListing {
    std::vector<DosEntry> entries;  // sorted by DOS name
    // The entry of that (upper-case) DOS name, or null: a search of the
    // sorted entries, so a listing builds no table of every name.
    const DosEntry* FindDos(const std::string& dosName) const;
    // The next two hold only entries whose DOS name is not their host name
    // (in upper case for byHostUpper): the others FindDos finds.
    std::unordered_map<std::string, std::size_t> byHostName;
    std::unordered_map<std::string, std::size_t> byHostUpper;  // the first in byte order
    // The entry of that host name, or null.
    const DosEntry* FindHost(const std::string& hostName) const;
    std::unordered_map<std::string, std::size_t> byAliasBase;  // alias stem to one entry of its long base
    // DOS extension ("" for none) to its entries, in DOS name order.
    std::unordered_map<std::string, std::vector<std::size_t>> byExtension;
};
// The folder's listing, from the cache while the folder (device, inode,
// mtime and ctime) is unchanged; null when it cannot be read.
std::shared_ptr<const DosListing> ListFolder(const std::string& hostDir);
// Whether a listing of a folder with these times, read at readAt, may be
// kept: no later change can leave the folder's times as they are.
bool ListingMayBeKept(const struct stat& folder, const struct timespec& readAt);
// Forgets cached listings and the loaded map (a new data folder).
void ResetDosNames();

// The mangled-name map in the data folder: the aliases shown, by folder.
struct FolderKey {
    std::uint64_t device;
    std::uint64_t inode;
    bool operator==(const FolderKey&) const = default;
};
// The folder's recorded aliases in the map (reading the file again when
// another process changed it), as they stand until the map next changes.
const FolderAliases& RecordedAliases(const FolderKey& folder);
// Replaces the folder's aliases and writes the map when they changed.
void RecordAliases(const FolderKey& folder, const FolderAliases& aliases);
// Forgets the loaded map.
void ResetMangledNameMap();
// The map's file on the host ("" before the kernel has a data folder).
std::string MangledNameMapPath();

// Lists a host directory with the DOS names of its entries ("." and ".."
// left out). False when it cannot be read.
bool ListDosDirectory(const std::string& hostDir, std::vector<DosEntry>* entries);
// True when name is a valid 8.3 name (either case).
bool IsValid83(const std::string& name);
std::string UpperAscii(std::string s);
bool EqualNoCase(const std::string& a, const std::string& b);
// The DOS name of one existing host entry (parent directory + host name).
std::string DosNameOf(const std::string& hostDir, const std::string& hostName);
// The host name a DOS name not yet present stands for: under an alias base
// of the folder, the long base with the given extension; else as given.
std::string NewHostName(const std::string& hostDir, const std::string& component);

// Splits a DOS path into drive letter, absolute component list (after "."
// and ".." are applied) from the current directory. False when the drive is
// not in the table.
bool ParseDosPath(const std::string& dosPath, char* drive, std::vector<std::string>* components,
                  bool* trailingSeparator);
const Drive* FindDrive(char letter);
// Resolves one DOS component inside a host directory: the host name, or
// empty when nothing there matches.
std::string ResolveComponent(const std::string& hostDir, const std::string& component);

// Joins host paths without doubling the slash.
std::string JoinHost(const std::string& dir, const std::string& name);

// Reads the drive table, writing a documented default when it is missing.
bool LoadDriveTable(const std::string& dataFolder, std::vector<Drive>* drives, std::string* error);
// Builds the DOS environment block from the host PATH kept at start.
void BuildEnvironment();
// The directory holding the running executable, on the host.
std::string ExecutableDirectory();

// A file the kernel keeps (profiles, the alias tables), written atomically
// (base/atomic_file.h): 0644 when new, a replaced one keeps its permissions.
bool WriteKernelFile(const std::string& hostPath, const std::string& bytes);
// A profile's text: "" when the file is missing; nullopt when it is no
// regular file of at most 1 MiB or cannot be read (a FIFO or a device is
// opened without waiting and never read).
std::optional<std::string> ReadSmallFile(const std::string& host);

// Profile writes emit a journal event; the file is named by its name part.
std::string ProfileJournalName(const std::string& file);

}  // namespace kv::kernel
