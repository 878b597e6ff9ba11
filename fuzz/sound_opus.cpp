// Fuzzes the Opus decoder behind the sound decoder front end.
#include "sound_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSoundDecoder(data, size, VuDav::SOUND_DISABLE_OPUS);
    return 0;
}
