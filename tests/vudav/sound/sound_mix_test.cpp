// The software mixer and the voice layer: the mixer against a plain
// frame-by-frame oracle, the mixing rules' edge cases, and voice operations.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

#include "host/testing.h"
#include "mix_oracle.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/sound/sound_mix.h"
#include "vudav/sound/sound_voice.h"

namespace {

using namespace VuDav;

// Bytes per sample are bits / 8 for 16 and 24 bits, 4 for 32 and 1 for anything else. So Pcm(3,
// 44100, 24) has a 9-byte block and 396900 bytes a second.
host::WAVEFORMATEX Pcm(int channels, int rate, int bits) {
    host::WAVEFORMATEX f{};
    f.wFormatTag = host::WAVE_FORMAT_PCM;
    f.nChannels = static_cast<host::WORD>(channels);
    f.nSamplesPerSec = static_cast<host::DWORD>(rate);
    const int bytes = bits == 16 || bits == 24 ? bits / 8 : bits == 32 ? 4 : 1;
    f.wBitsPerSample = static_cast<host::WORD>(bits);
    f.nBlockAlign = static_cast<host::WORD>(channels * bytes);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    return f;
}

// One output the mixer can be set to: float or integer output samples, float or integer
// accumulators, and the valid bits inside each sample's container, e.g. 20 of 32.
struct OutputSpec {
    bool floatOutput;
    bool floatAcc;
    int channels;
    int rate;
    int validBits, containerBits;
};

// The mixer configured as an output start-up would, torn down at the end.
class MixerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitializeSoundMixer(100), 0); }
    // Voices are released while the mixer still exists, before it is torn down.
    void TearDown() override {
        for (auto& v : voices_) ReleaseVoice(v.get());
        TerminateSoundMixer();
    }

    // Sets the output format, valid bits, float flag and limiter release in the mix state. It then
    // builds the accumulator buffer for capacity frames, turns self-mixing on, and gives the
    // oracle the same settings, so both start from identical limiter state.
    void Configure(const OutputSpec& s, int capacity = 256, int release = 100) {
        SOUND_MIX_STATE& m = SoundMixState();
        // Float output always uses a 32-bit container. Otherwise the container decides the block:
        // 2 channels of 24 bits give 6 bytes, and 24 valid bits in 32 give 8.
        const int bits = s.floatOutput ? 32 : s.containerBits;
        m.OutputFormat = Pcm(s.channels, s.rate, bits == 24 ? 24 : bits);
        m.OutputFormat.nBlockAlign = static_cast<host::WORD>(s.channels * bits / 8);
        m.OutputFormat.wBitsPerSample = static_cast<host::WORD>(bits);
        m.ValidBitsPerSample = s.floatOutput ? 32 : s.validBits;
        m.FloatOutput = s.floatOutput;
        m.LimiterRelease = release;
        ASSERT_EQ(SetupSelfMixBuffer(s.floatAcc, capacity), 0);
        m.SelfMixingActive = 1;
        spec_ = s;
        oracle_ = mix_oracle::Output{s.floatAcc, s.floatOutput, s.channels, s.rate, m.ValidBitsPerSample, bits, release};
    }

    // The voice is owned by voices_, so TearDown releases it. CreateVoice sizes its wave memory,
    // which is then filled with the given bytes.
    SOUNDBUFFER* NewVoice(const host::WAVEFORMATEX& f, const std::vector<std::uint8_t>& pcm) {
        voices_.push_back(std::make_unique<SOUNDBUFFER>());
        SOUNDBUFFER* v = voices_.back().get();
        *v = SOUNDBUFFER{};
        EXPECT_EQ(CreateVoice(v, static_cast<std::int64_t>(pcm.size()), &f, nullptr), 0);
        if (!pcm.empty()) std::memcpy(v->Wave->Data, pcm.data(), pcm.size());
        return v;
    }

    int ContainerBytes() const { return spec_.floatOutput ? 4 : spec_.containerBits / 8; }
    int Stride() const { return spec_.channels * ContainerBytes(); }

    // Mixes into a patterned buffer; the bytes the mixer must not touch keep the pattern.
    std::vector<std::uint8_t> Mix(std::uint32_t frames) {
        // The byte past the last frame stays 0xA5 unless something is written beyond the frames.
        // The right channel starts one container after the left.
        std::vector<std::uint8_t> out(static_cast<std::size_t>(frames) * Stride() + 1, 0xA5);
        EXPECT_EQ(MixSoundVoices(out.data(), out.data() + ContainerBytes(), Stride(), frames), 0);
        return out;
    }
    // The oracle writes into the same patterned layout, so a byte comparison also covers the bytes
    // that neither may touch.
    std::vector<std::uint8_t> Oracle(std::vector<mix_oracle::Voice*> order, std::uint32_t frames) {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(frames) * Stride() + 1, 0xA5);
        mix_oracle::Mix(oracle_, order, out.data(), out.data() + ContainerBytes(), Stride(), frames);
        return out;
    }
    // Only meaningful for 16-bit containers: the bytes are read back as interleaved int16 samples.
    std::vector<std::int16_t> Mix16(std::uint32_t frames) {
        const auto bytes = Mix(frames);
        std::vector<std::int16_t> s(static_cast<std::size_t>(frames) * spec_.channels);
        std::memcpy(s.data(), bytes.data(), s.size() * 2);
        return s;
    }

    std::vector<std::unique_ptr<SOUNDBUFFER>> voices_;
    OutputSpec spec_{};
    mix_oracle::Output oracle_{};
};

const OutputSpec kInt16Stereo{false, false, 2, 44100, 16, 16};

