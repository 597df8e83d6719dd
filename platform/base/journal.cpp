// The journal writer. JSON Lines, appended, flushed after every event so a
// session killed midway still leaves every event that happened.
#include "base/journal.h"

#include <cstdio>
#include <string>

namespace kv::journal {
namespace {

// Null means no journal is open. Emit tests this and returns, so callers need not ask first.
std::FILE* journalFile = nullptr;
WindowNamer namer;

void AppendString(std::string& out, const std::string& s) {
    out += '"';
    // The bytes are read as unsigned char because a signed char of 0x80 and up would be negative
    // and land in the control character branch.
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else if (c >= 0x80) {
                // Our strings are DOS text (code page 437/1252 bytes), not
                // UTF-8: keep the journal valid JSON by writing each byte
                // as the Latin-1 character of that value.
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

}  // namespace

Value Value::Array(std::vector<Value> items) {
    Value v;
    v.kind = Kind::Array;
    v.items = std::move(items);
    return v;
}

Value Value::Object(std::vector<std::pair<std::string, Value>> fields) {
    Value v;
    v.kind = Kind::Object;
    v.fields = std::move(fields);
    return v;
}

// Calls itself for nested values. Fields come out in the order given, and a repeated name is
// written twice, not merged.
std::string Value::Serialize() const {
    std::string out;
    switch (kind) {
    case Kind::Null: out = "null"; break;
    case Kind::Bool: out = boolean ? "true" : "false"; break;
    case Kind::Int: out = std::to_string(integer); break;
    case Kind::String: AppendString(out, text); break;
    case Kind::Array:
        out = "[";
        for (std::size_t i = 0; i < items.size(); ++i) {
            // The comma goes before each item except the first, so an empty array comes out as [].
            if (i) out += ',';
            out += items[i].Serialize();
        }
        out += ']';
        break;
    case Kind::Object:
        out = "{";
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i) out += ',';
            AppendString(out, fields[i].first);
            out += ':';
            out += fields[i].second.Serialize();
        }
        out += '}';
        break;
    }
    return out;
}

bool Open(const std::string& hostPath) {
    // Opening again closes the earlier file first. If the new one cannot be opened, no journal is
    // left open and Emit goes quiet.
    if (journalFile) std::fclose(journalFile);
    journalFile = std::fopen(hostPath.c_str(), "a");
    return journalFile != nullptr;
}

bool IsOpen() { return journalFile != nullptr; }

// Takes the fields by value so they can be moved, not copied, behind "ev", which has to come first
// on the line.
void Emit(const char* ev, Fields fields) {
    if (!journalFile) return;
    Fields all;
    all.reserve(fields.size() + 1);
    all.emplace_back("ev", Value(ev));
    for (auto& f : fields) all.push_back(std::move(f));
    std::string line = Value::Object(std::move(all)).Serialize();
    // AppendString escapes newlines inside strings, so this is the only raw one and a line always
    // holds one whole event.
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), journalFile);
    std::fflush(journalFile);
}

// Either hook may be null: without them a window's name is the JSON null and no window counts as
// named.
Value WindowName(HWND hwnd) { return namer.name ? namer.name(hwnd) : Value(); }
bool IsNamed(HWND hwnd) { return namer.isNamed && namer.isNamed(hwnd); }
void SetWindowNamer(WindowNamer n) { namer = n; }

}  // namespace kv::journal
