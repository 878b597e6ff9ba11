// The sound channels over the game library's own sound: the output on the
// host's pull sink, which nobody pulls, so the test runs the per-pass work
// and the mix itself; files in a game folder of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/file/file.h"
#include "host/midi/midi_player.h"
#include "host/testing.h"
#include "runtime/core/globals.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/presentation/choice_window.h"
#include "runtime/presentation/sound_channels.h"
#include "runtime/presentation/window_test_support.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "test_support/pull_sink_sound.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/sound/sound_handle_internal.h"
#include "vudav/sound/sound_mix.h"
#include "vudav/sound/sound_output.h"
#include "vudav/sound/sound_play.h"
#include "vudav/sound/sound_system.h"
#include "writers/midi_writer.h"
#include "writers/wave_writer.h"

namespace {

using runtime::kSoundBgm;
using runtime::kSoundSe;

constexpr int kPassFrames = 960;
constexpr int kToneFrames = 12000;

std::vector<std::uint8_t> Tone() {
    std::vector<std::uint8_t> pcm(kToneFrames * 4);
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return pcm;
}

// A 48,000 Hz stereo WAVE; with `tags`, a chunk of text ahead of the format.
std::vector<std::uint8_t> Wave(const std::string& tags) {
    writers::WaveFileLayout layout;
    if (!tags.empty()) layout.Chunks.push_back(writers::MakeWaveChunk("note", {tags.begin(), tags.end()}));
    layout.Chunks.push_back(writers::MakeWaveChunk("fmt ", writers::WavePcmFormat(2, 48000, 16)));
    layout.Chunks.push_back(writers::MakeWaveChunk("data", Tone()));
    return writers::WriteWaveFile(layout);
}

class SoundChannelsLibrary : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        ASSERT_EQ(test_support::StartPullSinkSound(dir_.Path16().c_str()), 0);
        const std::vector<std::uint8_t> tagged = Wave("LOOPSTART=1000 LOOPLENGTH=4000");
        const std::vector<std::uint8_t> plain = Wave("");
        dir_.Put("Data/tag.wav", tagged.data(), tagged.size());
        dir_.Put("Data/plain.wav", plain.data(), plain.size());
        host::SetCurrentDirectoryW(dir_.Path16().c_str());
        runtime::DataFolder = "Data/";
        runtime::SEandBGM = 3;
        runtime::GameBasic.shorts.assign(22, 0);
        runtime::GameBasic.shorts[15] = 211;
        runtime::GameScreenState = runtime::Game_ScreenState();
        test_support::PutEmptySoundTables();
        channels.Construct();
        channels.SizeSoundTables();
    }
    void TearDown() override {
        channels.Destroy();
        test_support::EndPullSinkSound();
    }
    void Set(int kind, int number, const char* name, int volume, int tempo, int loop) {
        auto& r = runtime::SystemDB.types[kind + 1].records[number];
        r.texts = {name};
        r.ints = {volume, tempo, loop};
    }
    // One round of the per-pass work and one pass of mix.
    void Run() {
        std::vector<std::int16_t> out(kPassFrames * 2);
        VuDav::RefillStreamSounds();
        VuDav::ProcessPlayingSounds();
        ASSERT_EQ(VuDav::MixSoundVoices(out.data(), out.data() + 1, 4, kPassFrames), 0);
    }

    test_support::TempDir dir_{"vdsoundchannels"};
    runtime::Sound_Channels channels;
};