// Two's complement, low byte first: -2 gives 0xFE 0xFF, and 0x1234 gives 0x34 0x12.
std::vector<std::uint8_t> Le16(std::initializer_list<int> samples) {
    std::vector<std::uint8_t> b;
    for (int s : samples) {
        b.push_back(static_cast<std::uint8_t>(s));
        b.push_back(static_cast<std::uint8_t>(static_cast<unsigned>(s) >> 8));
    }
    return b;
}

TEST_F(MixerTest, EqualsThePlainOracleOnRandomVoiceSets) {
    // The fixed seed makes every run draw the same 72 rounds: twelve outputs with six voice sets
    // each. Each set gets a fresh mixer with a random capacity and limiter release, plus one to
    // six voices of random layout, rate, length, gain, pan, frequency, position and looping. Four
    // mixes of 0 to 499 frames are then compared byte for byte with the oracle, along with each
    // voice's state and the limiter's.
    std::mt19937 rng(4242);
    auto pick = [&](std::initializer_list<int> xs) { return *(xs.begin() + rng() % xs.size()); };
    // Maps a draw to [a, b) by dividing it by 2^32.
    auto uniform = [&](double a, double b) { return a + (b - a) * (rng() / 4294967296.0); };
    const OutputSpec outputs[] = {
        {true, true, 2, 48000, 32, 32},   {false, false, 2, 44100, 16, 16}, {false, false, 1, 44100, 16, 16},
        {false, false, 2, 48000, 24, 24}, {false, false, 2, 48000, 24, 32}, {false, false, 4, 48000, 32, 32},
        {true, true, 1, 22050, 32, 32},   {false, true, 2, 44100, 16, 16},  {true, false, 2, 48000, 32, 32},
        {false, false, 2, 44100, 20, 32}, {true, true, 6, 44100, 32, 32},   {false, true, 1, 48000, 24, 24},
    };
    int round = 0;
    for (const OutputSpec& spec : outputs) {
        for (int set = 0; set < 6; ++set, ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round);
            // A fresh mixer for each set, so no limiter state or accumulator size carries over.
            TearDown();
            SetUp();
            voices_.clear();
            // One draw a statement: the draws' order is the same with every compiler.
            const int capacity = 64 + static_cast<int>(rng() % 300);
            Configure(spec, capacity, 50 + static_cast<int>(rng() % 400));
            std::vector<std::unique_ptr<mix_oracle::Voice>> models;
            std::vector<std::vector<std::uint8_t>> datas;
            const int count = 1 + static_cast<int>(rng() % 6);
            for (int i = 0; i < count; ++i) {
                const int channels = pick({1, 2, 3});
                const int bits = pick({8, 16, 24, 32});
                // Half the voices run at the output's rate; the rest take a rate drawn from five,
                // which may still match it.
                const int rate = rng() % 2 ? spec.rate : pick({8000, 22050, 44100, 48000, 96000});
                const int length = 1 + static_cast<int>(rng() % 700);
                const host::WAVEFORMATEX f = Pcm(channels, rate, bits);
                std::vector<std::uint8_t> pcm(static_cast<std::size_t>(length) * f.nBlockAlign);
                for (auto& b : pcm) b = static_cast<std::uint8_t>(rng());
                SOUNDBUFFER* v = NewVoice(f, pcm);
                const int volume = pick({0, 0, -600, -2000, 600, -10000});
                SetVoiceVolume(v, volume);
                SetVoicePan(v, pick({0, 0, 10000, -10000, 2500, -7000}));
                if (rng() % 3 == 0) SetVoiceFrequency(v, static_cast<int>(uniform(4000, 100000)));
                if (rng() % 4 == 0) SetVoicePosition(v, (rng() % length) * f.nBlockAlign);
                const int loop = static_cast<int>(rng() % 2);
                // The model starts from the gain, pan factor, frequency, positions and resampling
                // flag the voice itself derived, so the comparison checks the mixing and not the
                // setters.
                models.push_back(std::make_unique<mix_oracle::Voice>(mix_oracle::Voice{
                    nullptr, channels, bits, rate, length, loop, v->Gain, v->PanFactor, v->Frequency, v->MixPosition,
                    v->FracPosition, v->ResamplingFlag}));
                datas.push_back(pcm);
                PlayVoice(v, loop);
            }
            // The pointers are taken once every copy is in datas.
            for (std::size_t i = 0; i < models.size(); ++i) models[i]->data = datas[i].data();
            // Newest first.
            std::vector<mix_oracle::Voice*> order;
            for (auto it = models.rbegin(); it != models.rend(); ++it) order.push_back(it->get());
            for (int call = 0; call < 4; ++call) {
                // Counts include 0, and counts above a small capacity make the buffer grow.
                const std::uint32_t frames = static_cast<std::uint32_t>(rng() % 500);
                const auto expected = Oracle(order, frames);
                const auto got = Mix(frames);
                ASSERT_EQ(got, expected) << "call " << call << " frames " << frames;
                for (std::size_t i = 0; i < models.size(); ++i) {
                    const SOUNDBUFFER* v = voices_[i].get();
                    EXPECT_EQ(v->Playing, models[i]->playing ? 1 : 0) << i;
                    EXPECT_EQ(v->InMixerList, models[i]->playing ? 1 : 0) << i;
                    EXPECT_EQ(v->MixPosition, models[i]->mixPosition) << i;
                    // After a call, the played position has caught up with the mixed one.
                    EXPECT_EQ(v->PlayPosition, models[i]->mixPosition) << i;
                    // The fraction is compared only while the voice resamples.
                    if (v->ResamplingFlag) {
                        EXPECT_EQ(v->FracPosition, models[i]->fracPosition) << i;
                    }
                }
                const SOUND_MIX_STATE& m = SoundMixState();
                EXPECT_EQ(m.LimiterActive, oracle_.active);
                EXPECT_EQ(m.LimiterGain, oracle_.G);
                EXPECT_EQ(m.LimiterCounter, oracle_.k);
                EXPECT_EQ(m.TotalMixedFrames, oracle_.total);
            }
        }
    }
}

