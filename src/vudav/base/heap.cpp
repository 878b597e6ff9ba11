#include "vudav/base/heap.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#include "vudav/base/format.h"
#include "vudav/base/memory_report_internal.h"
#include "vudav/base/win_api.h"

#ifdef VD_HEAP_POISONS
#include <sanitizer/asan_interface.h>
#endif

namespace VuDav {

namespace {
constinit std::atomic<const MEMORY_REPORT_HOOKS*> g_reportHooks{nullptr};
}  // namespace

void SetMemoryReportHooks(const MEMORY_REPORT_HOOKS* hooks) { g_reportHooks.store(hooks, std::memory_order_release); }
const MEMORY_REPORT_HOOKS* GetMemoryReportHooks() { return g_reportHooks.load(std::memory_order_acquire); }

namespace {

using Tag = HEAP_MEMORY_TAG;
using Region = HEAP_REGION_INFO;

constexpr std::size_t kTagBytes = sizeof(Tag);
// Tag, front guard and the back-offset word in front of the user area.
constexpr std::size_t kUserOffsetMin = kTagBytes + kHeapGuardSize + 4;
constexpr std::size_t Round16(std::size_t x) { return (x + 15) & ~std::size_t{15}; }
// The smallest block: tag and guards with 16 bytes of user area.
constexpr std::size_t kMinBlock = Round16(kUserOffsetMin) + 16 + kHeapGuardSize;
// A remainder at least this long becomes a free block of its own.
constexpr std::size_t kMinSplit = kMinBlock + 16;
constexpr std::size_t kOneMiB = 0x100000;
// Requests stay far enough below 4 GiB that every size class fits the
// 32 first levels and no size computation can overflow.
constexpr std::size_t kMaxRequest = 0x70000000;
constexpr std::size_t kMaxAlignment = kOneMiB;
constexpr std::uint32_t kRegionReserved = 1;
constexpr int kFatalExitCode = 3;

static_assert(kTagBytes % 8 == 0);
// No padding: a tag made field by field has every byte written.
static_assert(std::has_unique_object_representations_v<Tag>);
static_assert(alignof(Tag) <= 16 && alignof(Region) <= 16);
// The cached-block count sits in what was padding: the region record keeps
// its size and every first tag its place.
static_assert(offsetof(Region, Page) == offsetof(Region, Flags) + 8);

// The user offset of a block aligned to 16, and the block size of the
// smallest quick list (16 user bytes).
constexpr std::size_t kUserOffset16 = Round16(kUserOffsetMin);
static_assert(kUserOffset16 + 16 + kHeapGuardSize == kMinBlock);

std::uintptr_t Addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
template <typename T>
T* At(std::uintptr_t a) {
    return reinterpret_cast<T*>(a);
}

std::size_t RoundUp(std::size_t x, std::size_t a) {
    if ((a & (a - 1)) == 0) return (x + a - 1) & ~(a - 1);
    return (x + a - 1) / a * a;
}
std::size_t RoundDown(std::size_t x, std::size_t a) {
    if ((a & (a - 1)) == 0) return x & ~(a - 1);
    return x / a * a;
}

// Alignment as asked: 0 gives the heap's, others become a multiple of 16.
std::size_t NormaliseAlignment(const TLSF_HEAP* heap, std::size_t alignment) {
    if (alignment == 0) return heap->Aligned;
    return Round16(alignment);
}

std::uintptr_t UserAddressFor(const Tag* tag, std::size_t a) { return RoundUp(Addr(tag) + kUserOffsetMin, a); }
VD_HEAP_UNCHECKED std::uintptr_t TagEnd(const Tag* tag) { return Addr(tag) + tag->Size; }

// Copies and fills of the heap's own records. Under the sanitizer they are
// byte loops the compiler cannot turn into C library calls, which the
// sanitizer would check against the poisoning.
VD_HEAP_UNCHECKED void CopyRecord(void* to, const void* from, std::size_t n) {
#ifdef VD_HEAP_POISONS
    auto* d = static_cast<volatile std::uint8_t*>(to);
    auto* s = static_cast<const volatile std::uint8_t*>(from);
    for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
#else
    std::memcpy(to, from, n);
#endif
}
VD_HEAP_UNCHECKED void FillRecord(void* to, std::uint8_t value, std::size_t n) {
#ifdef VD_HEAP_POISONS
    auto* d = static_cast<volatile std::uint8_t*>(to);
    for (std::size_t i = 0; i < n; ++i) d[i] = value;
#else
    std::memset(to, value, n);
#endif
}

// What the sanitizer is told. A block's bytes are poisoned whole, tag and
// guards included, while it is free or held in a quick list; while its
// caller has it, all but the bytes asked for (user addresses are 16-aligned,
// so an overrun by one byte is caught in the last granule too). Region
// records stay readable; a region is made readable again before it goes
// back, so that pages mapped there later are not reported.
#ifdef VD_HEAP_POISONS
void PoisonBytes(std::uintptr_t at, std::size_t n) { ASAN_POISON_MEMORY_REGION(At<void>(at), n); }
void UnpoisonBytes(std::uintptr_t at, std::size_t n) { ASAN_UNPOISON_MEMORY_REGION(At<void>(at), n); }
#else
void PoisonBytes(std::uintptr_t, std::size_t) {}
void UnpoisonBytes(std::uintptr_t, std::size_t) {}
#endif
VD_HEAP_UNCHECKED void SealFreeBlock(const Tag* tag) { PoisonBytes(Addr(tag), tag->Size); }
VD_HEAP_UNCHECKED void SealUsedBlock(const Tag* tag) {
    PoisonBytes(Addr(tag), tag->Size);
    UnpoisonBytes(Addr(tag->UserAddress), tag->UserSize);
}

VD_HEAP_UNCHECKED void LogTagLine(const Tag* tag);

[[noreturn]] void EndProcess() {
    EnsureWinApiTable();
    if (WinAPIData.ExitProcess) WinAPIData.ExitProcess(kFatalExitCode);
    std::_Exit(kFatalExitCode);
}

// Logs the message (and the block's line when given) and ends the process.
template <typename... A>
[[noreturn]] void Fatal(const Tag* tag, const char16_t* format, A... args) {
    ReportFormatW(format, args...);
    if (tag) LogTagLine(tag);
    EndProcess();
}

// Ends the process when a list's counted tags or bytes differ from what the
// heap recorded for it.
void CheckListTotals(int num, int recordedNum, const char16_t* numMessage, std::size_t size,
                     std::size_t recordedSize, const char16_t* sizeMessage) {
    if (num != recordedNum) Fatal(nullptr, numMessage, num, recordedNum);
    if (size != recordedSize)
        Fatal(nullptr, sizeMessage, static_cast<long long>(size), static_cast<long long>(recordedSize));
}

VD_HEAP_UNCHECKED void WriteGuards(Tag* tag) {
    FillRecord(At<std::uint8_t>(Addr(tag) + kTagBytes), kHeapGuardByte, kHeapGuardSize);
    FillRecord(At<std::uint8_t>(TagEnd(tag) - kHeapGuardSize), kHeapGuardByte, kHeapGuardSize);
}

VD_HEAP_UNCHECKED bool GuardsIntact(const Tag* tag) {
    // Both guards as words, every byte compared at once.
    static_assert(kHeapGuardSize == 16);
    constexpr std::uint64_t kGuardWord = 0x0101010101010101ull * kHeapGuardByte;
    std::uint64_t w[4];
    CopyRecord(w, At<const void>(Addr(tag) + kTagBytes), 16);
    CopyRecord(w + 2, At<const void>(TagEnd(tag) - kHeapGuardSize), 16);
    return ((w[0] ^ kGuardWord) | (w[1] ^ kGuardWord) | (w[2] ^ kGuardWord) | (w[3] ^ kGuardWord)) == 0;
}

std::uint32_t NextId(TLSF_HEAP* heap) {
    const std::uint32_t id = heap->NextId & 0xFFFFFF;
    heap->NextId = (id + 1) & 0xFFFFFF;
    return id;
}

VD_HEAP_UNCHECKED void SetFile(Tag* tag, const char* file) {
    FillRecord(tag->File, 0, sizeof tag->File);
    const std::size_t n = std::strlen(file);
    const std::size_t keep = sizeof tag->File - 1;
    const char* from = n > keep ? file + (n - keep) : file;
    CopyRecord(tag->File, from, n > keep ? keep : n);
}

// The same for a caller's file: most blocks come from the call site of the
// block before, whose text the heap kept, so only a change of the pointer
// measures and cuts the name again.
VD_HEAP_UNCHECKED void SetCallerFile(TLSF_HEAP* heap, Tag* tag, const char* file) {
    static_assert(sizeof heap->FileText == sizeof tag->File);
    if (file != heap->FileSource) {
        SetFile(tag, file);
        CopyRecord(heap->FileText, tag->File, sizeof tag->File);
        heap->FileSource = file;
        return;
    }
    CopyRecord(tag->File, heap->FileText, sizeof tag->File);
}

// The name of every free tag, whole.
constexpr char kFreeTagName[sizeof(Tag::File)] = "Free";

VD_HEAP_UNCHECKED void SetLineAndId(TLSF_HEAP* heap, Tag* tag, int line) {
    const std::uint32_t l = line < 0 ? 0u : static_cast<std::uint32_t>(line);
    tag->LineLow = static_cast<std::uint16_t>(l & 0xFFFF);
    tag->Flags = static_cast<std::uint8_t>((tag->Flags & ~3u) | ((l >> 16) & 3u));
    const std::uint32_t id = NextId(heap);
    tag->IdHigh = static_cast<std::uint8_t>(id >> 16);
    tag->IdLow = static_cast<std::uint16_t>(id & 0xFFFF);
    tag->Time = heap->Time;
}

VD_HEAP_UNCHECKED int TagLine(const Tag* tag) { return static_cast<int>(tag->LineLow | ((tag->Flags & 3u) << 16)); }

// A fresh free tag (a split rest or a new region).
VD_HEAP_UNCHECKED
Tag* MakeFreeTag(TLSF_HEAP* heap, std::uintptr_t at, std::size_t size, Region* region, std::uint8_t flags) {
    // Every byte written once, straight into the block: a record made on
    // the stack and copied over was read back in wide words right after its
    // narrow fields were stored, which the processor cannot forward and
    // waits out each time.
    Tag* tag = new (At<void>(at)) Tag;
    tag->MagicID = kHeapMagicId;
    CopyRecord(tag->File, kFreeTagName, sizeof tag->File);
    tag->Flags = flags;
    tag->FLI = 0;
    tag->SLI = 0;
    SetLineAndId(heap, tag, 0);
    tag->Size = size;
    tag->UserAddress = nullptr;
    tag->UserSize = 0;
    tag->Prev = nullptr;
    tag->Next = nullptr;
    tag->ListPrev = nullptr;
    tag->ListNext = nullptr;
    tag->Heap = heap;
    tag->UseHeapMem = region;
    WriteGuards(tag);
    // Its rear guard lies at the next tag, whose making counted, or at the
    // region's end, which the release knows.
    region->WrittenEnd = std::max(region->WrittenEnd, at + kTagBytes + kHeapGuardSize);
    return tag;
}

// Stamps a tag as a used block of the caller.
VD_HEAP_UNCHECKED
void StampUsed(TLSF_HEAP* heap, Tag* tag, std::size_t userSize, std::uintptr_t user, const char* file, int line,
               int hidden) {
    tag->MagicID = kHeapMagicId;
    tag->Flags = static_cast<std::uint8_t>((tag->Flags & ~kTagHidden) | kTagUsed | (hidden ? kTagHidden : 0));
    SetCallerFile(heap, tag, file ? file : "NoName");
    SetLineAndId(heap, tag, line);
    tag->UserAddress = At<std::uint8_t>(user);
    tag->UserSize = userSize;
    tag->Heap = heap;
    const std::uint32_t back = static_cast<std::uint32_t>(user - Addr(tag));
    CopyRecord(At<void>(user - 4), &back, 4);
}

// A tag is on two doubly linked lists at once, each with its ends kept in
// the heap: all tags in address order through Prev/Next, and through
// ListPrev/ListNext the free list of its size class or the used list (the
// latter linked only when read, see LinkUsedList).
template <Tag* Tag::*Prev, Tag* Tag::*Next>
struct TagList {
    // Links `tag` in after `after`, or at the front when `after` is null.
    VD_HEAP_UNCHECKED static void InsertAfter(Tag* after, Tag* tag, Tag*& first, Tag*& last) {
        tag->*Prev = after;
        tag->*Next = after ? after->*Next : first;
        if (tag->*Next) (tag->*Next)->*Prev = tag;
        else last = tag;
        if (after) after->*Next = tag;
        else first = tag;
    }
    VD_HEAP_UNCHECKED static void Remove(Tag* tag, Tag*& first, Tag*& last) {
        if (tag->*Prev) (tag->*Prev)->*Next = tag->*Next;
        else first = tag->*Next;
        if (tag->*Next) (tag->*Next)->*Prev = tag->*Prev;
        else last = tag->*Prev;
        tag->*Prev = tag->*Next = nullptr;
    }
};
using AddressList = TagList<&Tag::Prev, &Tag::Next>;
using BlockList = TagList<&Tag::ListPrev, &Tag::ListNext>;

// Fetches for writing the line of one list link of a tag (none for null).
// The links lie past a tag's first line, so fetching the tag's address
// would bring a line the list change never touches.
template <Tag* Tag::*Link>
void FetchLink(const Tag* tag) {
    if (tag) __builtin_prefetch(&(tag->*Link), 1);
}
// The links a free tag's removal from its size class writes: the forward
// link of the one before it and the back link of the one after it.
VD_HEAP_UNCHECKED void FetchFreeNeighbours(const Tag* tag) {
    FetchLink<&Tag::ListNext>(tag->ListPrev);
    FetchLink<&Tag::ListPrev>(tag->ListNext);
}

// Files a free tag of `size` bytes (its Size) in its size class. The size
// comes from the caller, which has it at hand: read back from a tag just
// written, whose stores still wait for their line, it would wait as well.
VD_HEAP_UNCHECKED void InsertTlsfFreeTag(TLSF_HEAP* heap, Tag* tag, std::size_t size) {
    const int i = HeapFirstLevelIndex(size);
    const int j = HeapSecondLevelIndex(size);
    tag->FLI = static_cast<std::uint8_t>(i);
    tag->SLI = static_cast<std::uint8_t>(j);
    heap->FirstLevelBitmap |= 1u << i;
    heap->SecondLevelBitmap[i] |= 1u << j;
    BlockList::InsertAfter(nullptr, tag, heap->FreeHead[i][j], heap->FreeTail[i][j]);
}

VD_HEAP_UNCHECKED void RemoveTlsfFreeTag(TLSF_HEAP* heap, Tag* tag) {
    const int i = tag->FLI;
    const int j = tag->SLI;
    BlockList::Remove(tag, heap->FreeHead[i][j], heap->FreeTail[i][j]);
    if (!heap->FreeHead[i][j]) {
        heap->SecondLevelBitmap[i] &= ~(1u << j);
        if (heap->SecondLevelBitmap[i] == 0) heap->FirstLevelBitmap &= ~(1u << i);
    }
}

VD_HEAP_UNCHECKED void UnlinkTag(TLSF_HEAP* heap, Tag* tag) { AddressList::Remove(tag, heap->TagFirst, heap->TagLast); }

VD_HEAP_UNCHECKED void LinkTagAfter(TLSF_HEAP* heap, Tag* after, Tag* tag) {
    AddressList::InsertAfter(after, tag, heap->TagFirst, heap->TagLast);
}

// The used list follows the tag list. It is read only by dumps and checks,
// so it is linked there, in one walk of the tag list, rather than on every
// allocation and free: keeping it linked touched the tags of the used
// neighbours each time, most of them in no cache. Until then the list
// links of a used tag mean nothing.
VD_HEAP_UNCHECKED void LinkUsedList(TLSF_HEAP* heap) {
    Tag* last = nullptr;
    heap->UseFirst = nullptr;
    for (Tag* tag = heap->TagFirst; tag; tag = tag->Next) {
        if (!(tag->Flags & kTagUsed)) continue;
        tag->ListPrev = last;
        tag->ListNext = nullptr;
        if (last) last->ListNext = tag;
        else heap->UseFirst = tag;
        last = tag;
    }
    heap->UseLast = last;
}

// Makes a free tag (already out of its list) a used block at `user` and
// cuts the rest off as a free block when it is long enough. A block taken
// from the free lists is poisoned whole already, and so is the rest cut from
// it (`restPoisoned`): poisoning it again would cost a pass over the
// sanitizer's record of the whole rest, most of a region when a fresh one is
// cut, at every allocation.
VD_HEAP_UNCHECKED void TakeBlock(TLSF_HEAP* heap, Tag* tag, std::size_t userSize, std::size_t room, std::uintptr_t user,
               const char* file, int line, int hidden, bool restPoisoned) {
    const std::uintptr_t end = TagEnd(tag);
    const std::uintptr_t writtenBefore = tag->UseHeapMem->WrittenEnd;
    ++heap->UseTagNum;
    ++tag->UseHeapMem->UseMemTagCount;
    StampUsed(heap, tag, userSize, user, file, line, hidden);

    const std::uintptr_t split = Round16(user + room + kHeapGuardSize);
    if (end - split >= kMinSplit) {
        Tag* rest = MakeFreeTag(heap, split, end - split, tag->UseHeapMem,
                                static_cast<std::uint8_t>(kTagPrevAdjacent | (tag->Flags & kTagNextAdjacent)));
        LinkTagAfter(heap, tag, rest);
        InsertTlsfFreeTag(heap, rest, end - split);
        tag->Flags |= kTagNextAdjacent;
        tag->Size = split - Addr(tag);
        if (!restPoisoned) SealFreeBlock(rest);
    } else {
        --heap->FreeTagNum;
    }
    WriteGuards(tag);
    SealUsedBlock(tag);
    tag->UseHeapMem->WrittenEnd = std::max(tag->UseHeapMem->WrittenEnd, TagEnd(tag));
    if (heap->ZeroedRegions) heap->FreshFrom = std::max(writtenBefore, user);
    heap->TotalFreeSize -= tag->Size;
    heap->TotalUseSize += tag->Size;
}

// Used block to free in the counts and lists, without merging.
VD_HEAP_UNCHECKED void ReleaseBlock(TLSF_HEAP* heap, Tag* tag) {
    --heap->UseTagNum;
    --tag->UseHeapMem->UseMemTagCount;
    ++heap->FreeTagNum;
    heap->TotalUseSize -= tag->Size;
    heap->TotalFreeSize += tag->Size;
    tag->Flags &= static_cast<std::uint8_t>(~kTagUsed);
}

// Absorbs the free block directly behind `tag` (already out of any list).
VD_HEAP_UNCHECKED void MergeNext(TLSF_HEAP* heap, Tag* tag) {
    Tag* next = tag->Next;
    RemoveTlsfFreeTag(heap, next);
    UnlinkTag(heap, next);
    tag->Size += next->Size;
    tag->Flags = static_cast<std::uint8_t>((tag->Flags & ~kTagNextAdjacent) | (next->Flags & kTagNextAdjacent));
    --heap->FreeTagNum;
}

VD_HEAP_UNCHECKED bool NextIsAdjacentFree(const Tag* tag) {
    return (tag->Flags & kTagNextAdjacent) && tag->Next && !(tag->Next->Flags & kTagUsed);
}

VD_HEAP_UNCHECKED bool PrevIsAdjacentFree(const Tag* tag) {
    return (tag->Flags & kTagPrevAdjacent) && tag->Prev && !(tag->Prev->Flags & kTagUsed);
}

// ---- quick lists ------------------------------------------------------------

// The quick list of a block size, or -1 for sizes no list holds.
int QuickIndex(std::size_t blockSize) {
    const std::size_t k = (blockSize - kMinBlock) / 16;
    return blockSize >= kMinBlock && k < static_cast<std::size_t>(kHeapQuickSizes) ? static_cast<int>(k) : -1;
}

VD_HEAP_UNCHECKED void MarkUncached(TLSF_HEAP* heap, Tag* tag) {
    tag->Flags &= static_cast<std::uint8_t>(~kTagCached);
    --tag->UseHeapMem->CachedTagCount;
    --heap->QuickTotal;
}

// Keeps a used block whose caller freed it in its quick list, when it
// would merge with no neighbour, its list has room and another block of
// its region stays in use (so no region is left holding only cached
// blocks, and the free of a region's last block finds it empty).
VD_HEAP_UNCHECKED bool CacheBlock(TLSF_HEAP* heap, Tag* tag) {
    const int q = QuickIndex(tag->Size);
    if (q < 0 || heap->QuickCount[q] == kHeapQuickDepth) return false;
    Region* region = tag->UseHeapMem;
    if (region->UseMemTagCount - static_cast<int>(region->CachedTagCount) <= 1) return false;
    if (PrevIsAdjacentFree(tag) || NextIsAdjacentFree(tag)) return false;
    tag->Flags |= kTagCached;
    SealFreeBlock(tag);
    heap->Quick[q][heap->QuickCount[q]++] = tag;
    ++region->CachedTagCount;
    ++heap->QuickTotal;
    return true;
}

// A cached block of the size a request aligned to 16 makes, taken out of
// its list; null when there is none.
VD_HEAP_UNCHECKED Tag* TakeCachedBlock(TLSF_HEAP* heap, std::size_t size) {
    if (heap->QuickTotal == 0 || size > 16 * static_cast<std::size_t>(kHeapQuickSizes)) return nullptr;
    const int q = QuickIndex(kUserOffset16 + Round16(size) + kHeapGuardSize);
    if (heap->QuickCount[q] == 0) return nullptr;
    Tag* tag = heap->Quick[q][--heap->QuickCount[q]];
    MarkUncached(heap, tag);
    return tag;
}

// Takes one cached block out of its list (it must be in one).
VD_HEAP_UNCHECKED void UncacheBlock(TLSF_HEAP* heap, Tag* tag) {
    const int q = QuickIndex(tag->Size);
    Tag** list = heap->Quick[q];
    int n = heap->QuickCount[q];
    int k = 0;
    while (list[k] != tag) ++k;
    list[k] = list[--n];
    heap->QuickCount[q] = static_cast<std::uint8_t>(n);
    MarkUncached(heap, tag);
}

// The usable range of every region of every heap, process-wide. A pointer
// is looked up here before anything is read through it: a block freed twice
// whose region already went back to the system, or any wild pointer, then
// reads as a wrong magic number instead of touching pages that are gone.
// Plain ranges, not region records, so a heap record dropped without
// DestroyHeap leaves nothing behind that would be read.
//
// Every free, resize and size query looks a pointer up, so readers take no
// lock: the ranges sit in a dense array of atomics, in address order,
// guarded by a sequence number that is odd while a writer changes them, and
// a reader that saw a change, or needs the rarely used overflow list, looks
// again under the lock. Writers hold the lock, taken last (under a heap lock
// at most).
constexpr int kLiveSlots = 256;

struct LiveRange {
    std::uintptr_t Low;
    std::uintptr_t High;
    const TLSF_HEAP* Heap;
};

struct LiveSlot {
    std::atomic<std::uintptr_t> Low;
    std::atomic<std::uintptr_t> High;
};

struct LiveRanges {
    std::atomic<std::uint32_t> Sequence;
    std::atomic<int> Used;
    std::atomic<int> OverflowCount;
    LiveSlot Slots[kLiveSlots];
    std::mutex Lock;
    const TLSF_HEAP* Heap[kLiveSlots];      // only writers read it
    std::vector<LiveRange>* Overflow;      // under the lock; made when first needed
};

// Constant-initialised and never destroyed (nothing in it has a destructor
// to run), so blocks can be freed during static destruction too.
constinit LiveRanges g_live{};
static_assert(std::is_trivially_destructible_v<LiveRanges>);

LiveRanges& Live() { return g_live; }

#if defined(__SANITIZE_THREAD__)
#define VUDAV_HEAP_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VUDAV_HEAP_THREAD_SANITIZER 1
#endif
#endif

// The fences of the sequence-numbered readers. The thread sanitizer does not
// model stand-alone fences (the compiler warns of them there), so in its
// builds a sequentially consistent read-modify-write of the sequence number
// that leaves it unchanged stands in: it orders at least as much and the
// sanitizer follows it. Other builds keep the plain fence.
inline void SequenceFence([[maybe_unused]] std::atomic<std::uint32_t>& sequence, std::memory_order order) {
#ifdef VUDAV_HEAP_THREAD_SANITIZER
    (void)order;
    sequence.fetch_add(0, std::memory_order_seq_cst);
#else
    std::atomic_thread_fence(order);
#endif
}

// Runs `change` as the one writer, with the sequence number odd meanwhile.
template <typename F>
void ChangeLiveRanges(F change) {
    LiveRanges& live = Live();
    std::lock_guard lock(live.Lock);
    const std::uint32_t seq = live.Sequence.load(std::memory_order_relaxed);
    live.Sequence.store(seq + 1, std::memory_order_relaxed);
    SequenceFence(live.Sequence, std::memory_order_release);
    if (!live.Overflow) live.Overflow = new std::vector<LiveRange>();
    change(live);
    live.OverflowCount.store(static_cast<int>(live.Overflow->size()), std::memory_order_relaxed);
    live.Sequence.store(seq + 2, std::memory_order_release);
}

// Puts a range into the array, which stays in address order, or into the
// overflow list when the array is full. With the writer's lock held.
void InsertLiveRange(LiveRanges& live, const LiveRange& r) {
    const int used = live.Used.load(std::memory_order_relaxed);
    if (used == kLiveSlots) {
        live.Overflow->push_back(r);
        return;
    }
    int i = used;
    for (; i > 0 && live.Slots[i - 1].Low.load(std::memory_order_relaxed) > r.Low; --i) {
        live.Slots[i].Low.store(live.Slots[i - 1].Low.load(std::memory_order_relaxed), std::memory_order_relaxed);
        live.Slots[i].High.store(live.Slots[i - 1].High.load(std::memory_order_relaxed), std::memory_order_relaxed);
        live.Heap[i] = live.Heap[i - 1];
    }
    live.Slots[i].Low.store(r.Low, std::memory_order_relaxed);
    live.Slots[i].High.store(r.High, std::memory_order_relaxed);
    live.Heap[i] = r.Heap;
    live.Used.store(used + 1, std::memory_order_relaxed);
}

void AddLiveRange(const TLSF_HEAP* heap, const Region* region) {
    const std::uintptr_t low = Addr(region->FirstTagAddress);
    const std::uintptr_t high = low + region->UsableSize;
    ChangeLiveRanges([&](LiveRanges& live) { InsertLiveRange(live, {low, high, heap}); });
}

// Drops every range for which `gone` holds, closing the gaps so the array
// keeps its order; overflow ranges move into the array while there is room.
template <typename P>
void RemoveLiveRangesIf(P gone) {
    ChangeLiveRanges([&](LiveRanges& live) {
        std::vector<LiveRange>& overflow = *live.Overflow;
        std::erase_if(overflow, [&](const LiveRange& r) { return gone(r.Low, r.Heap); });
        const int used = live.Used.load(std::memory_order_relaxed);
        int kept = 0;
        for (int i = 0; i < used; ++i) {
            LiveSlot& slot = live.Slots[i];
            if (gone(slot.Low.load(std::memory_order_relaxed), live.Heap[i])) continue;
            if (kept != i) {
                live.Slots[kept].Low.store(slot.Low.load(std::memory_order_relaxed), std::memory_order_relaxed);
                live.Slots[kept].High.store(slot.High.load(std::memory_order_relaxed), std::memory_order_relaxed);
                live.Heap[kept] = live.Heap[i];
            }
            ++kept;
        }
        live.Used.store(kept, std::memory_order_relaxed);
        while (kept < kLiveSlots && !overflow.empty()) {
            const LiveRange r = overflow.back();
            overflow.pop_back();
            InsertLiveRange(live, r);
            ++kept;
        }
    });
}

void RemoveLiveRange(const Region* region) {
    const std::uintptr_t low = Addr(region->FirstTagAddress);
    RemoveLiveRangesIf([low](std::uintptr_t l, const TLSF_HEAP*) { return l == low; });
}

void RemoveLiveRanges(const TLSF_HEAP* heap) {
    RemoveLiveRangesIf([heap](std::uintptr_t, const TLSF_HEAP* h) { return h == heap; });
}

// The live range holding a user pointer (with room for a tag in front of
// it); false when there is none.
bool FindLiveRange(std::uintptr_t user, std::uintptr_t* low, std::uintptr_t* high) {
    LiveRanges& live = Live();
    // user in [l + kUserOffsetMin, h), as one unsigned comparison (every
    // region is longer than kUserOffsetMin).
    auto holds = [user](std::uintptr_t l, std::uintptr_t h) {
        return user - l - kUserOffsetMin < h - l - kUserOffsetMin;
    };
    const std::uint32_t seq = live.Sequence.load(std::memory_order_acquire);
    if ((seq & 1) == 0) {
        // The array is in address order: the last range starting at or
        // below the pointer is the only one that can hold it, found by
        // halving without branches on the data.
        int used = live.Used.load(std::memory_order_relaxed);
        if (used > kLiveSlots) used = kLiveSlots;
        bool found = false;
        if (used > 0) {
            int at = 0;
            for (int n = used; n > 1;) {
                const int half = n / 2;
                const bool right = live.Slots[at + half].Low.load(std::memory_order_relaxed) <= user;
                at = right ? at + half : at;
                n -= half;
            }
            const std::uintptr_t l = live.Slots[at].Low.load(std::memory_order_relaxed);
            const std::uintptr_t h = live.Slots[at].High.load(std::memory_order_relaxed);
            found = holds(l, h);
            *low = l;
            *high = h;
        }
        const bool overflow = live.OverflowCount.load(std::memory_order_relaxed) != 0;
        SequenceFence(live.Sequence, std::memory_order_acquire);
        if (live.Sequence.load(std::memory_order_relaxed) == seq && (found || !overflow)) return found;
    }
    std::lock_guard lock(live.Lock);
    const int used = live.Used.load(std::memory_order_relaxed);
    for (int i = 0; i < used; ++i) {
        *low = live.Slots[i].Low.load(std::memory_order_relaxed);
        *high = live.Slots[i].High.load(std::memory_order_relaxed);
        if (holds(*low, *high)) return true;
    }
    if (!live.Overflow) return false;
    for (const LiveRange& r : *live.Overflow) {
        *low = r.Low;
        *high = r.High;
        if (holds(r.Low, r.High)) return true;
    }
    return false;
}

// The tag of a user pointer through the word in front of it; null unless
// the pointer, its word and the whole tag lie in one live region and the
// tag holds the magic number.
VD_HEAP_UNCHECKED Tag* TagOf(void* block) {
    const std::uintptr_t user = Addr(block);
    // The word in front and the tag where a block aligned to 16 has it, on
    // their way while the ranges are searched (a prefetch never faults,
    // whatever the pointer). A tag that does not start on a line spans
    // three lines with its guard and that word: the middle one as well.
    __builtin_prefetch(At<void>(user - 4));
    __builtin_prefetch(At<void>(user - kUserOffset16));
    __builtin_prefetch(At<void>(user - kUserOffset16 + 64));
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;
    if (!FindLiveRange(user, &low, &high)) return nullptr;
    std::uint32_t back;
    CopyRecord(&back, At<std::uint8_t>(user - 4), 4);
    if (back < kUserOffsetMin || back > kUserOffsetMin + kMaxAlignment || back > user - low) return nullptr;
    const std::uintptr_t t = user - back;
    if ((t & 15) != 0 || high - t < kTagBytes) return nullptr;
    Tag* tag = At<Tag>(t);
    return tag->MagicID == kHeapMagicId ? tag : nullptr;
}

VD_HEAP_UNCHECKED void LogTagLine(const Tag* tag) {
    char buf[512];
    const float sizeKb = static_cast<float>(tag->Size) / 1024.0f;
    const float userKb = static_cast<float>(tag->UserSize) / 1024.0f;
    // The formatter reads the name itself: a copy, as the tag is poisoned.
    char file[sizeof tag->File];
    CopyRecord(file, tag->File, sizeof file);
    const CHARCODE_FORMAT wide = CurrentWideCharCode();
    int n = CharcodeSnprintf(932, 0, 932, wide, buf, static_cast<int>(sizeof buf),
                             "\tsize:%10d(%10.3fkb)  user size:%10d(%10.3fkb)  time:%05d  file:%-26s  line:%-6d  "
                             "ID:%-5d  addr:%08llx  data:[",
                             static_cast<int>(tag->Size), static_cast<double>(sizeKb), static_cast<int>(tag->UserSize),
                             static_cast<double>(userKb), static_cast<int>(tag->Time), file, TagLine(tag),
                             static_cast<int>(HeapTagId(tag)),
                             static_cast<unsigned long long>(Addr(tag->UserAddress)));
    if (n < 0) return;
    std::size_t len = static_cast<std::size_t>(n);
    const std::size_t bytes = tag->UserSize < 16 ? tag->UserSize : 16;
    for (std::size_t i = 0; i < bytes && len + 4 < sizeof buf; ++i)
        len += static_cast<std::size_t>(CharcodeSnprintf(932, 0, 932, wide, buf + len,
                                                         static_cast<int>(sizeof buf - len), "%02x ",
                                                         static_cast<unsigned>(tag->UserAddress[i])));
    if (len > 0 && buf[len - 1] == ' ') --len;
    if (len + 3 > sizeof buf) len = sizeof buf - 3;
    buf[len++] = ']';
    buf[len++] = '\n';
    buf[len] = 0;
    ReportLineA(buf);
}

VD_HEAP_UNCHECKED
void* AllocLocked(TLSF_HEAP* heap, std::size_t size, std::size_t a, const char* file, int line, int hidden,
                  bool mayGrow);
// Frees every block held in the quick lists for good; with the heap locked.
VD_HEAP_UNCHECKED void FlushHeapQuickLists(TLSF_HEAP* heap);

VD_HEAP_UNCHECKED
void* GrowHeapAndAlloc(TLSF_HEAP* heap, std::size_t size, std::size_t a, std::size_t search, const char* file,
                       int line, int hidden) {
    if (!heap->AutoGrowth) return nullptr;
    // The new region's free block must land in a class the search takes:
    // the one after the search size's class.
    int i = HeapFirstLevelIndex(search);
    int j = HeapSecondLevelIndex(search) + 1;
    if (j == 32) {
        j = 0;
        ++i;
    }
    std::size_t e = RoundUp(size, a);
    while (HeapFirstLevelIndex(e) < i || (HeapFirstLevelIndex(e) == i && HeapSecondLevelIndex(e) < j))
        e += e / 100 > kOneMiB ? e / 100 : kOneMiB;
    std::size_t unit = heap->GrowthUnit;
    for (;;) {
        if (AddHeapRegion(heap, e + unit) == 0) break;
        unit /= 2;
        if (unit < kOneMiB) return nullptr;
    }
    return AllocLocked(heap, size, a, file, line, hidden, false);
}

VD_HEAP_UNCHECKED
void* AllocLocked(TLSF_HEAP* heap, std::size_t size, std::size_t a, const char* file, int line, int hidden,
                  bool mayGrow) {
    const std::size_t r = RoundUp(size, a);
    const std::size_t search = RoundDown(r + kMinSplit + 2 * a - 1, a);
    int i = HeapFirstLevelIndex(search);
    int j = HeapSecondLevelIndex(search) + 1;
    if (j == 32) {
        j = 0;
        ++i;
    }
    Tag* tag = nullptr;
    if (i < kHeapLevels) {
        if (heap->FreeHead[i][j]) {
            tag = heap->FreeHead[i][j];
        } else {
            const std::uint32_t second = heap->SecondLevelBitmap[i] & (~0u << j);
            if (second) {
                tag = heap->FreeHead[i][std::countr_zero(second)];
            } else if (i + 1 < kHeapLevels) {
                const std::uint32_t first = heap->FirstLevelBitmap & (~0u << (i + 1));
                if (first) {
                    const int fi = std::countr_zero(first);
                    tag = heap->FreeHead[fi][std::countr_zero(heap->SecondLevelBitmap[fi])];
                }
            } else {
                return nullptr;
            }
        }
    } else {
        return nullptr;
    }
    if (!tag) {
        // Cached blocks may make the room when merged: no region is added
        // while they are held.
        if (heap->QuickTotal != 0) {
            FlushHeapQuickLists(heap);
            return AllocLocked(heap, size, a, file, line, hidden, mayGrow);
        }
        return mayGrow ? GrowHeapAndAlloc(heap, size, a, search, file, line, hidden) : nullptr;
    }

    const std::uintptr_t user = UserAddressFor(tag, a);
    // Where the rear guard and a split-off rest will be written follows from
    // the tag's address alone: those lines, most of them in no cache, are
    // fetched for writing while the tag itself is read.
    // A rest's tag and front guard start anywhere in a line, so they reach
    // into two or three lines: the first and last are fetched as well.
    const std::uintptr_t split = Round16(user + r + kHeapGuardSize);
    __builtin_prefetch(At<void>(split - kHeapGuardSize), 1);
    __builtin_prefetch(At<void>(split), 1);
    __builtin_prefetch(At<void>(split + 64), 1);
    __builtin_prefetch(At<void>(split + kTagBytes + kHeapGuardSize - 1), 1);
    __builtin_prefetch(At<void>(Addr(tag) + offsetof(Tag, ListPrev)), 1);
    if (TagEnd(tag) < user + r + kHeapGuardSize)
        Fatal(nullptr, u"TLSF カテゴリ構造エラー 2  MemTag->Size " u"%d", static_cast<int>(tag->Size));
    // With the tag read, the lines written next are known: at its end the
    // rear guard and the back link of the tag behind the block (they share
    // a line only now and then), the links of its free-list neighbours and
    // the head of the rest's size class.
    __builtin_prefetch(At<void>(TagEnd(tag) - kHeapGuardSize), 1);
    __builtin_prefetch(At<void>(TagEnd(tag) + offsetof(Tag, Prev)), 1);
    FetchFreeNeighbours(tag);
    if (TagEnd(tag) - split >= kMinSplit) {
        const std::size_t rest = TagEnd(tag) - split;
        FetchLink<&Tag::ListPrev>(heap->FreeHead[HeapFirstLevelIndex(rest)][HeapSecondLevelIndex(rest)]);
    }
    RemoveTlsfFreeTag(heap, tag);
    TakeBlock(heap, tag, size, r, user, file, line, hidden, true);
    return At<void>(user);
}

// A short name: every lock copies it.
void LockHeap(TLSF_HEAP* heap) {
    if (!heap->CallerLocks) LockTrackedCriticalSectionDirect(&heap->Lock, &heap->LockBias, "VdHeap", __LINE__);
}
void UnlockHeap(TLSF_HEAP* heap) {
    if (!heap->CallerLocks) UnlockTrackedCriticalSectionDirect(&heap->Lock, &heap->LockBias);
}

// Puts a region record at `base` and its whole usable space, from `first`
// to `end`, into the heap as one free block. Called with the heap locked.
VD_HEAP_UNCHECKED void LinkNewRegion(TLSF_HEAP* heap, void* address, std::size_t regionSize, std::uintptr_t base,
                   std::uintptr_t first, std::uintptr_t end, const HEAP_PAGE_RECORD& page, std::uint32_t flags) {
    Region* info = new (At<void>(base)) Region{};
    info->Address = address;
    info->RegionSize = regionSize;
    info->AlignedAddress = At<std::uint8_t>(base);
    info->AlignedSize = RoundDown(end, 16) - base;
    info->FirstTagAddress = At<std::uint8_t>(first);
    info->UsableSize = RoundDown(end - first, 16);
    info->Flags = flags;
    info->Page = page;
    info->Next = heap->Regions;
    if (heap->Regions) heap->Regions->Prev = info;
    heap->Regions = info;
    AddLiveRange(heap, info);

    Tag* tag = MakeFreeTag(heap, first, info->UsableSize, info, 0);
    SealFreeBlock(tag);
    info->FirstTag = tag;
    AddressList::InsertAfter(nullptr, tag, heap->TagFirst, heap->TagLast);
    ++heap->FreeTagNum;
    heap->TotalFreeSize += tag->Size;
    InsertTlsfFreeTag(heap, tag, tag->Size);
}

}  // namespace

int HeapFirstLevelIndex(std::size_t size) {
    return size == 0 ? 0 : static_cast<int>(std::bit_width(size)) - 1;
}

int HeapSecondLevelIndex(std::size_t size) {
    const int f = HeapFirstLevelIndex(size);
    const std::size_t rest = size & ~(std::size_t{1} << f);
    return static_cast<int>(f >= 5 ? rest >> (f - 5) : rest << (5 - f));
}

VD_HEAP_UNCHECKED HEAP_MEMORY_TAG HeapTagCopy(const HEAP_MEMORY_TAG* tag) {
    HEAP_MEMORY_TAG copy;
    CopyRecord(&copy, tag, sizeof copy);
    return copy;
}

VD_HEAP_UNCHECKED std::uint32_t HeapTagId(const HEAP_MEMORY_TAG* tag) {
    return (static_cast<std::uint32_t>(tag->IdHigh) << 16) | tag->IdLow;
}

HEAP_MEMORY_TAG* HeapBlockTag(void* block) { return block ? TagOf(block) : nullptr; }

VD_HEAP_UNCHECKED TLSF_HEAP* GetBlockHeap(void* block) {
    Tag* tag = HeapBlockTag(block);
    return tag ? tag->Heap : nullptr;
}

VD_HEAP_UNCHECKED
int CreateHeap(TLSF_HEAP* heap, int mode, std::size_t alignment, int autoGrowth, std::size_t growthUnit,
               void* callbackData, HeapReserveCallback reserve, HeapAddressCallback address, HeapSizeCallback size,
               HeapReleaseCallback release, void* firstRegion, std::size_t firstRegionSize) {
    // A record made again without DestroyHeap: its old regions are no
    // longer this heap's.
    RemoveLiveRanges(heap);
    std::memset(static_cast<void*>(heap), 0, sizeof *heap);
    InitializeTrackedCriticalSection(&heap->Lock);
    heap->LockCreated = 1;
    heap->Mode = mode;
    heap->Aligned = alignment == 0 ? 16 : Round16(alignment);
    heap->AutoGrowth = autoGrowth;
    heap->GrowthUnit = growthUnit;
    heap->CallbackData = callbackData;
    heap->Reserve = reserve;
    heap->Address = address;
    heap->SizeOf = size;
    heap->Release = release;
    if (firstRegion && firstRegionSize) {
        // A caller-given region: recorded as not reserved, so never released.
        const std::uintptr_t base = Round16(Addr(firstRegion));
        const std::uintptr_t first = Round16(base + sizeof(Region));
        const std::uintptr_t end = Addr(firstRegion) + firstRegionSize;
        if (end < first || RoundDown(end - first, 16) < kMinBlock) return -1;
        HEAP_PAGE_RECORD page{};
        page.Address = firstRegion;
        page.Size = firstRegionSize;
        LockHeap(heap);
        LinkNewRegion(heap, firstRegion, firstRegionSize, base, first, end, page, 0);
        UnlockHeap(heap);
    }
    return 0;
}

VD_HEAP_UNCHECKED
void* AllocHeapBlock(TLSF_HEAP* heap, std::size_t size, std::size_t alignment, const char* file, int line,
                     int hidden) {
    if (size == 0 || size > kMaxRequest || alignment > kMaxAlignment) return nullptr;
    const std::size_t a = NormaliseAlignment(heap, alignment);
    LockHeap(heap);
    heap->FreshFrom = UINTPTR_MAX;
    void* p = nullptr;
    if (Tag* tag = a == 16 ? TakeCachedBlock(heap, size) : nullptr) {
        // Whole, as a split would have made it; its guards were found
        // intact when it was freed and stay as they are.
        const std::uintptr_t user = Addr(tag) + kUserOffset16;
        StampUsed(heap, tag, size, user, file, line, hidden);
        SealUsedBlock(tag);
        p = At<void>(user);
    } else {
        p = AllocLocked(heap, size, a, file, line, hidden, true);
    }
    UnlockHeap(heap);
    return p;
}

VD_HEAP_UNCHECKED int AddHeapRegion(TLSF_HEAP* heap, std::size_t size) {
    if (!heap->AutoGrowth || !heap->Reserve) return -1;
    if (size > kMaxRequest + 0x10000000) return -1;
    const std::size_t want = size < kOneMiB ? kOneMiB + 16 : Round16(size + 16);
    LockHeap(heap);
    HEAP_PAGE_RECORD page{};
    if (heap->Reserve(heap->CallbackData, &page, want) != 0) {
        ReportLineW(u"ヒープ用メモリの確保に失敗しました\n");
        UnlockHeap(heap);
        return -1;
    }
    void* address = heap->Address(heap->CallbackData, &page);
    const std::size_t regionSize = heap->SizeOf(heap->CallbackData, &page);
    const std::uintptr_t base = Round16(Addr(address));
    const std::uintptr_t first = Round16(base + sizeof(Region));
    const std::uintptr_t end = Addr(address) + regionSize;
    if (end < first || RoundDown(end - first, 16) < kMinBlock) {
        HEAP_PAGE_RECORD copy = page;
        heap->Release(heap->CallbackData, &copy);
        UnlockHeap(heap);
        return -1;
    }
    LinkNewRegion(heap, address, regionSize, base, first, end, page, kRegionReserved);
    UnlockHeap(heap);
    return 0;
}

VD_HEAP_UNCHECKED int SubHeapMemory(TLSF_HEAP* heap, void* regionAddress) {
    LockHeap(heap);
    Region* info = At<Region>(Round16(Addr(regionAddress)));
    if (info->CachedTagCount != 0) FlushHeapQuickLists(heap);
    if (info->UseMemTagCount != 0)
        Fatal(nullptr, u"SubHeapMemory Error : 使用しているメモリタグがある状態でヒープメモリを外そうとしました  "
              u"HeapMemInfo->UseMemTagCount:" u"%d", info->UseMemTagCount);
    Tag* tag = info->FirstTag;
    if (tag->Flags & kTagUsed)
        Fatal(nullptr, u"SubHeapMemory Error : ヒープメモリを使用している先頭タグが使用メモリタグでした");
    if (tag->UseHeapMem != info)
        Fatal(nullptr, u"SubHeapMemory Error : ヒープメモリを使用している先頭タグが使用しているヒープメモリ情報と一致しません "
              u"MemTag->UseHeapMem:" u"0x%016llx  HeapMemInfo:0x%016llx", static_cast<unsigned long long>(Addr(tag->UseHeapMem)),
                   static_cast<unsigned long long>(Addr(info)));
    if (tag->Flags & kTagNextAdjacent)
        Fatal(nullptr, u"SubHeapMemory Error : ヒープメモリを使用している使用メモリタグが二つ以上あります");
    heap->TotalFreeSize -= tag->Size;
    --heap->FreeTagNum;
    UnlinkTag(heap, tag);
    RemoveTlsfFreeTag(heap, tag);
    if (info->Prev) info->Prev->Next = info->Next;
    else heap->Regions = info->Next;
    if (info->Next) info->Next->Prev = info->Prev;
    RemoveLiveRange(info);
    HEAP_PAGE_RECORD copy = info->Page;
    UnpoisonBytes(Addr(info->Address), info->RegionSize);
    heap->Release(heap->CallbackData, &copy);
    UnlockHeap(heap);
    return 0;
}

VD_HEAP_UNCHECKED int FreeMemory(void* block) {
    if (!block) return 0;
    Tag* tag = TagOf(block);
    if (!tag)
        Fatal(nullptr, u"FreeMemory Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています");
    return FreeMemoryOfTag(tag);
}

namespace {

// Frees a used block for good: merges, files the result in its size class
// and gives the region back when it is wholly free.
VD_HEAP_UNCHECKED void FreeBlockLocked(TLSF_HEAP* heap, Tag* tag) {
    // A free neighbour leaves its size class below: the tags its list links
    // name are written then, so they are fetched together now.
    const Tag* const sides[2] = {PrevIsAdjacentFree(tag) ? tag->Prev : nullptr,
                                 NextIsAdjacentFree(tag) ? tag->Next : nullptr};
    std::size_t merged = tag->Size;
    for (const Tag* side : sides) {
        if (!side) continue;
        FetchFreeNeighbours(side);
        merged += side->Size;
    }
    // And the head of the size class the merged block goes to.
    FetchLink<&Tag::ListPrev>(heap->FreeHead[HeapFirstLevelIndex(merged)][HeapSecondLevelIndex(merged)]);
    SealFreeBlock(tag);
    ReleaseBlock(heap, tag);
    if ((tag->Flags & kTagPrevAdjacent) && tag->Prev && !(tag->Prev->Flags & kTagUsed)) {
        Tag* prev = tag->Prev;
        RemoveTlsfFreeTag(heap, prev);
        prev->Size += tag->Size;
        prev->Flags = static_cast<std::uint8_t>((prev->Flags & ~kTagNextAdjacent) | (tag->Flags & kTagNextAdjacent));
        UnlinkTag(heap, tag);
        --heap->FreeTagNum;
        tag = prev;
    }
    if (NextIsAdjacentFree(tag)) MergeNext(heap, tag);
    InsertTlsfFreeTag(heap, tag, tag->Size);
    Region* region = tag->UseHeapMem;
    if (region->UseMemTagCount == 0 && (region->Flags & kRegionReserved)) SubHeapMemory(heap, region->Address);
}

VD_HEAP_UNCHECKED void FlushHeapQuickLists(TLSF_HEAP* heap) {
    if (heap->QuickTotal == 0) return;
    for (int q = 0; q < kHeapQuickSizes; ++q) {
        while (heap->QuickCount[q] != 0) {
            Tag* tag = heap->Quick[q][--heap->QuickCount[q]];
            MarkUncached(heap, tag);
            FreeBlockLocked(heap, tag);
        }
    }
}

}  // namespace

VD_HEAP_UNCHECKED int FreeMemoryOfTag(HEAP_MEMORY_TAG* tag) {
    TLSF_HEAP* heap = tag->Heap;
    // The rear guard, the next tag (its flags may lie a line past the
    // guard) and the tag in front: all read below, fetched together rather
    // than one after the other.
    __builtin_prefetch(At<void>(TagEnd(tag) - kHeapGuardSize));
    __builtin_prefetch(At<void>(TagEnd(tag)));
    __builtin_prefetch(At<void>(TagEnd(tag) + offsetof(Tag, ListPrev)));
    if (tag->Prev) {
        __builtin_prefetch(tag->Prev);
        __builtin_prefetch(At<void>(Addr(tag->Prev) + offsetof(Tag, ListPrev)));
    }
    LockHeap(heap);
    if (!GuardsIntact(tag))
        Fatal(tag, u"FreeMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます");
    if (!HeapTagInUse(tag)) Fatal(tag, u"FreeMemory Error : 解放済みのメモリに対して再度解放しようとしました");
    if (!CacheBlock(heap, tag)) {
        // The region's last block in use: its cached blocks go first, so
        // that it is found wholly free and given back.
        const Region* region = tag->UseHeapMem;
        if (region->CachedTagCount != 0 && region->UseMemTagCount - static_cast<int>(region->CachedTagCount) == 1)
            FlushHeapQuickLists(heap);
        FreeBlockLocked(heap, tag);
    }
    UnlockHeap(heap);
    return 0;
}

VD_HEAP_UNCHECKED
void* ReallocMemory(void* block, std::size_t newSize, std::size_t alignment, const char* file, int line) {
    if (!block) return nullptr;
    Tag* tag = TagOf(block);
    if (!tag)
        Fatal(nullptr, u"ReallocMemory Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています");
    TLSF_HEAP* heap = tag->Heap;
    LockHeap(heap);
    if (newSize == 0) {
        UnlockHeap(heap);
        return nullptr;
    }
    if (!GuardsIntact(tag))
        Fatal(tag, u"ReallocMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます");
    if (!HeapTagInUse(tag)) Fatal(tag, u"ReallocMemory Error : 解放済みのメモリに対して再確保をしようとしました");
    if (newSize > kMaxRequest || alignment > kMaxAlignment) {
        UnlockHeap(heap);
        return nullptr;
    }
    const std::size_t a = NormaliseAlignment(heap, alignment);
    const std::uintptr_t user = Addr(tag->UserAddress);

    if (newSize == tag->UserSize) {
        StampUsed(heap, tag, newSize, user, file, line, 0);
        UnlockHeap(heap);
        return block;
    }

    // A cached neighbour behind is free for its caller: it goes for good
    // first, so that the block can grow into it as into any free space.
    if ((tag->Flags & kTagNextAdjacent) && tag->Next && (tag->Next->Flags & kTagCached)) {
        Tag* next = tag->Next;
        UncacheBlock(heap, next);
        FreeBlockLocked(heap, next);
    }
    const std::size_t m = RoundUp(newSize, a);
    const std::size_t room = TagEnd(tag) - kHeapGuardSize - user;
    const bool aligned = user % a == 0;
    const bool fits = aligned && RoundDown(room, a) >= m;
    const bool fitsWithNext =
        aligned && !fits && NextIsAdjacentFree(tag) && RoundDown(room + tag->Next->Size, a) >= m;
    if (fits || fitsWithNext) {
        // Release without merging backwards or giving the region back, then
        // take the block again at the same user address.
        ReleaseBlock(heap, tag);
        if (NextIsAdjacentFree(tag)) MergeNext(heap, tag);
        TakeBlock(heap, tag, newSize, m, user, file, line, 0, false);
        UnlockHeap(heap);
        return block;
    }

    void* fresh = AllocLocked(heap, newSize, a, file, line, 0, true);
    if (!fresh) {
        UnlockHeap(heap);
        return nullptr;
    }
    // The bytes its caller had, no more: the rest of the room is no one's.
    std::memcpy(fresh, block, tag->UserSize < newSize ? tag->UserSize : newSize);
    FreeMemory(block);
    UnlockHeap(heap);
    return fresh;
}

VD_HEAP_UNCHECKED std::size_t GetAllocSize(void* block) {
    if (!block) return 0;
    Tag* tag = TagOf(block);
    if (!tag)
        Fatal(nullptr, u"GetAllocSize Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています");
    if (!HeapTagInUse(tag))
        Fatal(tag, u"GetAllocSize Error : 解放済みのメモリに対して確保メモリサイズの取得を行おうとしました");
    return tag->UserSize;
}

VD_HEAP_UNCHECKED int LogMemTag(void* block) {
    Tag* tag = HeapBlockTag(block);
    if (tag && !(tag->Flags & kTagHidden)) LogTagLine(tag);
    return 0;
}

VD_HEAP_UNCHECKED int DumpHeapBlocks(TLSF_HEAP* heap) {
    if (!heap->LockCreated) return 0;
    LockHeap(heap);
    FlushHeapQuickLists(heap);
    LinkUsedList(heap);
    for (Tag* tag = heap->UseFirst; tag; tag = tag->ListNext)
        if (!(tag->Flags & kTagHidden)) LogTagLine(tag);
    UnlockHeap(heap);
    return 0;
}

int SetHeapTime(TLSF_HEAP* heap, int seconds) {
    heap->Time = static_cast<std::uint16_t>(seconds & 0xFFFF);
    return 0;
}

VD_HEAP_UNCHECKED int HeapErrorCheck(TLSF_HEAP* heap) {
    if (!heap->LockCreated) return 0;
    LockHeap(heap);
    FlushHeapQuickLists(heap);
    using ll = long long;
    std::size_t total = 0;
    for (Tag* tag = heap->TagFirst; tag; tag = tag->Next) {
        if (tag->MagicID != kHeapMagicId)
            Fatal(nullptr, u"HeapErrorCheck Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています");
        const Region* r = tag->UseHeapMem;
        const std::uintptr_t lo = Addr(r->FirstTagAddress);
        const std::uintptr_t hi = lo + r->UsableSize;
        if (Addr(tag) < lo || Addr(tag) >= hi || tag->Size > hi - Addr(tag) || tag->Size < kMinBlock)
            Fatal(tag, u"HeapErrorCheck Error : メモリタグが確保したヒープメモリの範囲にありません  Heap->UseSeparateInfo = FALSE");
        if (!GuardsIntact(tag))
            Fatal(tag, u"HeapErrorCheck Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます");
    }
    for (Tag* tag = heap->TagFirst; tag; tag = tag->Next) {
        if (Addr(tag) % 16 != 0)
            Fatal(tag, u"HeapErrorCheck Error : メモリタグのアラインが不正です  Heap->UseSeparateInfo = FALSE");
        total += tag->Size;
    }
    if (total != heap->TotalUseSize + heap->TotalFreeSize)
        Fatal(nullptr, u"HeapErrorCheck Error : 総メモリサイズが一致しません  TotalSize:" u"%lld   ( Heap->TotalUseSize + Heap->TotalFreeSize ):%lld", static_cast<ll>(total),
                   static_cast<ll>(heap->TotalUseSize + heap->TotalFreeSize));
    std::size_t total2 = 0;
    for (Region* r = heap->Regions; r; r = r->Next) total2 += r->UsableSize;
    if (total != total2)
        Fatal(nullptr, u"HeapErrorCheck Error : 総メモリサイズが一致しません  TotalSize:" u"%lld   TotalSize2:%lld", static_cast<ll>(total), static_cast<ll>(total2));
    for (Tag* tag = heap->TagFirst; tag; tag = tag->Next) {
        if ((tag->Flags & kTagPrevAdjacent) && (!tag->Prev || TagEnd(tag->Prev) != Addr(tag)))
            Fatal(tag, u"HeapErrorCheck Error : メモリタグの連結情報が不正です  ( MemTag->Prev + MemTag->Prev->Size ):" u"0x%016llx  MemTag:0x%016llx", static_cast<unsigned long long>(tag->Prev ? TagEnd(tag->Prev) : 0),
                       static_cast<unsigned long long>(Addr(tag)));
        if ((tag->Flags & kTagNextAdjacent) && (!tag->Next || Addr(tag->Next) != TagEnd(tag)))
            Fatal(tag, u"HeapErrorCheck Error : メモリタグの連結情報が不正です  MemTag->Next:" u"0x%016llx  ( MemTag + MemTag->Size ):0x%016llx", static_cast<unsigned long long>(Addr(tag->Next)), static_cast<unsigned long long>(TagEnd(tag)));
    }
    for (Tag* tag = heap->TagFirst; tag; tag = tag->Next) {
        if (tag->Flags & kTagUsed) continue;
        if ((tag->Flags & kTagPrevAdjacent) && !(tag->Prev->Flags & kTagUsed))
            Fatal(tag, u"HeapErrorCheck Error : 空きメモリタグが下位メモリアドレス方向に連続しています");
        if ((tag->Flags & kTagNextAdjacent) && !(tag->Next->Flags & kTagUsed))
            Fatal(tag, u"HeapErrorCheck Error : 空きメモリタグが上位メモリアドレス方向に連続しています");
    }
    int useNum = 0;
    std::size_t useSize = 0;
    LinkUsedList(heap);
    for (Tag* tag = heap->UseFirst; tag; tag = tag->ListNext) {
        if (!(tag->Flags & kTagUsed))
            Fatal(tag, u"HeapErrorCheck Error : 使用メモリタグのリストの中に空きメモリタグがありました");
        ++useNum;
        useSize += tag->Size;
    }
    CheckListTotals(useNum, heap->UseTagNum, u"HeapErrorCheck Error : 使用メモリタグの数が一致しません  UseNum:" u"%d  Heap->UseTagNum:%d",
                    useSize, heap->TotalUseSize, u"HeapErrorCheck Error : 使用メモリのサイズが一致しません  TotalUseSize:" u"%lld  Heap->TotalUseSize:%lld");
    int freeNum = 0;
    std::size_t freeSize = 0;
    for (int i = 0; i < kHeapLevels; ++i) {
        if (!(heap->FirstLevelBitmap & (1u << i))) continue;
        if (heap->SecondLevelBitmap[i] == 0) Fatal(nullptr, u"HeapErrorCheck Error : TLSFエラー　　カテゴリ１テーブルエラー");
        for (int j = 0; j < 32; ++j) {
            if (!(heap->SecondLevelBitmap[i] & (1u << j))) continue;
            if (!heap->FreeHead[i][j]) Fatal(nullptr, u"HeapErrorCheck Error : TLSFエラー　　カテゴリ２テーブルエラー");
            for (Tag* tag = heap->FreeHead[i][j]; tag; tag = tag->ListNext) {
                const int msb = HeapFirstLevelIndex(tag->Size);
                const int sli = HeapSecondLevelIndex(tag->Size);
                if (msb != i || sli != j)
                    Fatal(nullptr, u"HeapErrorCheck Error : TLSFエラー　　空きメモリタグサイズエラー  MSB:" u"%d  i:%d  SLI:%d  j:%d", msb, i, sli, j);
                if (tag->FLI != msb || tag->SLI != sli)
                    Fatal(nullptr, u"HeapErrorCheck Error : TLSFエラー　　空きメモリタグカテゴリ情報エラー  MemTag->FLI:" u"%d  MSB:%d  MemTag->SLI:%d  SLI:%d", tag->FLI, msb, tag->SLI, sli);
                if (tag->Flags & kTagUsed)
                    Fatal(tag, u"HeapErrorCheck Error : TLSFエラー　　空きメモリタグリストに使用メモリタグが含まれていました");
                ++freeNum;
                freeSize += tag->Size;
            }
        }
    }
    CheckListTotals(freeNum, heap->FreeTagNum, u"HeapErrorCheck Error : 空きメモリタグの数が一致しません  FreeNum:" u"%d  Heap->FreeTagNum:%d",
                    freeSize, heap->TotalFreeSize, u"HeapErrorCheck Error : 空きメモリのサイズが一致しません  TotalFreeSize:" u"%lld  Heap->TotalFreeSize:%lld");
    for (Tag* tag = heap->UseFirst; tag; tag = tag->ListNext) {
        if (Addr(tag->UserAddress) % heap->Aligned != 0)
            Fatal(tag, u"HeapErrorCheck Error : ユーザーメモリのアラインが指定されたアラインと異なります  MemTag->UserAddress:" u"0x%016llx  Heap->Aligned:0x%08x", static_cast<unsigned long long>(Addr(tag->UserAddress)),
                       static_cast<unsigned>(heap->Aligned));
        std::uint32_t back;
        CopyRecord(&back, tag->UserAddress - 4, 4);
        if (Addr(tag->UserAddress) - back != Addr(tag))
            Fatal(tag, u"HeapErrorCheck Error : ユーザーメモリが確保したヒープメモリの範囲にありません  Heap->UseSeparateInfo = FALSE");
    }
    UnlockHeap(heap);
    return 0;
}

VD_HEAP_UNCHECKED int DestroyHeap(TLSF_HEAP* heap) {
    if (!heap->LockCreated) return 0;
    LockHeap(heap);
    RemoveLiveRanges(heap);
    for (Region* r = heap->Regions; r;) {
        Region* next = r->Next;
        // Readable again, also a region the caller gave and gets back.
        UnpoisonBytes(Addr(r->Address), r->RegionSize);
        if (r->Flags & kRegionReserved) {
            HEAP_PAGE_RECORD copy = r->Page;
            heap->Release(heap->CallbackData, &copy);
        }
        r = next;
    }
    UnlockHeap(heap);
    DeleteTrackedCriticalSection(&heap->Lock);
    std::memset(static_cast<void*>(heap), 0, sizeof *heap);
    return 0;
}

int ReserveRegionPages(void*, HEAP_PAGE_RECORD* page, std::size_t size) {
    EnsureWinApiTable();
    if (!WinAPIData.VirtualAlloc || !WinAPIData.VirtualQuery || !WinAPIData.VirtualFree) return -1;
    void* p = WinAPIData.VirtualAlloc(nullptr, size, host::MEM_COMMIT, host::PAGE_READWRITE);
    if (!p) return -1;
    host::MEMORY_BASIC_INFORMATION info{};
    if (WinAPIData.VirtualQuery(p, &info, sizeof info) == 0) {
        WinAPIData.VirtualFree(p, 0, host::MEM_RELEASE);
        return -1;
    }
    *page = HEAP_PAGE_RECORD{};
    page->Address = p;
    page->Size = info.RegionSize;
    return 0;
}

void ZeroWrittenRegionBytes(const HEAP_PAGE_RECORD* page) {
    const Region* info = At<Region>(Round16(Addr(page->Address)));
    const std::uintptr_t written = info->WrittenEnd;
    const std::uintptr_t usableEnd = Addr(info->FirstTagAddress) + info->UsableSize;
    std::memset(At<void>(usableEnd - kHeapGuardSize), 0, kHeapGuardSize);
    std::memset(page->Address, 0, written - Addr(page->Address));
}

void* GetRegionAddress(void*, HEAP_PAGE_RECORD* page) { return page->Address; }
std::size_t GetRegionSize(void*, HEAP_PAGE_RECORD* page) { return page->Size; }

void ReleaseRegionPages(void*, HEAP_PAGE_RECORD* page) {
    EnsureWinApiTable();
    if (WinAPIData.VirtualFree) WinAPIData.VirtualFree(page->Address, 0, host::MEM_RELEASE);
}

}  // namespace VuDav
