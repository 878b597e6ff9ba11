// The sound command over the game library's own sound: the output on the
// host's pull sink, which nobody pulls, so the test runs the per-pass work
// and the mix itself; a sound effect played by the command is heard once,
// exactly as one direct play of the same entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "event_lines.h"
#include "host/file/file.h"
#include "host/testing.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/presentation/sound_channels.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/pull_sink_sound.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/base/timer.h"
#include "vudav/sound/sound_mix.h"
#include "vudav/sound/sound_output.h"
#include "vudav/sound/sound_play.h"
#include "vudav/sound/sound_system.h"
#include "writers/wave_writer.h"

namespace {

// Sixteen passes of 960 frames make 15,360 frames, more than the tone's 12,000, so one Listen(16)
// hears the whole tone and ends after it.
constexpr int kHeardPass = 960;     // frames of one mix pass
// At 4 bytes a frame (two channels of 16 bits) the tone's data chunk is 48,000 bytes, a quarter
// second at 48,000 Hz.
constexpr int kHeardTone = 12000;   // frames of the sound effect

class SoundCommandHeard : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        // The pull-sink sound starts in the temporary folder before the tone is written there; if
        // it fails, the test stops here.
        ASSERT_EQ(test_support::StartPullSinkSound(dir_.Path16().c_str()), 0);
        writers::WaveFileLayout layout;
        std::vector<std::uint8_t> pcm(kHeardTone * 4);
        // Bytes i*7+1 give samples that change from frame to frame, so a missing or extra play
        // changes the mix.
        for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::uint8_t>(i * 7 + 1);
        layout.Chunks.push_back(writers::MakeWaveChunk("fmt ", writers::WavePcmFormat(2, 48000, 16)));
        layout.Chunks.push_back(writers::MakeWaveChunk("data", pcm));
        const std::vector<std::uint8_t> wave = writers::WriteWaveFile(layout);
        dir_.Put("Data/SE/tone.wav", wave.data(), wave.size());
        // The working folder is saved and then switched to the temporary folder, so the relative
        // Data/ folder resolves to the tone just written; TearDown restores it.
        char16_t cwd[4096];
        ASSERT_GT(host::GetCurrentDirectoryW(4096, cwd), 0u);
        oldCwd_ = cwd;
        host::SetCurrentDirectoryW(dir_.Path16().c_str());
        runtime::DataFolder = "Data/";
        runtime::SEandBGM = 3;
        runtime::InitGameBasicData();
        runtime::GameBasic.shorts[15] = 211;
        runtime::GameScreenState = runtime::Game_ScreenState();
        runtime::GameSystemState.SceneState = 1;
        runtime::GameSystemState.FrameTimestamps[0] = VuDav::GetNowMicroseconds();
        runtime::FrameFactor = 1;
        runtime::GameVariables = runtime::ConstructVariableStore();
        test_support::PutEmptySoundTables();
        // Sound effect 1 in the system database names the tone, relative to the Data/ folder; the
        // direct play below and the command by number both reach it through this entry.
        runtime::SystemDB.types[3].records[1].texts = {"SE/tone.wav"};
        runtime::SoundChannels.Construct();
        // The channels play through the game library's own sound calls, so what they start is
        // mixed by the passes that Listen runs by hand.
        runtime::SoundChannels.library = &runtime::LibrarySoundCalls();
        runtime::SoundChannels.SizeSoundTables();
    }
    void TearDown() override {
        // Destroy followed by Construct leaves the channels as a fresh test finds them; oldCwd_ is
        // empty if SetUp stopped before saving it, and then the folder is left alone.
        runtime::DestroyInterpreter(it_);
        runtime::GameSystemState.CurrentInterpreter = nullptr;
        runtime::SoundChannels.Destroy();
        runtime::SoundChannels.Construct();
        test_support::EndPullSinkSound();
        if (!oldCwd_.empty()) host::SetCurrentDirectoryW(oldCwd_.c_str());
    }
    // The mix of `passes` passes, the channels' step before each.
    static std::vector<std::int16_t> Listen(int passes) {
        std::vector<std::int16_t> all;
        for (int pass = 0; pass < passes; ++pass) {
            // Each pass does by hand what the pull sink's owner would: the channels' step, stream
            // refill, the playing sounds' update, then one mix of 960 frames into a zeroed buffer,
            // left and right samples interleaved.
            runtime::SoundChannels.UpdateSoundChannels();
            std::vector<std::int16_t> out(kHeardPass * 2);
            VuDav::RefillStreamSounds();
            VuDav::ProcessPlayingSounds();
            EXPECT_EQ(VuDav::MixSoundVoices(out.data(), out.data() + 1, 4, kHeardPass), 0);
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    }

    test_support::TempDir dir_{"vdsoundheard"};
    std::u16string oldCwd_;
    runtime::Game_EventInterpreter it_ = runtime::ConstructInterpreter();
};

TEST_F(SoundCommandHeard, ASoundEffectOfTheCommandIsHeardOnce) {
    // Sound effect 1, by its number and by its file name: each heard as one
    // direct play of the entry is.
    const std::vector<runtime::Data_EventCommand> byNumber = {
        test_support::EventLine({140, 2 << 4 | 1 << 8, 0}), test_support::EventLine({-1})};
    const std::vector<runtime::Data_EventCommand> byName = {
        test_support::EventLine({140, 2 << 24 | 2 << 4, 0, 0, 0, 0, 0}, 0, {"SE/tone.wav"}),
        test_support::EventLine({-1})};
    // The direct play is the reference; its 16 passes outlast the tone's 12,000 frames, so it has
    // finished before the command runs.
    runtime::SoundChannels.PlaySoundById(runtime::kSoundSe, 1, 0, 0, -1);
    const std::vector<std::int16_t> direct = Listen(16);
    const auto loud = [](const std::vector<std::int16_t>& v) {
        return std::count_if(v.begin(), v.end(), [](std::int16_t x) { return x != 0; });
    };
    // More than 12,000 nonzero samples out of 30,720: a tone on one channel alone could give at
    // most 12,000.
    ASSERT_GT(loud(direct), kHeardTone);  // the tone, both channels
    for (const auto* lines : {&byNumber, &byName}) {
        // A copy of the lines that lives through the run, for the interpreter to point at.
        std::vector<runtime::Data_EventCommand> list = *lines;
        runtime::ResetInterpreter(it_, false);
        it_.commandList = &list;
        it_.commonId = 1;
        runtime::GameSystemState.FrameStepCount = 0;
        runtime::RunInterpreter(it_);
        const std::vector<std::int16_t> heard = Listen(16);
        // Equal samples mean one play: a second play would sum into the mix and a missing one
        // would leave it silent.
        EXPECT_EQ(heard, direct) << (lines == &byNumber ? "by number" : "by name");
    }
}

}  // namespace
