// LB_DIR: a list box filled with the DOS view of a directory. Names are the
// upper-case 8.3 names DOS shows; attribute 0 lists ordinary files (neither
// hidden nor system, directories left out); the list box's own sort applies.
#include <string>
#include <utility>
#include <vector>

#include "kernel/kernel.h"
#include "user/user_internal.h"

namespace kv::user {
namespace {

struct DirContext {
    HWND listBox;
    UINT attributes;
    std::vector<std::string> names;
};

void AddName(DirContext* c, std::string name, unsigned attrib) {
    const bool isDir = (attrib & FA_DIREC) != 0;
    if (isDir && !(c->attributes & DDL_DIRECTORY)) return;
    if ((attrib & FA_HIDDEN) && !(c->attributes & DDL_HIDDEN)) return;
    if ((attrib & FA_SYSTEM) && !(c->attributes & DDL_SYSTEM)) return;
    if (c->attributes & DDL_EXCLUSIVE) {
        // Only the kinds asked for.
        const bool wanted = (isDir && (c->attributes & DDL_DIRECTORY)) ||
                            ((attrib & FA_HIDDEN) && (c->attributes & DDL_HIDDEN)) ||
                            ((attrib & FA_SYSTEM) && (c->attributes & DDL_SYSTEM)) ||
                            ((attrib & FA_RDONLY) && (c->attributes & DDL_READONLY)) ||
                            ((attrib & FA_ARCH) && (c->attributes & DDL_ARCHIVE));
        if (!wanted) return;
    }
    name = Upper(std::move(name));
    if (name == ".") return;
    if (isDir) name = "[" + name + "]";
    c->names.push_back(std::move(name));
}

void AddEntry(const DosFindData& found, void* context) {
    AddName(static_cast<DirContext*>(context), found.name, found.attrib);
}

}  // namespace

LRESULT AddStrings(HWND hwnd, std::vector<std::string> texts);

LRESULT ListBoxDir(HWND hwnd, UINT attributes, LPCSTR pattern) {
    if (!pattern) return LB_ERR;
    DirContext context{hwnd, attributes, {}};
    unsigned findAttributes = 0;
    if (attributes & DDL_DIRECTORY) findAttributes |= FA_DIREC;
    if (attributes & DDL_HIDDEN) findAttributes |= FA_HIDDEN;
    if (attributes & DDL_SYSTEM) findAttributes |= FA_SYSTEM;
    // Only a listing of just the read-only files needs each file's details.
    if ((attributes & DDL_EXCLUSIVE) && (attributes & (DDL_READONLY | DDL_ARCHIVE))) {
        DosFindAll(pattern, findAttributes, AddEntry, &context);
    } else {
        std::vector<kv::DosListedName> listed;
        kv::DosListNames(pattern, findAttributes, &listed);
        context.names.reserve(listed.size());
        for (auto& entry : listed) AddName(&context, std::move(entry.name), entry.attrib);
    }
    if (attributes & DDL_DRIVES) {
        for (char drive = 'A'; drive <= 'Z'; ++drive) {
            const std::string root = std::string(1, drive) + ":\\";
            if (kv::DosToHost(root).empty()) continue;
            const std::string entry = std::string("[-") + static_cast<char>(drive + 32) + "-]";
            context.names.push_back(entry);
        }
    }
    // One merge for the whole listing: a folder of thousands of files.
    return AddStrings(hwnd, std::move(context.names));
}

}  // namespace kv::user
