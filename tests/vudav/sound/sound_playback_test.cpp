// Loading and playing sound handles, checked sample for sample: the output
// runs on the host's pull sink, which nobody pulls, so its render thread
// stays idle and the test itself runs the per-pass work and the mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sound_handle_fixture.h"
#include "sound_test_util.h"
#include "vudav/sound/sound_handle_internal.h"
#include "vudav/sound/sound_mix.h"
#include "vudav/sound/sound_play.h"

namespace {

using namespace VuDav;
using sound_test::Samples;
using sound_test::Tone;
using sound_test::Wave;
using sound_test::PcmBytes;

constexpr int kPassFrames = 960;

std::vector<std::uint8_t> WaveWithLoop(const Samples& s, std::uint32_t start, std::uint32_t end) {
    writers::WaveFileLayout layout;
    layout.Chunks.push_back(writers::MakeWaveChunk("fmt ", writers::WavePcmFormat(2, 48000, 16)));
    layout.Chunks.push_back(writers::MakeWaveChunk("smpl", writers::WaveSmplBody(start, end)));
    layout.Chunks.push_back(writers::MakeWaveChunk("data", PcmBytes(s)));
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

class SoundPlayback : public sound_test::SoundHandleTest {
protected:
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

TEST_F(SoundPlayback, AFileStreamKeepsThirteenSecondsAndPlaysAcrossTheWrap) {
    const Samples tone = Tone(48000 * 14, 5);
    const int h = LoadFile(Put("long.wav", Wave(tone)), 3);
    ASSERT_GE(h, 0);
    SOUND_HANDLE_DATA* d = GetSoundHandleData(h);
    EXPECT_EQ(d->HasFileSource, 1);
    EXPECT_EQ(d->RingSize, 2496000u);
    EXPECT_EQ(d->WritePosition, 2448000);
    EXPECT_EQ(d->OwnsSourceStream[0], 1);
    ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAYTYPE_BACK), 0);
    const Samples out = Run(48000 * 14 / kPassFrames + 20);
    EXPECT_TRUE(Frames(out, 0, 48000 * 14) == tone);
    EXPECT_EQ(Frames(out, 48000 * 14, 48000 * 14 + 100), Samples(200, 0));
    EXPECT_EQ(CheckSoundPlaying(h), 0);
    EXPECT_EQ(d->InPlayingList, 0);
}

TEST(SoundStreamTiming, RingFillsAndChunksFromTheFormat) {
    struct Case {
        int rate, channels, bits, file;
        std::int64_t ring, first, target, chunk, limit;
    };
    const Case cases[] = {
        {44100, 2, 16, 1, 2293200, 2249100, 6144, 22048, 2249100},
        {44100, 2, 16, 0, 176400, 132300, 192, 22048, 132300},
        {22050, 1, 8, 0, 22050, 16537, 192, 2756, 16537},
        // Above 1.3 MB/s the 13 seconds overflow 32 bits.
        {192000, 8, 16, 1, 39936000, 39168000, 6144, 384000, 39168000},
    };
    for (const Case& c : cases) {
        host::WAVEFORMATEX f{};
        f.nChannels = static_cast<host::WORD>(c.channels);
        f.nSamplesPerSec = static_cast<host::DWORD>(c.rate);
        f.wBitsPerSample = static_cast<host::WORD>(c.bits);
        f.nBlockAlign = static_cast<host::WORD>(c.channels * c.bits / 8);
        f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
        const STREAM_TIMING t = GetStreamTiming(f, c.file);
        EXPECT_EQ(t.RingSize, c.ring) << c.rate << " " << c.file;
        EXPECT_EQ(t.FirstFill, c.first) << c.rate;
        EXPECT_EQ(t.TargetLead, c.target);
        EXPECT_EQ(t.Chunk, c.chunk) << c.rate;
        EXPECT_EQ(t.FillLimitDistance, c.limit) << c.rate;
    }
}

// A loop set by loop point and loop end, on a memory stream and on a memory
// sound (which becomes a stream of the same handle value). The position
// drops back when the cursor passes the jump, not when the decoder jumps.
TEST_F(SoundPlayback, LoopPointAndLoopEndRepeatTheAreaAndThePositionFollowsTheCursor) {
    const Samples tone = Tone(12000, 6);
    for (int mode : {2, 0}) {
        const int h = LoadMemory(Wave(tone), mode);
        ASSERT_GE(h, 0);
        ASSERT_EQ(SetSoundLoopPointSample(1000, h), 0);
        ASSERT_EQ(SetSoundLoopStartSample(5000, h), 0);
        SOUND_HANDLE_DATA* d = GetSoundHandleData(h);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->StreamFlag, 1);
        EXPECT_EQ(d->Sources[0].RestartPosition, 1000u);
        EXPECT_EQ(d->Sources[0].LoopEnd, 5000);
        ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAYTYPE_LOOP), 0);
        Samples out;
        for (int pass = 1; pass <= 40; ++pass) {
            const Samples part = Run(1);
            out.insert(out.end(), part.begin(), part.end());
            const std::int64_t played = static_cast<std::int64_t>(pass) * kPassFrames;
            const std::int64_t frame = played <= 5000 ? played : 1000 + (played - 5000) % 4000;
            ASSERT_EQ(GetSoundCurrentPosition(h), frame * 4) << "mode " << mode << " pass " << pass;
        }
        EXPECT_TRUE(out == Looped(tone, 1000, 5000, 40 * kPassFrames)) << mode;
        // A stop in mode 1 ends the loop: the sound runs on to its end.
        ASSERT_EQ(StopSoundHandle(h, 1), 0);
        EXPECT_EQ(d->FinishRequest, 1);
        EXPECT_EQ(d->PlayType, SOUND_PLAYTYPE_BACK);
        Run(30);
        EXPECT_EQ(CheckSoundPlaying(h), 0);
        DeleteHandle(h);
    }
    // The loop point must lie inside the sound.
    const int h = LoadMemory(Wave(tone), 2);
    EXPECT_EQ(SetSoundLoopPointSample(12000, h), -1);
    EXPECT_EQ(SetSoundLoopPointSample(11999, h), 0);
}

