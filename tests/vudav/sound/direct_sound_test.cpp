// Sound on the per-buffer output: the shared-mode endpoint failed by the
// host's hook, the output that follows it, the voice layer's buffer form,
// and what reaches the pull sink for every kind of sound handle, held to a
// mix computed here from the buffers' own volume, pan and frequency.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/audio/dsound.h"
#include "sound_handle_fixture.h"
#include "vudav/sound/sound_mix.h"
#include "vudav/sound/sound_play.h"
#include "vudav/sound/sound_voice.h"

namespace {

using namespace VuDav;
using sound_test::Samples;

constexpr int kRate = 48000;

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class DirectSoundOutput : public sound_test::SoundHandleTest {
protected:
    void SetUp() override {
        host::SetAudioEndpointFailing(true);
        SoundHandleTest::SetUp();
    }
    void TearDown() override {
        SoundHandleTest::TearDown();
        host::SetAudioEndpointFailing(false);
        host::SetDirectSoundFailingForTesting(false);
        host::SetDirectSoundRefusedBufferFlagsForTesting(0);
        host::SetDirectSoundMaxRateForTesting(0);
        SoundOutputState().WasapiFailed = 0;
    }

    // Pulls `frames` frames in blocks of 480, running the per-pass work
    // before each block as the processing thread would.
    std::vector<std::int16_t> Pull(int frames) {
        std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
        for (int at = 0; at < frames; at += 480) {
            RefillStreamSounds();
            ProcessPlayingSounds();
            const int n = std::min(480, frames - at);
            EXPECT_EQ(host::PullAudioFrames(out.data() + static_cast<std::size_t>(at) * 2, n), n);
        }
        return out;
    }

    static SOUNDBUFFER* FirstVoice(int handle) { return &GetSoundHandleData(handle)->Voices[0]; }
};

// The expected mix: each voice's frames at its buffer's gains, read at its
// buffer's rate by linear steps, summed and rounded once.
struct Expected {
    explicit Expected(int frames) : left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames)) {}

    // Adds `pcm` (stereo) from output frame `start` until `end` (or until
    // the sound ends when it does not loop), from source frame `from` with
    // fraction `fraction`; gives the source position reached.
    double Add(const Samples& pcm, int start, int end, double from, int volume, int pan, int frequency, bool loop) {
        const int frames = static_cast<int>(pcm.size() / 2);
        const double gain = Db(volume);
        const double gainL = gain * (pan > 0 ? Db(-pan) : 1.0), gainR = gain * (pan < 0 ? Db(pan) : 1.0);
        const double step = static_cast<double>(frequency) / kRate;
        auto at = [&](int frame, int channel) -> double {
            if (frame >= frames) {
                if (!loop) return 0.0;
                frame %= frames;
            }
            return pcm[static_cast<std::size_t>(frame) * 2 + channel];
        };
        double pos = from;
        for (int i = start; i < end && i < static_cast<int>(left.size()); ++i) {
            const int n = static_cast<int>(pos);
            const double f = pos - n;
            left[static_cast<std::size_t>(i)] += (at(n, 0) + (at(n + 1, 0) - at(n, 0)) * f) * gainL;
            right[static_cast<std::size_t>(i)] += (at(n, 1) + (at(n + 1, 1) - at(n, 1)) * f) * gainR;
            pos += step;
            if (pos >= frames) {
                if (!loop) return frames;
                pos -= frames;
            }
        }
        return pos;
    }
    static double Db(int hundredths) { return hundredths <= -10000 ? 0.0 : std::pow(10.0, hundredths / 2000.0); }

    // Every sample within one step of the 16-bit scale.
    void Check(const std::vector<std::int16_t>& got) const {
        ASSERT_EQ(got.size(), left.size() * 2);
        int worst = 0, at = -1;
        for (std::size_t i = 0; i < left.size(); ++i) {
            for (int c = 0; c < 2; ++c) {
                const double want = std::clamp(std::nearbyint(c ? right[i] : left[i]), -32768.0, 32767.0);
                const int diff = std::abs(got[i * 2 + c] - static_cast<int>(want));
                if (diff > worst) worst = diff, at = static_cast<int>(i);
            }
        }
        EXPECT_LE(worst, 1) << "at frame " << at;
    }

    std::vector<double> left, right;
};

