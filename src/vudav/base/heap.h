// A two-level segregated-fit heap: a first level by the highest set bit of
// the block size, 32 linear second-level classes per level, a bitmap per
// level, good-fit search rounded up to the next class and immediate merging
// of neighbours on free. Every block carries a tag with the allocating file
// and line, an allocation id, a time stamp and guard bytes, so damage,
// double frees and leaks are found. Memory comes from the system in
// regions; a region that becomes wholly free is given back at once.
//
// Damage, a bad pointer or a double free is fatal: the heap logs its
// message and ends the process.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/address_sanitizer.h"
#include "vudav/base/thread.h"

// Under AddressSanitizer the heap tells it which bytes are live: everything
// in a region is poisoned but the bytes a caller asked for, so an overrun, a
// use after free or a read of a held (quick-list) block is reported where it
// happens. The heap's own code reads and writes its tags, guards and links
// through that poisoning, so it is built unchecked (and copies its records
// without the C library, whose calls the sanitizer checks).
#ifdef VD_ADDRESS_SANITIZER
#define VD_HEAP_POISONS 1
#endif
#ifdef VD_HEAP_POISONS
#define VD_HEAP_UNCHECKED __attribute__((no_sanitize_address))
#else
#define VD_HEAP_UNCHECKED
#endif

