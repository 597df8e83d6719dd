// The journal: one JSON object a line, "ev" first, flushed after every event.
// Written only here, at the platform boundary; the program never writes it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "wintypes.h"

namespace kv::journal {

// A JSON value small enough for the journal's events.
class Value {
public:
    Value() : kind(Kind::Null) {}
    Value(std::nullptr_t) : kind(Kind::Null) {}
    Value(bool b) : kind(Kind::Bool), boolean(b) {}
    Value(int n) : kind(Kind::Int), integer(n) {}
    Value(long n) : kind(Kind::Int), integer(n) {}
    Value(long long n) : kind(Kind::Int), integer(n) {}
    Value(unsigned n) : kind(Kind::Int), integer(n) {}
    Value(unsigned long n) : kind(Kind::Int), integer(static_cast<long long>(n)) {}
    Value(const char* s) : kind(s ? Kind::String : Kind::Null), text(s ? s : "") {}
    Value(std::string s) : kind(Kind::String), text(std::move(s)) {}
    static Value Array(std::vector<Value> items);
    static Value Object(std::vector<std::pair<std::string, Value>> fields);
    std::string Serialize() const;

private:
    enum class Kind { Null, Bool, Int, String, Array, Object } kind;
    bool boolean = false;
    long long integer = 0;
    std::string text;
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> fields;
};

using Fields = std::vector<std::pair<std::string, Value>>;

// Opens the journal file (appending). Without it Emit does nothing.
bool Open(const std::string& hostPath);
bool IsOpen();
// Writes {"ev": name, ...fields} and flushes.
void Emit(const char* ev, Fields fields = {});
// The name of a window as scripts use it: "main", "viewN", a dialog's
// resource name, "desktop", or null.
Value WindowName(HWND hwnd);

}  // namespace kv::journal
