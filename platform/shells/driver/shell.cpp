// The process's shell, chosen at start.
#include "shells/driver/shell_driver.h"

#include <cstdlib>
#include <cstdio>

namespace kv {
namespace {
ShellDriver* currentShell = nullptr;
}

ShellDriver& Shell() {
    if (!currentShell) {
        // Start-up sets a shell before any window exists; reaching here is
        // a fault of ours, not of the input.
        std::fprintf(stderr, "korvalen: no shell was set\n");
        std::abort();
    }
    return *currentShell;
}

void SetShell(ShellDriver* shell) { currentShell = shell; }

bool HasShell() { return currentShell != nullptr; }

}  // namespace kv
