// Blend mode 1 (alpha blend): each destination channel moves toward the
// source channel (after the brightness) by P, P x G, P x A or P x G x A.
// P 0 and 255 never reach these kernels: the draw skips or copies first.
#pragma once
#include "vudav/soft/blend_lerp.h"
#include "vudav/soft/blit_unscaled.h"
#include "vudav/soft/sse2_lanes.h"

namespace VuDav::soft {

struct AlphaBlendTarget : PerFieldGreen {
    template <class Dst, bool kWhite>
    static void Channels(const BlitContext& c, std::uint32_t, std::uint32_t s, std::uint32_t& r, std::uint32_t& g,
                         std::uint32_t& b) {
        std::int32_t sr, sg, sb;
        SplitSource<Dst, kWhite>(c, s, sr, sg, sb);
        r = static_cast<std::uint32_t>(sr);
        g = static_cast<std::uint32_t>(sg);
        b = static_cast<std::uint32_t>(sb);
    }
};

using BlendMode1 = LerpKernel<AlphaBlendTarget>;

#if VUDAV_SOFT_HAVE_AVX2_ROWS
// The alpha-source row below, eight pixels at a time; returns the pixels
// done (a multiple of 8), the caller finishes the row.
int Mode1AlphaRowAvx2(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, int w, bool key);
// The same for the 16-bit alpha-source row; a multiple of 16.
int Mode1Alpha16RowAvx2(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, int w, bool key);
#endif

#if defined(__SSE2__)
// Four 32-bit pixels at a time for the two commonest translucent draws,
// bright white without a blend graph. Each channel sits in a 16-bit lane;
// the results equal the pixel kernels' exactly, and the row's last pixels go
// through the pixel kernels.

// (S P + D (256 - P)) >> 8 per byte: the sum stays below 2^16, and byte 3
// gets the factors 0 and 256 (fs, fd), which keep the destination's.
inline __m128i ConstantMix(__m128i sv, __m128i dv, __m128i fs, __m128i fd) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(sv, zero), fs), _mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), fd)),
        8);
    const __m128i hi = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(sv, zero), fs), _mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), fd)),
        8);
    return _mm_packus_epi16(lo, hi);
}

// An opaque source at a constant parameter.
template <bool kKey>
struct RowKernel<BlendMode1, Direct32Source, false, true, kKey> {
    static constexpr bool kAvailable = true;
    static void Run(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, const std::uint8_t*, int w) {
        const auto p = static_cast<short>(c.Param), np = static_cast<short>(256 - c.Param);
        const __m128i fs = _mm_set_epi16(0, p, p, p, 0, p, p, p);
        const __m128i fd = _mm_set_epi16(256, np, np, np, 256, np, np, np);
        const __m128i key = _mm_set1_epi32(static_cast<int>(c.Key));
        int x = 0;
        for (; x + 4 <= w; x += 4, s += 16, d += 16) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
            __m128i out = ConstantMix(sv, dv, fs, fd);
            if constexpr (kKey) out = SelectBits(_mm_cmpeq_epi32(sv, key), dv, out);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
        }
        FinishRow<BlendMode1, Direct32Source, kKey>(c, d, s, x, w);
    }
};

// D + floor((S - D) k / 65536) in 16-bit lanes of values below 2^16: the
// product's high half comes from one unsigned multiply, and a negative
// difference rounds down by adding one when its low half is not zero.
inline __m128i LerpBy65536(__m128i s, __m128i d, __m128i k) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i pos = _mm_subs_epu16(s, d), neg = _mm_subs_epu16(d, s);
    const __m128i up = _mm_mulhi_epu16(pos, k);
    const __m128i down = _mm_mulhi_epu16(neg, k);
    const __m128i rest = _mm_andnot_si128(_mm_cmpeq_epi16(_mm_mullo_epi16(neg, k), zero), _mm_set1_epi16(1));
    return _mm_sub_epi16(_mm_sub_epi16(_mm_add_epi16(d, up), down), rest);
}

// D + P (S - D) / 255 truncated toward zero in 16-bit field lanes, as the
// DeltaTable row of P gives it (the opaque 16-bit pixel without blend graph).
inline __m128i MixBy255(__m128i sf, __m128i df, __m128i param) {
    return _mm_add_epi16(_mm_sub_epi16(df, ScaleBy255(_mm_subs_epu16(df, sf), param)),
                         ScaleBy255(_mm_subs_epu16(sf, df), param));
}

