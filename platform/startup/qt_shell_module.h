// The qt shell lives in a module of its own (korvalen-qt.so beside the
// program, or in its library folder once installed), loaded only when a run
// asks for windows: a run without them neither loads nor starts Qt.
#pragma once

#include <string>

#include "shells/driver/shell_driver.h"

namespace kv {

// The qt shell, or null: with *error saying why when the module is missing
// or broken, with *error empty when no Qt platform can start (the shell has
// said so itself).
ShellDriver* LoadQtShell(int& argc, char** argv, std::string* error);

}  // namespace kv