// Voices of 16-bit stereo at the output's rate that play past the call are
// summed together, two to four at a time: runs of them among voices that
// are not (another layout, another rate, one that ends or wraps inside the
// call), at unity, silent, panned and at other gains, every frame count
// from short to past a multiple of sixteen, into each kind of sums, in
// 128-bit and 256-bit lanes.
TEST_F(MixerTest, VoicesSummedTogetherEqualThePlainOracle) {
    // Seed 777 gives 32 rounds: four outputs at 48,000 Hz with eight sets each.
    std::mt19937 rng(777);
    // Turns 256-bit lanes back on when the test ends, even when an ASSERT leaves it early.
    struct WideRows {
        ~WideRows() { AllowSoundMixAvx2(true); }
    } restore;
    const OutputSpec outputs[] = {{true, true, 2, 48000, 32, 32},
                                  {false, false, 2, 48000, 16, 16},
                                  {true, false, 2, 48000, 32, 32},
                                  {false, true, 2, 48000, 16, 16}};
    int round = 0;
    for (const OutputSpec& spec : outputs) {
        for (int set = 0; set < 8; ++set, ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round);
            // Even sets allow 256-bit lanes, and odd sets keep to 128-bit ones.
            AllowSoundMixAvx2(set % 2 == 0);
            TearDown();
            SetUp();
            voices_.clear();
            Configure(spec, 512, 40 + static_cast<int>(rng() % 200));
            std::vector<std::unique_ptr<mix_oracle::Voice>> models;
            std::vector<std::vector<std::uint8_t>> datas;
            const int count = 2 + static_cast<int>(rng() % 11);
            for (int i = 0; i < count; ++i) {
                // About one voice in five is mono and one in seven runs at 44100 Hz, which breaks
                // up the runs of matching voices.
                const bool odd = rng() % 5 == 0;
                const int channels = odd ? 1 : 2;
                const int rate = rng() % 7 == 0 ? 44100 : 48000;
                // Mostly long enough for every call; now and then one that
                // ends or wraps inside one.
                const int length = rng() % 6 == 0 ? 1 + static_cast<int>(rng() % 400) : 2000 + static_cast<int>(rng() % 500);
                const host::WAVEFORMATEX f = Pcm(channels, rate, 16);
                std::vector<std::uint8_t> pcm(static_cast<std::size_t>(length) * f.nBlockAlign);
                for (auto& b : pcm) b = static_cast<std::uint8_t>(rng());
                SOUNDBUFFER* v = NewVoice(f, pcm);
                const int volumes[] = {0, 0, 0, -10000, -600, -2000, 600};
                const int pans[] = {0, 0, 0, 10000, -10000, 2500};
                SetVoiceVolume(v, volumes[rng() % 7]);
                SetVoicePan(v, pans[rng() % 6]);
                if (rng() % 3 == 0) SetVoicePosition(v, (rng() % length) * f.nBlockAlign);
                const int loop = static_cast<int>(rng() % 2);
                models.push_back(std::make_unique<mix_oracle::Voice>(mix_oracle::Voice{
                    nullptr, channels, 16, rate, length, loop, v->Gain, v->PanFactor, v->Frequency, v->MixPosition,
                    v->FracPosition, v->ResamplingFlag}));
                datas.push_back(pcm);
                PlayVoice(v, loop);
            }
            for (std::size_t i = 0; i < models.size(); ++i) models[i]->data = datas[i].data();
            std::vector<mix_oracle::Voice*> order;
            for (auto it = models.rbegin(); it != models.rend(); ++it) order.push_back(it->get());
            // Counts below, at and around 8 and 16, and past multiples of sixteen, so both the
            // grouped frames and the leftover ones are covered, e.g. 29 = 16 + 13.
            for (std::uint32_t frames : {0u, 1u, 7u, 8u, 13u, 16u, 29u, 64u, 301u, 480u}) {
                const auto expected = Oracle(order, frames);
                ASSERT_EQ(Mix(frames), expected) << "frames " << frames;
                for (std::size_t i = 0; i < models.size(); ++i) {
                    EXPECT_EQ(voices_[i]->MixPosition, models[i]->mixPosition) << i;
                    EXPECT_EQ(voices_[i]->PlayPosition, models[i]->mixPosition) << i;
                    EXPECT_EQ(voices_[i]->Playing, models[i]->playing ? 1 : 0) << i;
                }
                const SOUND_MIX_STATE& m = SoundMixState();
                EXPECT_EQ(m.LimiterActive, oracle_.active);
                EXPECT_EQ(m.LimiterGain, oracle_.G);
                EXPECT_EQ(m.LimiterCounter, oracle_.k);
            }
        }
    }
}

