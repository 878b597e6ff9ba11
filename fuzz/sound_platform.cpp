// Fuzzes the compressed WAVE and MP3 decoders over the compression manager
// module behind the sound decoder front end.
#include "sound_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int started = VuDav::InitializeSoundConverter();
    (void)started;
    FuzzSoundDecoder(data, size, VuDav::SOUND_DISABLE_ACM | VuDav::SOUND_DISABLE_MP3_ACM);
    return 0;
}
