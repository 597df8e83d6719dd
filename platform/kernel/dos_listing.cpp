// Folders as the DOS view shows them: one read of the host folder gives
// every entry its DOS name and the lookups that resolving a path needs.
// Listings are kept while the folder (device, inode, mtime, ctime) stays the
// same, so the many lookups of one command cost one read of the folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <list>
#include <string_view>

#include "kernel/kernel_internal.h"

namespace kv::kernel {

namespace {

// A folder changed within this time of its reading may change again within
// the same tick of the file system's clock, unseen by its mtime: such a
// listing is not kept. A file system that keeps whole seconds (FAT keeps
// even ones, as do the cards and sticks photos come on) shows times without
// nanoseconds, and its tick is up to two seconds.
constexpr long long kRacyNanoseconds = 100'000'000;
constexpr long long kRacyWholeSecondsNanoseconds = 2'100'000'000;
constexpr std::size_t kCachedFolders = 16;

struct CachedFolder {
    std::string path;
    dev_t device;
    ino_t inode;
    struct timespec mtime, ctime;
    std::shared_ptr<const DosListing> listing;
};

std::list<CachedFolder>& Cache() {
    // Never destroyed: freeing a hundred thousand names at exit costs more
    // than listing them did.
    static auto* cache = new std::list<CachedFolder>;
    return *cache;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

long long Nanoseconds(const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// The first eight bytes of a name as a number that sorts as they do.
std::uint64_t PrefixKey(std::string_view name) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) key = key << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    return key;
}

// The order of names in bytes: keys of their first bytes sorted by radix,
// a pass for each byte where the keys differ (most names differ there), and
// runs of equal keys by the whole names. Gives the indices in that order.
template <typename NameOf>
std::vector<std::uint32_t> ByteOrder(std::size_t n, NameOf nameOf) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keys(n), spare(n);
    for (std::size_t i = 0; i < n; ++i) keys[i] = {PrefixKey(nameOf(i)), static_cast<std::uint32_t>(i)};
    // Every byte's counts from one reading of the keys.
    std::vector<std::array<std::uint32_t, 256>> at(8, std::array<std::uint32_t, 256>{});
    for (const auto& k : keys)
        for (unsigned b = 0; b < 8; ++b) ++at[b][(k.first >> (8 * b)) & 0xFF];
    for (unsigned b = 0; b < 8 && n > 1; ++b) {
        const unsigned shift = 8 * b;
        if (at[b][(keys[0].first >> shift) & 0xFF] == n) continue;
        std::uint32_t sum = 0;
        for (std::uint32_t& a : at[b]) {
            const std::uint32_t count = a;
            a = sum;
            sum += count;
        }
        for (const auto& k : keys) spare[at[b][(k.first >> shift) & 0xFF]++] = k;
        keys.swap(spare);
    }
    for (std::size_t run = 0; run < n;) {
        std::size_t end = run + 1;
        while (end < n && keys[end].first == keys[run].first) ++end;
        if (end - run > 1)
            std::sort(keys.begin() + static_cast<std::ptrdiff_t>(run), keys.begin() + static_cast<std::ptrdiff_t>(end),
                      [&](const auto& a, const auto& b) { return nameOf(a.second) < nameOf(b.second); });
        run = end;
    }
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = keys[i].second;
    return order;
}

// Sorts the entries by one of their names in byte order; a listing already
// in order is left as it is.
void SortBy(std::vector<DosEntry>& entries, std::string DosEntry::*name) {
    auto less = [name](const DosEntry& a, const DosEntry& b) { return a.*name < b.*name; };
    if (std::is_sorted(entries.begin(), entries.end(), less)) return;
    std::vector<std::uint32_t> order =
        ByteOrder(entries.size(), [&](std::size_t i) { return std::string_view(entries[i].*name); });
    // Moved in place along the permutation's cycles: a second vector of
    // every entry would cost as much in fresh pages as the sort itself.
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        DosEntry held = std::move(entries[start]);
        std::size_t at = start;
        for (;;) {
            const std::size_t from = order[at];
            order[at] = static_cast<std::uint32_t>(at);
            if (from == start) {
                entries[at] = std::move(held);
                break;
            }
            entries[at] = std::move(entries[from]);
            at = from;
        }
    }
}

// True when the DOS name is the host name in upper case (no alias).
bool IsUpperOf(const std::string& dosName, const std::string& hostName) {
    if (dosName.size() != hostName.size()) return false;
    for (std::size_t i = 0; i < dosName.size(); ++i) {
        const char c = hostName[i];
        if (dosName[i] != (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c)) return false;
    }
    return true;
}

