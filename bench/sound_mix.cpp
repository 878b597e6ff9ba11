// The software mixer beside a peer. Direct path: N voices of 16-bit stereo
// into 16-bit stereo at unity and at half gain, beside SDL_MixAudioFormat
// adding the same voices (volume 128 and 64). Resampling path: N voices of
// 22,050 Hz into float at 48,000 Hz, beside a plain float interpolation
// loop. items_per_second counts voices mixed (one 480-frame block each);
// the figure is the ratio of each pair. On the 8-core development machine
// (medians of 5; 8, 32 and 128 voices): unity 5.0, 4.4 and 6.8 times SDL's
// voices per second, half gain 1.6, 1.8 and 1.3, the resampling path 1.12,
// 1.06 and 1.23 times the plain loop. With 16 voices the mixer's 16-bit
// output at unity and at half gain and its float output are also set beside
// a plain loop of the same sums that the compiler vectorises at -O3: 1.07,
// 1.00 and 1.63 times its CPU time (medians of 7 runs on a loaded machine;
// 3.4, 5.5 and 5.6 before the SSE2 loops). The mixer also runs the peak
// limiter, which the plain loop does not (it only clamps); with 16 voices at
// unity the sums pass the limits often enough to keep it releasing. With
// voices of one layout summed four at a time (the sums read and written once
// a group, in 256-bit lanes where the processor has them), pinned, medians
// of 6 paired runs, load 19: 0.65, 0.51 and 0.78 (0.95, 1.07 and 1.49
// before).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "vudav/sound/sound_mix.h"
#include "vudav/sound/sound_voice.h"

