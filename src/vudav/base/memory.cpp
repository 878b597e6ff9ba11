#include "vudav/base/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "vudav/base/heap.h"
#include "vudav/base/memory_report_internal.h"
#include "vudav/base/memory_testing.h"
#include "vudav/base/thread.h"
#include "vudav/base/timer.h"

#ifdef VD_HEAP_POISONS
#include <sanitizer/asan_interface.h>
#endif

namespace VuDav {
namespace {

constexpr std::size_t kSmallGrowthUnit = 4 * 1024 * 1024;
constexpr std::size_t kLargeGrowthUnit = 32 * 1024 * 1024;
// Regions the heaps give back are kept for a while, so that a load after a
// load finds its pages mapped already instead of faulting in fresh ones: at
// most this many, this many bytes, this long; a region serves a request of
// its size down to four fifths of it.
constexpr int kKeptRegionsMax = 4;
constexpr std::size_t kKeptBytesMax = 160 * 1024 * 1024;
constexpr int kKeptMilliseconds = 10000;

struct KEPT_REGION {
    HEAP_PAGE_RECORD Page;
    int Since;  // milliseconds when it was given back
};

struct MEMORY_SYSTEM {
    TRACKED_CRITICAL_SECTION Lock;
    TRACKED_SECTION_BIAS LockBias{};
    int Initialised = 0;
    TLSF_HEAP SmallHeap;
    TLSF_HEAP LargeHeap;
    std::atomic<std::size_t> TotalSize{0};
    std::atomic<int> BlockCount{0};
    int LogAll = 0;
    int SizeFilter = 0;
    int LogTotals = 0;
    int CheckEachTime = 0;
    KEPT_REGION Kept[kKeptRegionsMax];
    int KeptCount = 0;
    std::size_t KeptBytes = 0;
};

// Created by the first call of any kind and never destroyed, so the lock
// outlives termination and every static destructor.
MEMORY_SYSTEM& System() {
    static MEMORY_SYSTEM* system = [] {
        auto* s = new MEMORY_SYSTEM();
        InitializeTrackedCriticalSection(&s->Lock);
        return s;
    }();
    return *system;
}

struct Locked {
    MEMORY_SYSTEM& s;
    // A short name: every lock copies it.
    explicit Locked(MEMORY_SYSTEM& system) : s(system) { LockTrackedCriticalSectionDirect(&s.Lock, &s.LockBias, "VdMemory", __LINE__); }
    ~Locked() { UnlockTrackedCriticalSectionDirect(&s.Lock, &s.LockBias); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// The totals change only under the lock; the readers take no lock, so the
// fields are atomics, updated without read-modify-write instructions.
void AddTotals(MEMORY_SYSTEM& s, std::size_t add, std::size_t sub, int count) {
    s.TotalSize.store(s.TotalSize.load(std::memory_order_relaxed) + add - sub, std::memory_order_relaxed);
    s.BlockCount.store(s.BlockCount.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
}

bool ShouldLog(const MEMORY_SYSTEM& s, std::size_t size) {
    return s.LogAll == 1 || s.SizeFilter < 0 || (s.SizeFilter > 0 && static_cast<std::size_t>(s.SizeFilter) == size);
}

void AfterChange(MEMORY_SYSTEM& s, bool check) {
    if (s.LogTotals == 1) LogTrackedTotals();
    if (check && s.CheckEachTime == 1) CheckTrackedAllocations();
}

int NowMilliseconds() {
    const int now = GetNowMilliseconds();
    return now < 0 ? now + 0x7FFFFFFF : now;
}

// A kept region is unreadable to the address sanitizer, as it would be
// unmapped without the keeping.
void SealKeptRegion([[maybe_unused]] const HEAP_PAGE_RECORD& page, [[maybe_unused]] bool sealed) {
#ifdef VD_HEAP_POISONS
    if (sealed) ASAN_POISON_MEMORY_REGION(page.Address, page.Size);
    else ASAN_UNPOISON_MEMORY_REGION(page.Address, page.Size);
#endif
}

// Gives back the kept region at index i. Every caller holds the lock.
void ReleaseKeptRegion(MEMORY_SYSTEM& s, int i) {
    HEAP_PAGE_RECORD page = s.Kept[i].Page;
    s.KeptBytes -= page.Size;
    for (int j = i + 1; j < s.KeptCount; ++j) s.Kept[j - 1] = s.Kept[j];
    --s.KeptCount;
    SealKeptRegion(page, false);
    ReleaseRegionPages(nullptr, &page);
}

void ReleaseKeptRegions(MEMORY_SYSTEM& s) {
    while (s.KeptCount != 0) ReleaseKeptRegion(s, s.KeptCount - 1);
}

// The heaps' page callbacks: a kept region of about the size first, then the
// system's pages; when the system has none, the kept regions go back and it
// is asked once more.
int ReserveKeptOrNewRegion(void*, HEAP_PAGE_RECORD* page, std::size_t size) {
    MEMORY_SYSTEM& s = System();
    int best = -1;
    for (int i = 0; i < s.KeptCount; ++i) {
        const std::size_t have = s.Kept[i].Page.Size;
        if (have >= size && have - size <= size / 4 && (best < 0 || have < s.Kept[best].Page.Size)) best = i;
    }
    if (best >= 0) {
        *page = s.Kept[best].Page;
        s.KeptBytes -= page->Size;
        for (int j = best + 1; j < s.KeptCount; ++j) s.Kept[j - 1] = s.Kept[j];
        --s.KeptCount;
        SealKeptRegion(*page, false);
        // The heaps take a region as the system gives pages: zeroed. Clearing
        // the bytes written costs far less than faulting in fresh pages, and
        // the pages never written are still as the system gave them.
        ZeroWrittenRegionBytes(page);
        return 0;
    }
    if (ReserveRegionPages(nullptr, page, size) == 0) return 0;
    if (s.KeptCount == 0) return -1;
    ReleaseKeptRegions(s);
    return ReserveRegionPages(nullptr, page, size);
}

void KeepOrReleaseRegion(void*, HEAP_PAGE_RECORD* page) {
    MEMORY_SYSTEM& s = System();
    if (!s.Initialised || page->Size > kKeptBytesMax) {
        ReleaseRegionPages(nullptr, page);
        return;
    }
    // The oldest make room.
    while (s.KeptCount == kKeptRegionsMax || s.KeptBytes + page->Size > kKeptBytesMax) ReleaseKeptRegion(s, 0);
    SealKeptRegion(*page, true);
    s.Kept[s.KeptCount++] = KEPT_REGION{*page, NowMilliseconds()};
    s.KeptBytes += page->Size;
}

}  // namespace

int InitializeMemorySystem() {
    MEMORY_SYSTEM& s = System();
    Locked lock(s);
    if (s.Initialised) return 0;
    s.Initialised = 1;
    CreateHeap(&s.SmallHeap, kHeapModeTlsf, 16, 1, kSmallGrowthUnit, nullptr, &ReserveKeptOrNewRegion,
               &GetRegionAddress, &GetRegionSize, &KeepOrReleaseRegion);
    CreateHeap(&s.LargeHeap, kHeapModeTlsf, 16, 1, kLargeGrowthUnit, nullptr, &ReserveKeptOrNewRegion,
               &GetRegionAddress, &GetRegionSize, &KeepOrReleaseRegion);
    // Every call on the two heaps is made under this system's lock: one
    // lock per tracked call instead of two.
    s.SmallHeap.CallerLocks = 1;
    s.LargeHeap.CallerLocks = 1;
    // Fresh pages and kept regions both come zeroed (ReserveKeptOrNewRegion).
    s.SmallHeap.ZeroedRegions = 1;
    s.LargeHeap.ZeroedRegions = 1;
    return 0;
}

int TerminateMemorySystem() {
    MEMORY_SYSTEM& s = System();
    Locked lock(s);
    if (!s.Initialised) return 0;
    DestroyHeap(&s.SmallHeap);
    DestroyHeap(&s.LargeHeap);
    ReleaseKeptRegions(s);
    s.Initialised = 0;
    return 0;
}

#ifdef VUDAV_FUZZ_MALLOC
// The fuzz build hands tracked memory to malloc, so the address sanitizer
// sees the edges of every block (inside the heap's regions it cannot). The
// heap's size refusal stays, so a request the heap would refuse still fails.
namespace {
constexpr std::size_t kFuzzMaxRequest = 0x70000000;
struct FuzzBlocks {
    std::mutex Lock;
    std::unordered_map<void*, std::size_t> Sizes;
};
FuzzBlocks& Fuzz() {
    static FuzzBlocks* blocks = new FuzzBlocks;  // never destroyed: frees may come late
    return *blocks;
}
void* FuzzAlloc(std::size_t size, std::size_t alignment) {
    if (size > kFuzzMaxRequest) return nullptr;
    if (size == 0) size = 1;
    void* block = nullptr;
    if (::posix_memalign(&block, alignment > 16 ? alignment : 16, size) != 0) return nullptr;
    FuzzBlocks& f = Fuzz();
    std::lock_guard lock(f.Lock);
    f.Sizes[block] = size;
    MEMORY_SYSTEM& s = System();
    AddTotals(s, size, 0, 1);
    return block;
}
void FuzzFree(void* block) {
    FuzzBlocks& f = Fuzz();
    std::size_t size = 0;
    {
        std::lock_guard lock(f.Lock);
        auto it = f.Sizes.find(block);
        if (it == f.Sizes.end()) std::abort();  // not ours, or freed before
        size = it->second;
        f.Sizes.erase(it);
        AddTotals(System(), 0, size, -1);
    }
    std::free(block);
}
void* FuzzRealloc(void* block, std::size_t newSize, std::size_t alignment) {
    if (newSize == 0) return nullptr;  // as the heap: fails, the block stays
    std::size_t old = 0;
    {
        FuzzBlocks& f = Fuzz();
        std::lock_guard lock(f.Lock);
        auto it = f.Sizes.find(block);
        if (it == f.Sizes.end()) std::abort();
        old = it->second;
    }
    void* moved = FuzzAlloc(newSize, alignment);
    if (!moved) return nullptr;
    std::memcpy(moved, block, old < newSize ? old : newSize);
    FuzzFree(block);
    return moved;
}
}  // namespace
#endif

namespace {
// Counts down to the allocation a test makes fail (0: none).
std::atomic<int> g_failingAllocation{0};

bool FailsForTesting() {
    int n = g_failingAllocation.load(std::memory_order_relaxed);
    while (n > 0 && !g_failingAllocation.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
    }
    return n == 1;
}
}  // namespace

void SetFailingAllocationForTesting(int nth) { g_failingAllocation.store(nth > 0 ? nth : 0); }

namespace {

// An allocation; `freshFrom`, when given, gets the address from which on the
// block is known to be zero (never written since its pages came).
void* AllocTracked(std::size_t size, std::size_t alignment, const char* file, int line, int hidden,
                   std::uintptr_t* freshFrom) {
    if (FailsForTesting()) return nullptr;
#ifdef VUDAV_FUZZ_MALLOC
    return FuzzAlloc(size, alignment);
#endif
    MEMORY_SYSTEM& s = System();
    Locked lock(s);
    if (!s.Initialised) InitializeMemorySystem();
    if (size == 0) size = 1;
    TLSF_HEAP* heap = size <= kSmallBlockLimit ? &s.SmallHeap : &s.LargeHeap;
    void* block = AllocHeapBlock(heap, size, alignment, file, line, hidden);
    if (freshFrom) *freshFrom = heap->FreshFrom;
    if (!block) {
        DumpTrackedAllocations();
        CheckTrackedAllocations();
        return nullptr;
    }
    if (ShouldLog(s, size)) {
        ReportRawW(u"mem alloc  ");
        LogMemTag(block);
    }
    // The block's user size is the size asked for; no second tag look-up.
    AddTotals(s, size, 0, 1);
    AfterChange(s, true);
    return block;
}

}  // namespace

void* AllocMemoryTrackedCore(std::size_t size, std::size_t alignment, const char* file, int line, int hidden) {
    return AllocTracked(size, alignment, file, line, hidden, nullptr);
}

void* AllocMemoryTracked(std::size_t size, const char* file, int line) {
    return AllocMemoryTrackedCore(size, 0, file, line, 0);
}

void* AllocZeroedMemoryTracked(std::size_t size, const char* file, int line) {
    std::uintptr_t freshFrom = UINTPTR_MAX;
    void* block = AllocTracked(size, 0, file, line, 0, &freshFrom);
    if (!block || !size) return block;
    // Pages never written are zero already: clearing them would only fault
    // them in (a large table, most of it never used).
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::size_t written = freshFrom <= start ? 0 : freshFrom - start < size ? freshFrom - start : size;
    std::memset(block, 0, written);
    return block;
}

void* ReallocMemoryTrackedCore(void* block, std::size_t newSize, std::size_t alignment, const char* file, int line) {
    if (!block) return AllocMemoryTrackedCore(newSize, alignment, file, line, 0);
#ifdef VUDAV_FUZZ_MALLOC
    return FuzzRealloc(block, newSize, alignment);
#endif
    MEMORY_SYSTEM& s = System();
    Locked lock(s);
    HEAP_MEMORY_TAG* tag = HeapBlockTag(block);
    // A pointer the heap does not know or a freed block: the heap's own
    // resize reports it and ends the process.
    if (!tag || !HeapTagInUse(tag)) ReallocMemory(block, newSize ? newSize : 1, alignment, file, line);
    const std::size_t old = HeapTagUserSize(tag);
    void* result = ReallocMemory(block, newSize, alignment, file, line);
    if (!result) {
        DumpTrackedAllocations();
        return nullptr;
    }
    AddTotals(s, GetAllocSize(result), old, 0);
    if (ShouldLog(s, newSize)) {
        ReportRawW(u"mem realloc  ");
        LogMemTag(result);
    }
    AfterChange(s, true);
    return result;
}

void* ReallocMemoryTracked(void* block, std::size_t newSize, const char* file, int line) {
    return ReallocMemoryTrackedCore(block, newSize, 0, file, line);
}

void FreeMemoryTracked(void* block) {
    if (!block) return;
#ifdef VUDAV_FUZZ_MALLOC
    return FuzzFree(block);
#endif
    MEMORY_SYSTEM& s = System();
    Locked lock(s);
    if (s.CheckEachTime == 1) CheckTrackedAllocations();
    HEAP_MEMORY_TAG* tag = HeapBlockTag(block);
    // A pointer the heap does not know or a block freed before: the heap's
    // own free reports it and ends the process.
    if (!tag || !HeapTagInUse(tag)) FreeMemory(block);
    const std::size_t n = HeapTagUserSize(tag);
    AddTotals(s, 0, n, -1);
    if (ShouldLog(s, n)) {
        ReportRawW(u"mem free  ");
        LogMemTag(block);
    }
    FreeMemoryOfTag(tag);
    AfterChange(s, false);
}

int GetAllocationCount() { return System().BlockCount.load(std::memory_order_relaxed); }
std::size_t GetAllocatedTotalSize() { return System().TotalSize.load(std::memory_order_relaxed); }

int LogTrackedTotals() {
    MEMORY_SYSTEM& s = System();
    Locked lock(s);
    const std::size_t total = s.TotalSize;
    const float kb = static_cast<float>(total) / 1024.0f;
    ReportFormatPlainW(u"\tTotal size:%d(%.3fkb)  Alloc num:%d", static_cast<int>(total), static_cast<double>(kb),
                       s.BlockCount.load());
    return 0;
}

int DumpTrackedAllocations() {
    MEMORY_SYSTEM& s = System();
    Locked lock(s);
    ReportRawW(u"\n");
    ReportRawW(u"Alloc memory dump\n");
    if (s.Initialised) {
        DumpHeapBlocks(&s.SmallHeap);
        DumpHeapBlocks(&s.LargeHeap);
    }
    LogTrackedTotals();
    ReportRawW(u"\n");
    return 0;
}

int CheckTrackedAllocations() {
    MEMORY_SYSTEM& s = System();
    Locked lock(s);
    if (s.Initialised) {
        HeapErrorCheck(&s.SmallHeap);
        HeapErrorCheck(&s.LargeHeap);
    }
    return 0;
}

int ProcessMemorySystem() {
    MEMORY_SYSTEM& s = System();
    Locked lock(s);
    const int now = NowMilliseconds();
    const int seconds = (now / 1000) & 0xFFFF;
    if (s.Initialised) {
        SetHeapTime(&s.SmallHeap, seconds);
        SetHeapTime(&s.LargeHeap, seconds);
    }
    // Kept regions not asked for again in a while go back; so do all of
    // them when the clock went back.
    for (int i = s.KeptCount - 1; i >= 0; --i)
        if (now - s.Kept[i].Since >= kKeptMilliseconds || now < s.Kept[i].Since) ReleaseKeptRegion(s, i);
    return 0;
}

void SetMemoryLogOptions(int logAll, int sizeFilter, int logTotals, int checkEachTime) {
    MEMORY_SYSTEM& s = System();
    Locked lock(s);
    s.LogAll = logAll;
    s.SizeFilter = sizeFilter;
    s.LogTotals = logTotals;
    s.CheckEachTime = checkEachTime;
}

}  // namespace VuDav
