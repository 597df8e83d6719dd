// Stand-ins for the journal writer and the shell registry, used only while
// the rest of kv_platform does not build yet: a small JSON Lines writer and
// a settable shell pointer, enough for the kernel's tests.
#include <cstdio>

#include "automation/journal.h"
#include "driver/shell_driver.h"

namespace kv::journal {

namespace {
// Shared by Open, IsOpen and Emit. Null means no journal is open, and Emit then drops its event
// silently.
FILE* g_file = nullptr;

std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            // The escape takes six characters and a terminating zero, so eight bytes are enough.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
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

// Recurses through items and fields. Fields keep their stored order, and a repeated name is
// written twice.
std::string Value::Serialize() const {
    switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return boolean ? "true" : "false";
    case Kind::Int: return std::to_string(integer);
    case Kind::String: return Quote(text);
    case Kind::Array: {
        std::string out = "[";
        for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i].Serialize();
        return out + "]";
    }
    case Kind::Object: {
        std::string out = "{";
        for (std::size_t i = 0; i < fields.size(); ++i)
            out += (i ? "," : "") + Quote(fields[i].first) + ":" + fields[i].second.Serialize();
        return out + "}";
    }
    }
    return "null";
}

// The old journal is closed before the new one is tried, so a failed open leaves none at all.
// Append mode keeps the lines already in the file.
bool Open(const std::string& hostPath) {
    if (g_file) std::fclose(g_file);
    g_file = std::fopen(hostPath.c_str(), "a");
    return g_file != nullptr;
}

bool IsOpen() { return g_file != nullptr; }

void Emit(const char* ev, Fields fields) {
    if (!g_file) return;
    // Put in front so that every line starts with its event name.
    fields.insert(fields.begin(), {"ev", ev});
    std::fputs((Value::Object(std::move(fields)).Serialize() + "\n").c_str(), g_file);
    // Hands each line over at once, so it is not left in the stdio buffer if the process dies.
    std::fflush(g_file);
}

Value WindowName(HWND) { return Value(); }

}  // namespace kv::journal

namespace kv {
namespace {
class NoShell : public ShellDriver {
public:
    const char* Name() const override { return "none"; }
    bool WaitForInput(int) override { return false; }
    int RunMessageBox(const MessageBoxRequest&, int answer) override { return answer; }
};
ShellDriver* g_shell = nullptr;
}  // namespace

// With no shell set, callers get a do-nothing driver, so the reference is valid even after
// SetShell(nullptr). A driver that was set is not owned here and must outlive its use.
ShellDriver& Shell() {
    static NoShell none;
    return g_shell ? *g_shell : none;
}
void SetShell(ShellDriver* shell) { g_shell = shell; }

}  // namespace kv