// Loop areas a load finds by itself: "smpl", "_loop.txt" beside the file,
// and Vorbis comments; each turns a whole-PCM load into a stream.
TEST_F(SoundPlayback, LoopAreasFromTheFileTurnALoadIntoALoopingStream) {
    const Samples tone = Tone(9000, 7);
    const std::string loopText = "LOOPSTART=1000\r\nLOOPLENGTH=4000\r\n";
    dir_.Put("folder.v2/bgm_loop.txt", loopText);
    const std::u16string withText = Put("folder.v2/bgm.wav", Wave(tone));
    const std::u16string smpl = Put("smpl.wav", WaveWithLoop(tone, 1000, 5000));
    struct Case {
        const char* what;
        int handle;
    };
    const Case cases[] = {
        {"smpl from memory", LoadMemory(WaveWithLoop(tone, 1000, 5000), 0)},
        {"smpl from a file", LoadFile(smpl, 0)},
        {"loop text", LoadFile(withText, 0)},
        {"loop text, file stream", LoadFile(withText, 3)},
    };
    for (const Case& c : cases) {
        ASSERT_GE(c.handle, 0) << c.what;
        SOUND_HANDLE_DATA* d = GetSoundHandleData(c.handle);
        EXPECT_EQ(d->StreamFlag, 1) << c.what;
        EXPECT_EQ(d->Sources[0].RestartPosition, 1000u) << c.what;
        EXPECT_EQ(d->Sources[0].LoopEnd, 5000) << c.what;
        ASSERT_EQ(PlaySoundHandle(c.handle, SOUND_PLAYTYPE_LOOP), 0);
        EXPECT_TRUE(Run(20) == Looped(tone, 1000, 5000, 20 * kPassFrames)) << c.what;
        StopSoundHandle(c.handle, 0);
    }

    const sound_test::Bytes ogg = sound_test::ReadFixture("vorbis_loop48.ogg");
    const sound_test::Bytes decoded = sound_test::OpenSound(ogg).Whole();
    Samples pcm(decoded.size() / 2);
    std::memcpy(pcm.data(), decoded.data(), pcm.size() * 2);
    const int h = LoadMemory(ogg, 0);
    ASSERT_GE(h, 0);
    SOUND_HANDLE_DATA* d = GetSoundHandleData(h);
    EXPECT_EQ(d->StreamFlag, 1);
    EXPECT_EQ(d->Sources[0].RestartPosition, 6000u);
    EXPECT_EQ(d->Sources[0].LoopEnd, 18000);
    ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAYTYPE_LOOP), 0);
    EXPECT_TRUE(Run(60) == Looped(pcm, 6000, 18000, 60 * kPassFrames));
}

