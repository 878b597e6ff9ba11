// The sound system's start-up and shut-down, the output it chooses (the
// endpoint, or the null output when there is none), its restart on a device
// change, and what the render loop delivers, on the host's pull sink: the
// sink consumes only the frames a test pulls.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/audio/audio_sink.h"
#include "host/testing.h"
#include "test_support/temp_dir.h"
#include "vudav/base/handle.h"
#include "vudav/base/log.h"
#include "vudav/base/win_api.h"
#include "vudav/sound/sound_mix.h"
#include "vudav/sound/sound_output.h"
#include "vudav/sound/sound_system.h"
#include "vudav/sound/sound_voice.h"

namespace {

using namespace VuDav;

// Builds a 16-bit PCM format from a channel count and a rate. nBlockAlign is 2 bytes per channel,
// and nAvgBytesPerSec is nBlockAlign times the rate, so 2 channels at 48000 Hz give 4 bytes per
// frame and 192000 bytes per second.
host::WAVEFORMATEX Pcm16(int channels, int rate) {
    host::WAVEFORMATEX f{};
    f.wFormatTag = host::WAVE_FORMAT_PCM;
    f.nChannels = static_cast<host::WORD>(channels);
    f.nSamplesPerSec = static_cast<host::DWORD>(rate);
    f.wBitsPerSample = 16;
    f.nBlockAlign = static_cast<host::WORD>(channels * 2);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    return f;
}

// A tone that is never 0, so its first frame marks where it starts.
std::vector<std::int16_t> Tone(int frames, int channels, int seed) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(frames) * channels);
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The sum modulo 20000, minus 10000, lies in -10000..9999, and a 0 becomes 1. For i = 0
        // and seed 1 it is 104729 % 20000 - 10000 = 4729 - 10000 = -5271. Different seeds shift
        // the whole pattern, so two tones differ.
        const int v = static_cast<int>((i * 7919u + static_cast<unsigned>(seed) * 104729u) % 20000u) - 10000;
        s[i] = static_cast<std::int16_t>(v == 0 ? 1 : v);
    }
    return s;
}

