// Global memory blocks behind handles. A handle is a number never given out
// twice, so a freed or made-up handle is refused instead of dereferenced.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "kernel/kernel.h"

namespace {

struct Block {
    std::unique_ptr<std::uint8_t[]> data;
    DWORD size = 0;
    int locks = 0;
};

struct Table {
    std::mutex mutex;
    std::map<std::uintptr_t, Block> blocks;
    std::uintptr_t next = 1;
};

Table& Blocks() {
    static Table table;
    return table;
}

std::uintptr_t Key(HGLOBAL h) { return reinterpret_cast<std::uintptr_t>(h); }

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
    Block block;
    // Always zeroed: nothing uninitialised travels through the clipboard.
    block.data.reset(new (std::nothrow) std::uint8_t[bytes ? bytes : 1]());
    if (!block.data) return nullptr;
    block.size = bytes;
    Table& t = Blocks();
    std::lock_guard<std::mutex> lock(t.mutex);
    std::uintptr_t key = t.next++;
    t.blocks.emplace(key, std::move(block));
    return reinterpret_cast<HGLOBAL>(key);
}

void* GlobalLock(HGLOBAL mem) {
    Table& t = Blocks();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.blocks.find(Key(mem));
    if (it == t.blocks.end()) return nullptr;
    ++it->second.locks;
    return it->second.data.get();
}

BOOL GlobalUnlock(HGLOBAL mem) {
    Table& t = Blocks();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.blocks.find(Key(mem));
    if (it == t.blocks.end() || it->second.locks == 0) return FALSE;
    --it->second.locks;
    return it->second.locks > 0 ? TRUE : FALSE;  // still locked
}

DWORD GlobalSize(HGLOBAL mem) {
    Table& t = Blocks();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.blocks.find(Key(mem));
    return it == t.blocks.end() ? 0 : it->second.size;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    Table& t = Blocks();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.blocks.find(Key(mem));
    // A locked block is not freed, as in Windows 3.1: someone still uses it.
    if (it == t.blocks.end() || it->second.locks > 0) return mem;
    t.blocks.erase(it);
    return nullptr;
}
