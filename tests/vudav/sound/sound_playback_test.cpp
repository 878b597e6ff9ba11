// Loading and playing sound handles, checked sample for sample: the output
// runs on the host's pull sink, which nobody pulls, so its render thread
// stays idle and the test itself runs the per-pass work and the mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/audio/audio_sink.h"
#include "host/testing.h"
#include "host/utf.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/sound/sound_load.h"
#include "vudav/sound/sound_mix.h"
#include "vudav/sound/sound_output.h"
#include "vudav/sound/sound_play.h"
#include "vudav/sound/sound_system.h"
#include "writers/wave_writer.h"

namespace {

using namespace VuDav;
using Samples = std::vector<std::int16_t>;

constexpr int kPassFrames = 960;

// Stereo frames that are never silent, so a frame of silence in the output
// is never the sound's own.
Samples Tone(int frames, int seed) {
    Samples s(static_cast<std::size_t>(frames) * 2);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const int v = static_cast<int>((i * 7919u + static_cast<unsigned>(seed) * 104729u) % 16000u) - 8000;
        s[i] = static_cast<std::int16_t>(v == 0 ? 1 : v);
    }
    return s;
}

std::vector<std::uint8_t> Bytes(const Samples& s) {
    std::vector<std::uint8_t> b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
}

std::vector<std::uint8_t> Wave(const Samples& s, int rate = 48000) { return writers::WritePcmWave(2, rate, 16, Bytes(s)); }

std::vector<std::uint8_t> WaveWithLoop(const Samples& s, std::uint32_t start, std::uint32_t end) {
    writers::WaveFileLayout layout;
    layout.Chunks.push_back(writers::MakeWaveChunk("fmt ", writers::WavePcmFormat(2, 48000, 16)));
    layout.Chunks.push_back(writers::MakeWaveChunk("smpl", writers::WaveSmplBody(start, end)));
    layout.Chunks.push_back(writers::MakeWaveChunk("data", Bytes(s)));
    return writers::WriteWaveFile(layout);
}

// Frames [from, to) of a stereo sound.
Samples Frames(const Samples& s, std::size_t from, std::size_t to) {
    return Samples(s.begin() + static_cast<std::ptrdiff_t>(from * 2), s.begin() + static_cast<std::ptrdiff_t>(to * 2));
}

// The sound played with a loop from `restart` to `end` (frames), `frames` long.
Samples Looped(const Samples& s, std::size_t restart, std::size_t end, std::size_t frames) {
    Samples out = Frames(s, 0, end);
    while (out.size() < frames * 2) {
        const Samples part = Frames(s, restart, end);
        out.insert(out.end(), part.begin(), part.end());
    }
    out.resize(frames * 2);
    return out;
}

class SoundPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        CloseLogFile();
        SetLogFolder(dir_.Path16().c_str());
        host::SetAudioPullSink(true);
        host::SetAudioFormatOverride("s16:2:48000");
        SetSoundLogicalProcessorCount(1);
        SoundOutputState().WasapiFailed = 0;
        ASSERT_EQ(SetupSoundSystem(), 0);
    }
    void TearDown() override {
        ShutdownSoundSystem();
        SoundSystemState().Settings = SOUND_LOAD_SETTINGS{};
        SoundSystemState().VolumeCurveFlag = 0;
        CloseLogFile();
        SetLogFolder(u"");
        host::SetAudioPullSink(false);
        host::SetAudioFormatOverride(nullptr);
    }

    std::string Log() {
        CloseLogFile();
        return dir_.Get("Log.txt");
    }

    // `passes` rounds of the per-pass work, each followed by one pass of mix.
    Samples Run(int passes, int frames = kPassFrames) {
        Samples out(static_cast<std::size_t>(passes) * frames * 2);
        for (int p = 0; p < passes; ++p) {
            RefillStreamSounds();
            ProcessPlayingSounds();
            std::int16_t* at = out.data() + static_cast<std::size_t>(p) * frames * 2;
            EXPECT_EQ(MixSoundVoices(at, at + 1, 4, static_cast<std::uint32_t>(frames)), 0);
        }
        return out;
    }

    std::u16string Put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        return host::Utf8ToUtf16(dir_.Put(name, bytes));
    }

    int LoadMemory(const std::vector<std::uint8_t>& file, int mode, int voices = 1) {
        SetSoundLoadMode(mode);
        return LoadSoundFromMemImage(file.data(), static_cast<std::int64_t>(file.size()), voices);
    }

    int LoadFile(const std::u16string& path, int mode, int voices = 1) {
        SetSoundLoadMode(mode);
        SOUND_LOAD_SETTINGS s;
        FillSoundLoadSettings(&s);
        return LoadSoundFromFile(&s, path.c_str(), voices, -1, 0, 0);
    }

    test_support::TempDir dir_{"vdsoundplay"};
};