// Counts the occurrences of what in text. The next search starts one past the last hit, so
// overlapping hits count as well.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class SoundSystemTest : public ::testing::Test {
protected:
    // The log is closed before its folder moves to the temp dir, so each test logs there. The pull
    // sink keeps frames queued until a test pulls them. One logical processor means no processing
    // thread is started (see TheProcessingThreadRunsOnlyAboveOneProcessor). WasapiFailed is
    // cleared because an endpoint failure otherwise holds for later start-ups.
    void SetUp() override {
        CloseLogFile();
        SetLogFolder(dir_.Path16().c_str());
        host::SetAudioPullSink(true);
        host::SetAudioFormatOverride("s16:2:48000");
        SetSoundLogicalProcessorCount(1);
        SoundOutputState().WasapiFailed = 0;
    }
    void TearDown() override {
        // Voices are released before the shut-down, while the system that owns their mixer is
        // still up. Then each host setting from SetUp is put back, so the next test starts the
        // same way.
        for (auto& v : voices_) ReleaseVoice(v.get());
        voices_.clear();
        if (SoundSystemState().Started) ShutdownSoundSystem();
        CloseLogFile();
        SetLogFolder(u"");
        host::SetAudioPullSink(false);
        host::SetNoAudioDevice(false);
        host::SetAudioFormatOverride(nullptr);
        SetSoundLogicalProcessorCount(1);
        SoundOutputState().WasapiFailed = 0;
    }

    // Closing the log writes it out before the file is read. As the second part of
    // NoDeviceGivesTheNullOutput... shows, what is logged after this call is all the next call
    // returns.
    std::string Log() {
        CloseLogFile();
        return dir_.Get("Log.txt");
    }

    // The voice is created for pcm.size() * 2 bytes, which is 2 bytes per 16-bit sample, and the
    // samples are copied into its wave data. voices_ owns it, so TearDown releases it unless the
    // test clears the list first.
    SOUNDBUFFER* Voice(const std::vector<std::int16_t>& pcm, int channels, int rate) {
        voices_.push_back(std::make_unique<SOUNDBUFFER>());
        SOUNDBUFFER* v = voices_.back().get();
        *v = SOUNDBUFFER{};
        const host::WAVEFORMATEX f = Pcm16(channels, rate);
        EXPECT_EQ(CreateVoice(v, static_cast<std::int64_t>(pcm.size() * 2), &f, nullptr), 0);
        std::memcpy(v->Wave->Data, pcm.data(), pcm.size() * 2);
        return v;
    }

    // Waits until the render thread has filled the queue, then pulls it:
    // frames only leave the queue once the thread had its say.
    std::vector<std::int16_t> PullFull(int rounds) {
        // Each round waits up to 5000 sleeps of 1 ms for the queue to reach its capacity, then
        // pulls exactly capacity frames, or capacity times channels interleaved samples. On a
        // timeout it pulls anyway, and the EXPECT on the pulled count reports the shortfall.
        const int channels = host::CurrentAudioSinkFormat().channels;
        std::vector<std::int16_t> out;
        for (int r = 0; r < rounds; ++r) {
            const host::UINT capacity = host::AudioQueueCapacity();
            for (int i = 0; i < 5000 && host::AudioQueuedFrames() < capacity; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::vector<std::int16_t> block(static_cast<std::size_t>(capacity) * channels);
            EXPECT_EQ(host::PullAudioFrames(block.data(), static_cast<int>(capacity)), static_cast<int>(capacity));
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }

    // Log.txt is written and read in this temp dir.
    test_support::TempDir dir_{"vdsoundsys"};
    // Each voice sits behind a unique_ptr, so its address, and the MixerNode the mixer links into
    // its voice list, stay put while the vector grows.
    std::vector<std::unique_ptr<SOUNDBUFFER>> voices_;
};

TEST_F(SoundSystemTest, StartUpOnTheEndpointLogsItsStepsAndShutsDown) {
    // Before any start-up, deleting all sound handles reports -1.
    EXPECT_EQ(DeleteAllSoundHandles(), -1);
    ASSERT_EQ(SetupSoundSystem(), 0);
    EXPECT_EQ(IsSoundOutputReady(), 1);
    EXPECT_EQ(SoundOutputState().OutputDevice, SOUND_OUTPUT_WASAPI);
    EXPECT_EQ(SoundMixState().SelfMixingActive, 1);
    // LimiterRelease comes out as half the output rate here: 24000 at 48000 Hz, and 11025 at 22050
    // Hz in the float test below.
    EXPECT_EQ(SoundMixState().LimiterRelease, 24000);
    EXPECT_EQ(SoundMixState().OutputFormat.nChannels, 2);
    EXPECT_EQ(SoundMixState().ValidBitsPerSample, 16);
    EXPECT_EQ(SoundMixState().FloatOutput, 0);
    // 960 frames at 48000 Hz are 20 ms.
    EXPECT_EQ(WasapiOutput().DeviceBufferFrames, 960u);
    // A second start-up while started changes nothing.
    EXPECT_EQ(SetupSoundSystem(), -1);
    EXPECT_EQ(IsSoundOutputReady(), 1);
    EXPECT_EQ(ShutdownSoundSystem(), 0);
    EXPECT_EQ(IsSoundOutputReady(), 0);
    EXPECT_EQ(SoundSystemState().Started, 0);

    const std::string log = Log();
    const char* const lines[] = {
        "WASAPI の初期化を行います\r\n",
        "\tデバイス名 : Test pull output\r\n",
        "\tデフォルト遅延時間 : 10.000 ms\r\n",
        "\t最小遅延時間       : 10.000 ms\r\n",
        "\t遅延時間           : 10.000 ms\r\n",
        "\tチャンネル数  　   : 2 ch\r\n",
        "\t量子化ビット深度   : 16 bit\r\n",
        "\t有効ビット深度　   : 16 bit\r\n",
        "\tサンプリングレート : 48000 Hz\r\n",
        "\tデータ形式         : 整数型\r\n",
        "\t動作モード         : 共有モード\r\n",
        "WASAPI の初期化は正常に終了しました\r\n",
        "サウンド関連の終了処理... 完了\r\n",
    };
    // Each line is searched from the previous match onward, so the lines must appear in this
    // order; a missing one fails the test with the whole log.
    std::size_t at = 0;
    for (const char* line : lines) {
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found;
    }
    // A start-up on the endpoint logs no null-output line.
    EXPECT_EQ(log.find("ヌル出力"), std::string::npos);
}

TEST_F(SoundSystemTest, FloatOutputIsReportedAsFloatingPoint) {
    // A float mono format at 22050 Hz must be reported as float, one channel, and a limiter
    // release of 11025.
    host::SetAudioFormatOverride("f32:1:22050");
    ASSERT_EQ(SetupSoundSystem(), 0);
    EXPECT_EQ(SoundMixState().FloatOutput, 1);
    EXPECT_EQ(SoundMixState().OutputFormat.nChannels, 1);
    EXPECT_EQ(SoundMixState().LimiterRelease, 11025);
    ShutdownSoundSystem();
    const std::string log = Log();
    EXPECT_NE(log.find("データ形式         : 浮動小数点型"), std::string::npos);
    EXPECT_NE(log.find("サンプリングレート : 22050 Hz"), std::string::npos);
}

TEST_F(SoundSystemTest, NoDeviceGivesTheNullOutputAndLaterStartUpsSkipTheEndpoint) {
    // With no device the endpoint fails, and start-up still succeeds on the null output.
    // WasapiFailed is then set to 1.
    host::SetNoAudioDevice(true);
    ASSERT_EQ(SetupSoundSystem(), 0);
    EXPECT_EQ(IsSoundOutputReady(), 1);
    EXPECT_EQ(SoundOutputState().OutputDevice, SOUND_OUTPUT_NULL);
    EXPECT_EQ(SoundOutputState().WasapiFailed, 1);
    EXPECT_EQ(SoundMixState().SelfMixingActive, 1);
    ASSERT_EQ(ShutdownSoundSystem(), 0);
    std::string log = Log();
    // The failure line stands one indent less than the steps.
    const std::size_t failed = log.find(":IMMDevice の取得に失敗しました\r\n");
    ASSERT_NE(failed, std::string::npos) << log;
    // The per-buffer output is tried next and finds no device either.
    const std::size_t directSound = log.find("DirectSound の初期化を行います\r\n", failed);
    ASSERT_NE(directSound, std::string::npos) << log;
    const std::size_t null = log.find("ヌル出力(音の出ない出力)の初期化を行います\r\n", directSound);
    ASSERT_NE(null, std::string::npos);
    EXPECT_NE(log.find("\t動作モード         : ヌル出力\r\n", null), std::string::npos);
    EXPECT_NE(log.find("ヌル出力の初期化は正常に終了しました\r\n", null), std::string::npos);
    EXPECT_NE(log.find("ヌル出力の終了処理は正常に終了しました\r\n", null), std::string::npos);

    // The device is back, but the endpoint's failure holds for the run:
    // the per-buffer output plays.
    host::SetNoAudioDevice(false);
    // This second start-up skips the endpoint because WasapiFailed is still 1 from the first. It
    // then plays through DirectSoundDevice without self-mixing.
    ASSERT_EQ(SetupSoundSystem(), 0);
    EXPECT_NE(DirectSoundDevice(), nullptr);
    EXPECT_EQ(SoundMixState().SelfMixingActive, 0);
    ShutdownSoundSystem();
    log = Log();  // the log of the second start-up only
    EXPECT_EQ(Count(log, "WASAPI の初期化を行います"), 0u) << log;
    EXPECT_EQ(Count(log, "DirectSound の初期化は正常に終了しました"), 1u);
    EXPECT_EQ(Count(log, "ヌル出力"), 0u);
}

TEST_F(SoundSystemTest, AnUnalignedBufferIsRetriedWithTheGrantedSize) {
    // The host fails the first client initialisation with an unaligned buffer size. Start-up
    // retries with the 960 frames granted: 960 / 48000 Hz = 20 ms, which is 200000 units of 100
    // ns.
    host::ForceAudioBufferSizeNotAlignedOnce();
    ASSERT_EQ(SetupSoundSystem(), 0);
    EXPECT_EQ(SoundOutputState().OutputDevice, SOUND_OUTPUT_WASAPI);
    EXPECT_EQ(WasapiOutput().Latency, 200000);
    ShutdownSoundSystem();
    const std::string log = Log();
    std::size_t at = 0;
    // The retry lines must appear in this order, ending with a successful initialisation.
    for (const char* line : {
             "\tオーディオクライアントの初期化が AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED エラーで失敗しました、遅延時間を調整します\r\n",
             "\tオーディオクライアントのバッファサンプル数 : 960 sample\r\n",
             "\t調整後の遅延時間   : 20000.0 μs ( 20.000 ms )\r\n",
             "WASAPI の初期化は正常に終了しました\r\n"}) {
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found;
    }
}

TEST_F(SoundSystemTest, WithoutAnyOutputStartUpFailsAndUnwinds) {
    EnsureWinApiTable();
    // With CoCreateInstance cleared, both the endpoint and the null output fail, so no output is
    // left. The saved pointer is put back right after the call so later start-ups can create
    // objects again.
    const auto saved = WinAPIData.CoCreateInstance;
    WinAPIData.CoCreateInstance = nullptr;
    EXPECT_EQ(SetupSoundSystem(), -1);
    WinAPIData.CoCreateInstance = saved;
    EXPECT_EQ(SoundSystemState().Started, 0);
    EXPECT_EQ(IsSoundOutputReady(), 0);
    EXPECT_EQ(SoundMixState().SelfMixingActive, 0);
    // The failed start-up unwinds fully: the sound handle table is not initialised, and creating a
    // handle gives -1.
    EXPECT_EQ(GetHandleTypeTable(HANDLE_TYPE_SOUND)->Initialized, 0);
    EXPECT_EQ(CreateSoundHandle(0, 0), -1);
    const std::string log = Log();
    const std::size_t a = log.find("IMMDeviceEnumerator の取得に失敗しました\r\n");
    const std::size_t b = log.find("ヌル出力デバイスの取得に失敗しました\r\n");
    const std::size_t c = log.find("サウンド関連の終了処理... 完了\r\n");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    // The log order is endpoint failure, then null-output failure, then the shut-down line.
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // Everything is undone: the next start-up runs, on the per-buffer
    // output since the endpoint failed.
    ASSERT_EQ(SetupSoundSystem(), 0);
    EXPECT_NE(DirectSoundDevice(), nullptr);
}

TEST_F(SoundSystemTest, DeleteAllKeepsTheHandlesMarkedToStay) {
    ASSERT_EQ(SetupSoundSystem(), 0);
    // The first argument 1 marks the handle to stay; DeleteAllSoundHandles(1) keeps it and deletes
    // the one made with 0.
    const int kept = CreateSoundHandle(1, 0);
    const int gone = CreateSoundHandle(0, 0);
    ASSERT_GE(kept, 0);
    ASSERT_GE(gone, 0);
    EXPECT_EQ(DeleteAllSoundHandles(1), 0);
    EXPECT_NE(GetSoundHandleData(kept), nullptr);
    EXPECT_EQ(GetSoundHandleData(gone), nullptr);
    // Another type's handle is never taken for a sound handle.
    EXPECT_EQ(GetSoundHandleData((kept & ~HANDLE_TYPE_MASK) | (HANDLE_TYPE_MUSIC << HANDLE_TYPE_SHIFT)), nullptr);
    EXPECT_EQ(GetSoundHandleData(-1), nullptr);
}

TEST_F(SoundSystemTest, NewHandlesStartAtFullVolumeCentredAndTheirOwnRate) {
    ASSERT_EQ(SetupSoundSystem(), 0);
    SOUND_HANDLE_DATA* d = GetSoundHandleData(CreateSoundHandle(0, 0));
    ASSERT_NE(d, nullptr);
    // A new handle holds 0 in each volume entry, in Pan, in Frequency and in SourceCount.
    for (int v : d->Volume) EXPECT_EQ(v, 0);
    EXPECT_EQ(d->Pan, 0);
    EXPECT_EQ(d->Frequency, 0);
    EXPECT_EQ(d->SourceCount, 0);
}

TEST_F(SoundSystemTest, DumpLines) {
    ASSERT_EQ(SetupSoundSystem(), 0);
    const int memory = CreateSoundHandle(0, 0);
    const int stream = CreateSoundHandle(0, 0);
    SOUND_HANDLE_DATA* m = GetSoundHandleData(memory);
    SOUND_HANDLE_DATA* s = GetSoundHandleData(stream);
    // 88200 bytes at 4 bytes per stereo 16-bit frame is the Samples:22050 expected in the memory
    // handle's dump line.
    m->Format = Pcm16(2, 44100);
    m->PcmSize = 88200;
    s->Format = Pcm16(1, 22050);
    // A stream handle's line says Type:Stream and has no Samples field, so it gets no PcmSize.
    s->StreamFlag = 1;
    DumpSoundHandle(&m->Header);
    DumpSoundHandle(&s->Header);
    char expectM[160], expectS[160];
    std::snprintf(expectM, sizeof expectM,
                  "Handle:0x%08x Type:Normal SamplePerSec:44100 BitsPerSample:16 Channels:2 Samples:22050\r\n",
                  static_cast<unsigned>(memory));
    std::snprintf(expectS, sizeof expectS, "Handle:0x%08x Type:Stream SamplePerSec:22050 BitsPerSample:16 Channels:1\r\n",
                  static_cast<unsigned>(stream));
    const std::string log = Log();
    EXPECT_NE(log.find(expectM), std::string::npos) << log;
    EXPECT_NE(log.find(expectS), std::string::npos) << log;
}

TEST_F(SoundSystemTest, LoadSettingsTurnALoopAreaIntoAMemoryStream) {
    struct Case {
        int mode, ignore;
        std::uint64_t startMs, endMs, startSamples, endSamples;
        int expected;
    };
    // Each case is load mode, ignore flag, loop start and end in ms, loop start and end in
    // samples, and the expected CreateMode. A loop area in ms (100..200) or in samples (5..9)
    // turns mode 0 into 2. An empty area (5..5), the ignore flag, or no area at all leaves 0. Mode
    // 3 stays 3, and mode 1 without a loop area gives 0.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0},      {0, 0, 100, 200, 0, 0, 2}, {0, 0, 0, 0, 5, 5, 0},
        {0, 0, 0, 0, 5, 9, 2},      {0, 1, 100, 200, 0, 0, 0}, {3, 0, 100, 200, 0, 0, 3},
        {1, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SetSoundLoadMode(c.mode);
        SetSoundIgnoreLoopInfo(c.ignore);
        SoundSystemState().Settings.LoopStartMilliseconds = c.startMs;
        SoundSystemState().Settings.LoopEndMilliseconds = c.endMs;
        SoundSystemState().Settings.LoopStartSamples = c.startSamples;
        SoundSystemState().Settings.LoopEndSamples = c.endSamples;
        SOUND_LOAD_SETTINGS s;
        FillSoundLoadSettings(&s);
        EXPECT_EQ(s.CreateMode, c.expected) << c.mode << " " << c.startMs << " " << c.startSamples;
    }
    // The global loop settings are reset so later tests do not inherit a loop area.
    SoundSystemState().Settings = SOUND_LOAD_SETTINGS{};
}

TEST_F(SoundSystemTest, VoicesThroughTheOutputGiveTheOfflineMix) {
    const auto a = Tone(3000, 2, 1);
    const auto b = Tone(1700, 1, 2);
    ASSERT_EQ(SetupSoundSystem(), 0);
    // The second voice is mono at half the output rate, so the mix also has to convert its
    // channels and its rate.
    SOUNDBUFFER* va = Voice(a, 2, 48000);
    SOUNDBUFFER* vb = Voice(b, 1, 24000);
    SetVoiceVolume(va, -600);
    SetVoicePan(vb, 2500);
    {
        // Both start in the same mix pass.
        ScopedTrackedLock lock(SoundMixState().Lock);
        PlayVoice(va, 0);
        PlayVoice(vb, 0);
    }
    std::vector<std::int16_t> got = PullFull(10);
    // The endpoint buffer starts full of silence; the mix follows.
    std::size_t first = 0;
    while (first < got.size() && got[first] == 0) ++first;
    ASSERT_LT(first, got.size());
    // Leading silence is cut, rounded down to an even sample count so the cut stays on a stereo
    // frame boundary. If the first non-zero sample is at index 5, the first 4 go and the mix
    // starts at frame 2.
    got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(first & ~std::size_t{1}));
    // Shut-down comes before the voices are released, and the voice list is cleared so TearDown
    // does not release them again.
    ShutdownSoundSystem();
    for (auto& v : voices_) ReleaseVoice(v.get());
    voices_.clear();

    // The same voices mixed offline in one call.
    InitializeSoundMixer(24000);
    SOUND_MIX_STATE& m = SoundMixState();
    m.OutputFormat = Pcm16(2, 48000);
    m.ValidBitsPerSample = 16;
    m.FloatOutput = 0;
    ASSERT_EQ(SetupSelfMixBuffer(0, 8192), 0);
    m.SelfMixingActive = 1;
    SOUNDBUFFER* oa = Voice(a, 2, 48000);
    SOUNDBUFFER* ob = Voice(b, 1, 24000);
    SetVoiceVolume(oa, -600);
    SetVoicePan(ob, 2500);
    PlayVoice(oa, 0);
    PlayVoice(ob, 0);
    // The offline mix is as long as the trimmed capture, so the two vectors are compared sample
    // for sample.
    const std::size_t frames = got.size() / 2;
    std::vector<std::int16_t> expected(frames * 2);
    // Left and right start one sample apart in the same interleaved vector, and 4 is the byte size
    // of one stereo 16-bit frame.
    ASSERT_EQ(MixSoundVoices(expected.data(), expected.data() + 1, 4, static_cast<std::uint32_t>(frames)), 0);
    for (auto& v : voices_) ReleaseVoice(v.get());
    voices_.clear();
    TerminateSoundMixer();
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(got, expected);
}

