// The software mixer. Each voice is summed into 32-bit accumulators (float
// or integer) by one of a set of tight loops chosen once per voice by its
// layout (8, 16 or 24 bits; mono or more channels), the accumulation mode
// and unity gain; then the peak limiter runs over the sums and they are
// written in the device's format.
#include "vudav/sound/sound_mix.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VUDAV_MIX_AVX2_ROWS 1
#else
#define VUDAV_MIX_AVX2_ROWS 0
#endif

#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/sound/sound_voice.h"

namespace VuDav {
namespace {

SOUND_MIX_STATE g_mix;
std::int16_t g_table8[256];
bool g_mixerStarted = false;

struct Frame {
    int L, R;
};

// ---- reading source frames ----

template <int Bits>
inline int ReadSample(const std::uint8_t* p) {
    if constexpr (Bits == 16) {
        std::int16_t s;
        std::memcpy(&s, p, 2);
        return s;
    } else if constexpr (Bits == 24) {
        // The low byte is dropped: the upper two bytes as a signed 16-bit value.
        return static_cast<std::int16_t>(p[1] | (p[2] << 8));
    } else {
        return g_table8[p[0]];
    }
}

template <int Bits>
constexpr int kSampleBytes = Bits == 16 ? 2 : Bits == 24 ? 3 : 1;

// Channels: 1 (both sides from one sample), 2, or 0 for three or more (the
// first two of each frame, stepping by the runtime stride). Known strides
// let the loops vectorise.
template <int Bits, int Channels>
inline Frame ReadFrame(const std::uint8_t* data, int index, int stride) {
    const std::size_t step = Channels == 0 ? static_cast<std::size_t>(stride) : Channels * kSampleBytes<Bits>;
    const std::uint8_t* p = data + static_cast<std::size_t>(index) * step;
    const int l = ReadSample<Bits>(p);
    if constexpr (Channels == 1) return {l, l};
    return {l, ReadSample<Bits>(p + kSampleBytes<Bits>)};
}

// Integer sums wrap as the processor's do rather than overflow.
inline void AddWrapping(std::int32_t& a, std::int32_t v) {
    a = static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(v));
}

// ---- the direct path: one source frame per output frame ----

struct VoiceMix {
    const std::uint8_t* data;
    int length;
    int stride;
    int loop;
    float gainL, gainR;
};

#if defined(__SSE2__)
// 16-bit stereo, the common layout, four frames a step: per sample the very
// operations of the plain loop (the product in float; a float-to-int
// conversion that gives INT32_MIN beyond the range, as TruncateToInt32;
// wrapping integer sums), so the same bits. Returns the frames done; the
// plain loop does the rest.
template <bool FloatAcc, bool Unity>
int MixRun16Stereo(void* buffer, std::uint32_t out, const VoiceMix& v, int position, int count) {
    const std::uint8_t* src = v.data + static_cast<std::size_t>(position) * 4;
    const __m128 gain = _mm_setr_ps(v.gainL, v.gainR, v.gainL, v.gainR);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * static_cast<std::size_t>(i)));
        const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16);
        const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(s, s), 16);
        if constexpr (FloatAcc) {
            float* a = static_cast<float*>(buffer) + 2 * (static_cast<std::size_t>(out) + static_cast<std::size_t>(i));
            _mm_storeu_ps(a, _mm_add_ps(_mm_loadu_ps(a), _mm_mul_ps(_mm_cvtepi32_ps(lo), gain)));
            _mm_storeu_ps(a + 4, _mm_add_ps(_mm_loadu_ps(a + 4), _mm_mul_ps(_mm_cvtepi32_ps(hi), gain)));
        } else {
            auto* a = reinterpret_cast<__m128i*>(static_cast<std::int32_t*>(buffer) +
                                                 2 * (static_cast<std::size_t>(out) + static_cast<std::size_t>(i)));
            __m128i l = lo, h = hi;
            if constexpr (!Unity) {
                l = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(lo), gain));
                h = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(hi), gain));
            }
            _mm_storeu_si128(a, _mm_add_epi32(_mm_loadu_si128(a), l));
            _mm_storeu_si128(a + 1, _mm_add_epi32(_mm_loadu_si128(a + 1), h));
        }
    }
    return i;
}
#endif

template <int Bits, int Channels, bool FloatAcc, bool Unity>
void MixRun(void* buffer, std::uint32_t out, const VoiceMix& v, int position, int count) {
    int done = 0;
#if defined(__SSE2__)
    if constexpr (Bits == 16 && Channels == 2) done = MixRun16Stereo<FloatAcc, Unity>(buffer, out, v, position, count);
#endif
    if constexpr (FloatAcc) {
        float* a = static_cast<float*>(buffer) + 2 * static_cast<std::size_t>(out);
        for (int i = done; i < count; ++i) {
            const Frame f = ReadFrame<Bits, Channels>(v.data, position + i, v.stride);
            a[2 * i] += static_cast<float>(f.L) * v.gainL;
            a[2 * i + 1] += static_cast<float>(f.R) * v.gainR;
        }
    } else {
        std::int32_t* a = static_cast<std::int32_t*>(buffer) + 2 * static_cast<std::size_t>(out);
        for (int i = done; i < count; ++i) {
            const Frame f = ReadFrame<Bits, Channels>(v.data, position + i, v.stride);
            if constexpr (Unity) {
                AddWrapping(a[2 * i], f.L);
                AddWrapping(a[2 * i + 1], f.R);
            } else {
                AddWrapping(a[2 * i], TruncateToInt32(static_cast<float>(f.L) * v.gainL));
                AddWrapping(a[2 * i + 1], TruncateToInt32(static_cast<float>(f.R) * v.gainR));
            }
        }
    }
}

