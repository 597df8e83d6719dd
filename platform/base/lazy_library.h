// A library bound on first use (the stubs scripts/gen_lazy_stubs.py writes)
// that cannot be loaded: missing, damaged, or without a function we call.
// The stub's first call throws this instead of ending the process; every
// reader and writer, and each platform part that draws on such a library,
// turns it into its own failure, so the program goes on.
#pragma once

#include <stdexcept>

namespace kv {

struct LibraryUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// dlopen of a soname, as the loader finds it, checked first: a file cut
// short would make the loader itself fault. Throws LibraryUnavailable.
void* OpenLazyLibrary(const char* soname);

}  // namespace kv