// A voice the program still holds when sound shuts down stops there; stopping
// and releasing it afterwards, even after a new start-up, touches neither
// the mixer lock's life nor the new voice list.
TEST_F(SoundSystemTest, AVoiceHeldOverAShutDownStopsAndLeavesTheNextListAlone) {
    ASSERT_EQ(SetupSoundSystem(), 0);
    // This voice outlives the first shut-down and is stopped and released only after the second
    // start-up.
    SOUNDBUFFER* old = Voice(Tone(4800, 2, 1), 2, 48000);
    PlayVoice(old, 1);
    ASSERT_EQ(ShutdownSoundSystem(), 0);
    // The shut-down left the held voice stopped.
    EXPECT_EQ(CheckVoicePlaying(old), 0);

    ASSERT_EQ(SetupSoundSystem(), 0);
    SOUNDBUFFER* fresh = Voice(Tone(4800, 2, 2), 2, 48000);
    PlayVoice(fresh, 1);
    EXPECT_EQ(StopVoice(old), 0);
    EXPECT_EQ(ReleaseVoice(old), 0);
    // Stopping and releasing the old voice must leave the new list's head pointing at the fresh
    // voice's node.
    EXPECT_EQ(SoundMixState().VoiceListHead.Next, &fresh->MixerNode);
    const std::vector<std::int16_t> heard = PullFull(3);
    // The fresh voice is heard: at least one pulled sample is non-zero.
    EXPECT_NE(std::count_if(heard.begin(), heard.end(), [](std::int16_t s) { return s != 0; }), 0);
    ASSERT_EQ(ShutdownSoundSystem(), 0);
}

