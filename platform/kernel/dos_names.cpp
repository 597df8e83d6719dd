// 8.3 names for the entries of one folder.
//
// A host name that is a valid 8.3 name (in either case) shows as itself in
// upper case, unless it clashes case-insensitively with a sibling (then only
// the exactly upper-case one keeps it) or an alias already shown holds it.
// Every other name shows as an alias. The aliases keep four promises:
//  - each folder gives each entry its own alias, however many names share
//    their first letters, and naming costs a few hash lookups per entry;
//  - an alias once shown stays with its file (the mangled-name map records
//    it by inode) while that file exists;
//  - files of one long base ("Holiday 5000.bmp", "Holiday 5000.jpg") share
//    one alias base (HOLID~3K), and no two long bases share one, so a name
//    derived from an alias by a new extension stays with its long base;
//  - the map's aliases win over names that arrive later.
#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "kernel/kernel_internal.h"

namespace kv::kernel {

namespace {

// The characters an 8.3 name may hold, by byte.
constexpr auto kDosChars = [] {
    std::array<bool, 256> table{};
    for (std::size_t c = 'A'; c <= 'Z'; ++c) table[c] = table[c - 'A' + 'a'] = true;
    for (std::size_t c = '0'; c <= '9'; ++c) table[c] = true;
    for (const char* p = "!#$%&'()-@^_`{}~"; *p; ++p) table[static_cast<unsigned char>(*p)] = true;
    return table;
}();

bool IsDosChar(char c) { return kDosChars[static_cast<unsigned char>(c)]; }

std::string StemOf(const std::string& dosName) { return dosName.substr(0, dosName.find('.')); }

std::string ExtensionOf(const std::string& dosName) {
    std::size_t dot = dosName.find('.');
    return dot == std::string::npos ? std::string() : dosName.substr(dot + 1);
}

std::uint32_t Fnv1a(std::string_view s, unsigned salt) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    for (int i = 0; i < 4; ++i) {
        h ^= (salt >> (8 * i)) & 0xFF;
        h *= 16777619u;
    }
    return h;
}

constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Short hashed bases first ("HOLID~3K"): they say a little about the name.
constexpr unsigned kHashedTries = 4;
// Then numbered bases, the number growing as the prefix shrinks:
// "IMG_~000" .. "IMG_~ZZZ", "IMG~0000" .. and on to "~0000000".
constexpr unsigned kFirstWidth = 3, kLastWidth = 7;

// The valid characters of a long base, upper case, up to five ("_" if none).
std::string AliasPrefix(std::string_view longBase) {
    std::string prefix;
    for (char c : longBase) {
        if (prefix.size() == 5) break;
        if (c != '.' && IsDosChar(c)) prefix += c;
    }
    return prefix.empty() ? std::string("_") : UpperAscii(prefix);
}

std::string HashedBase(const std::string& prefix, std::string_view longBase, unsigned k) {
    std::uint32_t h = Fnv1a(longBase, k);
    return prefix + "~" + kDigits[h % 36] + kDigits[(h / 36) % 36];
}

// The numbered base of a prefix at one width: "IMG_~000" at width 3.
std::string NumberedBase(const std::string& prefix, unsigned width, std::uint64_t n) {
    std::string digits(width, '0');
    for (unsigned i = width; i-- > 0; n /= 36) digits[i] = kDigits[n % 36];
    return prefix.substr(0, 7 - width) + "~" + digits;
}

std::uint64_t Span(unsigned width) {
    std::uint64_t span = 1;
    for (unsigned i = 0; i < width; ++i) span *= 36;
    return span;
}

struct Naming {
    std::unordered_set<std::string> takenNames;  // every DOS name shown with a "~" in its stem
    std::unordered_set<std::string> takenStems;  // and their stems
    // The long bases are views of the entries' host names, which outlive
    // the naming.
    std::unordered_map<std::string, std::string_view> baseOwner;   // alias stem to its long base
    std::unordered_map<std::string_view, std::string> baseOfLong;  // long base to its alias stem
    // The next number to try per shape ("IMG_~" at width 3): prefixes
    // that cut to one shape share it, so no base is passed twice.
    std::unordered_map<std::string, std::uint64_t> nextNumber;

