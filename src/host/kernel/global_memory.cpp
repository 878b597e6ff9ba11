/*
 * Emulates kernel32 global memory blocks with calloc, recording each block's requested size and
 * lock count in a map keyed by its address, all under one mutex. Locking hands back the same
 * address and unlocking counts down; freeing and size queries accept only addresses the map holds.
 */
#include "host/kernel/global_memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "host/kernel/object.h"

namespace host {
namespace {

struct Block {
    SIZE_T size;
    int locks;
};

std::mutex& Mutex() {
    // Created once and never destroyed, so a call made during static destruction still finds the
    // mutex and the map.
    static std::mutex* m = new std::mutex;
    return *m;
}

std::unordered_map<void*, Block>& Blocks() {
    static auto* b = new std::unordered_map<void*, Block>;
    return *b;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    // A block of 0 bytes still gets an address of its own.
    void* p = std::calloc(bytes ? bytes : 1, 1);
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard lock(Mutex());
    // The recorded size is the one asked for, so a 0-byte block reports 0 from GlobalSize even
    // though one byte was allocated.
    Blocks()[p] = Block{bytes, 0};
    return static_cast<HGLOBAL>(p);
}

HGLOBAL GlobalFree(HGLOBAL block) {
    std::lock_guard lock(Mutex());
    const auto it = Blocks().find(block);
    if (it == Blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return block;
    }
    Blocks().erase(it);
    std::free(block);
    return nullptr;
}

LPVOID GlobalLock(HGLOBAL block) {
    std::lock_guard lock(Mutex());
    const auto it = Blocks().find(block);
    if (it == Blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++it->second.locks;
    return block;
}

BOOL GlobalUnlock(HGLOBAL block) {
    std::lock_guard lock(Mutex());
    const auto it = Blocks().find(block);
    if (it == Blocks().end() || it->second.locks == 0) return FALSE;
    // TRUE while locks remain. After two locks, the first unlock returns TRUE and the second
    // FALSE.
    return --it->second.locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL block) {
    std::lock_guard lock(Mutex());
    const auto it = Blocks().find(block);
    return it == Blocks().end() ? 0 : it->second.size;
}

}  // namespace host