// The buffer's own pan, volume and rate, as the mix uses them.
struct BufferSettings {
    int pan, volume, frequency;
};
BufferSettings Settings(SOUNDBUFFER* v) {
    host::LONG pan = 0, volume = 0;
    host::DWORD frequency = 0;
    EXPECT_EQ(v->DSBuffer->GetPan(&pan), host::DS_OK);
    EXPECT_EQ(v->DSBuffer->GetVolume(&volume), host::DS_OK);
    EXPECT_EQ(v->DSBuffer->GetFrequency(&frequency), host::DS_OK);
    return {pan, volume, static_cast<int>(frequency)};
}

TEST_F(DirectSoundOutput, AFailedEndpointFallsBackAndTheLogNamesTheOutput) {
    EXPECT_NE(DirectSoundDevice(), nullptr);
    EXPECT_EQ(SoundOutputState().WasapiFailed, 1);
    EXPECT_EQ(SoundMixState().SelfMixingActive, 0);
    EXPECT_EQ(IsSoundOutputReady(), 1);
    // The library's mixer refuses to run on this output.
    std::int16_t frame[2] = {};
    EXPECT_EQ(MixSoundVoices(frame, frame + 1, 4, 1), -1);
    // The primary buffer's format: stereo 16-bit at 44,100 Hz.
    host::WAVEFORMATEX primary{};
    ASSERT_EQ(SoundOutputState().PrimaryBuffer->GetFormat(&primary, sizeof primary, nullptr), host::DS_OK);
    EXPECT_EQ(primary.nChannels, 2);
    EXPECT_EQ(primary.wBitsPerSample, 16);
    EXPECT_EQ(primary.nSamplesPerSec, 44100u);
    // The silence buffer plays, looping.
    ASSERT_NE(SoundOutputState().SilenceBuffer, nullptr);
    host::DWORD status = 0;
    SoundOutputState().SilenceBuffer->GetStatus(&status);
    EXPECT_EQ(status, host::DSBSTATUS_PLAYING | host::DSBSTATUS_LOOPING);
    ASSERT_EQ(ShutdownSoundSystem(), 0);
    EXPECT_EQ(IsSoundOutputReady(), 0);
    EXPECT_EQ(host::DirectSoundLiveBuffersForTesting(), 0);

    const std::string log = Log();
    std::size_t at = 0;
    for (const char* line : {"WASAPI の初期化を行います\r\n", "IMMDevice の取得に失敗しました\r\n",
                             "DirectSound の初期化を行います\r\n",
                             "DirectSound インターフェースの取得を行います....  成功\r\n",
                             "引き続きインターフェースの初期化処理...  成功\r\n", "DirectSound デバイスを列挙します\r\n",
                             "Module Name :            sdl2   Description : Test pull output",
                             "\t  Primary    16bit = OK  8bit = OK \r\n", "\t  Secondary  MONO = OK   STEREO = OK \r\n",
                             "DirectSound の初期化は正常に終了しました\r\n",
                             "DirectSound の終了処理は正常に終了しました\r\n", "完了\r\n"}) {
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
    }
    EXPECT_EQ(Count(log, "無音バッファ"), 0u);
    EXPECT_EQ(Count(log, "ヌル出力"), 0u);

    // A second start-up goes straight to the per-buffer output.
    ASSERT_EQ(SetupSoundSystem(), 0);
    EXPECT_NE(DirectSoundDevice(), nullptr);
    ASSERT_EQ(ShutdownSoundSystem(), 0);
    EXPECT_EQ(Count(Log(), "WASAPI"), 0u);
    ASSERT_EQ(SetupSoundSystem(), 0);  // for the fixture's shut-down
}