// A BGM entry loops at the tags in its file's head, or at its loop time and
// the sound's end; both stay file images, decoded from the channels' reads
// after those were freed.
TEST_F(SoundChannelsLibrary, BgmLoopsAsTaggedOrAtItsLoopTime) {
    const struct {
        const char* name;
        int loopMs;
        std::int64_t restart, end;
    } rows[] = {
        {"tag.wav", 0, 1000, 5000},
        {"plain.wav", 50, 2400, kToneFrames},
    };
    int number = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Set(kSoundBgm, number, row.name, 0, 0, row.loopMs);
        channels.PlaySoundById(kSoundBgm, number, 0, 0, -1);
        const int h = channels.bgm.current;
        ASSERT_GT(h, 0);
        VuDav::SOUND_HANDLE_DATA* d = VuDav::GetSoundHandleData(h);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->StreamFlag, 1);
        EXPECT_EQ(d->Sources[0].RestartPosition, static_cast<std::uint64_t>(row.restart));
        for (int pass = 1; pass <= 20; ++pass) {
            channels.UpdateSoundChannels();
            Run();
            const std::int64_t played = static_cast<std::int64_t>(pass) * kPassFrames;
            const std::int64_t frame =
                played <= row.end ? played : row.restart + (played - row.end) % (row.end - row.restart);
            ASSERT_EQ(VuDav::GetSoundCurrentPosition(h), frame * 4) << pass;
        }
        EXPECT_EQ(VuDav::CheckSoundPlaying(h), 1);
        ++number;
    }
}

// A sound named by a text of three lines plays at its volume and tempo.
TEST_F(SoundChannelsLibrary, NameRequestPlaysAtItsVolumeAndTempo) {
    const std::int32_t slot = channels.RegisterSoundByName(kSoundSe, 0, 0, 100, 100, 0, "plain.wav\n80\n150");
    ASSERT_EQ(slot, 10);
    channels.PlaySoundById(kSoundSe, slot, 0, 0, 0);
    const int h = channels.loaded[kSoundSe][slot];
    ASSERT_GT(h, 0);
    EXPECT_EQ(VuDav::GetSoundHandleFrequency(h), 72000);
    // The scale reads back 10000 above the voice's hundredths of a decibel.
    EXPECT_EQ(VuDav::GetSoundHandleVolumeDbScale(0, h),
              VuDav::SoundVolumeToDb(200, VuDav::SoundSystemState().VolumeCurveFlag) + 10000);
    EXPECT_EQ(VuDav::GetSoundHandleData(h)->StreamFlag, 0);  // sound effects decode whole
    channels.UpdateSoundChannels();
    Run();
    EXPECT_EQ(VuDav::CheckSoundPlaying(h), 1);
}

// A MIDI BGM entry through the host's MIDI player: handed over under its
// number + 1, started with its key shift held to 24, and heard.
TEST_F(SoundChannelsLibrary, MidiBgmThroughTheHostPlayer) {
    runtime::MidiPlayer& m = runtime::GetMidiPlayer();
    m.Play = host::GGS4Play;
    m.Stop = host::GGS4Stop;
    m.Pause = host::GGS4Pause;
    m.Restart = host::GGS4Restart;
    m.SetMasterTempo = host::GGS4SetMasterTempo;
    m.SetMasterVolume = host::GGS4SetMasterVolume;
    m.AddListFromMemory = host::GGS4AddListFromMemory;
    m.DeleteListItem = host::GGS4DeleteListItem;
    ASSERT_EQ(host::GGS4OpenDevice(host::kMidiDefaultDevice, nullptr), host::kMidiOk);
    writers::MidiFileLayout layout;
    layout.Format = 0;
    writers::MidiTrack track;
    track.Events = {writers::MidiProgram(0, 0, 0), writers::MidiNoteOn(0, 0, 60, 120), writers::MidiNoteOff(9600, 0, 60)};
    layout.Tracks.push_back(track);
    const std::vector<std::uint8_t> song = writers::WriteMidiFile(layout);
    dir_.Put("Data/song.mid", song.data(), song.size());
    Set(kSoundBgm, 1, "song.mid", 0, 0, 30);
    channels.PlaySoundById(kSoundBgm, 1, 0, 0, -1);
    EXPECT_TRUE(channels.currentBgmIsMidi);
    host::MidiPlayerStatus status{};
    ASSERT_EQ(host::GGS4GetPlayerStatus(&status, sizeof status), host::kMidiOk);
    EXPECT_EQ(status.State, host::kMidiPlaying);
    EXPECT_EQ(status.SongId, 2);
    EXPECT_EQ(status.KeyShift, 24);
    channels.UpdateSoundChannels();
    channels.UpdateSoundChannels();
    std::vector<std::int16_t> frames(4800 * 2);
    ASSERT_EQ(host::PullAudioFrames(frames.data(), 4800), 4800);
    int loudest = 0;
    for (const std::int16_t v : frames) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
    EXPECT_GT(loudest, 100);
    // A stop without fade: silent at once, stopped when the one-frame fade ends.
    channels.PlaySoundById(kSoundBgm, -1, 0, 0, -1);
    channels.UpdateSoundChannels();
    channels.UpdateSoundChannels();
    ASSERT_EQ(host::GGS4GetPlayerStatus(&status, sizeof status), host::kMidiOk);
    EXPECT_EQ(status.State, host::kMidiStopped);
    host::GGS4ClearList();
    host::GGS4CloseDevice();
}