// A source with alpha: D + floor((S - D) k / 65536) with k = P A, or
// k = 256 P for a keyed opaque pixel (the same as the shift by 8). k fits 16
// bits (P is below 255 here), so the product's high half comes from one
// unsigned multiply, and a negative difference rounds down by adding one
// when its low half is not zero. Alpha 0 gives k = 0 and keeps the
// destination, as a skipped pixel would.
template <bool kKey>
struct RowKernel<BlendMode1, Direct32AlphaSource, false, true, kKey> {
    static constexpr bool kAvailable = true;
    static __m128i Lerp(__m128i s, __m128i d, __m128i k) { return LerpBy65536(s, d, k); }
    static void Run(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, const std::uint8_t*, int w) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i param = _mm_set1_epi32(c.Param);
        const __m128i all255 = _mm_set1_epi32(255);
        const __m128i one = _mm_set1_epi32(1);
        const __m128i colour = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
        const auto p = static_cast<short>(c.Param), np = static_cast<short>(256 - c.Param);
        const __m128i fs = _mm_set_epi16(0, p, p, p, 0, p, p, p);
        const __m128i fd = _mm_set_epi16(256, np, np, np, 256, np, np, np);
        int x = 0;
#if VUDAV_SOFT_HAVE_AVX2_ROWS
        if (w >= 8 && HasAvx2Rows()) {
            x = Mode1AlphaRowAvx2(c, d, s, w, kKey);
            s += 4 * x;
            d += 4 * x;
        }
#endif
        for (; x + 4 <= w; x += 4, s += 16, d += 16) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            __m128i a = _mm_srli_epi32(sv, 24);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF) continue;
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
            if constexpr (kKey) {
                const __m128i opaque = _mm_cmpeq_epi32(a, all255);
                if (_mm_movemask_epi8(opaque) == 0xFFFF) {
                    // Sprite interiors: the constant-parameter mix.
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), ConstantMix(sv, dv, fs, fd));
                    continue;
                }
                a = _mm_add_epi32(a, _mm_and_si128(opaque, one));
            }
            const __m128i k = _mm_mullo_epi16(a, param);  // below 2^16 in each 32-bit lane
            const __m128i kk = _mm_or_si128(k, _mm_slli_epi32(k, 16));
            const __m128i lo = Lerp(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero),
                                    _mm_and_si128(_mm_unpacklo_epi32(kk, kk), colour));
            const __m128i hi = Lerp(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero),
                                    _mm_and_si128(_mm_unpackhi_epi32(kk, kk), colour));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(lo, hi));
        }
        FinishRow<BlendMode1, Direct32AlphaSource, kKey>(c, d, s, x, w);
    }
};

// An opaque 16-bit source at a constant parameter: each field moves to
// D + P (S - D) / 255 truncated toward zero, as the DeltaTable row of P
// gives it. floor(v P / 255) = floor(v M / 65536) with M = ceil(65536 P / 255)
// for every v up to 256 and P below 255: rounding M up adds less than
// v / 65536 < 1 / 255, and v P / 255 stops at least 1 / 255 short of the
// next whole number. A field's difference left where it lies in the pixel
// (v times 2^k) times M then has the quotient in the field's bits of the
// product's high half and only the fraction below them, so each field is
// worked in place: the field masks, two saturating differences, two high
// products and masks, and the sums (no field carries into the next, since
// D + (S - D) stays within the field). P 255 (never drawn here: the draw
// copies) takes the pixel loop.
inline std::uint16_t Mode1Multiplier(std::int32_t param) {
    return static_cast<std::uint16_t>((param * 65536 + 254) / 255);
}

inline __m128i MixBy255InPlace(__m128i s, __m128i d, __m128i m) {
    const __m128i red = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i green = _mm_set1_epi16(0x07E0), blue = _mm_set1_epi16(0x001F);
    const __m128i sr = _mm_and_si128(s, red), dr = _mm_and_si128(d, red);
    const __m128i sg = _mm_and_si128(s, green), dg = _mm_and_si128(d, green);
    const __m128i sb = _mm_and_si128(s, blue), db = _mm_and_si128(d, blue);
    const __m128i up = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_mulhi_epu16(_mm_subs_epu16(sr, dr), m), red),
                                                 _mm_and_si128(_mm_mulhi_epu16(_mm_subs_epu16(sg, dg), m), green)),
                                    _mm_mulhi_epu16(_mm_subs_epu16(sb, db), m));
    const __m128i down = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_mulhi_epu16(_mm_subs_epu16(dr, sr), m), red),
                                                   _mm_and_si128(_mm_mulhi_epu16(_mm_subs_epu16(dg, sg), m), green)),
                                      _mm_mulhi_epu16(_mm_subs_epu16(db, sb), m));
    return _mm_sub_epi16(_mm_add_epi16(d, up), down);
}

