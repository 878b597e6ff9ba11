// Blend mode 2 (additive): the scaled source is added to the destination
// with one 32-bit addition; guard bits at the lowest bit of green and red
// catch the carries, so those two channels add at one bit less precision
// and their lowest bit is an OR. A 32-bit result's byte 3 holds red's carry.
#pragma once
#include "vudav/soft/blend_scaled_term.h"
#include "vudav/soft/blit_unscaled.h"
#include "vudav/soft/packed_saturate.h"
#include "vudav/soft/sse2_lanes.h"

namespace VuDav::soft {

using BlendMode2 = ScaledTermKernel<SaturatingAdd16, SaturatingAdd32>;

#if defined(__SSE2__)
// An opaque 32-bit source, bright white, without a blend graph: four pixels
// at a time. The term P S / 255 comes from P S in a 16-bit lane by
// floor(y / 255) = ((y + 1) x 257) >> 16, exact for every y below 2^16; the
// add is the packed one of the pixel kernel on each 32-bit lane.
template <bool kKey>
struct RowKernel<BlendMode2, Direct32Source, false, true, kKey> {
    static constexpr bool kAvailable = true;

    template <bool kFull>
    static void Rows(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, int w) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i param = _mm_set1_epi16(static_cast<short>(c.Param));
        const __m128i addMask = _mm_set1_epi32(0xFEFEFF);
        const __m128i carryMask = _mm_set1_epi32(0x1010100);
        const __m128i lowBits = _mm_set1_epi32(0x10100);
        const __m128i key = _mm_set1_epi32(static_cast<int>(c.Key));
        int x = 0;
        for (; x + 4 <= w; x += 4, s += 16, d += 16) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
            __m128i wv = sv;  // P = 255 scales nothing
            if constexpr (!kFull)
                wv = _mm_packus_epi16(ScaleBy255(_mm_unpacklo_epi8(sv, zero), param),
                                      ScaleBy255(_mm_unpackhi_epi8(sv, zero), param));
            const __m128i t = _mm_add_epi32(_mm_and_si128(wv, addMask), _mm_and_si128(dv, addMask));
            const __m128i carry = _mm_and_si128(t, carryMask);
            __m128i out = _mm_or_si128(_mm_or_si128(_mm_sub_epi32(carry, _mm_srli_epi32(carry, 8)), t),
                                       _mm_and_si128(_mm_or_si128(wv, dv), lowBits));
            if constexpr (kKey) out = SelectBits(_mm_cmpeq_epi32(sv, key), dv, out);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
        }
        FinishRow<BlendMode2, Direct32Source, kKey>(c, d, s, x, w);
    }

    static void Run(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, const std::uint8_t*, int w) {
        if (c.Param == 255)
            Rows<true>(c, d, s, w);
        else
            Rows<false>(c, d, s, w);
    }
};

// The same for a 16-bit source: eight pixels at a time, the term's fields in
// 16-bit lanes, the add on 32-bit lanes (red's carry lands in bit 16).
template <bool kKey>
struct RowKernel<BlendMode2, Direct16Source, false, true, kKey> {
    static constexpr bool kAvailable = true;

    static __m128i Add(__m128i w, __m128i d) {
        const __m128i addMask = _mm_set1_epi32(0xF7DF);
        const __m128i carryMask = _mm_set1_epi32(0x10820);
        const __m128i lowBits = _mm_set1_epi32(0x820);
        const __m128i t = _mm_add_epi32(_mm_and_si128(w, addMask), _mm_and_si128(d, addMask));
        const __m128i carry = _mm_and_si128(t, carryMask);
        const __m128i out = _mm_or_si128(_mm_or_si128(_mm_sub_epi32(carry, _mm_srli_epi32(carry, 5)), t),
                                         _mm_and_si128(_mm_or_si128(w, d), lowBits));
        // Sign-extended low halves, so the saturating pack keeps their bits.
        return _mm_srai_epi32(_mm_slli_epi32(out, 16), 16);
    }

    template <bool kFull, bool kSkip>
    static void Rows(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, int w) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i param = _mm_set1_epi16(static_cast<short>(c.Param));
        const __m128i key = _mm_set1_epi16(static_cast<short>(c.Key));
        int x = 0;
        for (; x + 8 <= w; x += 8, s += 16, d += 16) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
            __m128i wv = sv;
            if constexpr (!kFull) wv = Map565(sv, [&](__m128i f) { return ScaleBy255(f, param); });
            __m128i out = _mm_packs_epi32(Add(_mm_unpacklo_epi16(wv, zero), _mm_unpacklo_epi16(dv, zero)),
                                          Add(_mm_unpackhi_epi16(wv, zero), _mm_unpackhi_epi16(dv, zero)));
            if constexpr (kSkip) out = SelectBits(_mm_cmpeq_epi16(sv, key), dv, out);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
        }
        FinishRow<BlendMode2, Direct16Source, kKey>(c, d, s, x, w);
    }

    static void Run(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, const std::uint8_t*, int w) {
        // A key above 0xFFFF matches no 16-bit pixel.
        const bool skip = kKey && c.Key <= 0xFFFF;
        if (c.Param == 255)
            skip ? Rows<true, kKey>(c, d, s, w) : Rows<true, false>(c, d, s, w);
        else
            skip ? Rows<false, kKey>(c, d, s, w) : Rows<false, false>(c, d, s, w);
    }
};
#endif

}  // namespace VuDav::soft