TEST_F(MixerTest, SourceLayoutEdges) {
    // Each layout is converted to the 16-bit scale. An 8-bit value i maps to i × 257 − 32768, so
    // 128 stays 128. A 24-bit value keeps its top two bytes: 0x56 0x34 0x12 gives 0x1234, and 0xFF
    // 0x00 0x80 gives 0x8000, which is −32768. Only the first two channels are read. The 32-bit
    // case is read one byte per channel, left from byte 0 (128) and right from byte 1 (0 →
    // −32768).
    Configure(kInt16Stereo);
    struct Case {
        const char* name;
        host::WAVEFORMATEX format;
        std::vector<std::uint8_t> frame;
        int left, right;
    };
    const Case cases[] = {
        {"8-bit 128", Pcm(1, 44100, 8), {128}, 128, 128},
        {"8-bit 0", Pcm(1, 44100, 8), {0}, -32768, -32768},
        {"8-bit 255", Pcm(1, 44100, 8), {255}, 32767, 32767},
        {"8-bit stereo", Pcm(2, 44100, 8), {0, 255}, -32768, 32767},
        {"24-bit mono byte order", Pcm(1, 44100, 24), {0x56, 0x34, 0x12}, 0x1234, 0x1234},
        {"24-bit stereo", Pcm(2, 44100, 24), {0xFF, 0x00, 0x80, 0x01, 0xFF, 0x7F}, -32768, 32767},
        {"16-bit, 3 channels: the first two", Pcm(3, 44100, 16), Le16({-5, 7, 30000}), -5, 7},
        {"24-bit, 4 channels", Pcm(4, 44100, 24), {9, 1, 0, 9, 2, 0, 9, 3, 0, 9, 4, 0}, 1, 2},
        {"32-bit read as 8-bit", Pcm(2, 44100, 32), {128, 0, 1, 2, 3, 4, 5, 6}, 128, -32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SOUNDBUFFER* v = NewVoice(c.format, c.frame);
        // A one-frame looping voice repeats its frame in each of the three output frames. It is
        // stopped before the next case.
        PlayVoice(v, 1);
        const auto s = Mix16(3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(s[2 * i], c.left);
            EXPECT_EQ(s[2 * i + 1], c.right);
        }
        StopVoice(v);
    }
}

TEST_F(MixerTest, PanAndUnityGain) {
    Configure(kInt16Stereo);
    SOUNDBUFFER* v = NewVoice(Pcm(1, 44100, 16), Le16({1000, -3001}));
    struct Case {
        int pan, volume;
        std::vector<std::int16_t> expected;
    };
    const Case cases[] = {
        {0, 0, {1000, 1000, -3001, -3001}},  // raw samples at unity
        {10000, 0, {0, 1000, 0, -3001}},     // +1 silences the left
        {-10000, 0, {1000, 0, -3001, 0}},    // -1 the right
        {0, -10000, {0, 0, 0, 0}},
        {0, -9999, {0, 0, 0, 0}},            // 10^(-9999/2000) x 3001 truncates to 0
        {0, -602, {500, 500, -1500, -1500}}, // 0.50003: truncated toward zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pan " << c.pan << " volume " << c.volume);
        SetVoicePan(v, c.pan);
        SetVoiceVolume(v, c.volume);
        // The position is reset and the voice played again for each case, since the two-frame
        // voice ends within each two-frame mix.
        SetVoicePosition(v, 0);
        PlayVoice(v, 0);
        const auto s = Mix16(2);
        EXPECT_EQ(s, c.expected);
    }
}

TEST_F(MixerTest, VoiceEndingMidCall) {
    Configure(kInt16Stereo);
    SOUNDBUFFER* v = NewVoice(Pcm(2, 44100, 16), Le16({1, 2, 3, 4, 5, 6}));
    PlayVoice(v, 0);
    // Three frames mixed into a five-frame call: the last two frames are silence.
    const auto s = Mix16(5);
    EXPECT_EQ(s, (std::vector<std::int16_t>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0}));
    EXPECT_EQ(v->PlayPosition, 3);
    EXPECT_EQ(v->MixPosition, 3);
    EXPECT_EQ(v->Playing, 0);
    EXPECT_EQ(v->InMixerList, 0);
    // The list is empty: the head links straight to the tail.
    EXPECT_EQ(SoundMixState().VoiceListHead.Next, &SoundMixState().VoiceListTail);
    EXPECT_EQ(CheckVoicePlaying(v), 0);
    // Ending exactly at the end of a call ends it too.
    SOUNDBUFFER* w = NewVoice(Pcm(1, 44100, 16), Le16({7, 8}));
    PlayVoice(w, 0);
    EXPECT_EQ(Mix16(2), (std::vector<std::int16_t>{7, 7, 8, 8}));
    EXPECT_EQ(w->Playing, 0);
    // Played again from its end, a voice that does not loop ends at once.
    PlayVoice(w, 0);
    EXPECT_EQ(Mix16(1), (std::vector<std::int16_t>{0, 0}));
    EXPECT_EQ(w->Playing, 0);
}

TEST_F(MixerTest, LoopShorterThanOneCallWrapsAsOftenAsNeeded) {
    Configure(kInt16Stereo);
    SOUNDBUFFER* v = NewVoice(Pcm(1, 44100, 16), Le16({10, 20, 30}));
    PlayVoice(v, 1);
    const auto s = Mix16(8);
    // Three frames wrap within eight, giving 10, 20, 30, 10, 20, 30, 10, 20, which leaves the
    // position at 8 mod 3 = 2.
    EXPECT_EQ(s, (std::vector<std::int16_t>{10, 10, 20, 20, 30, 30, 10, 10, 20, 20, 30, 30, 10, 10, 20, 20}));
    EXPECT_EQ(v->PlayPosition, 2);
    EXPECT_EQ(v->Playing, 1);
}

TEST_F(MixerTest, NewestVoiceIsMixedFirst) {
    Configure({true, true, 2, 44100, 32, 32});
    SOUNDBUFFER* a = NewVoice(Pcm(1, 44100, 16), Le16({1}));
    SOUNDBUFFER* b = NewVoice(Pcm(1, 44100, 16), Le16({2}));
    PlayVoice(a, 1);
    PlayVoice(b, 1);
    // A voice that starts playing joins at the head of the list, so b, played last, is mixed
    // first.
    EXPECT_EQ(SoundMixState().VoiceListHead.Next->Data, b);
    PlayVoice(a, 1);  // already in the list: stays where it is
    EXPECT_EQ(SoundMixState().VoiceListHead.Next->Data, b);
}

