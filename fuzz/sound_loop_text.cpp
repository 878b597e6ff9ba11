// Fuzzes the reader of the loop text file beside a sound file.
#include <cstddef>
#include <cstdint>

#include "vudav/sound/sound_load.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::int64_t start = 0, end = 0;
    if (VuDav::ParseSoundLoopText(data, static_cast<std::int64_t>(size), &start, &end) == 0 &&
        !(0 <= start && start < end && end <= INT32_MAX))
        __builtin_trap();
    return 0;
}