    // Every alias holds a "~" in its stem, and plain names are unique among
    // themselves (a case clash leaves only the exactly upper-case one plain):
    // a name without one can never clash, so only those with one are kept
    // (most plain names have none).
    void Claim(const std::string& dosName) {
        const std::size_t tilde = dosName.find('~');
        if (tilde == std::string::npos || tilde > dosName.find('.')) return;
        takenNames.insert(dosName);
        takenStems.insert(StemOf(dosName));
    }
    void ClaimAlias(const std::string& alias, std::string_view longBase) {
        Claim(alias);
        std::string stem = StemOf(alias);
        baseOwner.emplace(stem, longBase);
        baseOfLong.emplace(longBase, stem);
    }
    // A base no name of the folder uses yet.
    bool NewBase(std::string_view longBase, std::string* base) {
        const std::string prefix = AliasPrefix(longBase);
        for (unsigned k = 0; k < kHashedTries; ++k) {
            *base = HashedBase(prefix, longBase, k);
            if (!takenStems.count(*base)) return true;
        }
        // Each step past a taken base passes a name that is shown, so a
        // listing's numbering work stays within its number of names.
        for (unsigned width = kFirstWidth; width <= kLastWidth; ++width) {
            const std::string shape = prefix.substr(0, 7 - width) + "~" + std::to_string(width);
            std::uint64_t& n = nextNumber[shape];
            while (n < Span(width)) {
                *base = NumberedBase(prefix, width, n++);
                if (!takenStems.count(*base)) return true;
            }
        }
        return false;
    }
};

std::uint64_t UpperHash(const std::string& s) {
    std::uint64_t h = 14695981039346656037ull;
    for (char c : s) {
        h ^= static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        h *= 1099511628211ull;
    }
    return h;
}

// Which valid 8.3 names share their upper-case form with another one. By
// sorted hashes rather than a map of names: a hundred thousand names a
// folder are common, and only equal hashes need their names compared.
std::vector<bool> ClashesInUpperCase(const std::vector<DosEntry>& entries) {
    // Two names of one folder that are equal in upper case differ, so one
    // holds a lower-case letter: without any, nothing clashes.
    auto lower = [](const std::string& name) {
        return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    };
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const DosEntry& e) { return lower(e.hostName) && IsValid83(e.hostName); }))
        return std::vector<bool>(entries.size(), false);
    std::vector<std::pair<std::uint64_t, std::size_t>> hashes;
    hashes.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (IsValid83(entries[i].hostName)) hashes.emplace_back(UpperHash(entries[i].hostName), i);
    std::sort(hashes.begin(), hashes.end());
    std::vector<bool> clashes(entries.size(), false);
    for (std::size_t run = 0; run < hashes.size();) {
        std::size_t end = run + 1;
        while (end < hashes.size() && hashes[end].first == hashes[run].first) ++end;
        for (std::size_t a = run; a < end; ++a)
            for (std::size_t b = a + 1; b < end; ++b)
                if (EqualNoCase(entries[hashes[a].second].hostName, entries[hashes[b].second].hostName))
                    clashes[hashes[a].second] = clashes[hashes[b].second] = true;
        run = end;
    }
    return clashes;
}

// The upper-case form of a valid 8.3 name, found in one reading of it;
// false for any other name.
bool Upper83(const std::string& name, std::string* upper) {
    const std::size_t n = name.size();
    if (n == 0 || n > 12) return false;
    upper->resize(n);
    std::size_t dot = std::string::npos;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = name[i];
        if (c == '.' && dot == std::string::npos) {
            dot = i;
        } else if (!IsDosChar(c)) {
            return false;
        }
        (*upper)[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (dot == std::string::npos) return n <= 8;
    return dot >= 1 && dot <= 8 && n - dot - 1 >= 1 && n - dot - 1 <= 3;
}

bool IsAliasShape(const std::string& name) {
    return IsValid83(name) && name == UpperAscii(name) && StemOf(name).find('~') != std::string::npos;
}

}  // namespace

bool IsValid83(const std::string& name) {
    std::string upper;  // a short name's own storage: nothing allocated
    return Upper83(name, &upper);
}

