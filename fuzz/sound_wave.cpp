// Fuzzes the WAVE and RF64 decoder behind the sound decoder front end.
#include "sound_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSoundDecoder(data, size, VuDav::SOUND_DISABLE_WAVE);
    return 0;
}
