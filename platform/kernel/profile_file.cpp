/*
 * Cuts an INI text into lines, answers each lookup by parsing those lines afresh, and edits by
 * touching just the lines concerned. No index is kept: the line vector is the sole record of
 * sections and keys, so an edit shows in the next lookup. Key lookups and edits find the first
 * matching header and walk to the next header of any name, so keys under a later header of the
 * same name are out of their reach. Joining the lines with their own endings gives the bytes to
 * write.
 */
#include "kernel/profile_file.h"

#include <unordered_set>

#include "kernel/kernel_internal.h"

namespace kv::kernel {

namespace {
constexpr std::size_t npos = std::string::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A CR is stripped at the end only: a last line cut between CR and LF still carries it, and it
// must not become part of a name or value.
std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && (IsBlank(s[e - 1]) || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}
}  // namespace

// Each line keeps its own ending, so mixed files survive: "a=1\r\nb=2" becomes "a=1" with "\r\n"
// and "b=2" with "". Empty input gives no lines, and a final newline adds no empty line after it.
ProfileFile::ProfileFile(const std::string& bytes) {
    std::size_t pos = 0;
    bool sawEol = false;
    while (pos < bytes.size()) {
        std::size_t nl = bytes.find('\n', pos);
        Line line;
        if (nl == npos) {
            line.text = bytes.substr(pos);
            pos = bytes.size();
        } else {
            line.text = bytes.substr(pos, nl - pos);
            line.eol = "\n";
            if (!line.text.empty() && line.text.back() == '\r') {
                line.text.pop_back();
                line.eol = "\r\n";
            }
            pos = nl + 1;
            // The first ending found sets the style of lines added later; a file without one keeps
            // the "\n" default.
            if (!sawEol) {
                newline_ = line.eol;
                sawEol = true;
            }
        }
        lines_.push_back(std::move(line));
    }
}

// Cutting at the NUL drops only a tail, so offsets found in the shortened text also hold in the
// raw line. Set relies on that for valueStart.
ProfileFile::Parsed ProfileFile::Parse(const std::string& rawText) {
    // Whatever follows a NUL is junk that Windows never saw either.
    std::string text = rawText.substr(0, rawText.find('\0'));
    Parsed p;
    std::size_t b = 0;
    while (b < text.size() && IsBlank(text[b])) ++b;
    if (b == text.size() || text[b] == ';') return p;
    if (text[b] == '[') {
        std::size_t close = text.find(']', b + 1);
        // A header never closed names the section with the rest of its line.
        p.kind = Kind::Section;
        p.name = Trim(text.substr(b + 1, close == npos ? npos : close - b - 1));
        return p;
    }
    std::size_t eq = text.find('=', b);
    // A line without "=" stays Kind::Other: it is kept in the file but never listed or matched as
    // a key.
    if (eq == npos) return p;
    p.name = Trim(text.substr(b, eq - b));
    if (p.name.empty()) return p;
    p.kind = Kind::Key;
    std::size_t v = eq + 1;
    while (v < text.size() && IsBlank(text[v])) ++v;
    // For "  Key = 12 " the name starts at 2, "=" is at 6 and valueStart is 8. With nothing after
    // "=", valueStart equals the text's length, which substr accepts, giving an empty value.
    p.valueStart = v;
    p.value = Trim(text.substr(v));
    return p;
}

std::size_t ProfileFile::FindSection(const std::string& section) const {
    std::string want = Trim(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Parsed p = Parse(lines_[i].text);
        if (p.kind == Kind::Section && EqualNoCase(p.name, want)) return i;
    }
    return npos;
}

// For the last section this is lines_.size(), so the result serves as an exclusive bound and as an
// erase end.
std::size_t ProfileFile::SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && Parse(lines_[i].text).kind != Kind::Section) ++i;
    return i;
}

// nullopt means the section or key is absent; "key=" gives an empty string instead, so callers use
// their default only for the former.
std::optional<std::string> ProfileFile::Get(const std::string& section, const std::string& key) const {
    std::size_t s = FindSection(section);
    if (s == npos) return std::nullopt;
    std::string want = Trim(key);
    std::size_t end = SectionEnd(s);
    for (std::size_t i = s + 1; i < end; ++i) {
        Parsed p = Parse(lines_[i].text);
        if (p.kind == Kind::Key && EqualNoCase(p.name, want)) return Unquoted(p.value);
    }
    return std::nullopt;
}