TEST_F(DirectSoundOutput, ThePrimaryRateFollowsTheDevicesMaximum) {
    const struct {
        host::DWORD maximum, primary;
    } table[] = {{22050, 22050}, {32000, 32000}, {48000, 44100}, {200000, 44100}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.maximum);
        ShutdownSoundSystem();
        host::SetDirectSoundMaxRateForTesting(c.maximum);
        ASSERT_EQ(SetupSoundSystem(), 0);
        host::WAVEFORMATEX primary{};
        ASSERT_EQ(SoundOutputState().PrimaryBuffer->GetFormat(&primary, sizeof primary, nullptr), host::DS_OK);
        EXPECT_EQ(primary.nSamplesPerSec, c.primary);
        EXPECT_EQ(primary.nAvgBytesPerSec, c.primary * 4);
    }
}

TEST_F(DirectSoundOutput, WithNeitherOutputTheNullOutputRuns) {
    ShutdownSoundSystem();
    host::SetDirectSoundFailingForTesting(true);
    ASSERT_EQ(SetupSoundSystem(), 0);
    EXPECT_EQ(DirectSoundDevice(), nullptr);
    EXPECT_EQ(SoundOutputState().OutputDevice, SOUND_OUTPUT_NULL);
    ShutdownSoundSystem();
    const std::string log = Log();
    const std::size_t failed = log.find("初期化に失敗しました\r\n");
    ASSERT_NE(failed, std::string::npos) << log;
    // The result code follows on its own line.
    EXPECT_NE(log.find("エラーコード 88780078", failed), std::string::npos) << log;
    EXPECT_NE(log.find("ヌル出力の初期化は正常に終了しました", failed), std::string::npos);
    EXPECT_EQ(log.find("DirectSound の初期化は正常に終了しました", failed), std::string::npos);
    host::SetDirectSoundFailingForTesting(false);
    ASSERT_EQ(SetupSoundSystem(), 0);
}

TEST(DirectSoundVoiceLevels, OneOrTwoChannelsTellTheLouderSideAndTheOthersShare) {
    const struct {
        int volume, pan, wantPan, wantVolume;
    } table[] = {
        {-2000, 5000, 5000, -2000},   // levels 4000 and 8000
        {0, 0, 0, 0},                 // both full
        {-10000, 0, 0, -10000},       // both silent
        {-20000, 3000, 0, -10000},    // below silence counts as silence
        {500, 0, 0, 0},               // above full counts as full
        {0, -5000, -5000, 0},         // right at half the left
        {-500, 10000, 10000, -500},   // left silent
        {-500, -10000, -10000, -500}, // right silent
        {-1000, -2500, -2500, -1000},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(testing::Message() << c.volume << " " << c.pan);
        int pan = 1, volume = 1;
        VoiceLevelsToPanVolume(c.volume, c.pan, &pan, &volume);
        EXPECT_EQ(pan, c.wantPan);
        EXPECT_EQ(volume, c.wantVolume);
    }
}