TEST_F(SoundSystemTest, DeviceChangesBetweenTwoMessageCallsRestartOnce) {
    ASSERT_EQ(SetupSoundSystem(), 0);
    // Other roles and capture are not the output's business.
    host::RaiseAudioEndpointNotification(0, 1);
    host::RaiseAudioEndpointNotification(0, 2);
    host::RaiseAudioEndpointNotification(1, 0);
    EXPECT_EQ(WasapiOutput().DeviceChanged, 0);
    ProcessSoundDeviceChange();
    // Three output notifications before the next call still set the flag only once. The two calls
    // after them restart once, so the log holds two successful endpoint initialisations: the
    // start-up and the restart.
    host::RaiseAudioEndpointNotification(0, 0);
    host::RaiseAudioEndpointNotification(0, 0);
    host::RaiseAudioEndpointNotification(0, 0);
    EXPECT_EQ(WasapiOutput().DeviceChanged, 1);
    ProcessSoundDeviceChange();
    ProcessSoundDeviceChange();
    EXPECT_EQ(WasapiOutput().DeviceChanged, 0);
    EXPECT_EQ(SoundOutputState().OutputDevice, SOUND_OUTPUT_WASAPI);
    ShutdownSoundSystem();
    EXPECT_EQ(Count(Log(), "WASAPI の初期化は正常に終了しました"), 2u);
}

