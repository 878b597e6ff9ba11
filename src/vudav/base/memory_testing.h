// A test hook of tracked memory, apart from memory.h so that only tests
// and the memory code see it.
#pragma once

namespace VuDav {

// The nth tracked allocation from now fails (returns null) as when memory
// runs out; 0 turns it off. Counts allocations of every thread.
void SetFailingAllocationForTesting(int nth);

}  // namespace VuDav
