// The text of one profile (INI) file, kept line by line exactly as read, so
// that a write changes only the lines of the keys it writes. Junk (binary
// bytes, NULs, endless lines, a section never closed, no final newline)
// is carried through untouched; what can be read of it is read.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::kernel {

class ProfileFile {
public:
    explicit ProfileFile(const std::string& bytes);

    // The first section of that name (either case) and in it the first key
    // of that name; enclosing quotes of the value are dropped.
    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    // Key names of the first such section, in file order; section names.
    std::vector<std::string> Keys(const std::string& section) const;
    std::vector<std::string> Sections() const;
    // Each key of the first such section with the value Get gives it, in
    // file order, in one pass.
    std::vector<std::pair<std::string, std::string>> Entries(const std::string& section) const;

    // Replaces the value of the first such key, or adds the key at the end
    // of the section's keys, or adds the section at the end of the file.
    void Set(const std::string& section, const std::string& key, const std::string& value);
    void DeleteKey(const std::string& section, const std::string& key);
    void DeleteSection(const std::string& section);

    std::string Serialize() const;

private:
    struct Line {
        std::string text;  // without the line end
        std::string eol;   // "\n", "\r\n" or "" for a last line without one
    };
    enum class Kind { Other, Section, Key };
    struct Parsed {
        Kind kind = Kind::Other;
        std::string name;
        std::string value;
        std::size_t valueStart = 0;  // offset of the value in the line's text
    };
    static Parsed Parse(const std::string& text);
    static std::string Unquoted(std::string value);
    // Index of the first section header of that name, or npos.
    std::size_t FindSection(const std::string& section) const;
    // One past the last line of the section starting at header index.
    std::size_t SectionEnd(std::size_t header) const;
    void EnsureLineEnd(std::size_t index);

    std::vector<Line> lines_;
    std::string newline_ = "\n";
};

}  // namespace kv::kernel
