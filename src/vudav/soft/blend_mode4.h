// Blend mode 4 (multiply): each destination channel is multiplied by the
// source channel (after the brightness) and, where they take part, by the
// alpha and the blend-graph factor, normalised by shifts only: a white source
// over white gives 254 (30, 62, 30 in 16 bits). The blend parameter takes no
// part.
#pragma once
#include "vudav/soft/blit_kernel.h"
#include "vudav/soft/blit_unscaled.h"
#include "vudav/soft/sse2_lanes.h"

namespace VuDav::soft {

struct BlendMode4 {
    template <bool kGraph, bool kWhite>
    static constexpr bool kAlphaWithoutKeyCopies = false;
    static constexpr bool kWhiteOpaqueIsCopy = false;

    // f is G, A or G x A, with kExtra = 8 or 16 bits of extra shift.
    template <class Dst, bool kWhite, int kExtra>
    static std::uint32_t Multiply(const BlitContext& c, std::uint32_t d, std::uint32_t s, std::uint32_t f) {
        if constexpr (Dst::kBytes == 4 && kWhite && kExtra == 0) {
            // Red and blue products share one multiply: each stays below 2^16.
            const std::uint32_t rb = ((((s >> 16) & 0xFF) * ((d >> 16) & 0xFF)) >> 8) << 16 |
                                     ((s & 0xFF) * (d & 0xFF)) >> 8;
            const std::uint32_t g = ((((s >> 8) & 0xFF) * ((d >> 8) & 0xFF)) >> 8) << 8;
            return (d & 0xFF000000u) | rb | g;
        } else if constexpr (Dst::kBytes == 2 && kWhite && kExtra == 0) {
            const std::uint32_t r = (((s & 0xF800) * (d & 0xF800)) >> 16) & 0xF800;
            const std::uint32_t g = (((s & 0x7E0) * (d & 0x7E0)) >> 11) & 0x7E0;
            const std::uint32_t b = ((s & 0x1F) * (d & 0x1F)) >> 5;
            return r | g | b;
        } else {
            std::int32_t sr, sg, sb;
            SplitSource<Dst, kWhite>(c, s, sr, sg, sb);
            const auto ur = static_cast<std::uint32_t>(sr) * f, ug = static_cast<std::uint32_t>(sg) * f,
                       ub = static_cast<std::uint32_t>(sb) * f;
            // Products up to 255^4 fit an unsigned 32-bit word.
            if constexpr (Dst::kBytes == 4)
                return (d & 0xFF000000u) | (ur * ((d >> 16) & 0xFF)) >> (8 + kExtra) << 16 |
                       (ug * ((d >> 8) & 0xFF)) >> (8 + kExtra) << 8 | (ub * (d & 0xFF)) >> (8 + kExtra);
            else
                return (ur * (d >> 11)) >> (5 + kExtra) << 11 | (ug * ((d >> 5) & 0x3F)) >> (6 + kExtra) << 5 |
                       (ub * (d & 0x1F)) >> (5 + kExtra);
        }
    }

    template <class Dst, bool kGraph, bool kWhite>
    static void Opaque(const BlitContext& c, std::uint8_t* p, std::uint32_t s, std::uint32_t g) {
        if constexpr (kGraph)
            Dst::Store(p, Multiply<Dst, kWhite, 8>(c, Dst::Load(p), s, g));
        else
            Dst::Store(p, Multiply<Dst, kWhite, 0>(c, Dst::Load(p), s, 1));
    }

    template <class Dst, bool kGraph, bool kWhite>
    static void Partial(const BlitContext& c, std::uint8_t* p, std::uint32_t s, std::uint32_t g, std::uint32_t a) {
        if constexpr (kGraph)
            Dst::Store(p, Multiply<Dst, kWhite, 16>(c, Dst::Load(p), s, g * a));
        else
            Dst::Store(p, Multiply<Dst, kWhite, 8>(c, Dst::Load(p), s, a));
    }
};

#if defined(__SSE2__)
// An opaque 32-bit source, bright white, without a blend graph: four pixels
// at a time, each product of two bytes in a 16-bit lane; byte 3 is taken
// from the destination.
template <bool kKey>
struct RowKernel<BlendMode4, Direct32Source, false, true, kKey> {
    static constexpr bool kAvailable = true;
    static void Run(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, const std::uint8_t*, int w) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i byte3 = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        const __m128i key = _mm_set1_epi32(static_cast<int>(c.Key));
        int x = 0;
        for (; x + 4 <= w; x += 4, s += 16, d += 16) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
            const __m128i lo =
                _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero)), 8);
            const __m128i hi =
                _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero)), 8);
            __m128i keep = byte3;
            if constexpr (kKey) keep = _mm_or_si128(keep, _mm_cmpeq_epi32(sv, key));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), SelectBits(keep, dv, _mm_packus_epi16(lo, hi)));
        }
        FinishRow<BlendMode4, Direct32Source, kKey>(c, d, s, x, w);
    }
};
#endif

}  // namespace VuDav::soft
