// Tracked memory: every library allocation names its caller's source file
// and line, so blocks still alive can be listed with where they were made.
// Requests of up to 64 KiB go to the small-block heap, larger ones to the
// large-block heap; a block stays in its first heap when resized.
#pragma once
#include <cstddef>
#include <cstdint>

namespace VuDav {

// Requests up to this size come from the small-block heap.
inline constexpr std::size_t kSmallBlockLimit = 0x10000;

// A block of at least `size` bytes, 16-byte aligned; null on failure. A size
// of 0 is taken as 1.
void* AllocMemoryTracked(std::size_t size, const char* file, int line);
// The shared path: alignment 0 is the heap default; a hidden block is left
// out of dumps.
void* AllocMemoryTrackedCore(std::size_t size, std::size_t alignment, const char* file, int line, int hidden);
// As AllocMemoryTracked, with the first `size` bytes set to 0.
void* AllocZeroedMemoryTracked(std::size_t size, const char* file, int line);
// A null block is allocated. A new size of 0 fails (null, dump written) and
// leaves the block valid.
void* ReallocMemoryTracked(void* block, std::size_t newSize, const char* file, int line);
void* ReallocMemoryTrackedCore(void* block, std::size_t newSize, std::size_t alignment, const char* file, int line);
// Null does nothing. A pointer the heap does not know, or one freed before,
// ends the process.
void FreeMemoryTracked(void* block);

// Live block count and user-size total, read without the lock.
int GetAllocationCount();
std::size_t GetAllocatedTotalSize();

// Writes every live block to the log (the leak report at shut-down).
int DumpTrackedAllocations();
// Checks both heaps; damage ends the process, so this returns 0.
int CheckTrackedAllocations();
// "\tTotal size:...  Alloc num:..." to the log.
int LogTrackedTotals();

int InitializeMemorySystem();
// Per-frame: stamps the seconds clock into later tags.
int ProcessMemorySystem();
int TerminateMemorySystem();

// The operation log switches (all 0 by default; the system never changes
// them): log every operation, log operations of one size (negative: all),
// log the totals after each operation, check both heaps on each operation.
void SetMemoryLogOptions(int logAll, int sizeFilter, int logTotals, int checkEachTime);

}  // namespace VuDav

// Call-site forms: each passes the caller's file and line.
#define VD_ALLOC(size) ::VuDav::AllocMemoryTracked((size), __FILE__, __LINE__)
#define VD_ALLOC_ZEROED(size) ::VuDav::AllocZeroedMemoryTracked((size), __FILE__, __LINE__)
#define VD_REALLOC(block, size) ::VuDav::ReallocMemoryTracked((block), (size), __FILE__, __LINE__)
#define VD_FREE(block) ::VuDav::FreeMemoryTracked(block)