TEST_F(MixerTest, LimiterLandsOnTheLimitAndReleases) {
    // Each voice's first frame is 20000 left and 32767 right, so the two together reach 40000 and
    // 65534. The limiter scales by 32767 / 65534 = 0.5, putting the right side on the limit and
    // the left at 20000. After that each voice plays 100 per side, 200 summed, which is below the
    // limit. All 30001 frames fit in the 120 calls of 256 frames, 30720.
    for (bool floatOutput : {false, true}) {
        SCOPED_TRACE(floatOutput);
        TearDown();
        SetUp();
        voices_.clear();
        const int release = 22050;
        Configure({floatOutput, floatOutput, 2, 44100, 16, 16}, 256, release);
        // Two full-scale voices in phase, the right side the louder: then quiet.
        std::vector<std::uint8_t> pcm = Le16({20000, 32767, 20000, 32767});
        // Each quiet frame is two samples of 100, low byte first.
        for (int i = 0; i < 30000; ++i) {
            pcm.push_back(100);
            pcm.push_back(0);
            pcm.push_back(100);
            pcm.push_back(0);
        }
        SOUNDBUFFER* a = NewVoice(Pcm(2, 44100, 16), pcm);
        SOUNDBUFFER* b = NewVoice(Pcm(2, 44100, 16), pcm);
        PlayVoice(a, 0);
        PlayVoice(b, 0);
        std::vector<float> left, right;
        for (int call = 0; call < 120; ++call) {
            const auto bytes = Mix(256);
            for (int i = 0; i < 256; ++i) {
                if (floatOutput) {
                    float l, r;
                    std::memcpy(&l, &bytes[i * 8], 4);
                    std::memcpy(&r, &bytes[i * 8 + 4], 4);
                    left.push_back(l);
                    right.push_back(r);
                } else {
                    std::int16_t l, r;
                    std::memcpy(&l, &bytes[i * 4], 2);
                    std::memcpy(&r, &bytes[i * 4 + 2], 2);
                    left.push_back(l);
                    right.push_back(r);
                }
            }
        }
        // The float limit is 1.0, and float samples times 32768 return to the 16-bit scale.
        const float limit = floatOutput ? 1.0f : 32767.0f;
        const float scale = floatOutput ? 32768.0f : 1.0f;
        // The first frame lands on the limit on its louder side, the ratio kept.
        EXPECT_EQ(right[0], limit);
        EXPECT_NEAR(left[0] * scale, 20000.0, 1.0);
        // By the end of the calls the limiter has released.
        EXPECT_EQ(SoundMixState().LimiterActive, 0);
        // Rising back to 1 over the release length, then untouched.
        EXPECT_LT(left[1 + release / 2] * scale, 200.0f);
        // Two frames past the release length the gain is back at 1, and the quiet sum of 200
        // passes unchanged on both sides.
        EXPECT_EQ(left[2 + release] * scale, 200.0f);
        EXPECT_EQ(right[5 + release] * scale, 200.0f);
    }
}

TEST_F(MixerTest, OutputFormats) {
    struct Case {
        OutputSpec spec;
        std::vector<std::uint8_t> expected;  // one frame of (L, R) = (0x1234, -2)
    };
    // Integer outputs put the 16-bit value in the container's top bytes: 24 bits shift it left by
    // 8 and 32 bits by 16, low byte first. The mono sum is (0x1234 + −2) / 2 = 4658 / 2 = 2329 =
    // 0x0919. The trailing 0xA5 is the guard byte past the frame.
    const Case cases[] = {
        {{false, false, 2, 44100, 16, 16}, {0x34, 0x12, 0xFE, 0xFF, 0xA5}},
        {{false, false, 2, 44100, 24, 24}, {0x00, 0x34, 0x12, 0x00, 0xFE, 0xFF, 0xA5}},
        {{false, false, 2, 44100, 24, 32}, {0, 0, 0x34, 0x12, 0, 0, 0xFE, 0xFF, 0xA5}},
        {{false, false, 2, 44100, 32, 32}, {0, 0, 0x34, 0x12, 0, 0, 0xFE, 0xFF, 0xA5}},
        {{false, false, 2, 44100, 20, 32}, {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5}},  // nothing written
        // Mono: (L + R) / 2 rounded down, channel 2 never touched.
        {{false, false, 1, 44100, 16, 16}, {0x19, 0x09, 0xA5}},
        {{false, true, 1, 44100, 16, 16}, {0x19, 0x09, 0xA5}},
        // Channels after the second are never written.
        {{false, false, 3, 44100, 16, 16}, {0x34, 0x12, 0xFE, 0xFF, 0xA5, 0xA5, 0xA5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spec.channels << "ch " << c.spec.validBits << "/" << c.spec.containerBits);
        // A fresh mixer for each output format.
        TearDown();
        SetUp();
        voices_.clear();
        Configure(c.spec);
        SOUNDBUFFER* v = NewVoice(Pcm(2, 44100, 16), Le16({0x1234, -2}));
        PlayVoice(v, 0);
        EXPECT_EQ(Mix(1), c.expected);
    }
    // Float output: 16-bit-scale values x 2^-15.
    TearDown();
    SetUp();
    voices_.clear();
    Configure({true, true, 2, 44100, 32, 32});
    SOUNDBUFFER* v = NewVoice(Pcm(2, 44100, 16), Le16({16384, -32768}));
    PlayVoice(v, 0);
    const auto bytes = Mix(1);
    float l, r;
    std::memcpy(&l, &bytes[0], 4);
    std::memcpy(&r, &bytes[4], 4);
    // 16384 × 2^-15 = 0.5 and −32768 × 2^-15 = −1.0, both exact in float.
    EXPECT_EQ(l, 0.5f);
    EXPECT_EQ(r, -1.0f);
}

TEST_F(MixerTest, ResamplingHalfRateGivesMidpoints) {
    Configure(kInt16Stereo);
    // A 22050 Hz voice on a 44100 Hz output advances half a frame per output frame, so it
    // resamples.
    SOUNDBUFFER* v = NewVoice(Pcm(1, 22050, 16), Le16({0, 100, 300}));
    PlayVoice(v, 0);
    // Each sample and the midpoint to the next; the last towards silence.
    EXPECT_EQ(Mix16(7), (std::vector<std::int16_t>{0, 0, 50, 50, 100, 100, 200, 200, 300, 300, 150, 150, 0, 0}));
    // Seven output frames cover the three samples and the step past the end, 300 → 150 → 0, and
    // then the voice stops.
    EXPECT_EQ(v->Playing, 0);
    EXPECT_EQ(v->ResamplingFlag, 1);
    // Looping: the last interpolates towards the first.
    SOUNDBUFFER* w = NewVoice(Pcm(1, 22050, 16), Le16({0, 100}));
    PlayVoice(w, 1);
    EXPECT_EQ(Mix16(5), (std::vector<std::int16_t>{0, 0, 50, 50, 100, 100, 50, 50, 0, 0}));
}

TEST_F(MixerTest, RequestAboveTheCapacityGrowsAndMixesAll) {
    // Capacity 4 but a 100-frame request: the buffer grows to exactly 100 frames, and every frame
    // is mixed, frame i being (i, −i).
    Configure(kInt16Stereo, 4);
    std::vector<std::uint8_t> pcm;
    for (int i = 0; i < 100; ++i) {
        const auto b = Le16({i, -i});
        pcm.insert(pcm.end(), b.begin(), b.end());
    }
    SOUNDBUFFER* v = NewVoice(Pcm(2, 44100, 16), pcm);
    PlayVoice(v, 0);
    const auto s = Mix16(100);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(s[2 * i], i);
        EXPECT_EQ(s[2 * i + 1], -i);
    }
    EXPECT_EQ(SoundMixState().Capacity, 100);
}

