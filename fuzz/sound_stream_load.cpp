// Fuzzes the loads of a sound file image: decoded whole into a memory sound
// or kept as a stream, its loop area applied, then played in a loop for a
// few passes of the ring refill and the mix. The output is the host's pull
// sink, which nobody pulls, so the mix runs here.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/testing.h"
#include "vudav/base/handle.h"
#include "vudav/sound/sound_load.h"
#include "vudav/sound/sound_mix.h"
#include "vudav/sound/sound_output.h"
#include "vudav/sound/sound_play.h"
#include "vudav/sound/sound_system.h"

namespace {

bool StartSound() {
    host::SetAudioPullSink(true);
    host::SetAudioFormatOverride("s16:2:48000");
    VuDav::SetSoundLogicalProcessorCount(1);
    return VuDav::SetupSoundSystem() == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = StartSound();
    if (!started || size > (1 << 20)) return 0;
    std::vector<std::int16_t> mix(960 * 2);
    for (int mode : {0, 2}) {
        VuDav::SetSoundLoadMode(mode);
        const int h = VuDav::LoadSoundFromMemImage(data, static_cast<std::int64_t>(size), 2);
        if (h < 0) continue;
        VuDav::PlaySoundHandle(h, VuDav::SOUND_PLAYTYPE_LOOP);
        for (int pass = 0; pass < 8; ++pass) {
            VuDav::RefillStreamSounds();
            VuDav::ProcessPlayingSounds();
            VuDav::MixSoundVoices(mix.data(), mix.data() + 1, 4, 960);
            VuDav::GetSoundCurrentPosition(h);
        }
        VuDav::DeleteHandle(h);
    }
    return 0;
}
