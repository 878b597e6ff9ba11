// The library's sound on the host's pull sink for the tests that listen to
// the runtime's sound channels: nobody pulls the sink, so a test runs the
// per-pass work and the mix itself. Also the runtime's sound tables as the
// channels read them, every record empty.
#pragma once

#include "host/testing.h"
#include "runtime/data/database.h"
#include "runtime/state/system_state.h"
#include "vudav/base/log.h"
#include "vudav/sound/sound_output.h"
#include "vudav/sound/sound_system.h"

namespace test_support {

// The sound system started on the sink (16-bit stereo at 48,000 Hz, one
// mixing thread) with its log in logFolder; answers what the start-up
// answers (0 when it started).
inline int StartPullSinkSound(const char16_t* logFolder) {
    VuDav::CloseLogFile();
    VuDav::SetLogFolder(logFolder);
    host::SetAudioPullSink(true);
    host::SetAudioFormatOverride("s16:2:48000");
    VuDav::SetSoundLogicalProcessorCount(1);
    VuDav::SoundOutputState().WasapiFailed = 0;
    return VuDav::SetupSoundSystem();
}

// The sound system ended and everything StartPullSinkSound set put back.
inline void EndPullSinkSound() {
    VuDav::ShutdownSoundSystem();
    VuDav::SoundSystemState().Settings = VuDav::SOUND_LOAD_SETTINGS{};
    VuDav::CloseLogFile();
    VuDav::SetLogFolder(u"");
    host::SetAudioPullSink(false);
    host::SetAudioFormatOverride(nullptr);
}

// Ten spare channels of each kind, and the three sound databases (music,
// background sound, effects) of 20 empty records each: file, volume,
// tempo, loop.
inline void PutEmptySoundTables() {
    for (int kind = 0; kind < 3; ++kind) {
        runtime::GameSystemState.SoundSpareStart[kind] = 10;
        runtime::GameSystemState.SoundSpareUsed[kind] = 0;
    }
    runtime::SystemDB.types.assign(4, runtime::Data_DBType());
    for (int t = 1; t <= 3; ++t) {
        runtime::SystemDB.types[t].itemCodes = {2000, 1000, 1001, 1002};
        runtime::SystemDB.types[t].records.assign(20, runtime::Data_DBData{{0, 0, 0}, {""}});
    }
}

}  // namespace test_support