TEST_F(MixerTest, BufferThatCannotGrowGivesSilenceForEveryFrame) {
    // With capacity 4 and allocations failing, a 4194304-frame request cannot grow the buffer.
    // Every output byte is zero, the guard byte is untouched, the capacity stays 4, and the voice
    // keeps playing without advancing.
    Configure(kInt16Stereo, 4);
    SOUNDBUFFER* v = NewVoice(Pcm(2, 44100, 16), Le16({1000, 1000}));
    PlayVoice(v, 1);
    constexpr std::uint32_t kFrames = 1u << 22;  // 32 MiB of accumulators: fresh pages
    host::SetVirtualAllocFailing(true);
    const auto out = Mix(kFrames);
    host::SetVirtualAllocFailing(false);
    EXPECT_EQ(SoundMixState().Capacity, 4);
    for (std::size_t i = 0; i < out.size() - 1; ++i) ASSERT_EQ(out[i], 0) << i;
    EXPECT_EQ(out.back(), 0xA5);  // nothing past the requested frames
    EXPECT_EQ(v->PlayPosition, 0);
    EXPECT_EQ(v->Playing, 1);
    // Memory back: the next call mixes again.
    EXPECT_EQ(Mix16(2), (std::vector<std::int16_t>{1000, 1000, 1000, 1000}));
}

TEST_F(MixerTest, SetupFailureIsLogged) {
    // With allocation failing, a 4194304-frame buffer makes setup return -1, log its line and
    // leave no capacity. The log goes to a temporary folder, which is reset afterwards.
    test_support::TempDir dir("vdmixlog");
    CloseLogFile();
    SetLogFolder(dir.Path16().c_str());
    host::SetVirtualAllocFailing(true);
    EXPECT_EQ(SetupSelfMixBuffer(0, 1 << 22), -1);
    host::SetVirtualAllocFailing(false);
    CloseLogFile();
    SetLogFolder(u"");
    EXPECT_NE(dir.Get("Log.txt").find("自前ミキシング処理用のメモリの確保に失敗しました\r\n"), std::string::npos);
    EXPECT_EQ(SoundMixState().Capacity, 0);
    // A later start-up gets its buffer.
    EXPECT_EQ(SetupSelfMixBuffer(0, 64), 0);
}

TEST_F(MixerTest, RefusesWhileSelfMixingIsOff) {
    // With self-mixing off the call is refused before it touches the output or the frame counter.
    Configure(kInt16Stereo);
    SoundMixState().SelfMixingActive = 0;
    std::uint8_t out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(MixSoundVoices(out, out + 2, 4, 2), -1);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(SoundMixState().TotalMixedFrames, 0u);
}

TEST(SoundSampleTable, EntriesAreIx257Minus32768) {
    InitializeSoundMixer(1);
    const std::int16_t* t = GetSoundSampleTable8();
    // 0 gives −32768, 128 × 257 − 32768 = 128, and 255 × 257 − 32768 = 32767, so the table spans
    // the whole 16-bit range.
    EXPECT_EQ(t[0], -32768);
    EXPECT_EQ(t[128], 128);
    EXPECT_EQ(t[255], 32767);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], i * 257 - 32768);
    TerminateSoundMixer();
}

// ---- the voice layer ----

