// The entry the program looks up when it loads the qt shell as a module.
#include "shells/driver/shell_driver.h"

extern "C" __attribute__((visibility("default"))) kv::ShellDriver* KorvalenCreateQtShell(int* argc, char** argv) {
    return kv::CreateQtShell(*argc, argv);
}