// Mixes frames from `position`; false when the voice ran out (position is
// then its length).
template <int Bits, int Channels, bool FloatAcc, bool Unity>
bool MixDirect(void* buffer, std::uint32_t frames, const VoiceMix& v, int* position) {
    int pos = *position;
    std::uint32_t out = 0;
    for (;;) {
        const int run = static_cast<int>(std::min<std::int64_t>(frames - out, v.length - pos));
        MixRun<Bits, Channels, FloatAcc, Unity>(buffer, out, v, pos, run);
        out += static_cast<std::uint32_t>(run);
        pos += run;
        if (pos == v.length) {
            if (!v.loop) {
                *position = pos;
                return false;
            }
            pos = 0;
        }
        if (out == frames) break;
    }
    *position = pos;
    return true;
}

// ---- the resampling path: linear interpolation in double precision ----

template <int Bits, int Channels, bool FloatAcc>
bool MixResampled(void* buffer, std::uint32_t frames, const VoiceMix& v, double step, int* position, double* fraction) {
    int n = *position;
    double f = *fraction;
    auto next = [&](int i) -> Frame {
        if (i + 1 < v.length) return ReadFrame<Bits, Channels>(v.data, i + 1, v.stride);
        return v.loop ? ReadFrame<Bits, Channels>(v.data, 0, v.stride) : Frame{0, 0};
    };
    Frame c = ReadFrame<Bits, Channels>(v.data, n, v.stride);
    Frame d = next(n);
    for (std::uint32_t k = 0; k < frames; ++k) {
        const double vl = c.L + (d.L - c.L) * f;
        const double vr = c.R + (d.R - c.R) * f;
        if constexpr (FloatAcc) {
            float* a = static_cast<float*>(buffer) + 2 * static_cast<std::size_t>(k);
            a[0] += static_cast<float>(vl) * v.gainL;
            a[1] += static_cast<float>(vr) * v.gainR;
        } else {
            std::int32_t* a = static_cast<std::int32_t*>(buffer) + 2 * static_cast<std::size_t>(k);
            AddWrapping(a[0], TruncateToInt32(vl * static_cast<double>(v.gainL)));
            AddWrapping(a[1], TruncateToInt32(vr * static_cast<double>(v.gainR)));
        }
        f += step;
        while (f >= 1.0) {
            f -= 1.0;
            ++n;
            c = d;
            if (n >= v.length) {
                if (!v.loop) {
                    *position = v.length;
                    *fraction = v.length;
                    return false;
                }
                n = 0;
            }
            d = next(n);
        }
    }
    *position = n;
    *fraction = f;
    return true;
}

// ---- choosing the loop once per voice ----

using DirectFn = bool (*)(void*, std::uint32_t, const VoiceMix&, int*);
using ResampleFn = bool (*)(void*, std::uint32_t, const VoiceMix&, double, int*, double*);

template <int Bits, int Channels>
DirectFn PickDirect(bool floatAcc, bool unity) {
    if (floatAcc) return MixDirect<Bits, Channels, true, false>;
    return unity ? MixDirect<Bits, Channels, false, true> : MixDirect<Bits, Channels, false, false>;
}

template <int Bits>
DirectFn PickDirectByChannels(int channels, bool floatAcc, bool unity) {
    if (channels == 1) return PickDirect<Bits, 1>(floatAcc, unity);
    if (channels == 2) return PickDirect<Bits, 2>(floatAcc, unity);
    return PickDirect<Bits, 0>(floatAcc, unity);
}

template <int Bits, int Channels>
ResampleFn PickResampleAcc(bool floatAcc) {
    return floatAcc ? MixResampled<Bits, Channels, true> : MixResampled<Bits, Channels, false>;
}

template <int Bits>
ResampleFn PickResample(int channels, bool floatAcc) {
    if (channels == 1) return PickResampleAcc<Bits, 1>(floatAcc);
    if (channels == 2) return PickResampleAcc<Bits, 2>(floatAcc);
    return PickResampleAcc<Bits, 0>(floatAcc);
}

int WaveBits(const SOUNDBUFFER* voice) {
    const int bits = voice->Format.wBitsPerSample;
    return bits == 16 || bits == 24 ? bits : 8;
}

void EndVoice(SOUNDBUFFER* voice) {
    voice->MixPosition = voice->PlayPosition = voice->SampleNum;
    voice->Playing = 0;
    voice->InMixerList = 0;
    UnlinkSimpleListNode(&voice->MixerNode);
}

// Empties the voice list when the mixer starts or ends: a voice left in it
// stops where it is, so a later stop does not unlink it from a list made
// anew (which would cut the voices played since out of it).
void DropMixerVoices(SOUND_MIX_STATE& m) {
    for (SIMPLE_LIST_NODE* node = m.VoiceListHead.Next; node != &m.VoiceListTail; node = node->Next) {
        auto* voice = static_cast<SOUNDBUFFER*>(node->Data);
        voice->Playing = 0;
        voice->InMixerList = 0;
    }
    InitializeSimpleList(&m.VoiceListHead, &m.VoiceListTail);
}

template <typename T>
T LoadRelaxed(T& field) {
    return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}