TEST_F(SoundSystemTest, ARemovedDeviceEndsOnTheNullOutputAndVoicesStillEnd) {
    ASSERT_EQ(SetupSoundSystem(), 0);
    SOUNDBUFFER* v = Voice(Tone(500, 2, 3), 2, 48000);
    // The restart after the device goes away fails on the endpoint and falls to the null output,
    // so WasapiFailed is 1 and output stays ready.
    host::SetNoAudioDevice(true);
    host::RaiseAudioEndpointNotification(0, 0);
    ProcessSoundDeviceChange();
    EXPECT_EQ(SoundOutputState().OutputDevice, SOUND_OUTPUT_NULL);
    EXPECT_EQ(SoundOutputState().WasapiFailed, 1);
    EXPECT_EQ(IsSoundOutputReady(), 1);
    PlayVoice(v, 0);
    // Pulling drives the null output, so the 500-frame voice plays to its end and reports it is no
    // longer playing.
    PullFull(3);
    EXPECT_EQ(CheckVoicePlaying(v), 0);
    ShutdownSoundSystem();
    const std::string log = Log();
    const std::size_t failed = log.find("IMMDevice の取得に失敗しました");
    ASSERT_NE(failed, std::string::npos);
    EXPECT_NE(log.find("ヌル出力の初期化は正常に終了しました", failed), std::string::npos);
}

