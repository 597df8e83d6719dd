// System metrics: Windows 3.1's VGA values unless the session's header or
// the qt shell's real screen says otherwise.
#include <map>
#include <string>

#include "gdi/surface.h"
#include "user/host_input.h"
#include "user/metrics.h"
#include "user/user.h"

namespace {

// Holds the system metrics as one process-wide map from index to value, filled from a table of
// defaults when first used. Programs read the map by index. Session code changes it by name, and
// the host overwrites the screen size. A reset writes the defaults back over both kinds of change.
struct NamedMetric {
    const char* name;
    int index;
    int value;
};

// Windows 3.1 on a 640x480 VGA screen with the system font.
NamedMetric defaults[] = {
    {"SM_CXSCREEN", SM_CXSCREEN, 640},
    {"SM_CYSCREEN", SM_CYSCREEN, 480},
    {"SM_CXVSCROLL", SM_CXVSCROLL, 17},
    {"SM_CYHSCROLL", SM_CYHSCROLL, 17},
    {"SM_CYCAPTION", SM_CYCAPTION, 20},
    {"SM_CXBORDER", SM_CXBORDER, 1},
    {"SM_CYBORDER", SM_CYBORDER, 1},
    {"SM_CXDLGFRAME", SM_CXDLGFRAME, 4},
    {"SM_CYDLGFRAME", SM_CYDLGFRAME, 4},
    {"SM_CXICON", SM_CXICON, 32},
    {"SM_CYICON", SM_CYICON, 32},
    {"SM_CYMENU", SM_CYMENU, 18},
    {"SM_CXFRAME", SM_CXFRAME, 4},
    {"SM_CYFRAME", SM_CYFRAME, 4},
    {"SM_CXICONSPACING", SM_CXICONSPACING, 75},
    {"SM_CYICONSPACING", SM_CYICONSPACING, 75},
};

// Built on the first call, so it is ready whenever another file's start-up code asks for a metric.
std::map<int, int>& Values() {
    static std::map<int, int> values = [] {
        std::map<int, int> v;
        for (const auto& m : defaults) v[m.index] = m.value;
        return v;
    }();
    return values;
}

}  // namespace

int GetSystemMetrics(int index) {
    auto it = Values().find(index);
    // An index with no entry reads as 0, and find does not add it to the map.
    return it == Values().end() ? 0 : it->second;
}

namespace kv {

bool SetMetric(const std::string& name, int value) {
    for (const auto& m : defaults) {
        if (name == m.name) {
            Values()[m.index] = value;
            return true;
        }
    }
    return false;
}

void ResetMetrics() {
    // SetMetric and SetScreen write only indexes found in defaults, so this loop undoes them
    // completely.
    for (const auto& m : defaults) Values()[m.index] = m.value;
    kv::SetScreenBitsPerPixel(24);
}

}  // namespace kv

namespace kv::host {
void SetScreen(int width, int height, int bitsPerPixel) {
    // Zero or negative means "leave as it is": SetScreen(1024, 0, 0) changes the width alone.
    if (width > 0) Values()[SM_CXSCREEN] = width;
    if (height > 0) Values()[SM_CYSCREEN] = height;
    if (bitsPerPixel > 0) kv::SetScreenBitsPerPixel(bitsPerPixel);
}
}  // namespace kv::host