TEST_F(SoundPlayback, AMemorySoundPlaysOnceThenLeavesThePlayingList) {
    const Samples tone = Tone(3000, 1);
    const int h = LoadMemory(Wave(tone), 0);
    ASSERT_GE(h, 0);
    SOUND_HANDLE_DATA* d = GetSoundHandleData(h);
    EXPECT_EQ(d->StreamFlag, 0);
    EXPECT_EQ(GetSoundTotalSamples(h), 3000);
    ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAYTYPE_BACK), 0);
    EXPECT_EQ(d->InPlayingList, 1);
    const Samples out = Run(5);
    EXPECT_EQ(Frames(out, 0, 3000), tone);
    EXPECT_EQ(Frames(out, 3000, 5 * kPassFrames), Samples((5 * kPassFrames - 3000) * 2, 0));
    EXPECT_EQ(CheckSoundPlaying(h), 0);
    Run(1);
    EXPECT_EQ(d->InPlayingList, 0);
}

TEST_F(SoundPlayback, ALoopedMemorySoundRepeatsAndModeOneStopLetsItEnd) {
    const Samples tone = Tone(1000, 2);
    const int h = LoadMemory(Wave(tone), 0);
    ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAYTYPE_LOOP), 0);
    Samples out = Run(3);
    EXPECT_EQ(out, Looped(tone, 0, 1000, 3 * kPassFrames));
    // 2880 frames played: the stop lets the loop run to its last frame.
    ASSERT_EQ(StopSoundHandle(h, 1), 0);
    out = Run(2);
    EXPECT_EQ(Frames(out, 0, 120), Frames(tone, 880, 1000));
    EXPECT_EQ(Frames(out, 120, 2 * kPassFrames), Samples((2 * kPassFrames - 120) * 2, 0));
    EXPECT_EQ(CheckSoundPlaying(h), 0);
}

TEST_F(SoundPlayback, PlaysRotateThroughVoicesEachStartingWhereThePreviousIs) {
    const Samples tone = Tone(4000, 3);
    const int h = LoadMemory(Wave(tone), 0, 3);
    ASSERT_EQ(GetSoundHandleData(h)->VoiceCount, 3);
    Samples expected(3 * kPassFrames * 2, 0);
    Samples out;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAYTYPE_BACK, round == 0 ? 1 : 0), 0);
        const Samples pass = Run(1);
        out.insert(out.end(), pass.begin(), pass.end());
    }
    for (std::size_t f = 0; f < 3 * kPassFrames; ++f)
        for (int c = 0; c < 2; ++c) {
            const int voices = static_cast<int>(f / kPassFrames) + 1;
            expected[f * 2 + c] = static_cast<std::int16_t>(voices * tone[f * 2 + c]);
        }
    EXPECT_EQ(out, expected);
    // With every voice busy a play without top changes nothing; with top the
    // next voice starts again at 0.
    EXPECT_EQ(PlaySoundHandle(h, SOUND_PLAYTYPE_BACK, 0), 0);
    EXPECT_EQ(CheckSoundPlaying(h), 1);
}

TEST_F(SoundPlayback, AMemoryStreamFillsItsRingAsTheTimingTableSays) {
    const Samples tone = Tone(96000, 4);  // two seconds
    const int h = LoadMemory(Wave(tone), 2);
    ASSERT_GE(h, 0);
    SOUND_HANDLE_DATA* d = GetSoundHandleData(h);
    ASSERT_EQ(d->StreamFlag, 1);
    EXPECT_EQ(d->HasFileSource, 0);
    EXPECT_EQ(d->RingSize, 192000u);          // one second
    EXPECT_EQ(d->WritePosition, 144000);      // 0.75 s first fill
    EXPECT_EQ(d->FillLimit, 0);
    ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAYTYPE_BACK), 0);
    // A lead of 0.75 s is beyond the 0.375 s target: one top-up of 1/8 s,
    // and the fill limit L = 0.75 s behind the writer.
    EXPECT_EQ(RefillStreamSound(h, 0), 0);
    EXPECT_EQ(d->WritePosition, 168000);
    EXPECT_EQ(d->FillLimit, 24000);
    // Full until the cursor has passed the fill limit.
    EXPECT_EQ(RefillStreamSound(h, 0), -1);
    Samples out = Run(7);
    EXPECT_EQ(RefillStreamSound(h, 0), 0);
    EXPECT_EQ(d->WritePosition, 0);  // wrapped
    EXPECT_EQ(d->FillLimit, 48000);
    const Samples rest = Run(100);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(Frames(out, 0, 96000), tone);
    EXPECT_EQ(Frames(out, 96000, 97000), Samples(2000, 0));
    EXPECT_EQ(CheckSoundPlaying(h), 0);
    EXPECT_EQ(d->InPlayingList, 0);
    EXPECT_EQ(d->Prepared, 0);
}

}  // namespace