TEST_F(DirectSoundOutput, VoicesAreBuffersWithTheirControls) {
    host::WAVEFORMATEX stereo{host::WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    host::WAVEFORMATEX three{host::WAVE_FORMAT_PCM, 3, 48000, 288000, 6, 16, 0};
    SOUNDBUFFER v{}, w{};
    // No bytes, or more than a buffer can hold, makes no voice.
    for (std::int64_t size : {std::int64_t{0}, std::int64_t{0x10000000}, std::int64_t{1} << 33}) {
        EXPECT_EQ(CreateVoice(&v, size, &stereo, nullptr), -1) << size;
        EXPECT_EQ(v.Valid, 0);
    }
    ASSERT_EQ(CreateVoice(&v, 4000, &stereo, nullptr), 0);
    ASSERT_NE(v.DSBuffer, nullptr);
    host::DSBCAPS caps{sizeof caps, 0, 0};
    v.DSBuffer->GetCaps(&caps);
    EXPECT_EQ(caps.dwFlags, kVoiceBufferFlags);
    EXPECT_EQ(caps.dwBufferBytes, 4000u);

    // Stereo: the levels told as the louder side and the pan.
    SetVoiceVolume(&v, -2000);
    EXPECT_EQ(SetVoicePan(&v, 5000), 0);
    EXPECT_EQ(Settings(&v).pan, 5000);
    EXPECT_EQ(Settings(&v).volume, -2000);
    // Three or more channels: volume and pan as they stand, the volume held
    // to the buffer's range.
    ASSERT_EQ(CreateVoice(&w, 6000, &three, nullptr), 0);
    SetVoiceVolume(&w, 300);
    SetVoicePan(&w, -4000);
    EXPECT_EQ(Settings(&w).volume, 0);
    EXPECT_EQ(Settings(&w).pan, -4000);
    SetVoiceVolume(&w, -12000);
    EXPECT_EQ(Settings(&w).volume, -10000);

    // Frequency: 0 gives back the wave's rate; the stored value is -1.
    EXPECT_EQ(SetVoiceFrequency(&v, 22050), 0);
    int f = 0;
    EXPECT_EQ(GetVoiceFrequency(&v, &f), 0);
    EXPECT_EQ(f, 22050);
    EXPECT_EQ(SetVoiceFrequency(&v, 0), 0);
    EXPECT_EQ(v.Frequency, -1);
    GetVoiceFrequency(&v, &f);
    EXPECT_EQ(f, 48000);

    // Positions: the length (1000 frames) is refused, one frame less taken.
    EXPECT_EQ(SetVoicePosition(&v, 4000), -1);
    EXPECT_EQ(SetVoicePosition(&v, 3996), 0);
    std::int64_t play = -1, write = -1;
    EXPECT_EQ(GetVoicePosition(&v, &play, &write), 0);
    EXPECT_EQ(play, 3996);
    EXPECT_EQ(write, 3996);  // stopped: nothing is committed ahead

    // A lock past the end wraps to the start.
    void *p1 = nullptr, *p2 = nullptr;
    std::int64_t s1 = 0, s2 = 0;
    ASSERT_EQ(LockVoice(&v, 3800, 1000, &p1, &s1, &p2, &s2), 0);
    EXPECT_EQ(s1, 200);
    EXPECT_EQ(s2, 800);
    EXPECT_EQ(static_cast<std::uint8_t*>(p1) - static_cast<std::uint8_t*>(p2), 3800);
    EXPECT_EQ(UnlockVoice(&v, p1, s1, p2, s2), 0);
    EXPECT_EQ(LockVoice(&v, 4000, 4, &p1, &s1, &p2, &s2), -1);

    // Play, stop and the status.
    EXPECT_EQ(CheckVoicePlaying(&v), 0);
    EXPECT_EQ(PlayVoice(&v, 1), 0);
    EXPECT_EQ(CheckVoicePlaying(&v), 1);
    EXPECT_EQ(StopVoice(&v), 0);
    EXPECT_EQ(CheckVoicePlaying(&v), 0);

    // A duplicate is a buffer of its own, of the source's size and format.
    SOUNDBUFFER d{};
    ASSERT_EQ(DuplicateVoice(&d, &v), 0);
    ASSERT_NE(d.DSBuffer, nullptr);
    EXPECT_NE(d.DSBuffer, v.DSBuffer);
    d.DSBuffer->GetCaps(&caps);
    EXPECT_EQ(caps.dwBufferBytes, 4000u);

    const int live = host::DirectSoundLiveBuffersForTesting();
    EXPECT_EQ(ReleaseVoice(&d), 0);
    EXPECT_EQ(ReleaseVoice(&w), 0);
    EXPECT_EQ(ReleaseVoice(&v), 0);
    EXPECT_EQ(host::DirectSoundLiveBuffersForTesting(), live - 3);
    // A released voice refuses everything.
    EXPECT_EQ(CheckVoicePlaying(&v), -1);
    EXPECT_EQ(PlayVoice(&v, 0), -1);
    EXPECT_EQ(ReleaseVoice(&v), -1);
}

TEST_F(DirectSoundOutput, ARefusedBufferIsAskedAgainWithFewerControls) {
    host::WAVEFORMATEX stereo{host::WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    host::SetDirectSoundRefusedBufferFlagsForTesting(host::DSBCAPS_GETCURRENTPOSITION2);
    SOUNDBUFFER v{};
    ASSERT_EQ(CreateVoice(&v, 4000, &stereo, nullptr), 0);
    host::DSBCAPS caps{sizeof caps, 0, 0};
    v.DSBuffer->GetCaps(&caps);
    EXPECT_EQ(caps.dwFlags, kVoiceBufferRetryFlags);
    // Without a frequency control the rate cannot change; volume and pan can.
    EXPECT_EQ(SetVoiceFrequency(&v, 22050), -1);
    EXPECT_EQ(SetVoicePan(&v, 2000), 0);
    ReleaseVoice(&v);

    // Refused both times: no voice, and a load says so.
    host::SetDirectSoundRefusedBufferFlagsForTesting(host::DSBCAPS_STATIC);
    EXPECT_EQ(CreateVoice(&v, 4000, &stereo, nullptr), -1);
    EXPECT_EQ(v.Valid, 0);
    EXPECT_EQ(LoadMemory(sound_test::Wave(sound_test::Tone(100, 1)), 0), -1);
    host::SetDirectSoundRefusedBufferFlagsForTesting(0);
    EXPECT_NE(Log().find("DirectSoundBuffer の作成に失敗しました"), std::string::npos);
}

TEST_F(DirectSoundOutput, CursorsFollowWhatTheSinkConsumed) {
    const Samples tone = sound_test::Tone(4800, 2);
    const int h = LoadMemory(sound_test::Wave(tone), 0);
    ASSERT_GE(h, 0);
    ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAYTYPE_LOOP), 0);
    EXPECT_EQ(GetSoundCurrentPosition(h), 0);
    Pull(960);
    EXPECT_EQ(GetSoundCurrentPosition(h), 960 * 4);
    std::int64_t play = 0, write = 0;
    GetVoicePosition(FirstVoice(h), &play, &write);
    // The write cursor is a device period (480 frames) and a frame ahead.
    EXPECT_EQ(write - play, 481 * 4);
    Pull(4800);  // once round: back where it was
    EXPECT_EQ(GetSoundCurrentPosition(h), 960 * 4);
    EXPECT_EQ(CheckSoundPlaying(h), 1);
}

