/*
 * Emulates virtual memory over anonymous mmap, recording each mapping's start, rounded length and
 * protection in an ordered map under g_mutex; the process heap is emulated with malloc.
 * VirtualQuery relies on the map's order to find the region holding any address. VirtualFree
 * releases only a start address the map holds. SetVirtualAllocFailing makes later allocations
 * fail, and VirtualRegionCount reports how many mappings are tracked.
 */
#include "host/kernel/memory.h"
#include "host/testing.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

#include "host/kernel/object.h"

namespace host {
namespace {

struct Region {
    SIZE_T size;
    DWORD protect;
};

std::mutex g_mutex;
// Ordered by start address so that VirtualQuery can find the region at or below an address with
// upper_bound.
std::map<std::uintptr_t, Region>& Regions() {
    static std::map<std::uintptr_t, Region> regions;
    return regions;
}
std::atomic<bool> g_failing{false};

SIZE_T PageSize() {
    static const SIZE_T page = [] {
        const long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<SIZE_T>(p) : SIZE_T{4096};
    }();
    return page;
}

// Its address serves as the process heap handle; its value is never read.
int g_processHeap;

constexpr SIZE_T kHugePageBytes = SIZE_T{2} << 20;

}  // namespace

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect) {
    if (address || size == 0 || !(allocationType & (MEM_COMMIT | MEM_RESERVE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const SIZE_T page = PageSize();
    // Keeps the rounding below from wrapping. With 4096-byte pages, 5000 bytes round to 8192.
    if (size > SIZE_MAX - page) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (g_failing) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const SIZE_T rounded = (size + page - 1) / page * page;
    const bool commit = (allocationType & MEM_COMMIT) != 0;
    const int prot = commit && protect != PAGE_NOACCESS ? PROT_READ | PROT_WRITE : PROT_NONE;
    // A large committed region (the heaps' regions, big images) starts on a
    // huge-page boundary and is backed by huge pages where the system offers
    // them on request: one fault and one TLB entry for 2 MiB in place of 512
    // of each. A fresh page costs far more on a virtual machine than the
    // zeroing of a huge one.
    bool huge = commit && prot != PROT_NONE && rounded >= kHugePageBytes && rounded <= SIZE_MAX - kHugePageBytes;
    // The extra 2 MiB guarantees a 2 MiB boundary inside the mapping with the full rounded length
    // after it.
    SIZE_T mapped = huge ? rounded + kHugePageBytes : rounded;
    void* p = ::mmap(nullptr, mapped, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED && huge) {
        // No room for the boundary: the region as it is asked for.
        huge = false;
        mapped = rounded;
        p = ::mmap(nullptr, mapped, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    if (p == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (huge) {
        const auto start = reinterpret_cast<std::uintptr_t>(p);
        // Example: a 4 MiB request mapped as 6 MiB at 0x40201000 aligns to 0x40400000. The
        // 0x1FF000 bytes before it and the 0x1000 bytes after 0x40800000 are unmapped, leaving
        // exactly 4 MiB.
        const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~(std::uintptr_t{kHugePageBytes} - 1);
        if (aligned != start) ::munmap(p, aligned - start);
        const std::uintptr_t end = start + mapped;
        if (end != aligned + rounded) ::munmap(reinterpret_cast<void*>(aligned + rounded), end - (aligned + rounded));
        p = reinterpret_cast<void*>(aligned);
        ::madvise(p, rounded, MADV_HUGEPAGE);
    }
    std::lock_guard lock(g_mutex);
    // A reserve-only region is recorded as PAGE_NOACCESS, which VirtualQuery reports as
    // MEM_RESERVE. The rounded length is what munmap later releases.
    Regions()[reinterpret_cast<std::uintptr_t>(p)] = Region{rounded, commit ? protect : PAGE_NOACCESS};
    return p;
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType) {
    std::unique_lock lock(g_mutex);
    auto it = Regions().find(reinterpret_cast<std::uintptr_t>(address));
    // Only a whole release at a region's own start address is accepted; partial frees and
    // decommits are refused.
    if (it == Regions().end() || freeType != MEM_RELEASE || size != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SIZE_T length = it->second.size;
    Regions().erase(it);
    // The entry is gone before munmap runs, so no query finds a range being unmapped, and the
    // unmap runs outside the lock.
    lock.unlock();
    ::munmap(address, length);
    return TRUE;
}

SIZE_T VirtualQuery(LPCVOID address, MEMORY_BASIC_INFORMATION* info, SIZE_T length) {
    if (!info || length < sizeof *info) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    std::lock_guard lock(g_mutex);
    // The first region starting above the address; the one before it is the only region that can
    // hold it.
    auto it = Regions().upper_bound(a);
    if (it == Regions().begin()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    --it;
    if (a - it->first >= it->second.size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const SIZE_T page = PageSize();
    const std::uintptr_t base = a / page * page;
    info->BaseAddress = reinterpret_cast<LPVOID>(base);
    info->AllocationBase = reinterpret_cast<LPVOID>(it->first);
    info->AllocationProtect = it->second.protect;
    // Measured from the page holding the address to the region's end. A region at 0x10000 of
    // 0x3000 bytes, queried at 0x11234, gives base 0x11000 and size 0x2000.
    info->RegionSize = it->first + it->second.size - base;
    info->State = it->second.protect == PAGE_NOACCESS ? MEM_RESERVE : MEM_COMMIT;
    info->Protect = it->second.protect;
    info->Type = MEM_PRIVATE;
    return sizeof *info;
}

HANDLE GetProcessHeap() { return reinterpret_cast<HANDLE>(&g_processHeap); }

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    if (heap != GetProcessHeap()) return nullptr;
    // A zero-byte request gets one byte, so each success is a distinct non-null block. Flags other
    // than HEAP_ZERO_MEMORY are not acted on.
    void* p = (flags & HEAP_ZERO_MEMORY) ? std::calloc(size ? size : 1, 1) : std::malloc(size ? size : 1);
    return p;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID block) {
    if (heap != GetProcessHeap()) return FALSE;
    std::free(block);
    return TRUE;
}

void SetVirtualAllocFailing(bool failing) { g_failing = failing; }

int VirtualRegionCount() {
    std::lock_guard lock(g_mutex);
    return static_cast<int>(Regions().size());
}

}  // namespace host
