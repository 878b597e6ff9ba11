// Fuzzes the MP3 frame scanner (ID3v2 and ID3v1 tags, the two passes).
#include <cstddef>
#include <cstdint>

#include "vudav/sound/sound_convert_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    VuDav::Mp3ScanResult scan;
    if (VuDav::ScanMp3Frames(data, static_cast<std::int64_t>(size), &scan) == 0 &&
        (scan.firstFrame < 0 || scan.dataEnd > static_cast<std::int64_t>(size) || scan.dataEnd <= scan.firstFrame))
        __builtin_trap();
    return 0;
}