TEST_F(SoundSystemTest, TheProcessingThreadRunsOnlyAboveOneProcessor) {
    ASSERT_EQ(SetupSoundSystem(), 0);
    // With one logical processor no processing thread exists, and stopping it still returns 0.
    EXPECT_EQ(SoundProcessThreadState().Thread, nullptr);
    EXPECT_EQ(StopSoundProcessThread(), 0);
    ShutdownSoundSystem();
    SetSoundLogicalProcessorCount(4);
    ASSERT_EQ(SetupSoundSystem(), 0);
    EXPECT_NE(SoundProcessThreadState().Thread, nullptr);
    EXPECT_EQ(ShutdownSoundSystem(), 0);
    EXPECT_EQ(SoundProcessThreadState().Thread, nullptr);
    // With four processors the thread is started at start-up. Shut-down clears its handle and
    // leaves State at 2.
    EXPECT_EQ(SoundProcessThreadState().State, 2);
}

// SDL's disk driver writes what the device plays into a file; in a process of
// its own, since SDL's audio driver is chosen once, started afresh, since
// earlier tests may leave threads that a forked child cannot have.
TEST(SoundOutputDisk, CapturesTheMixFromItsFirstSound) {
    // The threadsafe style re-runs the test binary for the child, so the child starts without
    // threads from earlier tests. The temp dir outlives the child, so the parent can read the
    // capture.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test_support::DeathTestTempDir dir("vdsounddisk");
    const std::string file = dir.Path() + "/capture.raw";
    const auto tone = Tone(4800, 2, 5);
    // Exit code 3 marks a start-up that failed or did not pick the endpoint. std::_Exit ends the
    // child without running destructors or atexit handlers. The wait is at most 400 × 5 ms = 2 s
    // for the 4800-frame tone (100 ms at 48000 Hz). The extra 60 ms give the device time to write
    // the last frames before shut-down.
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
            host::SetAudioFormatOverride("s16:2:48000");
            SetSoundLogicalProcessorCount(1);
            if (SetupSoundSystem() != 0 || SoundOutputState().OutputDevice != SOUND_OUTPUT_WASAPI) std::_Exit(3);
            SOUNDBUFFER v{};
            const host::WAVEFORMATEX f = Pcm16(2, 48000);
            CreateVoice(&v, static_cast<std::int64_t>(tone.size() * 2), &f, nullptr);
            std::memcpy(v.Wave->Data, tone.data(), tone.size() * 2);
            PlayVoice(&v, 0);
            for (int i = 0; i < 400 && CheckVoicePlaying(&v) == 1; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            ReleaseVoice(&v);
            ShutdownSoundSystem();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The capture is read as raw bytes and copied into 16-bit samples; an odd trailing byte is
    // dropped.
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> frames(raw.size() / 2);
    std::memcpy(frames.data(), raw.data(), frames.size() * 2);
    // A late top-up would put silent frames in the middle; the tone has none
    // of its own, so the played frames are the non-silent ones.
    std::vector<std::int16_t> played;
    // A frame is kept when either channel is non-zero. The tone never holds 0, so each of its
    // frames is kept and any padding of silence is left out.
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2)
        if (frames[i] != 0 || frames[i + 1] != 0) played.insert(played.end(), {frames[i], frames[i + 1]});
    EXPECT_EQ(played, tone);
}

// Start, play, stop and shut-down with the processing thread and the
// render thread running, for the ThreadSanitizer run (suites ending in Stress).
using SoundSystemStress = SoundSystemTest;

TEST_F(SoundSystemStress, StartPlayStopShutDown) {
    // Two logical processors start the processing thread, so it runs together with the render
    // thread.
    SetSoundLogicalProcessorCount(2);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(SetupSoundSystem(), 0);
        SOUNDBUFFER* v = Voice(Tone(2000, 2, round), 2, 44100);
        PlayVoice(v, 1);
        // The puller takes 20 blocks of 960 frames while the main thread calls
        // ProcessSoundDeviceChange ten times and stops the voice at the sixth call.
        std::thread puller([&] {
            std::vector<std::int16_t> block(960 * 2);
            for (int i = 0; i < 20; ++i) {
                host::PullAudioFrames(block.data(), 960);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        for (int i = 0; i < 10; ++i) {
            ProcessSoundDeviceChange();
            if (i == 5) StopVoice(v);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        puller.join();
        ReleaseVoice(v);
        // The voice was already released, so the list is cleared to keep TearDown from releasing
        // it a second time.
        voices_.clear();
        ASSERT_EQ(ShutdownSoundSystem(), 0);
    }
}

}  // namespace