TEST_F(DirectSoundOutput, EveryKindOfHandleIsHeardAsItsMix) {
    // A short sound at a volume and pan; its duplicate at another pan and
    // half the rate; a looping stream whose volume changes while it plays.
    const Samples shortTone = sound_test::Tone(3000, 3);
    const Samples loopTone = sound_test::Tone(2000, 4);
    const int sound = LoadMemory(sound_test::Wave(shortTone), 0);
    ASSERT_GE(sound, 0);
    const int copy = DuplicateSoundHandle(sound, 1);
    ASSERT_GE(copy, 0);
    SetSoundIgnoreLoopInfo(1);
    const int stream = LoadMemory(sound_test::Wave(loopTone), 2);
    ASSERT_GE(stream, 0);
    ASSERT_EQ(GetSoundHandleData(stream)->StreamFlag, 1);

    ASSERT_EQ(SetSoundHandleVolume(200, sound), 0);
    ASSERT_EQ(SetSoundHandlePan(-3000, sound), 0);
    ASSERT_EQ(SetSoundHandlePan(4000, copy), 0);
    ASSERT_EQ(SetSoundHandleFrequency(24000, copy), 0);
    ASSERT_EQ(SetSoundHandleVolumeDbScale(9000, stream), 0);
    ASSERT_EQ(PlaySoundHandle(sound, SOUND_PLAYTYPE_BACK), 0);
    ASSERT_EQ(PlaySoundHandle(copy, SOUND_PLAYTYPE_BACK), 0);
    ASSERT_EQ(PlaySoundHandle(stream, SOUND_PLAYTYPE_LOOP), 0);
    const BufferSettings a = Settings(FirstVoice(sound));
    const BufferSettings b = Settings(FirstVoice(copy));
    const BufferSettings c = Settings(FirstVoice(stream));
    EXPECT_EQ(b.frequency, 24000);
    EXPECT_LT(c.volume, 0);

    constexpr int kFirst = 4800, kSecond = 4800;
    std::vector<std::int16_t> got = Pull(kFirst);
    // The stream's volume changes between two blocks.
    ASSERT_EQ(SetSoundHandleVolumeDbScale(10000, stream), 0);
    ASSERT_EQ(SetSoundHandlePan(-6000, stream), 0);
    const BufferSettings c2 = Settings(FirstVoice(stream));
    const std::vector<std::int16_t> more = Pull(kSecond);
    got.insert(got.end(), more.begin(), more.end());

    Expected want(kFirst + kSecond);
    want.Add(shortTone, 0, kFirst + kSecond, 0.0, a.volume, a.pan, a.frequency, false);
    want.Add(shortTone, 0, kFirst + kSecond, 0.0, b.volume, b.pan, b.frequency, false);
    const double at = want.Add(loopTone, 0, kFirst, 0.0, c.volume, c.pan, c.frequency, true);
    want.Add(loopTone, kFirst, kFirst + kSecond, at, c2.volume, c2.pan, c2.frequency, true);
    want.Check(got);
    // The short sound and its half-rate copy have ended; the stream plays.
    EXPECT_EQ(CheckSoundPlaying(sound), 0);
    EXPECT_EQ(CheckSoundPlaying(copy), 0);
    EXPECT_EQ(CheckSoundPlaying(stream), 1);
}