// A voice's data, length and the gains of its two sides; *unity when both
// are exactly 1 for integer sums.
VoiceMix VoiceMixOf(const SOUND_MIX_STATE& m, SOUNDBUFFER* voice, bool* unity) {
    // Gain and pan are written without the lock: read once.
    const float g = LoadRelaxed(voice->Gain);
    const float p = LoadRelaxed(voice->PanFactor);
    // Float output scales every gain by 2^-15, so nothing is unity there.
    *unity = g == 1.0f && p == 0.0f && !m.FloatOutput;
    float gainL = g, gainR = g;
    if (p > 0) gainL = g * (1.0f - p);
    else if (p < 0) gainR = g * (1.0f + p);
    if (m.FloatOutput) {
        gainL *= 1.0f / 32768.0f;
        gainR *= 1.0f / 32768.0f;
    }
    const int bits = WaveBits(voice);
    const int channels = voice->Format.nChannels;
    return VoiceMix{static_cast<const std::uint8_t*>(voice->Wave->Data), voice->SampleNum, channels * (bits / 8),
                    voice->LoopFlag, gainL, gainR};
}

void MixVoice(SOUND_MIX_STATE& m, SOUNDBUFFER* voice, std::uint32_t frames) {
    const bool floatAcc = m.FloatAccumulation != 0;
    const int frequency = LoadRelaxed(voice->Frequency);
    bool unity;
    const VoiceMix v = VoiceMixOf(m, voice, &unity);
    const int bits = WaveBits(voice);
    const int channels = voice->Format.nChannels;

    // A voice with nothing to play, or left at its end, ends at once (or
    // starts over when looping) rather than reading past its data.
    if (v.length <= 0 || voice->MixPosition < 0 || voice->MixPosition >= v.length) {
        if (!v.loop || v.length <= 0) {
            EndVoice(voice);
            return;
        }
        voice->MixPosition = 0;
        voice->FracPosition = 0.0;
    }

    const std::uint32_t waveRate = voice->Format.nSamplesPerSec;
    const std::uint32_t outRate = m.OutputFormat.nSamplesPerSec;
    int resampling = LoadRelaxed(voice->ResamplingFlag);
    if (!resampling && waveRate != outRate) {
        resampling = 1;
        std::atomic_ref<int>(voice->ResamplingFlag).store(1, std::memory_order_relaxed);
        voice->FracPosition = voice->MixPosition;
    }
    int position = voice->MixPosition;
    bool goesOn;
    if (!resampling) {
        const DirectFn fn = bits == 16   ? PickDirectByChannels<16>(channels, floatAcc, unity)
                            : bits == 24 ? PickDirectByChannels<24>(channels, floatAcc, unity)
                                         : PickDirectByChannels<8>(channels, floatAcc, unity);
        goesOn = fn(m.MixBuffer, frames, v, &position);
    } else {
        const double ratio = static_cast<double>(waveRate) / static_cast<double>(outRate);
        const double step =
            frequency > 0 ? ratio * (static_cast<double>(frequency) / static_cast<double>(waveRate)) : ratio;
        const ResampleFn fn = bits == 16   ? PickResample<16>(channels, floatAcc)
                              : bits == 24 ? PickResample<24>(channels, floatAcc)
                                           : PickResample<8>(channels, floatAcc);
        double fraction = voice->FracPosition - position;
        goesOn = fn(m.MixBuffer, frames, v, step, &position, &fraction);
        voice->FracPosition = goesOn ? position + fraction : position;
    }
    if (!goesOn) {
        EndVoice(voice);
        return;
    }
    voice->MixPosition = voice->PlayPosition = position;
}

std::atomic<bool> g_mixAvx2Allowed{true};

#if VUDAV_MIX_AVX2_ROWS
bool UseMixAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has && g_mixAvx2Allowed.load(std::memory_order_relaxed);
}
#endif

#if defined(__SSE2__)
// ---- voices mixed together ----
//
// Consecutive voices of 16-bit stereo at the output's rate that play on past
// the block are summed in one pass: each group of four frames of the sums is
// read once, every voice's samples added to it in list order, and written
// once. Each sum gets the very additions, in the same order, that mixing the
// voices one after another gives, so the same bits; the sums' reads and
// writes are shared by the group.

constexpr int kGroupMost = 4;

// True when the voice would take the plain direct 16-bit stereo path for the
// whole block and go on after it; *v its data and gains, *unity as MixVoice.
bool GroupableVoice(const SOUND_MIX_STATE& m, SOUNDBUFFER* voice, std::uint32_t frames, VoiceMix* v, bool* unity) {
    if (voice->Format.wBitsPerSample != 16 || voice->Format.nChannels != 2) return false;
    if (LoadRelaxed(voice->ResamplingFlag) != 0) return false;
    if (voice->Format.nSamplesPerSec != m.OutputFormat.nSamplesPerSec) return false;
    const int position = voice->MixPosition;
    if (voice->SampleNum <= 0 || position < 0 || static_cast<std::int64_t>(position) + frames >= voice->SampleNum)
        return false;
    *v = VoiceMixOf(m, voice, unity);
    return true;
}