std::string ProfileFile::Unquoted(std::string v) {
    // The length test keeps a lone quote from counting as both ends. One pair is removed, so ""a""
    // gives "a" with its inner quotes.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

std::vector<std::string> ProfileFile::Keys(const std::string& section) const {
    std::vector<std::string> keys;
    for (auto& entry : Entries(section)) keys.push_back(std::move(entry.first));
    return keys;
}

std::vector<std::pair<std::string, std::string>> ProfileFile::Entries(const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    std::size_t s = FindSection(section);
    if (s == npos) return entries;
    // A section of thousands of keys (a print server's [devices]): the
    // first of each name is found by hashing, not by comparing with all.
    std::unordered_set<std::string> seen;
    for (std::size_t i = s + 1; i < lines_.size(); ++i) {
        Parsed p = Parse(lines_[i].text);
        if (p.kind == Kind::Section) break;
        // The kind is tested first, so only keys enter the set. Names are hashed in upper case:
        // "A=1" followed by "a=2" yields just A with 1, as Get would.
        if (p.kind != Kind::Key || !seen.insert(UpperAscii(p.name)).second) continue;
        entries.emplace_back(std::move(p.name), Unquoted(std::move(p.value)));
    }
    return entries;
}

std::vector<std::string> ProfileFile::Sections() const {
    std::vector<std::string> names;
    for (const auto& line : lines_) {
        Parsed p = Parse(line.text);
        if (p.kind != Kind::Section) continue;
        bool seen = false;
        for (const auto& n : names) seen = seen || EqualNoCase(n, p.name);
        if (!seen) names.push_back(p.name);
    }
    return names;
}

// Call this before placing a line after index; otherwise "a=1" without an ending and a new "b=2"
// would serialize as "a=1b=2".
void ProfileFile::EnsureLineEnd(std::size_t index) {
    if (index >= lines_.size() || !lines_[index].eol.empty()) return;
    Line& line = lines_[index];
    // A file cut after the CR of its last CRLF gets its LF, not a second CR.
    if (!line.text.empty() && line.text.back() == '\r') {
        line.text.pop_back();
        line.eol = "\r\n";
    } else {
        line.eol = newline_;
    }
}

// The arguments go into the line text unescaped, so line breaks, "]" in a section or "=" in a key
// must be refused beforehand, as WriteProfileQuietly does.
void ProfileFile::Set(const std::string& section, const std::string& key, const std::string& value) {
    std::string name = Trim(key);
    std::size_t s = FindSection(section);
    if (s == npos) {
        if (!lines_.empty()) {
            EnsureLineEnd(lines_.size() - 1);
            if (!Trim(lines_.back().text).empty()) lines_.push_back({"", newline_});
        }
        lines_.push_back({"[" + Trim(section) + "]", newline_});
        lines_.push_back({name + "=" + value, newline_});
        return;
    }
    std::size_t end = SectionEnd(s);
    // Starting at the header puts the first key of an empty section right below it. Otherwise the
    // new key follows the last key, ahead of trailing blanks and comments: with [S], a=1, a blank
    // line and [T], it goes in at index 2.
    std::size_t insertAfter = s;
    for (std::size_t i = s + 1; i < end; ++i) {
        Parsed p = Parse(lines_[i].text);
        if (p.kind != Kind::Key) continue;
        if (EqualNoCase(p.name, name)) {
            // Keep the key's own spelling and spacing; only the value changes.
            lines_[i].text = lines_[i].text.substr(0, p.valueStart) + value;
            return;
        }
        insertAfter = i;
    }
    EnsureLineEnd(insertAfter);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAfter + 1), Line{name + "=" + value, newline_});
}

void ProfileFile::DeleteKey(const std::string& section, const std::string& key) {
    std::size_t s = FindSection(section);
    if (s == npos) return;
    std::string name = Trim(key);
    std::size_t end = SectionEnd(s);
    for (std::size_t i = s + 1; i < end; ++i) {
        Parsed p = Parse(lines_[i].text);
        if (p.kind == Kind::Key && EqualNoCase(p.name, name)) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// Comments and blank lines up to the next header go too. If the name occurs again further down,
// that later section becomes the one lookups find.
void ProfileFile::DeleteSection(const std::string& section) {
    std::size_t s = FindSection(section);
    if (s == npos) return;
    std::size_t end = SectionEnd(s);
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(s), lines_.begin() + static_cast<std::ptrdiff_t>(end));
}

std::string ProfileFile::Serialize() const {
    std::string out;
    for (const auto& line : lines_) {
        out += line.text;
        out += line.eol;
    }
    return out;
}

}  // namespace kv::kernel