TEST_F(DirectSoundOutput, StopModeOneLetsALoopingSoundPlayToItsEnd) {
    const Samples tone = sound_test::Tone(2000, 5);
    const int h = LoadMemory(sound_test::Wave(tone), 0);
    ASSERT_GE(h, 0);
    ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAYTYPE_LOOP), 0);
    std::vector<std::int16_t> got = Pull(2880);  // once round and 880 frames
    ASSERT_EQ(StopSoundHandle(h, 1), 0);
    EXPECT_EQ(CheckSoundPlaying(h), 1);
    const std::vector<std::int16_t> rest = Pull(2400);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(CheckSoundPlaying(h), 0);
    // Once and a bit, then the rest of the second round, then silence.
    Expected want(2880 + 2400);
    want.Add(tone, 0, 2000, 0.0, 0, 0, kRate, false);
    want.Add(tone, 2000, 2880 + 2400, 0.0, 0, 0, kRate, false);
    want.Check(got);
}

}  // namespace

namespace {

// An 8-bit sink, which the shared-mode endpoint does not take: the
// endpoint's failure brings the per-buffer output, which writes unsigned
// bytes around 128.
TEST_F(DirectSoundOutput, AnEightBitSinkIsPlayedByThePerBufferOutput) {
    ShutdownSoundSystem();
    host::SetAudioEndpointFailing(false);
    SoundOutputState().WasapiFailed = 0;
    host::SetAudioFormatOverride("u8:2:48000");
    ASSERT_EQ(SetupSoundSystem(), 0);
    EXPECT_NE(DirectSoundDevice(), nullptr);
    const Samples tone = sound_test::Tone(1000, 6);
    const int h = LoadMemory(sound_test::Wave(tone), 0);
    ASSERT_GE(h, 0);
    ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAYTYPE_BACK), 0);
    std::vector<std::uint8_t> got(1200 * 2);
    ASSERT_EQ(host::PullAudioFrames(got.data(), 1200), 1200);
    int worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const double v = i < tone.size() ? tone[i] / 256.0 : 0.0;
        worst = std::max(worst, std::abs(got[i] - static_cast<int>(std::nearbyint(v) + 128)));
    }
    EXPECT_LE(worst, 1);
    const std::string log = Log();
    const std::size_t refused = log.find("オーディオクライアントの取得に失敗しました");
    ASSERT_NE(refused, std::string::npos) << log;
    EXPECT_NE(log.find("DirectSound の初期化は正常に終了しました", refused), std::string::npos);
}

}  // namespace