// Eight frames a step: four independent chains of sums, so that the adds
// of one voice after another do not wait on each other. Fresh: the sums are
// not cleared yet and start from zero here (the zero the clearing gives, so
// the same sums).
template <int N, bool FloatAcc, bool Unity, bool Fresh>
void MixGroup16Stereo(void* buffer, const VoiceMix* v, const int* position, int frames, int start) {
    const std::uint8_t* src[N];
    __m128 gain[N];
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k) {
        src[k] = v[k].data + static_cast<std::size_t>(position[k]) * 4;
        gain[k] = _mm_setr_ps(v[k].gainL, v[k].gainR, v[k].gainL, v[k].gainR);
    }
    int i = start;
    for (; i + 8 <= frames; i += 8) {
        const std::size_t at = 4 * static_cast<std::size_t>(i);
        if constexpr (FloatAcc) {
            float* a = static_cast<float*>(buffer) + 2 * static_cast<std::size_t>(i);
            __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
            if constexpr (!Fresh) {
                a0 = _mm_loadu_ps(a);
                a1 = _mm_loadu_ps(a + 4);
                a2 = _mm_loadu_ps(a + 8);
                a3 = _mm_loadu_ps(a + 12);
            }
#pragma GCC unroll 4
            for (int k = 0; k < N; ++k) {
                const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[k] + at));
                const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[k] + at + 16));
                a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(s0, s0), 16)), gain[k]));
                a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(s0, s0), 16)), gain[k]));
                a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(s1, s1), 16)), gain[k]));
                a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(s1, s1), 16)), gain[k]));
            }
            _mm_storeu_ps(a, a0);
            _mm_storeu_ps(a + 4, a1);
            _mm_storeu_ps(a + 8, a2);
            _mm_storeu_ps(a + 12, a3);
        } else {
            auto* a = reinterpret_cast<__m128i*>(static_cast<std::int32_t*>(buffer) + 2 * static_cast<std::size_t>(i));
            __m128i acc[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
            if constexpr (!Fresh) {
#pragma GCC unroll 4
                for (int j = 0; j < 4; ++j) acc[j] = _mm_loadu_si128(a + j);
            }
#pragma GCC unroll 4
            for (int k = 0; k < N; ++k) {
                const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[k] + at));
                const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[k] + at + 16));
                __m128i w[4] = {_mm_srai_epi32(_mm_unpacklo_epi16(s0, s0), 16), _mm_srai_epi32(_mm_unpackhi_epi16(s0, s0), 16),
                                _mm_srai_epi32(_mm_unpacklo_epi16(s1, s1), 16), _mm_srai_epi32(_mm_unpackhi_epi16(s1, s1), 16)};
#pragma GCC unroll 4
                for (int j = 0; j < 4; ++j) {
                    if constexpr (!Unity) w[j] = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(w[j]), gain[k]));
                    acc[j] = _mm_add_epi32(acc[j], w[j]);
                }
            }
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) _mm_storeu_si128(a + j, acc[j]);
        }
    }
    // The last frames, each voice in turn as its own run would add them.
    if constexpr (Fresh) {
        if (i < frames) std::memset(static_cast<std::uint8_t*>(buffer) + 8 * static_cast<std::size_t>(i), 0,
                                    8 * static_cast<std::size_t>(frames - i));
    }
    for (int k = 0; k < N; ++k) {
        const int rest = frames - i;
        if (rest > 0) MixRun<16, 2, FloatAcc, Unity>(buffer, static_cast<std::uint32_t>(i), v[k], position[k] + i, rest);
    }
}

#if VUDAV_MIX_AVX2_ROWS
// The same group in 256-bit lanes on processors that have them: sixteen
// frames a step, the same products and sums lane for lane.
template <int N, bool FloatAcc, bool Unity, bool Fresh>
__attribute__((target("avx2"))) int MixGroup16StereoAvx2(void* buffer, const VoiceMix* v, const int* position,
                                                          int frames) {
    const std::uint8_t* src[N];
    __m256 gain[N];
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k) {
        src[k] = v[k].data + static_cast<std::size_t>(position[k]) * 4;
        gain[k] = _mm256_setr_ps(v[k].gainL, v[k].gainR, v[k].gainL, v[k].gainR, v[k].gainL, v[k].gainR, v[k].gainL,
                                 v[k].gainR);
    }
    int i = 0;
    for (; i + 16 <= frames; i += 16) {
        const std::size_t at = 4 * static_cast<std::size_t>(i);
        if constexpr (FloatAcc) {
            float* a = static_cast<float*>(buffer) + 2 * static_cast<std::size_t>(i);
            __m256 acc[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
            if constexpr (!Fresh) {
#pragma GCC unroll 4
                for (int j = 0; j < 4; ++j) acc[j] = _mm256_loadu_ps(a + 8 * j);
            }
#pragma GCC unroll 4
            for (int k = 0; k < N; ++k) {
#pragma GCC unroll 4
                for (int j = 0; j < 4; ++j) {
                    const __m256i w = _mm256_cvtepi16_epi32(
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[k] + at + 16 * static_cast<std::size_t>(j))));
                    acc[j] = _mm256_add_ps(acc[j], _mm256_mul_ps(_mm256_cvtepi32_ps(w), gain[k]));
                }
            }
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) _mm256_storeu_ps(a + 8 * j, acc[j]);
        } else {
            auto* a = reinterpret_cast<__m256i*>(static_cast<std::int32_t*>(buffer) + 2 * static_cast<std::size_t>(i));
            __m256i acc[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                              _mm256_setzero_si256()};
            if constexpr (!Fresh) {
#pragma GCC unroll 4
                for (int j = 0; j < 4; ++j) acc[j] = _mm256_loadu_si256(a + j);
            }
#pragma GCC unroll 4
            for (int k = 0; k < N; ++k) {
#pragma GCC unroll 4
                for (int j = 0; j < 4; ++j) {
                    __m256i w = _mm256_cvtepi16_epi32(
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[k] + at + 16 * static_cast<std::size_t>(j))));
                    if constexpr (!Unity) w = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(w), gain[k]));
                    acc[j] = _mm256_add_epi32(acc[j], w);
                }
            }
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) _mm256_storeu_si256(a + j, acc[j]);
        }
    }
    return i;
}
#endif

