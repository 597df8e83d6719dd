// The journal: one JSON object a line, "ev" first, flushed after every event.
// Written only by the platform; the program never writes it. Every module
// may emit, so the writer sits at the bottom and knows nothing of windows:
// their names come through a hook that the automation installs.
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
// The name of a window as scripts use it: its own, its dialog's for a
// control, "desktop", or null (always null before a namer is installed).
Value WindowName(HWND hwnd);
// Whether the window has a name of its own (a control has not).
bool IsNamed(HWND hwnd);

// Who names windows (automation/window_names.cpp): "main", "viewN" for the
// N-th other top-level window, a dialog's resource name.
struct WindowNamer {
    Value (*name)(HWND hwnd) = nullptr;
    bool (*isNamed)(HWND hwnd) = nullptr;
};
void SetWindowNamer(WindowNamer namer);

}  // namespace kv::journal