namespace {

// SplitHostName as views of the name: no copies.
struct PartsView {
    std::string_view longBase;
    std::string_view extension;
};
PartsView SplitView(std::string_view hostName) {
    const std::size_t lead = hostName.find_first_not_of('.');
    if (lead == std::string_view::npos) return {hostName, {}};
    const std::size_t dot = hostName.rfind('.');
    if (dot == std::string_view::npos || dot < lead) return {hostName, {}};
    return {hostName.substr(0, dot), hostName.substr(dot + 1)};
}

std::string DosExtensionOfView(std::string_view hostExtension) {
    std::string ext;
    for (char c : hostExtension) {
        if (ext.size() == 3) break;
        if (IsDosChar(c)) ext += c;
    }
    return UpperAscii(ext);
}

}  // namespace

HostNameParts SplitHostName(const std::string& hostName) {
    const PartsView parts = SplitView(hostName);
    return {std::string(parts.longBase), std::string(parts.extension)};
}

std::string DosExtensionOf(const std::string& hostExtension) { return DosExtensionOfView(hostExtension); }

void AssignDosNames(std::vector<DosEntry>& entries, FolderAliases& recorded) {
    FolderAliases now;
    AssignDosNames(entries, recorded, &now);
    recorded = std::move(now);
}

void AssignDosNames(std::vector<DosEntry>& entries, const FolderAliases& recorded, FolderAliases* now) {
    Naming naming;
    // Split only for the names that need an alias, as views: nothing kept.
    auto partsOf = [&](std::size_t i) { return SplitView(entries[i].hostName); };
    now->reserve(recorded.size());
    for (auto& e : entries) e.dosName.clear();

    // Aliases already shown keep their files, unless the map contradicts
    // itself (two files, or two long bases, on one name).
    for (std::size_t i = 0; i < entries.size() && !recorded.empty(); ++i) {
        auto it = recorded.find(AliasKeyView{entries[i].inode, entries[i].hostName});
        if (it == recorded.end()) continue;
        const std::string& alias = it->second;
        if (!IsAliasShape(alias) || ExtensionOf(alias) != DosExtensionOfView(partsOf(i).extension)) continue;
        if (naming.takenNames.count(alias)) continue;
        auto owner = naming.baseOwner.find(StemOf(alias));
        if (owner != naming.baseOwner.end() && owner->second != partsOf(i).longBase) continue;
        naming.ClaimAlias(alias, partsOf(i).longBase);
        entries[i].dosName = alias;
        now->emplace(AliasKey{entries[i].inode, entries[i].hostName}, alias);
    }

    // Plain names: valid 8.3 and alone in upper case, or the exactly upper
    // case member of a clashing group; not on a name or base an alias holds.
    const std::vector<bool> clashes = ClashesInUpperCase(entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        DosEntry& e = entries[i];
        std::string plain;
        if (!e.dosName.empty() || !Upper83(e.hostName, &plain)) continue;
        if (clashes[i] && e.hostName != plain) continue;
        // Only a name with a "~" in its stem can meet an alias's name or base.
        const std::size_t tilde = plain.find('~');
        if (tilde != std::string::npos && tilde < plain.find('.')) {
            if (naming.takenNames.count(plain) || naming.baseOwner.count(StemOf(plain))) continue;
            naming.Claim(plain);
        }
        e.dosName = std::move(plain);
    }

    // New aliases, in byte order of the host names: the long base's alias
    // base when its extension is free there, else a base of its own.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        DosEntry& e = entries[i];
        if (!e.dosName.empty()) continue;
        const std::string ext = DosExtensionOfView(partsOf(i).extension);
        const std::string suffix = ext.empty() ? std::string() : "." + ext;
        std::string alias;
        auto group = naming.baseOfLong.find(partsOf(i).longBase);
        if (group != naming.baseOfLong.end() && !naming.takenNames.count(group->second + suffix)) {
            alias = group->second + suffix;
        } else {
            std::string base;
            if (!naming.NewBase(partsOf(i).longBase, &base)) continue;
            alias = base + suffix;
        }
        naming.ClaimAlias(alias, partsOf(i).longBase);
        e.dosName = alias;
        now->emplace(AliasKey{e.inode, e.hostName}, alias);
    }
}

}  // namespace kv::kernel