// The group in the widest lanes the processor has; the 128-bit loop does
// what they leave.
template <int N, bool FloatAcc, bool Unity, bool Fresh>
void MixGroupRows(void* buffer, const VoiceMix* v, const int* position, int frames) {
    int done = 0;
#if VUDAV_MIX_AVX2_ROWS
    if (UseMixAvx2()) done = MixGroup16StereoAvx2<N, FloatAcc, Unity, Fresh>(buffer, v, position, frames);
#endif
    MixGroup16Stereo<N, FloatAcc, Unity, Fresh>(buffer, v, position, frames, done);
}

template <int N, bool Fresh>
void MixGroupOf(const SOUND_MIX_STATE& m, const VoiceMix* v, const int* position, bool unity, int frames) {
    if (m.FloatAccumulation != 0) MixGroupRows<N, true, false, Fresh>(m.MixBuffer, v, position, frames);
    else if (unity) MixGroupRows<N, false, true, Fresh>(m.MixBuffer, v, position, frames);
    else MixGroupRows<N, false, false, Fresh>(m.MixBuffer, v, position, frames);
}

template <int N>
void MixGroupOf(const SOUND_MIX_STATE& m, const VoiceMix* v, const int* position, bool unity, int frames, bool fresh) {
    if (fresh) MixGroupOf<N, true>(m, v, position, unity, frames);
    else MixGroupOf<N, false>(m, v, position, unity, frames);
}

// Mixes the voices from `node` on as far as they group; returns the node
// after the last voice mixed (node itself when it does not group with the
// next: the caller mixes it alone). Fresh: the sums are not cleared yet.
SIMPLE_LIST_NODE* MixVoiceGroup(SOUND_MIX_STATE& m, SIMPLE_LIST_NODE* node, std::uint32_t frames, bool fresh) {
    SOUNDBUFFER* voices[kGroupMost];
    VoiceMix v[kGroupMost];
    int position[kGroupMost];
    bool unityOf[kGroupMost];
    int n = 0;
    SIMPLE_LIST_NODE* at = node;
    while (n < kGroupMost && at != &m.VoiceListTail) {
        SOUNDBUFFER* voice = static_cast<SOUNDBUFFER*>(at->Data);
        bool unity;
        if (!GroupableVoice(m, voice, frames, &v[n], &unity)) break;
        voices[n] = voice;
        position[n] = voice->MixPosition;
        unityOf[n] = unity;
        ++n;
        at = at->Next;
    }
    if (n < 2) return node;
    // Groups of four at most: more sums and gains than that no longer stay
    // in the processor's registers.
    const int use = n;
    bool allUnity = true;
    for (int k = 0; k < use; ++k) allUnity = allUnity && unityOf[k];
    const int count = static_cast<int>(frames);
    if (use == 4) MixGroupOf<4>(m, v, position, allUnity, count, fresh);
    else if (use == 3) MixGroupOf<3>(m, v, position, allUnity, count, fresh);
    else MixGroupOf<2>(m, v, position, allUnity, count, fresh);
    // A unity voice among others is summed through its gains, which are
    // exactly 1: the same sums.
    for (int k = 0; k < use; ++k) {
        voices[k]->MixPosition = voices[k]->PlayPosition = position[k] + count;
        node = node->Next;
    }
    return node;
}
#endif

// ---- the peak limiter ----

#if defined(__SSE2__)
// While the limiter rests (gain 1), a frame whose sums lie inside the limits
// is left as it is: whole groups of four such frames are passed over here.
// Returns the first frame from `i` on that the frame-by-frame loop must see.
template <bool FloatAcc>
std::uint32_t SkipFramesInside(const void* sums, std::uint32_t i, std::uint32_t frames, float lower, float upper) {
    if constexpr (FloatAcc) {
        const float* a = static_cast<const float*>(sums);
        const __m128 lo = _mm_set1_ps(lower), hi = _mm_set1_ps(upper);
        for (; i + 4 <= frames; i += 4) {
            const __m128 x0 = _mm_loadu_ps(a + 2 * i), x1 = _mm_loadu_ps(a + 2 * i + 4);
            const __m128 out = _mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(x0, hi), _mm_cmplt_ps(x0, lo)),
                                         _mm_or_ps(_mm_cmpgt_ps(x1, hi), _mm_cmplt_ps(x1, lo)));
            if (_mm_movemask_ps(out) != 0) break;
        }
    } else {
        const auto* a = static_cast<const std::int32_t*>(sums);
        const __m128i lo = _mm_set1_epi32(-32768), hi = _mm_set1_epi32(32767);
        for (; i + 4 <= frames; i += 4) {
            const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * i));
            const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * i + 4));
            const __m128i out = _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(x0, hi), _mm_cmplt_epi32(x0, lo)),
                                             _mm_or_si128(_mm_cmpgt_epi32(x1, hi), _mm_cmplt_epi32(x1, lo)));
            if (_mm_movemask_epi8(out) != 0) break;
        }
    }
    return i;
}

