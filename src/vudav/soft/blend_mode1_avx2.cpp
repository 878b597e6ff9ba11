// The alpha-source rows of blend mode 1 with 256-bit vectors, compiled for
// processors that have them and chosen at run time. The arithmetic is the
// 128-bit rows', eight 32-bit or sixteen 16-bit pixels at a time.
#include "vudav/soft/blend_mode1.h"

#if VUDAV_SOFT_HAVE_AVX2_ROWS
#include <immintrin.h>

namespace VuDav::soft {

namespace {

// D + floor((S - D) k / 65536) in 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i Lerp(__m256i s, __m256i d, __m256i k) {
    // pos and neg are saturating differences, so in each lane at most one of them is nonzero, and
    // the signed difference S - D equals pos - neg. up adds the high half of pos k, and down
    // subtracts the high half of neg k.
    const __m256i pos = _mm256_subs_epu16(s, d), neg = _mm256_subs_epu16(d, s);
    const __m256i up = _mm256_mulhi_epu16(pos, k);
    const __m256i down = _mm256_mulhi_epu16(neg, k);
    // A negative move must round down rather than toward zero. For example, with neg 3 and k 32768
    // the product is 98304: the high half is 1 and the low half is 32768, so rest is 1 and D drops
    // by 2, which is floor(-1.5). With neg 190 the low half is 0 and D drops by exactly 95.
    const __m256i rest = _mm256_andnot_si256(_mm256_cmpeq_epi16(_mm256_mullo_epi16(neg, k), _mm256_setzero_si256()),
                                             _mm256_set1_epi16(1));
    return _mm256_sub_epi16(_mm256_sub_epi16(_mm256_add_epi16(d, up), down), rest);
}

// (S P + D (256 - P)) >> 8 per byte, byte 3 kept through the factors 0 and 256.
__attribute__((target("avx2"))) inline __m256i ConstantMix(__m256i sv, __m256i dv, __m256i fs, __m256i fd) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(sv, zero), fs),
                                                          _mm256_mullo_epi16(_mm256_unpacklo_epi8(dv, zero), fd)),
                                         8);
    const __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(sv, zero), fs),
                                                          _mm256_mullo_epi16(_mm256_unpackhi_epi8(dv, zero), fd)),
                                         8);
    // Every lane is at most 255 after the shift, so the unsigned saturation in this pack never
    // changes a value.
    return _mm256_packus_epi16(lo, hi);
}

// floor(v P / 255) in each 16-bit lane, for v P below 2^16.
__attribute__((target("avx2"))) inline __m256i ScaleBy255(__m256i v, __m256i param) {
    // floor(y / 255) = ((y + 1) x 257) >> 16. For example, y 254 gives 65535 >> 16 = 0, and y 255
    // gives 65792 >> 16 = 1. The callers' v stays at most 255 and P stays below 255, so y + 1
    // stays below 2^16.
    return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(v, param), _mm256_set1_epi16(1)),
                              _mm256_set1_epi16(257));
}

// D + P (S - D) / 255 truncated toward zero.
__attribute__((target("avx2"))) inline __m256i MixBy255(__m256i sf, __m256i df, __m256i param) {
    // Only one of the two saturating differences is nonzero, so the lane gets either D minus
    // floor(|S - D| P / 255) or D plus it, which truncates toward zero. For example, S 0, D 31 and
    // P 128 give 31 - floor(3968 / 255) = 31 - 15 = 16.
    return _mm256_add_epi16(_mm256_sub_epi16(df, ScaleBy255(_mm256_subs_epu16(df, sf), param)),
                            ScaleBy255(_mm256_subs_epu16(sf, df), param));
}

// R5G6B5 pixels in 16-bit lanes, each field worked by f in its own lane.
template <class F>
__attribute__((target("avx2"))) inline __m256i Map565(__m256i s, __m256i d, F f) {
    // Red needs only the shift because it fills the top five bits. The OR below needs every result
    // of f to fit its field's width; both mixes keep a field between S and D, so it does.
    const __m256i mask5 = _mm256_set1_epi16(0x1F), mask6 = _mm256_set1_epi16(0x3F);
    const __m256i r = f(_mm256_srli_epi16(s, 11), _mm256_srli_epi16(d, 11));
    const __m256i g =
        f(_mm256_and_si256(_mm256_srli_epi16(s, 5), mask6), _mm256_and_si256(_mm256_srli_epi16(d, 5), mask6));
    const __m256i b = f(_mm256_and_si256(s, mask5), _mm256_and_si256(d, mask5));
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(r, 11), _mm256_slli_epi16(g, 5)), b);
}