bool IsAlias(const DosEntry& e) { return !IsUpperOf(e.dosName, e.hostName); }

// One entry as readdir gives it, its name kept in a buffer of all names.
struct RawEntry {
    std::uint64_t inode;
    std::uint32_t at;
    std::uint16_t size;
    unsigned char type;
};

std::shared_ptr<const DosListing> ReadFolder(const std::string& hostDir, const struct stat& dirStat) {
    const int fd = ::open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // File systems give a folder a size of some bytes a name: a guess on the
    // high side spares a folder of thousands of names the vectors' regrowth.
    const auto guess = static_cast<std::size_t>(std::clamp<off_t>(dirStat.st_size / 16, 16, 1 << 16));
    std::vector<RawEntry> raw;
    raw.reserve(guess);
    std::string names;
    names.reserve(guess * 16);
    // Read in large pieces: each read of a hashed folder has a cost of its
    // own, so a big folder goes in a few reads rather than hundreds.
    const auto bufferSize = static_cast<std::size_t>(std::clamp<off_t>(dirStat.st_size, 32 << 10, 1 << 20));
    std::unique_ptr<char[]> buffer(new char[bufferSize]);
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer.get(), bufferSize);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return nullptr;
        }
        if (got == 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(buffer.get() + at);
            at += e->d_reclen;
            if (e->d_name[0] == '.' && (e->d_name[1] == '\0' || (e->d_name[1] == '.' && e->d_name[2] == '\0')))
                continue;
            const std::size_t size = std::strlen(e->d_name);
            raw.push_back(
                {e->d_ino, static_cast<std::uint32_t>(names.size()), static_cast<std::uint16_t>(size), e->d_type});
            names.append(e->d_name, size);
        }
    }
    ::close(fd);
    // Sorted before the entries are made: each is then made once, in place.
    auto nameOf = [&](std::size_t i) { return std::string_view(names).substr(raw[i].at, raw[i].size); };
    const std::vector<std::uint32_t> order = ByteOrder(raw.size(), nameOf);
    std::vector<DosEntry> entries;
    entries.reserve(raw.size());
    for (const std::uint32_t i : order)
        entries.push_back({std::string(nameOf(i)), std::string(), raw[i].inode, raw[i].type});

    const FolderKey key{static_cast<std::uint64_t>(dirStat.st_dev), static_cast<std::uint64_t>(dirStat.st_ino)};
    // The recorded aliases are read where they lie in the map, not copied.
    FolderAliases aliases;
    AssignDosNames(entries, RecordedAliases(key), &aliases);
    RecordAliases(key, aliases);

    auto listing = std::make_shared<DosListing>();
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const DosEntry& e) { return e.dosName.empty(); }),
                  entries.end());
    // Names that are their own DOS names keep the host order: no second sort.
    SortBy(entries, &DosEntry::dosName);
    // Sorted by name, the entries of one extension mostly come together.
    std::string_view lastExtension;
    std::vector<std::size_t>* lastBucket = nullptr;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DosEntry& e = entries[i];
        const std::size_t dot = e.dosName.find('.');
        const std::string_view extension =
            dot == std::string::npos ? std::string_view() : std::string_view(e.dosName).substr(dot + 1);
        if (!lastBucket || extension != lastExtension) {
            lastBucket = &listing->byExtension[std::string(extension)];
            lastExtension = extension;
        }
        lastBucket->push_back(i);
        if (e.hostName == e.dosName) continue;
        listing->byHostName.emplace(e.hostName, i);
        if (!IsAlias(e)) continue;
        auto [slot, fresh] = listing->byHostUpper.emplace(UpperAscii(e.hostName), i);
        if (!fresh && e.hostName < entries[slot->second].hostName) slot->second = i;
        listing->byAliasBase.emplace(e.dosName.substr(0, e.dosName.find('.')), i);
    }
    listing->entries = std::move(entries);
    return listing;
}

}  // namespace

bool ListingMayBeKept(const struct stat& folder, const struct timespec& readAt) {
    const long long changed = std::max(Nanoseconds(folder.st_mtim), Nanoseconds(folder.st_ctim));
    const bool wholeSeconds = folder.st_mtim.tv_nsec == 0 && folder.st_ctim.tv_nsec == 0;
    return Nanoseconds(readAt) - changed >= (wholeSeconds ? kRacyWholeSecondsNanoseconds : kRacyNanoseconds);
}

