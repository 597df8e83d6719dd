/*
 * Finds the shared module holding the Qt shell, opens it at run time and calls its factory
 * function by name to make the shell. Both places searched are reckoned from the folder of the
 * running executable, not from the working directory. The factory's address is kept, so later
 * calls go straight to it, while a failed load is tried afresh.
 */
#include "startup/qt_shell_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <vector>

#ifndef KV_QT_MODULE_NAME
#define KV_QT_MODULE_NAME "korvalen-qt.so"
#endif
#ifndef KV_INSTALL_LIBDIR
#define KV_INSTALL_LIBDIR "lib"
#endif

namespace kv {

namespace {

std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return {};
    // readlink adds no terminating zero, so the length it returned bounds the string.
    const std::string exe(path, static_cast<std::size_t>(n));
    const auto slash = exe.find_last_of('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace

ShellDriver* LoadQtShell(int& argc, char** argv, std::string* error) {
    using Create = ShellDriver* (*)(int*, char**);
    static Create create = nullptr;
    if (!create) {
        // Beside the program in a build tree; under <prefix>/lib/korvalen once installed.
        const std::string folder = ProgramFolder();
        const std::vector<std::string> candidates = {folder + "/" KV_QT_MODULE_NAME,
                                                     folder + "/../" KV_INSTALL_LIBDIR "/korvalen/" KV_QT_MODULE_NAME};
        // Holds the last dlopen failure. A file that is not there leaves it empty, and that tells
        // a missing module from a broken one in the message below.
        std::string why;
        void* module = nullptr;
        for (const std::string& path : candidates) {
            if (::access(path.c_str(), F_OK) != 0) continue;
            module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module) break;
            const char* text = ::dlerror();
            why = text ? text : path;
        }
        if (!module) {
            *error = "cannot load the qt shell: " + (why.empty() ? candidates.front() + " is missing" : why);
            return nullptr;
        }
        create = reinterpret_cast<Create>(::dlsym(module, "KorvalenCreateQtShell"));
        if (!create) {
            *error = "cannot load the qt shell: no entry in its module";
            return nullptr;
        }
    }
    // Null when no Qt platform can start; the shell has said why.
    return create(&argc, argv);
}

}  // namespace kv