// The field mixes as function objects: a lambda would not take the target.
struct OpaqueMix {
    // param holds P broadcast to every 16-bit lane and is used for lanes whose alpha is 255 under
    // the key.
    __m256i param;
    __attribute__((target("avx2"))) __m256i operator()(__m256i sf, __m256i df) const {
        return MixBy255(sf, df, param);
    }
};
// k holds A x P per pixel lane. Map565 passes the three fields in the same lane, so all three of a
// pixel's fields share its k.
struct PartialMix {
    __m256i k;
    __attribute__((target("avx2"))) __m256i operator()(__m256i sf, __m256i df) const { return Lerp(sf, df, k); }
};

// The 16-bit alpha-source row: sixteen pixels a turn. The pack works within
// 128-bit halves, so its 64-bit quarters are put back in pixel order.
template <bool kKey>
__attribute__((target("avx2"))) int Alpha16Row(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, int w) {
    // Each source pixel is a 32-bit word with R5G6B5 in the low 16 bits and alpha in bits 16 to
    // 23. Each turn reads 64 source bytes and writes 32 destination bytes.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low8 = _mm256_set1_epi32(0xFF);
    const __m256i all255 = _mm256_set1_epi16(255);
    const __m256i param = _mm256_set1_epi16(static_cast<short>(c.Param));
    const OpaqueMix opaqueMix{param};
    int x = 0;
    for (; x + 16 <= w; x += 16, s += 64, d += 32) {
        const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
        // The signed pack interleaves s0 and s1 by 128-bit half. Quarter order 0, 2, 1, 3 (0xD8)
        // puts s0's eight alphas before s1's eight. An alpha is at most 255, so the pack keeps it.
        const __m256i a = _mm256_permute4x64_epi64(
            _mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(s0, 16), low8),
                               _mm256_and_si256(_mm256_srli_epi32(s1, 16), low8)),
            0xD8);
        // When all sixteen alphas are 0, the destination is left as it is, like skipped pixels.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi16(a, zero)) == -1) continue;
        // Shifting left then arithmetic-shifting right turns, for example, 0xF800 into a negative
        // 32-bit value that the signed pack returns as 0xF800 rather than clamping to 0x7FFF.
        const __m256i col = _mm256_permute4x64_epi64(
            _mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(s0, 16), 16),
                               _mm256_srai_epi32(_mm256_slli_epi32(s1, 16), 16)),
            0xD8);
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        // A is at most 255 and P is below 255, so A x P fits the 16-bit lane. For example, A 128
        // and P 200 give k 25600, which moves each field by 25600 / 65536 of its difference.
        const __m256i k = _mm256_mullo_epi16(a, param);
        const PartialMix partialMix{k};
        __m256i out;
        if constexpr (kKey) {
            // Under the key, lanes with alpha 255 take the opaque rule (division by 255). When
            // every lane is opaque, the partial mix is not worked at all. blendv takes the opaque
            // result where the mask is set.
            const __m256i opaque = _mm256_cmpeq_epi16(a, all255);
            const int opaqueBits = _mm256_movemask_epi8(opaque);
            if (opaqueBits == -1) {
                out = Map565(col, dv, opaqueMix);
            } else {
                out = Map565(col, dv, partialMix);
                if (opaqueBits != 0) out = _mm256_blendv_epi8(out, Map565(col, dv, opaqueMix), opaque);
            }
        } else {
            out = Map565(col, dv, partialMix);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), out);
    }
    // x is a multiple of 16. The caller advances the source by 4 bytes and the destination by 2
    // bytes per pixel and finishes the row.
    return x;
}

