// Keeps one small block alive in each of the library's tracked heaps while it
// lives. The heap gives a region back to the system as soon as its last block
// is freed, so a test loop that makes and frees everything on each turn (a
// decode of each damaged copy of a file, a draw on fresh images) otherwise
// maps a region, marks it for the address sanitizer and unmaps it again on
// every turn: most of such a loop's time, where a running program always has
// blocks alive. The blocks are hidden from the leak dump; a test that counts
// blocks compares counts taken inside the hold. Not for tests that start or
// end the library's memory system inside it.
#pragma once
#include "vudav/base/memory.h"

namespace test_support {

class HeapRegionHold {
public:
    HeapRegionHold()
        : small_(VuDav::AllocMemoryTrackedCore(16, 0, __FILE__, __LINE__, 1)),
          large_(VuDav::AllocMemoryTrackedCore(VuDav::kSmallBlockLimit + 16, 0, __FILE__, __LINE__, 1)) {}
    HeapRegionHold(const HeapRegionHold&) = delete;
    HeapRegionHold& operator=(const HeapRegionHold&) = delete;
    ~HeapRegionHold() {
        VuDav::FreeMemoryTracked(large_);
        VuDav::FreeMemoryTracked(small_);
    }

private:
    void* small_;
    void* large_;
};

}  // namespace test_support