// While the limiter releases, four frames at once when none of them reaches
// a limit and the release does not end among them: each sample scaled by its
// frame's gain, G + (1 - G) * k / release, computed as the frame-by-frame
// loop computes it. False, with nothing written, when the loop must go on
// frame by frame.
template <bool FloatAcc>
bool ReleaseFourFrames(void* sums, std::uint32_t i, float G, int k, int release, float lower, float upper) {
    const __m128 steps = _mm_cvtepi32_ps(_mm_setr_epi32(k, k + 1, k + 2, k + 3));
    const __m128 g4 = _mm_add_ps(_mm_set1_ps(G), _mm_div_ps(_mm_mul_ps(_mm_set1_ps(1.0f - G), steps),
                                                          _mm_set1_ps(static_cast<float>(release))));
    const __m128 g01 = _mm_unpacklo_ps(g4, g4), g23 = _mm_unpackhi_ps(g4, g4);
    if constexpr (FloatAcc) {
        float* a = static_cast<float*>(sums) + 2 * static_cast<std::size_t>(i);
        const __m128 x0 = _mm_mul_ps(g01, _mm_loadu_ps(a)), x1 = _mm_mul_ps(g23, _mm_loadu_ps(a + 4));
        const __m128 lo = _mm_set1_ps(lower), hi = _mm_set1_ps(upper);
        const __m128 out = _mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(x0, hi), _mm_cmplt_ps(x0, lo)),
                                     _mm_or_ps(_mm_cmpgt_ps(x1, hi), _mm_cmplt_ps(x1, lo)));
        if (_mm_movemask_ps(out) != 0) return false;
        _mm_storeu_ps(a, x0);
        _mm_storeu_ps(a + 4, x1);
    } else {
        auto* a = reinterpret_cast<__m128i*>(static_cast<std::int32_t*>(sums) + 2 * static_cast<std::size_t>(i));
        const __m128i x0 = _mm_cvttps_epi32(_mm_mul_ps(g01, _mm_cvtepi32_ps(_mm_loadu_si128(a))));
        const __m128i x1 = _mm_cvttps_epi32(_mm_mul_ps(g23, _mm_cvtepi32_ps(_mm_loadu_si128(a + 1))));
        const __m128i lo = _mm_set1_epi32(-32768), hi = _mm_set1_epi32(32767);
        const __m128i out = _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(x0, hi), _mm_cmplt_epi32(x0, lo)),
                                         _mm_or_si128(_mm_cmpgt_epi32(x1, hi), _mm_cmplt_epi32(x1, lo)));
        if (_mm_movemask_epi8(out) != 0) return false;
        _mm_storeu_si128(a, x0);
        _mm_storeu_si128(a + 1, x1);
    }
    return true;
}
#endif

template <bool FloatAcc>
void RunLimiter(SOUND_MIX_STATE& m, std::uint32_t frames) {
    using Sum = std::conditional_t<FloatAcc, float, std::int32_t>;
    Sum* a = static_cast<Sum*>(m.MixBuffer);
    const bool unitLimits = FloatAcc && m.FloatOutput;
    const float upper = unitLimits ? 1.0f : 32767.0f;
    const float lower = unitLimits ? -1.0f : -32768.0f;
    const int release = std::max(m.LimiterRelease, 1);
    int active = m.LimiterActive;
    float G = m.LimiterGain;
    int k = m.LimiterCounter;

    // g x s beyond a limit: the limit it lies beyond, else 0. Integer sums
    // compare the product truncated to an integer.
    auto over = [&](float g, Sum s) -> float {
        if constexpr (FloatAcc) {
            const float x = g * s;
            return x > upper ? upper : x < lower ? lower : 0.0f;
        } else {
            const std::int32_t x = TruncateToInt32(g * static_cast<float>(s));
            return x > 32767 ? upper : x < -32768 ? lower : 0.0f;
        }
    };
    for (std::uint32_t i = 0; i < frames; ++i) {
#if defined(__SSE2__)
        if (!active) {
            i = SkipFramesInside<FloatAcc>(a, i, frames, lower, upper);
            if (i == frames) break;
        } else if (k + 4 < release && i + 4 <= frames &&
                   ReleaseFourFrames<FloatAcc>(a, i, G, k, release, lower, upper)) {
            k += 4;
            i += 3;
            continue;
        }
#endif
        Sum& L = a[2 * i];
        Sum& R = a[2 * i + 1];
        if constexpr (!FloatAcc) {
            // Inside the limits with the gain at 1 nothing happens.
            if (!active && L >= -32768 && L <= 32767 && R >= -32768 && R <= 32767) continue;
        }
        float g = active ? G + (1.0f - G) * static_cast<float>(k) / static_cast<float>(release) : 1.0f;
        if (const float limit = over(g, L); limit != 0.0f) {
            G = limit / static_cast<float>(L);
            active = 1;
            k = 0;
            g = G;
        }
        if (const float limit = over(g, R); limit != 0.0f) {
            G = limit / static_cast<float>(R);
            active = 1;
            k = 0;
            g = G;
        }
        if (!active) continue;
        if constexpr (FloatAcc) {
            L *= g;
            R *= g;
        } else {
            L = TruncateToInt32(static_cast<float>(L) * g);
            R = TruncateToInt32(static_cast<float>(R) * g);
        }
        if (++k >= release) {
            active = 0;
            k = 0;
        }
    }
    m.LimiterActive = active;
    m.LimiterGain = G;
    m.LimiterCounter = k;
}

// ---- writing the output ----

enum class OutKind { Float, Int16, Int24In3, Int32, None };