// The 32-bit alpha-source row takes alpha from byte 3 and works eight pixels a turn.
template <bool kKey>
__attribute__((target("avx2"))) int AlphaRow(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, int w) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i param = _mm256_set1_epi32(c.Param);
    const __m256i all255 = _mm256_set1_epi32(255);
    const __m256i one = _mm256_set1_epi32(1);
    // The colour mask zeroes k in each pixel's byte-3 lane, and Lerp with k 0 returns D, so the
    // destination's byte 3 stays.
    const __m256i colour = _mm256_set_epi16(0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1);
    const auto p = static_cast<short>(c.Param), np = static_cast<short>(256 - c.Param);
    const __m256i fs = _mm256_set_epi16(0, p, p, p, 0, p, p, p, 0, p, p, p, 0, p, p, p);
    const __m256i fd = _mm256_set_epi16(256, np, np, np, 256, np, np, np, 256, np, np, np, 256, np, np, np);
    int x = 0;
    for (; x + 8 <= w; x += 8, s += 32, d += 32) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        __m256i a = _mm256_srli_epi32(sv, 24);
        // All eight alphas are 0, so the destination stays as it is.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, zero)) == -1) continue;
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        if constexpr (kKey) {
            const __m256i opaque = _mm256_cmpeq_epi32(a, all255);
            // When all eight pixels are opaque under the key, the row takes the constant-parameter
            // mix, which matches the pixel kernel exactly.
            if (_mm256_movemask_epi8(opaque) == -1) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), ConstantMix(sv, dv, fs, fd));
                continue;
            }
            // Under the key, alpha 255 becomes 256, so k = 256 P, which is the constant mix's
            // shift by 8. For example, P 100 gives k 25600 instead of 25500.
            a = _mm256_add_epi32(a, _mm256_and_si256(opaque, one));
        }
        // Both a and param hold at most 256 in the low half of each 32-bit lane and 0 in the high
        // half. The 16-bit multiply therefore leaves A x P (at most 256 x 254 = 65024) low and 0
        // high.
        const __m256i k = _mm256_mullo_epi16(a, param);
        // Copying k into both halves lets the 32-bit unpack below give four 16-bit copies per
        // pixel. These line up with the byte unpack of the same pixels in each 128-bit half.
        const __m256i kk = _mm256_or_si256(k, _mm256_slli_epi32(k, 16));
        const __m256i lo = Lerp(_mm256_unpacklo_epi8(sv, zero), _mm256_unpacklo_epi8(dv, zero),
                                _mm256_and_si256(_mm256_unpacklo_epi32(kk, kk), colour));
        const __m256i hi = Lerp(_mm256_unpackhi_epi8(sv, zero), _mm256_unpackhi_epi8(dv, zero),
                                _mm256_and_si256(_mm256_unpackhi_epi32(kk, kk), colour));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_packus_epi16(lo, hi));
    }
    return x;
}

// The 16-bit opaque row's in-place field mix (MixBy255InPlace).
__attribute__((target("avx2"))) inline __m256i MixBy255InPlace(__m256i s, __m256i d, __m256i m) {
    const __m256i red = _mm256_set1_epi16(static_cast<short>(0xF800));
    const __m256i green = _mm256_set1_epi16(0x07E0), blue = _mm256_set1_epi16(0x001F);
    const __m256i sr = _mm256_and_si256(s, red), dr = _mm256_and_si256(d, red);
    const __m256i sg = _mm256_and_si256(s, green), dg = _mm256_and_si256(d, green);
    const __m256i sb = _mm256_and_si256(s, blue), db = _mm256_and_si256(d, blue);
    const __m256i up =
        _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_mulhi_epu16(_mm256_subs_epu16(sr, dr), m), red),
                                        _mm256_and_si256(_mm256_mulhi_epu16(_mm256_subs_epu16(sg, dg), m), green)),
                        _mm256_mulhi_epu16(_mm256_subs_epu16(sb, db), m));
    const __m256i down =
        _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_mulhi_epu16(_mm256_subs_epu16(dr, sr), m), red),
                                        _mm256_and_si256(_mm256_mulhi_epu16(_mm256_subs_epu16(dg, sg), m), green)),
                        _mm256_mulhi_epu16(_mm256_subs_epu16(db, sb), m));
    return _mm256_sub_epi16(_mm256_add_epi16(d, up), down);
}

// With kSkip, lanes whose source equals the key take the destination through blendv.
template <bool kSkip>
__attribute__((target("avx2"))) int Direct16Row(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s,
                                                int w) {
    const __m256i m = _mm256_set1_epi16(static_cast<short>(Mode1Multiplier(c.Param)));
    const __m256i key = _mm256_set1_epi16(static_cast<short>(c.Key));
    int x = 0;
    for (; x + 16 <= w; x += 16, s += 32, d += 32) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        __m256i out = MixBy255InPlace(sv, dv, m);
        if constexpr (kSkip) out = _mm256_blendv_epi8(out, dv, _mm256_cmpeq_epi16(sv, key));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), out);
    }
    return x;
}

}  // namespace

