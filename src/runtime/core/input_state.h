// The runtime's input record: what the per-frame input update reads from
// the library for the rest of the runtime.
#pragma once
#include <cstdint>

namespace runtime {

struct RuntimeInputRecord {
    std::uint8_t keys[256];          // this frame, 1 = key down, by key index
    std::uint8_t previousKeys[256];  // the frame before
    std::uint32_t padBits;           // pad 1, as the library's pad bit set
};

extern RuntimeInputRecord InputRecord;

// Once per frame while the window is active: the last frame's keys move to
// previousKeys, then the keys and pad 1 are read afresh.
void UpdateInputState();

}  // namespace runtime