OutKind OutputKind(const SOUND_MIX_STATE& m) {
    if (m.FloatOutput) return OutKind::Float;
    switch (m.ValidBitsPerSample) {
        case 16: return OutKind::Int16;
        case 24:
            if (m.OutputFormat.wBitsPerSample == 24) return OutKind::Int24In3;
            if (m.OutputFormat.wBitsPerSample == 32) return OutKind::Int32;
            return OutKind::None;
        case 32: return OutKind::Int32;
        default: return OutKind::None;
    }
}

template <OutKind Kind, bool FloatAcc>
inline void WriteValue(std::uint8_t* p, std::conditional_t<FloatAcc, float, std::int32_t> value) {
    if constexpr (Kind == OutKind::Float) {
        const float f = FloatAcc ? value : static_cast<float>(value) * (1.0f / 32768.0f);
        std::memcpy(p, &f, 4);
    } else {
        const std::int32_t whole = FloatAcc ? TruncateToInt32(value) : value;
        const auto s16 = static_cast<std::uint16_t>(whole);
        if constexpr (Kind == OutKind::Int16) {
            std::memcpy(p, &s16, 2);
        } else if constexpr (Kind == OutKind::Int24In3) {
            p[0] = 0;
            p[1] = static_cast<std::uint8_t>(s16);
            p[2] = static_cast<std::uint8_t>(s16 >> 8);
        } else {
            const std::uint32_t s32 = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(s16))) << 16;
            std::memcpy(p, &s32, 4);
        }
    }
}

template <OutKind Kind, bool FloatAcc>
void WriteOutput(const SOUND_MIX_STATE& m, std::uint8_t* c1, std::uint8_t* c2, int stride, std::uint32_t frames) {
    using Sum = std::conditional_t<FloatAcc, float, std::int32_t>;
    const Sum* a = static_cast<const Sum*>(m.MixBuffer);
    if (m.OutputFormat.nChannels == 1) {
        for (std::uint32_t i = 0; i < frames; ++i, c1 += stride) {
            Sum mixed;
            if constexpr (FloatAcc) mixed = (a[2 * i] + a[2 * i + 1]) * 0.5f;
            else mixed = static_cast<std::int32_t>((static_cast<std::int64_t>(a[2 * i]) + a[2 * i + 1]) >> 1);
            WriteValue<Kind, FloatAcc>(c1, mixed);
        }
        return;
    }
    std::uint32_t i = 0;
#if defined(__SSE2__)
    // Interleaved stereo of 16-bit or float samples, as most devices take it:
    // eight samples a step, each converted as WriteValue does.
    constexpr int kBytes = Kind == OutKind::Int16 ? 2 : Kind == OutKind::Float ? 4 : 0;
    if constexpr (kBytes != 0) {
        if (stride == 2 * kBytes && c2 == c1 + kBytes) {
            for (; i + 4 <= frames; i += 4, c1 += 4 * stride, c2 += 4 * stride) {
                if constexpr (Kind == OutKind::Int16) {
                    __m128i w0, w1;
                    if constexpr (FloatAcc) {
                        w0 = _mm_cvttps_epi32(_mm_loadu_ps(a + 2 * i));
                        w1 = _mm_cvttps_epi32(_mm_loadu_ps(a + 2 * i + 4));
                    } else {
                        w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * i));
                        w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * i + 4));
                    }
                    // The low 16 bits of each, sign-extended so the pack keeps them.
                    w0 = _mm_srai_epi32(_mm_slli_epi32(w0, 16), 16);
                    w1 = _mm_srai_epi32(_mm_slli_epi32(w1, 16), 16);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(c1), _mm_packs_epi32(w0, w1));
                } else {
                    __m128 f0, f1;
                    if constexpr (FloatAcc) {
                        f0 = _mm_loadu_ps(a + 2 * i);
                        f1 = _mm_loadu_ps(a + 2 * i + 4);
                    } else {
                        const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
                        f0 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * i))), scale);
                        f1 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * i + 4))),
                                        scale);
                    }
                    _mm_storeu_ps(reinterpret_cast<float*>(c1), f0);
                    _mm_storeu_ps(reinterpret_cast<float*>(c1) + 4, f1);
                }
            }
        }
    }
#endif
    for (; i < frames; ++i, c1 += stride, c2 += stride) {
        WriteValue<Kind, FloatAcc>(c1, a[2 * i]);
        WriteValue<Kind, FloatAcc>(c2, a[2 * i + 1]);
    }
}

template <bool FloatAcc>
void WriteByKind(const SOUND_MIX_STATE& m, void* c1, void* c2, int stride, std::uint32_t frames) {
    auto* p1 = static_cast<std::uint8_t*>(c1);
    auto* p2 = static_cast<std::uint8_t*>(c2);
    switch (OutputKind(m)) {
        case OutKind::Float: WriteOutput<OutKind::Float, FloatAcc>(m, p1, p2, stride, frames); break;
        case OutKind::Int16: WriteOutput<OutKind::Int16, FloatAcc>(m, p1, p2, stride, frames); break;
        case OutKind::Int24In3: WriteOutput<OutKind::Int24In3, FloatAcc>(m, p1, p2, stride, frames); break;
        case OutKind::Int32: WriteOutput<OutKind::Int32, FloatAcc>(m, p1, p2, stride, frames); break;
        case OutKind::None: break;
    }
}