TEST_F(MixerTest, VolumeAndPanLaw) {
    // Gain is 10^(volume / 2000): −2000 gives 0.1 and +2000 gives 10. −10000 is silence, exactly
    // 0, while −9999 still gives 10^−4.9995. The pan factor is the pan's sign times 1 − 10^(−|pan|
    // / 2000): −2000 gives −0.9, and ±10000 gives exactly ±1. Pans beyond ±10000 are clamped
    // first. The volume reads back the same on channels 0 to 7.
    Configure(kInt16Stereo);
    SOUNDBUFFER* v = NewVoice(Pcm(2, 44100, 16), Le16({0, 0}));
    struct Case {
        int volume, pan;
        float gain, panFactor;
    };
    const Case cases[] = {
        {0, 0, 1.0f, 0.0f},
        {-10000, 0, 0.0f, 0.0f},
        {-9999, 0, static_cast<float>(std::pow(10.0, -9999 / 2000.0)), 0.0f},
        {-2000, 0, 0.1f, 0.0f},
        {2000, 0, 10.0f, 0.0f},  // above 0 amplifies
        {0, -10000, 1.0f, -1.0f},
        {0, 10000, 1.0f, 1.0f},
        {0, 9999, 1.0f, static_cast<float>(1.0 - std::pow(10.0, -9999 / 2000.0))},
        {0, -2000, 1.0f, -0.9f},
        {0, 20000, 1.0f, 1.0f},  // clamped to 10000
        {0, -20000, 1.0f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " " << c.pan);
        EXPECT_EQ(SetVoiceVolume(v, c.volume), 0);
        EXPECT_EQ(SetVoicePan(v, c.pan), 0);
        EXPECT_FLOAT_EQ(v->Gain, c.gain);
        EXPECT_FLOAT_EQ(v->PanFactor, c.panFactor);
        int pan, volume;
        EXPECT_EQ(GetVoicePan(v, &pan), 0);
        EXPECT_EQ(pan, std::clamp(c.pan, -10000, 10000));
        for (int ch = 0; ch < 8; ++ch) {
            EXPECT_EQ(GetVoiceVolume(v, ch, &volume), 0);
            EXPECT_EQ(volume, c.volume);
        }
    }
    int volume;
    // Channel 8 is outside 0 to 7, for reading and for setting alike.
    EXPECT_EQ(GetVoiceVolume(v, 8, &volume), -1);
    EXPECT_EQ(SetVoiceChannelVolume(v, 8, 0), -1);
    // Only channel 0 sets the gain.
    SetVoiceVolume(v, 0);
    EXPECT_EQ(SetVoiceChannelVolume(v, 3, -10000), 0);
    EXPECT_EQ(v->Gain, 1.0f);
    EXPECT_EQ(SetVoiceChannelVolume(v, 0, -10000), 0);
    EXPECT_EQ(v->Gain, 0.0f);
}

TEST_F(MixerTest, PositionsAndFrequency) {
    Configure(kInt16Stereo);
    // 400 bytes of 2-channel 16-bit audio are 100 frames of 4 bytes.
    SOUNDBUFFER* v = NewVoice(Pcm(2, 22050, 16), std::vector<std::uint8_t>(400));  // 100 samples
    EXPECT_EQ(v->SampleNum, 100);
    struct Pos {
        std::int64_t bytes;
        int result;
    };
    // Byte positions 0 to 399 are taken, even 399, which lies inside a frame; 400, 401 and −4 are
    // refused.
    for (const Pos& p : {Pos{400, -1}, Pos{396, 0}, Pos{399, 0}, Pos{0, 0}, Pos{401, -1}, Pos{-4, -1}}) {
        EXPECT_EQ(SetVoicePosition(v, p.bytes), p.result) << p.bytes;
    }
    // 40 bytes puts both positions at 40 and the fraction at frame 10.
    SetVoicePosition(v, 40);
    std::int64_t play = 0, write = 0;
    EXPECT_EQ(GetVoicePosition(v, &play, &write), 0);
    EXPECT_EQ(play, 40);
    EXPECT_EQ(write, 40);
    EXPECT_EQ(v->FracPosition, 10.0);

    int f = 0;
    EXPECT_EQ(GetVoiceFrequency(v, &f), 0);
    EXPECT_EQ(f, 22050);
    // A rate other than the wave's turns resampling on. 0 stores −1, which reads back as the
    // wave's 22050 Hz, and turns resampling off, as setting 22050 itself does.
    EXPECT_EQ(SetVoiceFrequency(v, 30000), 0);
    EXPECT_EQ(v->Frequency, 30000);
    EXPECT_EQ(v->ResamplingFlag, 1);
    EXPECT_EQ(SetVoiceFrequency(v, 0), 0);  // 0: the wave's own rate
    EXPECT_EQ(v->Frequency, -1);
    EXPECT_EQ(GetVoiceFrequency(v, &f), 0);
    EXPECT_EQ(f, 22050);
    EXPECT_EQ(v->ResamplingFlag, 0);  // the fraction sits on the position
    SetVoiceFrequency(v, 22050);
    EXPECT_EQ(v->ResamplingFlag, 0);
}