// A choice's decision is heard once: the choice window's sound reaches the
// channels and is mixed exactly as one direct play of the same entry.
TEST_F(SoundChannelsLibrary, AChoiceDecisionIsHeardOnce) {
    WinRecord record;
    winRec = &record;
    runtime::SetGraphicRequests(&kWinGraphics);
    runtime::SetMessageDrawLibrary(&kWinText);
    runtime::SetMessageFontLibrary(&kWinFonts);
    runtime::GameScreenState.defaultFontSize = 20;
    runtime::MessageFontCache = runtime::Message_FontCache();
    // No window images: the choice works without frame and cursor bar.
    runtime::SystemDB.types.resize(runtime::kWindowImageType + 1);
    Set(kSoundSe, 1, "plain.wav", 0, 0, 0);
    static runtime::Sound_Channels* heard = nullptr;
    heard = &channels;
    runtime::SetChoiceSoundPlayer([](std::int32_t n) { heard->PlayNamedSoundEffect(n); });
    // The mix of `passes` passes, the channels' step before each.
    auto listen = [this](int passes) {
        std::vector<std::int16_t> all;
        for (int pass = 0; pass < passes; ++pass) {
            channels.UpdateSoundChannels();
            std::vector<std::int16_t> out(kPassFrames * 2);
            VuDav::RefillStreamSounds();
            VuDav::ProcessPlayingSounds();
            EXPECT_EQ(VuDav::MixSoundVoices(out.data(), out.data() + 1, 4, kPassFrames), 0);
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    };
    runtime::Choice_Window choice;
    choice.Construct();
    choice.Text.ColoursDirty = 0;
    choice.Text.Colours.assign(14, 0);
    runtime::WindowRoad.PendingChoiceText = "a\nb\n";
    runtime::WindowRoad.ChoiceCount = 2;
    runtime::Window_Settings settings;
    settings.DecisionSound = 1;
    for (int i = 0; i < 6; ++i) choice.Update(settings, {});
    runtime::Window_Input decide;
    decide.decision = true;
    choice.Update(settings, decide);
    const std::vector<std::int16_t> chosen = listen(16);
    channels.PlaySoundById(kSoundSe, 1, 0, 0, -1);
    const std::vector<std::int16_t> direct = listen(16);
    const auto loud = [](const std::vector<std::int16_t>& v) {
        return std::count_if(v.begin(), v.end(), [](std::int16_t x) { return x != 0; });
    };
    EXPECT_GT(loud(chosen), kToneFrames);  // the tone, both channels
    EXPECT_EQ(chosen, direct);
    // Nothing after it: the last pass is silent.
    EXPECT_TRUE(std::all_of(chosen.end() - kPassFrames * 2, chosen.end(), [](std::int16_t x) { return x == 0; }));
    runtime::SetChoiceSoundPlayer(nullptr);
    choice.Destroy();
    runtime::SetMessageFontLibrary(nullptr);
    runtime::SetMessageDrawLibrary(nullptr);
    runtime::SetGraphicRequests(nullptr);
    winRec = nullptr;
}

}  // namespace
