// Fuzzes MP3 through the decoding graph behind the sound decoder front end:
// the library's memory source, the host's MPEG audio decoder over FFmpeg,
// the sample grabber and the PCM block it fills, then pumped and sought.
#include "sound_fuzz_common.h"
#include "vudav/base/log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int started = [] {
        // Refusals are logged; a fuzz run keeps no log file.
        VuDav::SetLogOutput(0);
        return VuDav::InitializeSoundConverter();
    }();
    (void)started;
    FuzzSoundDecoder(data, size, VuDav::SOUND_DISABLE_MP3_DSHOW);
    return 0;
}