namespace VuDav {

// Whether this build poisons the heap (see above).
#ifdef VD_HEAP_POISONS
inline constexpr bool kHeapPoisons = true;
#else
inline constexpr bool kHeapPoisons = false;
#endif

inline constexpr std::uint32_t kHeapMagicId = 0x4D454D44;  // "DMEM" in memory order
inline constexpr std::uint8_t kHeapGuardByte = 0xAA;
inline constexpr std::size_t kHeapGuardSize = 16;

// Tag flag bits (bits 0-1 hold bits 16-17 of the line).
inline constexpr std::uint8_t kTagUsed = 0x04;
inline constexpr std::uint8_t kTagNextAdjacent = 0x08;
inline constexpr std::uint8_t kTagPrevAdjacent = 0x10;
inline constexpr std::uint8_t kTagHidden = 0x20;
// A freed block held in its heap's quick list: still marked used for its
// neighbours and the counts, but freed for its caller.
inline constexpr std::uint8_t kTagCached = 0x40;

// What the page callbacks record about one region.
struct HEAP_PAGE_RECORD {
    void* Address;
    std::size_t Size;
    std::uintptr_t Reserved[2];
};

struct TLSF_HEAP;
struct HEAP_REGION_INFO;

struct HEAP_MEMORY_TAG {
    std::uint32_t MagicID;
    char File[18];  // last 17 characters of the source file, NUL-terminated
    std::uint8_t Flags;
    std::uint8_t FLI;
    std::uint8_t SLI;
    std::uint8_t IdHigh;
    std::uint16_t IdLow;
    std::uint16_t Time;
    std::uint16_t LineLow;
    std::size_t Size;  // tag to end of the rear guard, a multiple of 16
    std::uint8_t* UserAddress;
    std::size_t UserSize;
    HEAP_MEMORY_TAG* Prev;
    HEAP_MEMORY_TAG* Next;
    // Free list (i, j) of a free tag; the used list of a used one, linked
    // only when a dump or check reads it.
    HEAP_MEMORY_TAG* ListPrev;
    HEAP_MEMORY_TAG* ListNext;
    TLSF_HEAP* Heap;
    HEAP_REGION_INFO* UseHeapMem;
};

struct HEAP_REGION_INFO {
    void* Address;
    std::size_t RegionSize;
    std::uint8_t* AlignedAddress;
    std::size_t AlignedSize;
    std::uint8_t* FirstTagAddress;
    std::size_t UsableSize;
    int UseMemTagCount;
    HEAP_MEMORY_TAG* FirstTag;
    HEAP_REGION_INFO* Prev;
    HEAP_REGION_INFO* Next;
    std::uint32_t Flags;  // bit 0: reserved through the callbacks
    std::uint32_t CachedTagCount;  // of UseMemTagCount, the blocks held in quick lists
    HEAP_PAGE_RECORD Page;
    // The heap and its callers have written no byte of the region at or
    // above this address but the rear guard at its end.
    std::uintptr_t WrittenEnd;
};

using HeapReserveCallback = int (*)(void* data, HEAP_PAGE_RECORD* page, std::size_t size);
using HeapAddressCallback = void* (*)(void* data, HEAP_PAGE_RECORD* page);
using HeapSizeCallback = std::size_t (*)(void* data, HEAP_PAGE_RECORD* page);
using HeapReleaseCallback = void (*)(void* data, HEAP_PAGE_RECORD* page);

inline constexpr int kHeapModeTlsf = 1;
inline constexpr int kHeapLevels = 32;
// Quick lists: one per block size of the smallest kHeapQuickSizes (every
// 16 bytes, user sizes up to 4 KiB), each holding up to kHeapQuickDepth
// freed blocks.
inline constexpr int kHeapQuickSizes = 256;
inline constexpr int kHeapQuickDepth = 8;

struct TLSF_HEAP {
    int AutoGrowth;
    std::size_t GrowthUnit;
    void* CallbackData;
    HeapReserveCallback Reserve;
    HeapAddressCallback Address;
    HeapSizeCallback SizeOf;
    HeapReleaseCallback Release;
    int Mode;
    std::size_t Aligned;
    std::uint32_t NextId;  // 24 bits used
    std::uint16_t Time;
    int UseSeparateInfo;
    HEAP_REGION_INFO* Regions;
    std::int32_t FreeTagNum;
    std::size_t TotalFreeSize;
    HEAP_MEMORY_TAG* TagFirst;
    HEAP_MEMORY_TAG* TagLast;
    std::int32_t UseTagNum;
    std::size_t TotalUseSize;
    HEAP_MEMORY_TAG* UseFirst;
    HEAP_MEMORY_TAG* UseLast;
    TRACKED_CRITICAL_SECTION Lock;
    TRACKED_SECTION_BIAS LockBias;
    int LockCreated;
    // 1 when every call on this heap is made under its owner's lock (the
    // tracked allocator's): the heap then takes no lock of its own.
    int CallerLocks;
    // Set by an owner whose page callbacks give zeroed regions: then each
    // allocation leaves in FreshFrom the address from which on its block was
    // never written since (so still zero); else, and for a block handed out
    // again from a quick list, the highest address.
    int ZeroedRegions;
    std::uintptr_t FreshFrom;
    std::uint32_t FirstLevelBitmap;
    std::uint32_t SecondLevelBitmap[kHeapLevels];
    HEAP_MEMORY_TAG* FreeHead[kHeapLevels][32];
    HEAP_MEMORY_TAG* FreeTail[kHeapLevels][32];
    // Freed small blocks kept whole in front of the size classes, so that a
    // block freed between used neighbours is handed out again without a
    // split, a merge or a search. They stay on the used list and in the
    // counts; everything that reads the lists or counts, or judges a region
    // empty, first frees them for good.
    int QuickTotal;
    // The tag text of the last caller's file pointer.
    const char* FileSource;
    char FileText[18];
    std::uint8_t QuickCount[kHeapQuickSizes];
    HEAP_MEMORY_TAG* Quick[kHeapQuickSizes][kHeapQuickDepth];
};

// Clears the record, creates its lock and stores the settings; the first
// region is added when both its address and size are given. 0 or -1.
int CreateHeap(TLSF_HEAP* heap, int mode, std::size_t alignment, int autoGrowth, std::size_t growthUnit,
               void* callbackData, HeapReserveCallback reserve, HeapAddressCallback address,
               HeapSizeCallback size, HeapReleaseCallback release, void* firstRegion = nullptr,
               std::size_t firstRegionSize = 0);
// Null for size 0 or when no memory can be had. Alignment 0 is the heap's.
void* AllocHeapBlock(TLSF_HEAP* heap, std::size_t size, std::size_t alignment, const char* file, int line,
                     int hidden);
// Same or new pointer, or null (the block untouched). New size 0 gives null.
void* ReallocMemory(void* block, std::size_t newSize, std::size_t alignment, const char* file, int line);
int FreeMemory(void* block);
// The same for a block whose tag the caller has looked up already.
int FreeMemoryOfTag(HEAP_MEMORY_TAG* tag);
std::size_t GetAllocSize(void* block);
// The heap a block belongs to (null for null).
TLSF_HEAP* GetBlockHeap(void* block);
int HeapErrorCheck(TLSF_HEAP* heap);
int DumpHeapBlocks(TLSF_HEAP* heap);
int LogMemTag(void* block);
int SetHeapTime(TLSF_HEAP* heap, int seconds);
int AddHeapRegion(TLSF_HEAP* heap, std::size_t size);
int SubHeapMemory(TLSF_HEAP* heap, void* regionAddress);
int DestroyHeap(TLSF_HEAP* heap);

// The page callbacks over the system's committed pages.
int ReserveRegionPages(void* data, HEAP_PAGE_RECORD* page, std::size_t size);
void* GetRegionAddress(void* data, HEAP_PAGE_RECORD* page);
std::size_t GetRegionSize(void* data, HEAP_PAGE_RECORD* page);
void ReleaseRegionPages(void* data, HEAP_PAGE_RECORD* page);
// Zeroes what was written of a region its heap has given back, so that it
// is again as the system's pages come (the rest was never written). Only
// for a region the heap's release callback was handed, still mapped.
void ZeroWrittenRegionBytes(const HEAP_PAGE_RECORD* page);

// Size classes: first level = highest set bit, second = the next five bits.
int HeapFirstLevelIndex(std::size_t size);
int HeapSecondLevelIndex(std::size_t size);
// True for the tag of a block its caller holds (used and not freed into a
// quick list).
VD_HEAP_UNCHECKED inline bool HeapTagInUse(const HEAP_MEMORY_TAG* tag) {
    return (tag->Flags & (kTagUsed | kTagCached)) == kTagUsed;
}
// The size its caller asked for of a block.
VD_HEAP_UNCHECKED inline std::size_t HeapTagUserSize(const HEAP_MEMORY_TAG* tag) { return tag->UserSize; }
// A copy of a tag, for reading its fields outside the heap (under the
// sanitizer a tag's bytes are poisoned).
HEAP_MEMORY_TAG HeapTagCopy(const HEAP_MEMORY_TAG* tag);
// The 24-bit id of a tag.
std::uint32_t HeapTagId(const HEAP_MEMORY_TAG* tag);
// The tag of a block (used or already freed); null for null, for a pointer
// outside every live region of every heap (nothing is read through it then)
// and for one whose tag does not hold the magic number.
HEAP_MEMORY_TAG* HeapBlockTag(void* block);

}  // namespace VuDav