// Silence in the output's own form, for a mix whose buffer could not grow.
void WriteSilence(const SOUND_MIX_STATE& m, void* c1, void* c2, int stride, std::uint32_t frames) {
    int bytes = 0;
    switch (OutputKind(m)) {
        case OutKind::Float: bytes = 4; break;
        case OutKind::Int16: bytes = 2; break;
        case OutKind::Int24In3: bytes = 3; break;
        case OutKind::Int32: bytes = 4; break;
        case OutKind::None: return;
    }
    auto* p1 = static_cast<std::uint8_t*>(c1);
    auto* p2 = static_cast<std::uint8_t*>(c2);
    const bool mono = m.OutputFormat.nChannels == 1;
    for (std::uint32_t i = 0; i < frames; ++i, p1 += stride, p2 += stride) {
        std::memset(p1, 0, static_cast<std::size_t>(bytes));
        if (!mono) std::memset(p2, 0, static_cast<std::size_t>(bytes));
    }
}

}  // namespace

// The lock is made on first use and lives as long as the process: a voice
// the program still holds after shut-down, or one stopped before start-up,
// takes it to stop, and a render thread is only ever waited for, never
// raced with, so there is no moment at which deleting it would be safe.
SOUND_MIX_STATE& SoundMixState() {
    static const bool ready = [] {
        InitializeTrackedCriticalSection(&g_mix.Lock);
        InitializeSimpleList(&g_mix.VoiceListHead, &g_mix.VoiceListTail);
        return true;
    }();
    (void)ready;
    return g_mix;
}

void AllowSoundMixAvx2(bool allowed) { g_mixAvx2Allowed.store(allowed, std::memory_order_relaxed); }

const std::int16_t* GetSoundSampleTable8() { return g_table8; }

int InitializeSoundMixer(int limiterReleaseFrames) {
    for (int i = 0; i < 256; ++i) g_table8[i] = static_cast<std::int16_t>(i * 257 - 32768);
    SOUND_MIX_STATE& m = SoundMixState();
    ScopedTrackedLock lock(m.Lock);
    DropMixerVoices(m);
    m.LimiterRelease = std::max(limiterReleaseFrames, 1);
    m.LimiterActive = 0;
    m.LimiterGain = 0.0f;
    m.LimiterCounter = 0;
    m.TotalMixedFrames = 0;
    g_mixerStarted = true;
    return 0;
}

int TerminateSoundMixer() {
    if (!g_mixerStarted) return -1;
    SOUND_MIX_STATE& m = SoundMixState();
    ScopedTrackedLock lock(m.Lock);
    m.SelfMixingActive = 0;
    DropMixerVoices(m);
    VD_FREE(m.MixBuffer);
    m.MixBuffer = nullptr;
    m.Capacity = 0;
    g_mixerStarted = false;
    return 0;
}

int SetupSelfMixBuffer(int floatAccumulation, int frames) {
    SOUND_MIX_STATE& m = g_mix;
    m.FloatAccumulation = floatAccumulation;
    m.Capacity = frames;
    VD_FREE(m.MixBuffer);
    m.MixBuffer = nullptr;
    const std::size_t bytes = static_cast<std::size_t>(std::max(frames, 0)) * 8;
    m.MixBuffer = VD_ALLOC_ZEROED(bytes);
    if (m.MixBuffer == nullptr) {
        m.Capacity = 0;
        AddLogW(u"自前ミキシング処理用のメモリの確保に失敗しました\n");
        return -1;
    }
    return 0;
}

int MixSoundVoices(void* channel1, void* channel2, int stride, std::uint32_t frames) {
    SOUND_MIX_STATE& m = g_mix;
    if (!std::atomic_ref<int>(m.SelfMixingActive).load(std::memory_order_acquire)) return -1;
    ScopedTrackedLock lock(m.Lock);

    if (frames > static_cast<std::uint32_t>(std::max(m.Capacity, 0))) {
        void* grown = frames <= INT32_MAX ? VD_REALLOC(m.MixBuffer, static_cast<std::size_t>(frames) * 8) : nullptr;
        if (grown == nullptr) {
            // Voices stand still for this call rather than play unheard.
            WriteSilence(m, channel1, channel2, stride, frames);
            return 0;
        }
        m.MixBuffer = grown;
        m.Capacity = static_cast<int>(frames);
    }
    // The sums are cleared before the first voice is added, unless that is a
    // group of voices, which starts them from zero itself.
    bool fresh = true;
    SIMPLE_LIST_NODE* node = m.VoiceListHead.Next;
    while (node != &m.VoiceListTail) {
#if defined(__SSE2__)
        if (SIMPLE_LIST_NODE* after = MixVoiceGroup(m, node, frames, fresh); after != node) {
            node = after;
            fresh = false;
            continue;
        }
#endif
        if (fresh) {
            std::memset(m.MixBuffer, 0, static_cast<std::size_t>(m.Capacity) * 8);
            fresh = false;
        }
        SIMPLE_LIST_NODE* next = node->Next;  // an ending voice unlinks itself
        MixVoice(m, static_cast<SOUNDBUFFER*>(node->Data), frames);
        node = next;
    }
    if (fresh) std::memset(m.MixBuffer, 0, static_cast<std::size_t>(m.Capacity) * 8);

    if (m.FloatAccumulation) {
        RunLimiter<true>(m, frames);
        WriteByKind<true>(m, channel1, channel2, stride, frames);
    } else {
        RunLimiter<false>(m, frames);
        WriteByKind<false>(m, channel1, channel2, stride, frames);
    }
    m.TotalMixedFrames += frames;
    return 0;
}

}  // namespace VuDav