namespace {

using namespace VuDav;

constexpr int kBlock = 480;
constexpr int kVoiceFrames = 44100;

std::vector<std::int16_t> VoicePcm(int seed) {
    std::mt19937 rng(static_cast<unsigned>(seed));
    std::vector<std::int16_t> pcm(2 * kVoiceFrames);
    for (auto& s : pcm) s = static_cast<std::int16_t>(static_cast<int>(rng() % 8000) - 4000);
    return pcm;
}

host::WAVEFORMATEX Stereo16(int rate) {
    host::WAVEFORMATEX f{};
    f.wFormatTag = host::WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = static_cast<host::DWORD>(rate);
    f.wBitsPerSample = 16;
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = 4u * static_cast<host::DWORD>(rate);
    return f;
}

// The mixer set up for one output, with `count` looping voices playing.
struct MixerRig {
    MixerRig(int count, int voiceRate, int outRate, bool floatOut, int volume) {
        InitializeSoundMixer(outRate / 2);
        SOUND_MIX_STATE& m = SoundMixState();
        m.OutputFormat = Stereo16(outRate);
        if (floatOut) {
            m.OutputFormat.wBitsPerSample = 32;
            m.OutputFormat.nBlockAlign = 8;
        }
        m.ValidBitsPerSample = floatOut ? 32 : 16;
        m.FloatOutput = floatOut;
        SetupSelfMixBuffer(floatOut, kBlock);
        m.SelfMixingActive = 1;
        for (int i = 0; i < count; ++i) {
            voices.push_back(std::make_unique<SOUNDBUFFER>());
            SOUNDBUFFER* v = voices.back().get();
            *v = SOUNDBUFFER{};
            const auto pcm = VoicePcm(i);
            const host::WAVEFORMATEX f = Stereo16(voiceRate);
            CreateVoice(v, static_cast<std::int64_t>(pcm.size() * 2), &f, nullptr);
            std::memcpy(v->Wave->Data, pcm.data(), pcm.size() * 2);
            SetVoiceVolume(v, volume);
            PlayVoice(v, 1);
        }
    }
    ~MixerRig() {
        for (auto& v : voices) ReleaseVoice(v.get());
        TerminateSoundMixer();
    }
    std::vector<std::unique_ptr<SOUNDBUFFER>> voices;
};

void BM_MixerDirect16(benchmark::State& state, int volume) {
    const int count = static_cast<int>(state.range(0));
    MixerRig rig(count, 48000, 48000, false, volume);
    std::vector<std::int16_t> out(2 * kBlock);
    for (auto _ : state) {
        MixSoundVoices(out.data(), out.data() + 1, 4, kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_SdlMixAudioFormat16(benchmark::State& state, int volume) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::vector<std::int16_t>> pcm;
    for (int i = 0; i < count; ++i) pcm.push_back(VoicePcm(i));
    std::vector<std::int16_t> out(2 * kBlock);
    int position = 0;
    for (auto _ : state) {
        std::memset(out.data(), 0, out.size() * 2);
        for (int i = 0; i < count; ++i) {
            SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()),
                               reinterpret_cast<const Uint8*>(pcm[i].data() + 2 * position), AUDIO_S16LSB, kBlock * 4,
                               volume);
        }
        position = (position + kBlock) % (kVoiceFrames - kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_MixerResampleFloat(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    MixerRig rig(count, 22050, 48000, true, 0);
    std::vector<float> out(2 * kBlock);
    for (auto _ : state) {
        MixSoundVoices(out.data(), out.data() + 1, 8, kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_PlainResampleFloat(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::vector<std::int16_t>> pcm;
    for (int i = 0; i < count; ++i) pcm.push_back(VoicePcm(i));
    std::vector<double> position(static_cast<std::size_t>(count), 0.0);
    std::vector<float> out(2 * kBlock);
    const double step = 22050.0 / 48000.0;
    for (auto _ : state) {
        std::memset(out.data(), 0, out.size() * 4);
        for (int i = 0; i < count; ++i) {
            double p = position[i];
            const std::int16_t* s = pcm[i].data();
            for (int k = 0; k < kBlock; ++k) {
                const int n = static_cast<int>(p);
                const double f = p - n;
                const int m = n + 1 < kVoiceFrames ? n + 1 : 0;
                out[2 * k] += static_cast<float>(s[2 * n] + (s[2 * m] - s[2 * n]) * f) * (1.0f / 32768.0f);
                out[2 * k + 1] += static_cast<float>(s[2 * n + 1] + (s[2 * m + 1] - s[2 * n + 1]) * f) * (1.0f / 32768.0f);
                p += step;
                if (p >= kVoiceFrames) p -= kVoiceFrames;
            }
            position[i] = p;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The same sums as a plain loop the compiler vectorises at -O3: 32-bit
// accumulators per output sample, each voice added at its gain (integer
// unity, a float gain truncated, or float), then the sums clamped to 16 bits
// or left as floats. The mixer's own forms with 16 voices are measured beside
// it.
template <int Form>
__attribute__((optimize("O3"))) void PlainSums(const std::vector<std::vector<std::int16_t>>& pcm, int position,
                                               float gain, std::int32_t* acc, float* facc, std::int16_t* out) {
    const int n = 2 * kBlock;
    if constexpr (Form == 2) {
        for (int k = 0; k < n; ++k) facc[k] = 0.0f;
    } else {
        for (int k = 0; k < n; ++k) acc[k] = 0;
    }
    for (const auto& voice : pcm) {
        const std::int16_t* s = voice.data() + 2 * position;
        if constexpr (Form == 0) {
            for (int k = 0; k < n; ++k) acc[k] += s[k];
        } else if constexpr (Form == 1) {
            for (int k = 0; k < n; ++k) acc[k] += static_cast<std::int32_t>(static_cast<float>(s[k]) * gain);
        } else {
            for (int k = 0; k < n; ++k) facc[k] += static_cast<float>(s[k]) * gain;
        }
    }
    if constexpr (Form != 2) {
        for (int k = 0; k < n; ++k) out[k] = static_cast<std::int16_t>(std::clamp(acc[k], -32768, 32767));
    }
}

template <int Form>
void BM_PlainLoop(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::vector<std::int16_t>> pcm;
    for (int i = 0; i < count; ++i) pcm.push_back(VoicePcm(i));
    std::vector<std::int32_t> acc(2 * kBlock);
    std::vector<float> facc(2 * kBlock);
    std::vector<std::int16_t> out(2 * kBlock);
    int position = 0;
    for (auto _ : state) {
        PlainSums<Form>(pcm, position, Form == 2 ? 1.0f / 32768.0f : 0.5f, acc.data(), facc.data(), out.data());
        position = (position + kBlock) % (kVoiceFrames - kBlock);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(facc.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_MixerDirectFloat(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    MixerRig rig(count, 48000, 48000, true, 0);
    std::vector<float> out(2 * kBlock);
    for (auto _ : state) {
        MixSoundVoices(out.data(), out.data() + 1, 8, kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK_CAPTURE(BM_MixerDirect16, unity16, 0)->Arg(16);
BENCHMARK_TEMPLATE(BM_PlainLoop, 0)->Arg(16);
BENCHMARK_CAPTURE(BM_MixerDirect16, half16, -602)->Arg(16);
BENCHMARK_TEMPLATE(BM_PlainLoop, 1)->Arg(16);
BENCHMARK(BM_MixerDirectFloat)->Arg(16);
BENCHMARK_TEMPLATE(BM_PlainLoop, 2)->Arg(16);

BENCHMARK_CAPTURE(BM_MixerDirect16, unity, 0)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK_CAPTURE(BM_SdlMixAudioFormat16, unity, SDL_MIX_MAXVOLUME)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK_CAPTURE(BM_MixerDirect16, half, -602)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK_CAPTURE(BM_SdlMixAudioFormat16, half, SDL_MIX_MAXVOLUME / 2)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(BM_MixerResampleFloat)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(BM_PlainResampleFloat)->Arg(8)->Arg(32)->Arg(128);

}  // namespace