// The same in 512-bit vectors, 32 pixels a turn, the key's pixels kept by
// a mask register.
#define VUDAV_AVX512_ROW __attribute__((target("avx512f,avx512bw")))
// The 256-bit in-place mix, done with 512-bit word operations.
VUDAV_AVX512_ROW inline __m512i MixBy255InPlace512(__m512i s, __m512i d, __m512i m) {
    const __m512i red = _mm512_set1_epi16(static_cast<short>(0xF800));
    const __m512i green = _mm512_set1_epi16(0x07E0), blue = _mm512_set1_epi16(0x001F);
    const __m512i sr = _mm512_and_si512(s, red), dr = _mm512_and_si512(d, red);
    const __m512i sg = _mm512_and_si512(s, green), dg = _mm512_and_si512(d, green);
    const __m512i sb = _mm512_and_si512(s, blue), db = _mm512_and_si512(d, blue);
    const __m512i up =
        _mm512_or_si512(_mm512_or_si512(_mm512_and_si512(_mm512_mulhi_epu16(_mm512_subs_epu16(sr, dr), m), red),
                                        _mm512_and_si512(_mm512_mulhi_epu16(_mm512_subs_epu16(sg, dg), m), green)),
                        _mm512_mulhi_epu16(_mm512_subs_epu16(sb, db), m));
    const __m512i down =
        _mm512_or_si512(_mm512_or_si512(_mm512_and_si512(_mm512_mulhi_epu16(_mm512_subs_epu16(dr, sr), m), red),
                                        _mm512_and_si512(_mm512_mulhi_epu16(_mm512_subs_epu16(dg, sg), m), green)),
                        _mm512_mulhi_epu16(_mm512_subs_epu16(db, sb), m));
    return _mm512_sub_epi16(_mm512_add_epi16(d, up), down);
}

// keep is 0 when skip is false, so every lane takes the mix. Otherwise the mask move returns dv
// wherever the source equals the key.
VUDAV_AVX512_ROW int Direct16Row512(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s, int w,
                                    bool skip) {
    const __m512i m = _mm512_set1_epi16(static_cast<short>(Mode1Multiplier(c.Param)));
    const __m512i key = _mm512_set1_epi16(static_cast<short>(c.Key));
    int x = 0;
    for (; x + 32 <= w; x += 32, s += 64, d += 64) {
        const __m512i sv = _mm512_loadu_si512(s);
        const __m512i dv = _mm512_loadu_si512(d);
        const __mmask32 keep = skip ? _mm512_cmpeq_epi16_mask(sv, key) : 0;
        _mm512_storeu_si512(d, _mm512_mask_mov_epi16(MixBy255InPlace512(sv, dv, m), keep, dv));
    }
    return x;
}

// The 512-bit loop runs first when w is at least 32 and HasAvx512Rows reports true, and the
// 256-bit loop then works the rest. A multiple of 32 plus a multiple of 16 is still a multiple of
// 16. Pointers advance 2 bytes per pixel.
__attribute__((target("avx2"))) int Mode1Direct16RowAvx2(const BlitContext& c, std::uint8_t* d,
                                                         const std::uint8_t* s, int w, bool skip) {
    int x = 0;
    if (w >= 32 && HasAvx512Rows()) x = Direct16Row512(c, d, s, w, skip);
    return x + (skip ? Direct16Row<true>(c, d + 2 * x, s + 2 * x, w - x)
                     : Direct16Row<false>(c, d + 2 * x, s + 2 * x, w - x));
}

// The bool picks the template, so the loop itself does not branch on the key.
__attribute__((target("avx2"))) int Mode1AlphaRowAvx2(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s,
                                                      int w, bool key) {
    return key ? AlphaRow<true>(c, d, s, w) : AlphaRow<false>(c, d, s, w);
}

// The bool picks the template here as well, so the sixteen-pixel loop does not branch on the key.
__attribute__((target("avx2"))) int Mode1Alpha16RowAvx2(const BlitContext& c, std::uint8_t* d, const std::uint8_t* s,
                                                        int w, bool key) {
    return key ? Alpha16Row<true>(c, d, s, w) : Alpha16Row<false>(c, d, s, w);
}

}  // namespace VuDav::soft
#endif