TEST_F(MixerTest, LockSplitsAtTheEnd) {
    Configure(kInt16Stereo);
    // A lock may run off the end of the voice's data and continue from its start. Offset 3800 for
    // 1000 bytes gives 200 bytes at 3800 and 800 at byte 0. An offset at or past 4000 or a count
    // above 4000 is refused, and a lock that fits has no second part.
    SOUNDBUFFER* v = NewVoice(Pcm(2, 44100, 16), std::vector<std::uint8_t>(4000));
    auto* data = static_cast<std::uint8_t*>(v->Wave->Data);
    // The data block starts on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 16, 0u);
    struct Case {
        std::int64_t offset, count;
        int result;
        std::int64_t first, size1, size2;
    };
    const Case cases[] = {
        {3800, 1000, 0, 3800, 200, 800},  // 200 bytes at the end and 800 at the start
        {0, 4000, 0, 0, 4000, 0},
        {100, 200, 0, 100, 200, 0},
        {3996, 4000, 0, 3996, 4, 3996},
        {4000, 4, -1, 0, 0, 0},  // at the end
        {0, 4004, -1, 0, 0, 0},  // more than the voice
        {5000, 4, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        void* p1 = nullptr;
        void* p2 = nullptr;
        std::int64_t s1 = -1, s2 = -1;
        ASSERT_EQ(LockVoice(v, c.offset, c.count, &p1, &s1, &p2, &s2), c.result);
        if (c.result != 0) continue;
        EXPECT_EQ(p1, data + c.first);
        EXPECT_EQ(s1, c.size1);
        EXPECT_EQ(s2, c.size2);
        EXPECT_EQ(p2, c.size2 ? data : nullptr);
        EXPECT_EQ(UnlockVoice(v, p1, s1, p2, s2), 0);
    }
}

TEST_F(MixerTest, SharedBlockFreedWithItsLastVoice) {
    Configure(kInt16Stereo);
    // The count before the voice: a adds one block, and the duplicate shares that block and adds
    // none.
    const int blocks = GetAllocationCount();
    SOUNDBUFFER* a = NewVoice(Pcm(1, 44100, 16), Le16({5, 6}));
    SetVoicePan(a, 3000);
    SetVoiceVolume(a, -500);
    SetVoiceFrequency(a, 30000);
    voices_.push_back(std::make_unique<SOUNDBUFFER>());
    SOUNDBUFFER* b = voices_.back().get();
    *b = SOUNDBUFFER{};
    // The duplicate takes a's wave, with its count at 2, and a's pan, volumes and frequency, but
    // keeps a gain of 1.
    ASSERT_EQ(DuplicateVoice(b, a), 0);
    EXPECT_EQ(b->Wave, a->Wave);
    EXPECT_EQ(a->Wave->RefCount, 2);
    EXPECT_EQ(b->Pan, 3000);
    EXPECT_EQ(b->Volume[7], -500);
    EXPECT_EQ(b->Frequency, 30000);
    EXPECT_EQ(b->SampleNum, 2);
    EXPECT_EQ(b->Gain, 1.0f);  // the volume takes effect at the next refresh
    EXPECT_EQ(GetAllocationCount(), blocks + 1);
    EXPECT_EQ(CreateVoice(b, 4, &a->Format, nullptr), -1);  // already valid
    PlayVoice(a, 1);
    // Releasing a playing voice takes it off the mixer list. The shared block stays while b still
    // holds it.
    EXPECT_EQ(ReleaseVoice(a), 0);  // stops it
    EXPECT_EQ(SoundMixState().VoiceListHead.Next, &SoundMixState().VoiceListTail);
    EXPECT_EQ(GetAllocationCount(), blocks + 1);
    // The last release frees the block, and a second release of the same voice is refused.
    EXPECT_EQ(ReleaseVoice(b), 0);
    EXPECT_EQ(GetAllocationCount(), blocks);
    EXPECT_EQ(ReleaseVoice(b), -1);
    int x;
    // Every operation on a released voice returns -1.
    for (int r : {PlayVoice(a, 0), StopVoice(a), CheckVoicePlaying(a), SetVoicePosition(a, 0), GetVoicePan(a, &x),
                  SetVoicePan(a, 0), SetVoiceFrequency(a, 0), GetVoiceFrequency(a, &x), RefreshVoiceVolume(a)})
        EXPECT_EQ(r, -1);
    // Formats without whole frames are refused.
    host::WAVEFORMATEX bad = Pcm(2, 44100, 16);
    // Two bytes cannot hold a frame of two 16-bit channels, which needs 4, and 0 holds none.
    bad.nBlockAlign = 2;
    SOUNDBUFFER c{};
    EXPECT_EQ(CreateVoice(&c, 8, &bad, nullptr), -1);
    bad.nBlockAlign = 0;
    EXPECT_EQ(CreateVoice(&c, 8, &bad, nullptr), -1);
}

// Run under ThreadSanitizer by scripts/test-tsan (names ending in Stress).
using MixerStress = MixerTest;

TEST_F(MixerStress, PlayStopAndPositionWhileALoopMixes) {
    // A mixer thread runs 512-frame calls without pause while this thread plays, stops, moves and
    // changes the volume of eight voices at random. Once the mixer stops, the list and the voices'
    // flags must agree, and no played position may pass its voice's end.
    Configure(kInt16Stereo, 512);
    std::vector<SOUNDBUFFER*> vs;
    for (int i = 0; i < 8; ++i) {
        // Voice i has 50 + 37i frames of 4 bytes, and odd voices run at 22050 Hz, so half of them
        // resample.
        std::vector<std::uint8_t> pcm(4 * (50 + i * 37), static_cast<std::uint8_t>(i));
        vs.push_back(NewVoice(Pcm(2, i % 2 ? 22050 : 44100, 16), pcm));
    }
    std::atomic<bool> stop{false};
    std::thread mixer([&] {
        std::vector<std::uint8_t> out(512 * 4);
        while (!stop.load()) MixSoundVoices(out.data(), out.data() + 2, 4, 512);
    });
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        SOUNDBUFFER* v = vs[rng() % vs.size()];
        switch (rng() % 4) {
            case 0: PlayVoice(v, static_cast<int>(rng() % 2)); break;
            case 1: StopVoice(v); break;
            // A random frame start, given in bytes.
            case 2: SetVoicePosition(v, (rng() % v->SampleNum) * 4); break;
            default: SetVoiceVolume(v, -static_cast<int>(rng() % 3000)); break;
        }
    }
    stop = true;
    mixer.join();
    // The list holds exactly the voices that say they are in it.
    int linked = 0;
    for (SIMPLE_LIST_NODE* n = SoundMixState().VoiceListHead.Next; n != &SoundMixState().VoiceListTail; n = n->Next) {
        ++linked;
        EXPECT_EQ(static_cast<SOUNDBUFFER*>(n->Data)->InMixerList, 1);
    }
    int flagged = 0;
    for (SOUNDBUFFER* v : vs) {
        flagged += v->InMixerList;
        EXPECT_LE(v->PlayPosition, v->SampleNum);
    }
    EXPECT_EQ(linked, flagged);
}

}  // namespace