TEST_F(SoundPlayback, IgnoredLoopInformationKeepsAMemorySound) {
    const Samples tone = Tone(9000, 8);
    dir_.Put("se_loop.txt", std::string("LOOPSTART=10 LOOPEND=500"));
    const std::u16string file = Put("se.wav", WaveWithLoop(tone, 1000, 5000));
    SetSoundIgnoreLoopInfo(1);
    for (int h : {LoadMemory(WaveWithLoop(tone, 1000, 5000), 0), LoadFile(file, 0)}) {
        ASSERT_GE(h, 0);
        EXPECT_EQ(GetSoundHandleData(h)->StreamFlag, 0);
        ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAYTYPE_BACK), 0);
        EXPECT_TRUE(Frames(Run(10), 0, 9000) == tone);
    }
    // A memory stream with ignored loop information plays once.
    const int h = LoadMemory(WaveWithLoop(tone, 1000, 5000), 2);
    ASSERT_EQ(GetSoundHandleData(h)->StreamFlag, 1);
    EXPECT_EQ(GetSoundHandleData(h)->Sources[0].LoopEnd, -1);
    SetSoundIgnoreLoopInfo(0);
}

// The first source's load already filled the ring to its end; the second
// source makes the next play fill it again.
TEST_F(SoundPlayback, TwoSourcesPlayAcrossTheirSeamAndThePositionRunsOn) {
    const Samples a = Tone(3000, 9), b = Tone(5000, 10);
    const int h = LoadMemory(Wave(a), 2);
    SOUND_LOAD_SETTINGS s;
    FillSoundLoadSettings(&s);
    const auto second = Wave(b);
    ASSERT_EQ(AddStreamSourceFromMemImage(&s, second.data(), static_cast<std::int64_t>(second.size()), 0, h, 2, -1, 0), 0);
    EXPECT_EQ(GetSoundTotalSamples(h), 8000);
    EXPECT_EQ(GetSoundTotalTime(h), 166);
    ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAYTYPE_BACK), 0);
    Samples out = Run(4);
    EXPECT_EQ(GetSoundCurrentPosition(h), 4 * kPassFrames * 4);
    const Samples rest = Run(6);
    out.insert(out.end(), rest.begin(), rest.end());
    Samples both = a;
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_TRUE(Frames(out, 0, 8000) == both);
    // Played once, the stream stops by itself and leaves the playing list.
    EXPECT_EQ(CheckSoundPlaying(h), 0);
    EXPECT_EQ(GetSoundHandleData(h)->InPlayingList, 0);
}