std::shared_ptr<const DosListing> ListFolder(const std::string& hostDir) {
    std::lock_guard<std::recursive_mutex> lock(StateMutex());
    struct stat st;
    if (::stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    auto& cache = Cache();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->path != hostDir) continue;
        if (it->device == st.st_dev && it->inode == st.st_ino && SameTime(it->mtime, st.st_mtim) &&
            SameTime(it->ctime, st.st_ctim)) {
            cache.splice(cache.begin(), cache, it);
            return cache.front().listing;
        }
        cache.erase(it);
        break;
    }
    struct timespec started;
    ::clock_gettime(CLOCK_REALTIME, &started);
    auto listing = ReadFolder(hostDir, st);
    if (!listing) return nullptr;
    if (ListingMayBeKept(st, started)) {
        cache.push_front({hostDir, st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, listing});
        if (cache.size() > kCachedFolders) cache.pop_back();
    }
    return listing;
}

void ResetDosNames() {
    std::lock_guard<std::recursive_mutex> lock(StateMutex());
    Cache().clear();
    ResetMangledNameMap();
}

bool ListDosDirectory(const std::string& hostDir, std::vector<DosEntry>* entries) {
    entries->clear();
    auto listing = ListFolder(hostDir);
    if (!listing) return false;
    *entries = listing->entries;
    return true;
}

const DosEntry* DosListing::FindDos(const std::string& dosName) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), dosName,
                               [](const DosEntry& e, const std::string& name) { return e.dosName < name; });
    return it != entries.end() && it->dosName == dosName ? &*it : nullptr;
}

const DosEntry* DosListing::FindHost(const std::string& hostName) const {
    auto it = byHostName.find(hostName);
    if (it != byHostName.end()) return &entries[it->second];
    const DosEntry* e = FindDos(hostName);
    return e && e->hostName == hostName ? e : nullptr;
}

std::string DosNameOf(const std::string& hostDir, const std::string& hostName) {
    auto listing = ListFolder(hostDir);
    if (listing)
        if (const DosEntry* e = listing->FindHost(hostName)) return e->dosName;
    return hostName;
}

namespace {

// A DOS name under one of the folder's alias bases with an extension none
// of its files has (C:\PICS\BIRTH~XY.JPG beside BIRTH~XY.BMP) stands for
// that long base with the new extension ("Birthday Party 2022.jpg"); false
// when its base is no alias base here.
bool UnderAliasBase(const DosListing& listing, const std::string& component, std::string* hostName) {
    if (!IsValid83(component)) return false;
    const std::size_t dot = component.find('.');
    auto base = listing.byAliasBase.find(UpperAscii(component.substr(0, dot)));
    if (base == listing.byAliasBase.end()) return false;
    const HostNameParts parts = SplitHostName(listing.entries[base->second].hostName);
    std::string name = parts.longBase;
    if (dot != std::string::npos) {
        std::string ext = component.substr(dot + 1);
        // The new extension takes the case of the long base's own.
        const bool lower =
            std::none_of(parts.extension.begin(), parts.extension.end(), [](char c) { return c >= 'A' && c <= 'Z'; }) &&
            std::any_of(parts.extension.begin(), parts.extension.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        if (lower)
            for (char& c : ext)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        name += "." + ext;
    }
    *hostName = std::move(name);
    return true;
}

}  // namespace

std::string ResolveComponent(const std::string& hostDir, const std::string& component) {
    if (component.empty()) return {};
    auto listing = ListFolder(hostDir);
    if (!listing) return {};
    if (const DosEntry* e = listing->FindDos(UpperAscii(component))) return e->hostName;
    // A name derived under an alias base is its long base's file, made
    // before or not yet: never a file whose own name merely equals the
    // alias ("BIRTH~XY.JPG" copied from an old disk shows as another).
    if (std::string derived; UnderAliasBase(*listing, component, &derived))
        return listing->FindHost(derived) ? derived : std::string();
    // Long names typed whole: exactly, else without regard to case.
    if (listing->FindHost(component)) return component;
    auto it = listing->byHostUpper.find(UpperAscii(component));
    if (it != listing->byHostUpper.end()) return listing->entries[it->second].hostName;
    return {};
}

std::string NewHostName(const std::string& hostDir, const std::string& component) {
    auto listing = ListFolder(hostDir);
    std::string name;
    if (!listing || !UnderAliasBase(*listing, component, &name)) return component;
    // Made under the long base, also when a file of that long base and
    // extension appeared since the folder was read: it is that base's own.
    return name;
}

}  // namespace kv::kernel