#if VUDAV_SOFT_HAVE_AVX2_ROWS
// The row below, 32 pixels at a time where the 512-bit rows are in use,
// then sixteen (skip: pixels equal to the key keep the destination);
// returns the pixels done (a multiple of 16).
int Mode1Direct16RowAvx2(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, int w, bool skip);
#endif

template <bool kKey>
struct RowKernel<BlendMode1, Direct16Source, false, true, kKey> {
    static constexpr bool kAvailable = true;

    template <bool kSkip>
    static void Rows(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, int w) {
        const __m128i m = _mm_set1_epi16(static_cast<short>(Mode1Multiplier(c.Param)));
        const __m128i key = _mm_set1_epi16(static_cast<short>(c.Key));
        int x = 0;
#if VUDAV_SOFT_HAVE_AVX2_ROWS
        if (w >= 16 && HasAvx2Rows()) {
            x = Mode1Direct16RowAvx2(c, d, s, w, kSkip);
            s += 2 * x;
            d += 2 * x;
        }
#endif
        for (; x + 8 <= w; x += 8, s += 16, d += 16) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
            __m128i out = MixBy255InPlace(sv, dv, m);
            if constexpr (kSkip) out = SelectBits(_mm_cmpeq_epi16(sv, key), dv, out);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
        }
        FinishRow<BlendMode1, Direct16Source, kKey>(c, d, s, x, w);
    }

    static void Run(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, const std::uint8_t*, int w) {
        if (c.Param >= 255)
            FinishRow<BlendMode1, Direct16Source, kKey>(c, d, s, 0, w);
        // A key above 0xFFFF matches no 16-bit pixel.
        else if (kKey && c.Key <= 0xFFFF)
            Rows<kKey>(c, d, s, w);
        else
            Rows<false>(c, d, s, w);
    }
};

// A 16-bit source with alpha (R5G6B5 beside alpha in a 32-bit word), eight
// pixels at a time with each field in a 16-bit lane: every field moves by
// floor((S - D) P A / 65536), P A below 2^16. With the key, alpha 0 keeps
// the destination (k = 0 does too) and alpha 255 takes the opaque pixel's
// division by 255; without it, alpha 255 mixes by P x 255 like the rest.
template <bool kKey>
struct RowKernel<BlendMode1, Direct16AlphaSource, false, true, kKey> {
    static constexpr bool kAvailable = true;
    static void Run(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, const std::uint8_t*, int w) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i low8 = _mm_set1_epi32(0xFF);
        const __m128i all255 = _mm_set1_epi16(255);
        const __m128i param = _mm_set1_epi16(static_cast<short>(c.Param));
        int x = 0;
#if VUDAV_SOFT_HAVE_AVX2_ROWS
        if (w >= 16 && HasAvx2Rows()) {
            x = Mode1Alpha16RowAvx2(c, d, s, w, kKey);
            s += 4 * x;
            d += 2 * x;
        }
#endif
        for (; x + 8 <= w; x += 8, s += 32, d += 16) {
            const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
            const __m128i a = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(s0, 16), low8),
                                              _mm_and_si128(_mm_srli_epi32(s1, 16), low8));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(a, zero)) == 0xFFFF) continue;
            // The colours sign-extended so the saturating pack keeps their bits.
            const __m128i col =
                _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(s0, 16), 16), _mm_srai_epi32(_mm_slli_epi32(s1, 16), 16));
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
            const auto opaqueMix = [&](__m128i sf, __m128i df) { return MixBy255(sf, df, param); };
            __m128i out;
            if constexpr (kKey) {
                const __m128i opaque = _mm_cmpeq_epi16(a, all255);
                const int opaqueBits = _mm_movemask_epi8(opaque);
                if (opaqueBits == 0xFFFF) {
                    out = Map565(col, dv, opaqueMix);
                } else {
                    const __m128i k = _mm_mullo_epi16(a, param);
                    out = Map565(col, dv, [&](__m128i sf, __m128i df) { return LerpBy65536(sf, df, k); });
                    if (opaqueBits != 0) out = SelectBits(opaque, Map565(col, dv, opaqueMix), out);
                }
            } else {
                const __m128i k = _mm_mullo_epi16(a, param);
                out = Map565(col, dv, [&](__m128i sf, __m128i df) { return LerpBy65536(sf, df, k); });
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
        }
        FinishRow<BlendMode1, Direct16AlphaSource, kKey>(c, d, s, x, w);
    }
};
#endif

}  // namespace VuDav::soft