TEST_F(SoundPlayback, PauseStopsEveryVoiceAndResumeGoesOn) {
    const Samples tone = Tone(8000, 11);
    const int stream = LoadMemory(Wave(tone), 2);
    const int memory = LoadMemory(Wave(tone), 0);
    ASSERT_EQ(PlaySoundHandle(stream, SOUND_PLAYTYPE_BACK), 0);
    ASSERT_EQ(SetSoundHandleVolume(0, memory), 0);  // only the stream is heard
    ASSERT_EQ(PlaySoundHandle(memory, SOUND_PLAYTYPE_BACK), 0);
    Samples out = Run(2);
    ASSERT_EQ(PauseAllSoundHandles(1), 0);
    EXPECT_EQ(Run(3), Samples(3 * kPassFrames * 2, 0));
    // Paused sounds still count as playing and stay in the playing list.
    EXPECT_EQ(CheckSoundPlaying(stream), 1);
    EXPECT_EQ(CheckSoundPlaying(memory), 1);
    EXPECT_EQ(GetSoundHandleData(stream)->InPlayingList, 1);
    EXPECT_EQ(GetSoundHandleData(memory)->InPlayingList, 1);
    ASSERT_EQ(PauseAllSoundHandles(0), 0);
    const Samples rest = Run(8);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_TRUE(Frames(out, 0, 8000) == tone);
    EXPECT_EQ(CheckSoundPlaying(memory), 0);

    // A stream stopped while paused stays stopped when the program returns.
    ASSERT_EQ(PlaySoundHandle(stream, SOUND_PLAYTYPE_LOOP), 0);
    ASSERT_EQ(PauseAllSoundHandles(1), 0);
    ASSERT_EQ(StopSoundHandle(stream, 0), 0);
    EXPECT_EQ(CheckSoundPlaying(stream), 0);
    ASSERT_EQ(PauseAllSoundHandles(0), 0);
    EXPECT_EQ(CheckSoundPlaying(stream), 0);
}

TEST_F(SoundPlayback, AStoppedStreamResumesWhereItStoppedAndTopRestarts) {
    const Samples tone = Tone(20000, 12);
    const int h = LoadMemory(Wave(tone), 2);
    ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAYTYPE_BACK), 0);
    Samples out = Run(3);
    // A play without top on a playing stream is refused.
    EXPECT_EQ(PlaySoundHandle(h, SOUND_PLAYTYPE_BACK, 0), -1);
    ASSERT_EQ(StopSoundHandle(h, 0), 0);
    EXPECT_EQ(Run(1), Samples(kPassFrames * 2, 0));
    ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAYTYPE_BACK, 0), 0);
    const Samples more = Run(2);
    out.insert(out.end(), more.begin(), more.end());
    EXPECT_TRUE(out == Frames(tone, 0, 5 * kPassFrames));
    ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAYTYPE_BACK, 1), 0);
    EXPECT_TRUE(Run(1) == Frames(tone, 0, kPassFrames));
    // A position change: whole frames from there.
    ASSERT_EQ(SetSoundCurrentPosition(4000 * 4 + 2, h), 0);
    EXPECT_TRUE(Run(1) == Frames(tone, 4000, 4000 + kPassFrames));
    EXPECT_EQ(SetSoundCurrentTime(100, h), 0);
    EXPECT_TRUE(Run(1) == Frames(tone, 4800, 4800 + kPassFrames));
    EXPECT_EQ(GetSoundCurrentTime(h), 120);
}

TEST_F(SoundPlayback, EightBitStreamsWriteSilenceAs127) {
    std::vector<std::uint8_t> pcm(2000);
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::uint8_t>(1 + i % 200);
    const auto file = writers::WritePcmWave(1, 8000, 8, pcm);
    const int h = LoadMemory(file, 2);
    SOUND_HANDLE_DATA* d = GetSoundHandleData(h);
    ASSERT_EQ(d->RingSize, 8000u);
    ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAYTYPE_BACK), 0);
    EXPECT_EQ(d->EndOfData, 1);
    const auto* ring = static_cast<const std::uint8_t*>(d->Voices[0].Wave->Data);
    EXPECT_EQ(std::vector<std::uint8_t>(ring, ring + 2000), pcm);
    // Up to 1/8 s of silence follows the data in the same fill.
    EXPECT_EQ(std::vector<std::uint8_t>(ring + 2000, ring + 3000), std::vector<std::uint8_t>(1000, 127));
}

}  // namespace
