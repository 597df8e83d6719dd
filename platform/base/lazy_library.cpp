/*
 * Finds a shared library by its soname, checks that the file is complete, and loads it.
 * OpenLazyLibrary asks FindLibrary for a path, has Whole compare the ELF program headers with the
 * file's size, and then calls dlopen on that same path. A damaged file or a failed load ends in
 * LibraryUnavailable with the reason in its text.
 */
#include "base/lazy_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kv {
namespace {

// Where the loader would find a bare soname: LD_LIBRARY_PATH, then the
// system's folders for this architecture (libc's own, and /usr's twin).
std::string FindLibrary(const char* soname) {
    std::vector<std::string> dirs;
    if (const char* path = std::getenv("LD_LIBRARY_PATH")) {
        std::string all = path;
        // An empty entry is skipped: "a::b" gives a and b. The last entry has no colon after it,
        // so end becomes the size, and start passes it and ends the loop.
        for (std::size_t start = 0; start <= all.size();) {
            const std::size_t end = std::min(all.find(':', start), all.size());
            if (end > start) dirs.push_back(all.substr(start, end - start));
            start = end + 1;
        }
    }
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&::strlen), &info) != 0 && info.dli_fname) {
        std::string libc = info.dli_fname;
        const std::string dir = libc.substr(0, libc.rfind('/'));
        dirs.push_back(dir);
        // A libc in /lib/x on a system with split folders also adds /usr/lib/x; one already under
        // /usr adds nothing.
        if (dir.rfind("/usr/", 0) != 0) dirs.push_back("/usr" + dir);
    }
    for (const std::string& dir : dirs) {
        std::string candidate = dir;
        candidate += '/';
        candidate += soname;
        if (::access(candidate.c_str(), R_OK) == 0) return candidate;
    }
    // Empty tells OpenLazyLibrary to give dlopen the bare soname, without the check of the file.
    return {};
}

// A truncated library makes the loader itself fault while it maps the
// segments the file no longer holds: each must lie within the file.
bool Whole(const std::string& path, std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;  // the loader says why
    struct stat st {};
    ElfW(Ehdr) header{};
    // The entry size must match the struct, since the loop below steps through the table by it.
    bool whole = ::fstat(fd, &st) == 0 && ::pread(fd, &header, sizeof header, 0) == sizeof header &&
                 std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_phentsize == sizeof(ElfW(Phdr));
    for (int i = 0; whole && i < header.e_phnum; ++i) {
        ElfW(Phdr) segment{};
        // With a table at 64 and entries of 56 bytes, entry 2 is read at 176. A loadable segment
        // at offset 8192 with 1280 bytes in the file then needs a file of at least 9472.
        const off_t at = static_cast<off_t>(header.e_phoff + static_cast<std::size_t>(i) * sizeof segment);
        if (::pread(fd, &segment, sizeof segment, at) != sizeof segment)
            whole = false;
        else if (segment.p_type == PT_LOAD &&
                 segment.p_offset + segment.p_filesz > static_cast<std::uint64_t>(st.st_size))
            whole = false;
    }
    ::close(fd);
    if (!whole) *why = path + ": not a whole shared library (truncated or damaged)";
    return whole;
}

}  // namespace

void* OpenLazyLibrary(const char* soname) {
    const std::string path = FindLibrary(soname);
    std::string why;
    if (!path.empty() && !Whole(path, &why))
        throw LibraryUnavailable(std::string("cannot load ") + soname + ": " + why);
    // RTLD_NOW binds every function at once, so a missing one fails here and not at some later
    // call.
    void* lib = ::dlopen(path.empty() ? soname : path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* error = ::dlerror();
        throw LibraryUnavailable(std::string("cannot load ") + soname + ": " + (error ? error : "not found"));
    }
    return lib;
}

}  // namespace kv
