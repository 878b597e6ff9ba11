// The colour filters: every output pixel from the source pixel at the same
// place alone. Arguments are converted once per call; the premultiplied
// choice is a template argument, so the pixel loops hold no such tests.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define VUDAV_HSB_VECTOR_ROWS 1
#else
#define VUDAV_HSB_VECTOR_ROWS 0
#endif

#include "vudav/filter/graph_filter_internal.h"
#include "vudav/filter/graph_filter_soft.h"
#include "vudav/soft/blit_unscaled.h"

namespace VuDav {

using filter::ClampF;
using filter::ClampI;
using filter::ForEachPixel;
using filter::Luma12;
using filter::SameSizeImages;

namespace filter {

std::uint32_t ColorBytesFromFloats(const float* rgba, bool premultiplied) {
    auto byte = [](float v) { return ClampI(TruncateToInt32(ClampF(v * 255.0f, -1.0f, 256.0f)), 0, 255); };
    int r = byte(rgba[0]), g = byte(rgba[1]), b = byte(rgba[2]), a = byte(rgba[3]);
    if (premultiplied) {
        r = ALPHA_MUL_TABLE[r][a];
        g = ALPHA_MUL_TABLE[g][a];
        b = ALPHA_MUL_TABLE[b][a];
    }
    return static_cast<std::uint32_t>(b) | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(r) << 16 |
           static_cast<std::uint32_t>(a) << 24;
}

namespace {
std::atomic<bool> g_byteLookupAllowed{true};
}  // namespace

void AllowByteLookupRows(bool allowed) { g_byteLookupAllowed.store(allowed, std::memory_order_relaxed); }

}  // namespace filter

namespace {

// The colour channels a filter computes with: as stored, or unpremultiplied.
template <bool kPm>
inline void ReadColor(const std::uint8_t* s, int* b, int* g, int* r) {
    if constexpr (kPm) {
        const int a = s[3];
        *b = ALPHA_DIV_TABLE[s[0]][a];
        *g = ALPHA_DIV_TABLE[s[1]][a];
        *r = ALPHA_DIV_TABLE[s[2]][a];
    } else {
        *b = s[0];
        *g = s[1];
        *r = s[2];
    }
}

// Writes computed colour channels (0-255) with alpha a, premultiplied again
// when the image holds premultiplied colour.
template <bool kPm>
inline void WriteColor(std::uint8_t* d, int b, int g, int r, int a) {
    if constexpr (kPm) {
        d[0] = ALPHA_MUL_TABLE[b][a];
        d[1] = ALPHA_MUL_TABLE[g][a];
        d[2] = ALPHA_MUL_TABLE[r][a];
    } else {
        d[0] = static_cast<std::uint8_t>(b);
        d[1] = static_cast<std::uint8_t>(g);
        d[2] = static_cast<std::uint8_t>(r);
    }
    d[3] = static_cast<std::uint8_t>(a);
}

inline void Store32(std::uint8_t* d, std::uint32_t v) { std::memcpy(d, &v, 4); }

// Runs op with the premultiplied choice made once.
template <class Op>
void ForEachPixelPm(const BASEIMAGE* src, BASEIMAGE* dest, bool pm, Op op) {
    if (pm) {
        ForEachPixel(src, dest, [&](std::uint8_t* d, const std::uint8_t* s) { op.template operator()<true>(d, s); });
    } else {
        ForEachPixel(src, dest, [&](std::uint8_t* d, const std::uint8_t* s) { op.template operator()<false>(d, s); });
    }
}

#if VUDAV_HSB_VECTOR_ROWS
// ---- 512-bit rows with the byte-permute extension ---------------------------

// The byte-permute extension (512-bit lanes, a byte looked up in 128 bytes
// of two registers in one step), checked once, and allowed.
bool HasByteLookupRows() {
    static const bool has = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
                            __builtin_cpu_supports("avx512vbmi") != 0;
    return has && soft::HasAvx2Rows() && filter::g_byteLookupAllowed.load(std::memory_order_relaxed);
}

#define VUDAV_BYTE_LOOKUP_ROWS __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#endif

// ---- HSL pieces shared by brightness scale and HSB ------------------------

// Maximum, minimum and lightness of a colour, and its saturation in 1/256.
struct Lightness {
    int D, E, L, S;
};

inline Lightness MeasureLightness(int b, int g, int r) {
    Lightness m;
    m.D = b > g ? b : g;
    if (r > m.D) m.D = r;
    m.E = b < g ? b : g;
    if (r < m.E) m.E = r;
    m.L = (m.D + m.E) >> 1;
    m.S = m.D == m.E ? 0 : filter::DivideSmall((m.D - m.E) << 8, m.L <= 128 ? m.D + m.E : 512 - m.D - m.E);
    return m;
}

// Distances of each channel from the maximum, in 1/256 of the spread.
struct Distances {
    int B, G, R;
};

inline Distances MeasureDistances(int b, int g, int r, const Lightness& m) {
    const int spread = m.D - m.E;
    return {filter::DivideSmall((m.D - b) << 8, spread), filter::DivideSmall((m.D - g) << 8, spread),
            filter::DivideSmall((m.D - r) << 8, spread)};
}

// Moves a pure channel toward 128 by the saturation k (0-256 keeps it).
inline int Desaturate(int x, int k) { return x + (((128 - x) * (256 - k)) >> 8); }

// Puts a channel of a pure colour at lightness n (0-255).
inline int ApplyLightness(int x, int n) {
    return n <= 128 ? (x * 2 * n) >> 8 : x + (((255 - x) * (n - 128) * 2) >> 8);
}

// Pure colour of a hue in 1/256 sextants (0..1535).
inline void PureColorOfHue(int h, int* b, int* g, int* r) {
    const int f = h & 255;
    switch (h >> 8) {
        case 0: *b = 0, *g = f, *r = 255; break;
        case 1: *b = 0, *g = 255, *r = 255 - f; break;
        case 2: *b = f, *g = 255, *r = 0; break;
        case 3: *b = 255, *g = 255 - f, *r = 0; break;
        case 4: *b = 255, *g = 0, *r = f; break;
        default: *b = 255 - f, *g = 0, *r = 255; break;
    }
}

}  // namespace

// ---- Level's gamma table ----------------------------------------------------

namespace filter {
namespace {
struct LevelGammaTable {
    float Key = -10000000.0f;
    int Values[256];
};
LevelGammaTable LevelTable;
}  // namespace

const int* LevelGammaValues(float gamma) {
    if (!(std::fabs(LevelTable.Key - gamma) <= 0.0001f)) {
        LevelTable.Key = gamma;
        const float exponent = 1.0f / gamma;
        for (int i = 0; i < 256; ++i) {
            const float v = std::pow(static_cast<float>(i) / 255.0f, exponent) * 255.0f;
            LevelTable.Values[i] = v > 255.0f ? 255 : TruncateToInt32(v);
        }
    }
    return LevelTable.Values;
}

}  // namespace filter

// ---- The bodies --------------------------------------------------------------

int GraphFilterSoft_Mono(const BASEIMAGE* src, BASEIMAGE* dest, float cb, float cr) {
    if (!SameSizeImages(src, dest)) return -1;
    const float cbv = ClampF(cb / 200.0f, -0.5f, 0.5f);
    const float crv = ClampF(cr / 200.0f, -0.5f, 0.5f);
    const int oR = TruncateToInt32(crv * 1.402f * 255.0f * 4096.0f);
    const int oG = TruncateToInt32((-cbv * 0.34414f - crv * 0.71414f) * 255.0f * 4096.0f);
    const int oB = TruncateToInt32(cbv * 1.772f * 255.0f * 4096.0f);
    ForEachPixel(src, dest, [&](std::uint8_t* d, const std::uint8_t* s) {
        const int y = Luma12(s[0], s[1], s[2]);
        d[0] = static_cast<std::uint8_t>(ClampI((y + oB) >> 12, 0, 255));
        d[1] = static_cast<std::uint8_t>(ClampI((y + oG) >> 12, 0, 255));
        d[2] = static_cast<std::uint8_t>(ClampI((y + oR) >> 12, 0, 255));
        d[3] = s[3];
    });
    return 0;
}

int GraphFilterSoft_BrightClip(const BASEIMAGE* src, BASEIMAGE* dest, int comparison, float threshold,
                               int fillFlag, const float* fillColor, int premultiplied) {
    if (comparison != 2 && comparison != 5) return -1;
    if (fillFlag != 0 && fillColor == nullptr) return -1;
    if (!SameSizeImages(src, dest)) return -1;
    const float t = ClampF(threshold / 255.0f, 0.0f, 1.0f);
    const int limit = TruncateToInt32(t * 255.0f * 4096.0f);
    const bool fill = fillFlag != 0;
    const std::uint32_t fillBytes = fill ? filter::ColorBytesFromFloats(fillColor, premultiplied != 0) : 0;
    const bool less = comparison == 2;
    ForEachPixelPm(src, dest, premultiplied != 0, [&]<bool kPm>(std::uint8_t* d, const std::uint8_t* s) {
        int b, g, r;
        ReadColor<kPm>(s, &b, &g, &r);
        const int y = Luma12(b, g, r);
        const bool clipped = less ? y < limit : y > limit;
        if (!clipped) {
            std::memmove(d, s, 4);
        } else if (fill) {
            Store32(d, fillBytes);
        }
    });
    return 0;
}

int GraphFilterSoft_BrightnessScale(const BASEIMAGE* src, BASEIMAGE* dest, int minimum, int maximum,
                                    int premultiplied) {
    if (!SameSizeImages(src, dest)) return -1;
    const int lo = ClampI(minimum, 0, 254);
    int hi = ClampI(maximum, 1, 255);
    if (hi == lo) hi = lo + 1;
    const int scale = 1044480 / (hi - lo);
    ForEachPixelPm(src, dest, premultiplied != 0, [&]<bool kPm>(std::uint8_t* d, const std::uint8_t* s) {
        int b, g, r;
        ReadColor<kPm>(s, &b, &g, &r);
        const Lightness m = MeasureLightness(b, g, r);
        int pb = 0, pg = 0, pr = 255;
        if (m.D != m.E) {
            const Distances dist = MeasureDistances(b, g, r, m);
            if (r == m.D) {
                pr = 255;
                if (dist.B > dist.G) pb = 0, pg = dist.B - dist.G;
                else pb = dist.G - dist.B, pg = 0;
            } else if (g == m.D) {
                pg = 255;
                if (dist.R > dist.B) pb = dist.R - dist.B, pr = 0;
                else pb = 0, pr = dist.B - dist.R;
            } else {
                pb = 255;
                if (dist.G > dist.R) pg = 0, pr = dist.G - dist.R;
                else pg = dist.R - dist.G, pr = 0;
            }
        }
        pb = Desaturate(pb, m.S);
        pg = Desaturate(pg, m.S);
        pr = Desaturate(pr, m.S);
        const int n = ClampI(((m.L - lo) * scale) >> 12, 0, 255);
        const int ob = ClampI(ApplyLightness(pb, n), 0, 255);
        const int og = ClampI(ApplyLightness(pg, n), 0, 255);
        const int orr = ClampI(ApplyLightness(pr, n), 0, 255);
        WriteColor<kPm>(d, ob, og, orr, s[3]);
    });
    return 0;
}

namespace {

// The pure colour of every hue step (1/256 sextants), packed B | G << 8 |
// R << 16: one look-up in place of the sextant switch.
struct PureColorTable {
    std::uint32_t Values[1536];
    PureColorTable() {
        for (int h = 0; h < 1536; ++h) {
            int b, g, r;
            PureColorOfHue(h, &b, &g, &r);
            Values[h] = static_cast<std::uint32_t>(b) | static_cast<std::uint32_t>(g) << 8 |
                        static_cast<std::uint32_t>(r) << 16;
        }
    }
};
const PureColorTable kPureColors;

// One channel of a pure colour desaturated by k and put at lightness n, as
// Desaturate and ApplyLightness do, with the lightness test a selection.
// Selections are masks (all ones or zero), so that no branch is left.
inline int Pick(int mask, int yes, int no) { return (yes & mask) | (no & ~mask); }
inline int MaskOf(bool c) { return -static_cast<int>(c); }

inline int HsbChannel(int x, int k, int lowMask, int nLow, int nHigh) {
    const int y = Desaturate(x, k);
    const int low = (y * nLow) >> 8;
    const int high = y + (((255 - y) * nHigh) >> 8);
    return Pick(lowMask, low, high);
}

#if VUDAV_HSB_VECTOR_ROWS

// The per-call numbers of the HSB rows (see graph_filter_hsb_lanes.h), and
// the hue of each case of the channels' order, as SetHueCases makes them.
struct HsbSettings {
    int Flip, Mul, Keep, SatFactor, Shift, PureB, PureG, PureR;
    std::uint16_t HueStart[8], HueSign[8];
};

// Case (b > g) | (g > r) << 1 | (r > b) << 2 of three comparisons: its hue
// is HueStart + (q ^ HueSign) for the quotient q of the maximum's distance
// from the middle channel, that is start + q or start - q (the quotient's
// bits flipped, -q - 1, with 1 added to the start). Case 0 is a grey, whose
// quotient is 0; case 7 cannot happen. Where two channels tie, the cases on
// either side give the same hue (the quotient is then 0 or 256), so strict
// comparisons may pick either. The start, the shift added, is kept in
// 256..1791, so that the hue lies in 0..2047 and taking 1536 from the part
// above 1535 wraps it.
inline void SetHueCases(HsbSettings* c) {
    static constexpr int kStart[8] = {0, 1280, 768, 768, 256, 1280, 256, 0};
    static constexpr bool kMinus[8] = {false, true, true, false, true, false, false, false};
    for (int i = 0; i < 8; ++i) {
        int start = ((kStart[i] + c->Shift) % 1536 + 1536) % 1536;
        if (start < 256) start += 1536;
        c->HueStart[i] = static_cast<std::uint16_t>(start + (kMinus[i] ? 1 : 0));
        c->HueSign[i] = kMinus[i] ? 0xFFFF : 0;
    }
}

// The HSB rows in 128-bit lanes (every x86-64 processor) and, compiled for
// it alone, in 256-bit lanes: one body over each set of operations.
struct HsbSse2 {
    using I = __m128i;
    using F = __m128;
    static constexpr int kPixels = 8;
#define HSB_FN static inline __attribute__((always_inline))
#define HSB_ROW_FN static
#define HSB_OP(name) _mm_##name
    HSB_FN I Zero() { return _mm_setzero_si128(); }
    HSB_FN I Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    HSB_FN void Store(std::uint8_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    HSB_FN I And(I a, I b) { return _mm_and_si128(a, b); }
    HSB_FN I Or(I a, I b) { return _mm_or_si128(a, b); }
    HSB_FN I Xor(I a, I b) { return _mm_xor_si128(a, b); }
    HSB_FN I AndNot(I a, I b) { return _mm_andnot_si128(a, b); }
    // The hue (0..1535) with the shift, picked by selections: the maximum's
    // sextant (red, then green, then blue on ties) and whether its first
    // other channel is above its second give base - q, or q + base - 512.
    HSB_FN I HueOf(I b, I g, I r, I D, I spread, I q, const HsbSettings& c) {
        const I red = _mm_cmpeq_epi16(r, D);
        const I green = AndNot(red, _mm_cmpeq_epi16(g, D));
        const I above = Select16(red, _mm_cmpgt_epi16(b, g), Select16(green, _mm_cmpgt_epi16(r, b), _mm_cmpgt_epi16(g, r)));
        const I base = Select16(red, Set16(256), Select16(green, Set16(768), Set16(1280)));
        I own = Select16(above, _mm_add_epi16(q, _mm_sub_epi16(base, Set16(512))), _mm_sub_epi16(base, q));
        own = AndNot(_mm_cmpeq_epi16(spread, Zero()), own);
        own = _mm_add_epi16(own, And(_mm_srai_epi16(own, 15), Set16(1536)));
        I h = _mm_add_epi16(own, Set16(c.Shift));
        h = _mm_sub_epi16(h, And(_mm_cmpgt_epi16(h, Set16(1535)), Set16(1536)));
        return _mm_add_epi16(h, And(_mm_srai_epi16(h, 15), Set16(1536)));
    }
#include "vudav/filter/graph_filter_hsb_lanes.h"
#undef HSB_OP
#undef HSB_ROW_FN
#undef HSB_FN
};

// The whole struct, the lambdas of its rows included, is compiled for AVX2,
// so the intrinsics inline into every member.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
struct HsbAvx2 {
    using I = __m256i;
    using F = __m256;
    static constexpr int kPixels = 16;
#define HSB_FN static inline __attribute__((always_inline, target("avx2")))
#define HSB_ROW_FN static __attribute__((target("avx2")))
#define HSB_OP(name) _mm256_##name
    HSB_FN I Zero() { return _mm256_setzero_si256(); }
    HSB_FN I Load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    HSB_FN void Store(std::uint8_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    HSB_FN I And(I a, I b) { return _mm256_and_si256(a, b); }
    HSB_FN I Or(I a, I b) { return _mm256_or_si256(a, b); }
    HSB_FN I Xor(I a, I b) { return _mm256_xor_si256(a, b); }
    HSB_FN I AndNot(I a, I b) { return _mm256_andnot_si256(a, b); }
    // Eight words in both 128-bit halves.
    HSB_FN I Table8(const std::uint16_t* t) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
    }
    // The hue (0..1535) with the shift, its case's start and sign looked up
    // by a byte shuffle (see SetHueCases): the case's word index i as the
    // byte indices 2i and 2i + 1 of the tables.
    HSB_FN I HueOf(I b, I g, I r, I, I, I q, const HsbSettings& c) {
        const I index = Or(Or(And(_mm256_cmpgt_epi16(b, g), Set16(0x0202)), And(_mm256_cmpgt_epi16(g, r), Set16(0x0404))),
                           And(_mm256_cmpgt_epi16(r, b), Set16(0x0808)));
        const I bytes = _mm256_add_epi16(index, Set16(0x0100));
        const I h = _mm256_add_epi16(_mm256_shuffle_epi8(Table8(c.HueStart), bytes),
                                     Xor(q, _mm256_shuffle_epi8(Table8(c.HueSign), bytes)));
        return _mm256_sub_epi16(h, And(_mm256_cmpgt_epi16(h, Set16(1535)), Set16(1536)));
    }
#include "vudav/filter/graph_filter_hsb_lanes.h"
#undef HSB_OP
#undef HSB_ROW_FN
#undef HSB_FN
};
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// HSB 32 pixels a block in the 16-bit lanes of 512-bit registers, with the
// byte-permute extension. The bytes are the 256-bit rows' (checked on every
// colour), by fewer steps:
// - each channel is gathered into its lanes by one permute (in the order the
//   final unpacks store in); a darker brightness step (or none) gathers it
//   into the lanes' high bytes, where one high-half multiply is the step; a
//   brighter one is a byte look-up of the loaded pixels first;
// - the hue's case is an index of three comparisons (see SetHueCases),
//   whose start and sign come from two 32-entry tables;
// - the lanes become floats as the low bits of a float of a fixed exponent,
//   which also scales them by a power of two (256 x spread over a divisor
//   is spread over divisor / 256); a division of 0 by 0 (a black pixel's
//   saturation, a grey's hue) is a quiet NaN that converts to the lowest
//   integer, which the unsigned pack holds at the 0 the 256-bit rows give;
// - desaturation, x + ((128 - x)(256 - k)) >> 8, is (x k + 128 (256 - k)) >> 8,
//   and both lightness forms are (y F + G) >> 8 with F and G made once a
//   pixel: the darker (y n) >> 8 with n = 2L, the lighter
//   y + ((255 - y) n) >> 8 with n = 2L - 256, which is
//   (y (256 - n) + 255 n) >> 8. Every sum stays below 2^16.
struct Hsb512Setup {
    alignas(64) std::uint8_t Bright[256];  // the brightness step of every byte value
    alignas(64) std::uint8_t Take[4][64];  // the permutes gathering B, G, R and A into either byte of a lane
    alignas(64) std::uint16_t Hue[2][32];  // each case's hue start plus the shift, and its sign
};

// Lane j of a block holds pixel 4 x (j / 8) + j % 8 when j % 8 < 4, else
// 16 + 4 x (j / 8) + j % 8 - 4: the order unpacking two registers of lanes
// within their 128-bit quarters leaves 32 pixels in.
inline void FillHsb512Setup(Hsb512Setup* t, const HsbSettings& c) {
    for (int v = 0; v < 256; ++v) t->Bright[v] = static_cast<std::uint8_t>((((v ^ c.Flip) * c.Mul) >> 8) + (v & c.Keep));
    for (int j = 0; j < 32; ++j) {
        const int m = j % 8, pixel = m < 4 ? 4 * (j / 8) + m : 16 + 4 * (j / 8) + m - 4;
        for (int ch = 0; ch < 4; ++ch) {
            t->Take[ch][2 * j] = static_cast<std::uint8_t>(4 * pixel + ch);
            t->Take[ch][2 * j + 1] = static_cast<std::uint8_t>(4 * pixel + ch);
        }
    }
    for (int i = 0; i < 32; ++i) {
        t->Hue[0][i] = c.HueStart[i % 8];
        t->Hue[1][i] = c.HueSign[i % 8];
    }
}

// Everything down to the row, its lambdas included, is compiled for the
// extension, so the intrinsics inline into every piece.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vbmi"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vbmi")
#endif
#define HSB512_FN VUDAV_BYTE_LOOKUP_ROWS static inline __attribute__((always_inline))

HSB512_FN __m512i Set16x32(int v) { return _mm512_set1_epi16(static_cast<short>(v)); }

// The lanes of a register of 16-bit lanes (below 2^16) as floats times
// 2^(kExponent - 23), exactly, two registers of them (in the order unpacking
// within 128-bit quarters gives, which the pack of two such registers
// undoes): each lane is put under the top half of the float 2^kExponent,
// which is then taken away.
struct Floats32 {
    __m512 Lo, Hi;
};
template <int kExponent>
HSB512_FN Floats32 ToFloats(__m512i v) {
    const __m512i top = Set16x32((127 + kExponent) << 7);
    const __m512 base = _mm512_set1_ps(static_cast<float>(std::uint64_t{1} << kExponent));
    return {_mm512_sub_ps(_mm512_castsi512_ps(_mm512_unpacklo_epi16(v, top)), base),
            _mm512_sub_ps(_mm512_castsi512_ps(_mm512_unpackhi_epi16(v, top)), base)};
}

// floor(num / den) of lanes, numerators at most 256 times the divisor below
// 2^9: exact in single precision (a quotient of at most 256 is never within
// rounding of the next integer), as in the 256-bit rows; 0 / 0 gives 0 (no
// exception flag is raised). The conversions are the zero-masked forms with
// every lane kept: one compiler's plain forms start from an undefined
// register it then warns of.
HSB512_FN __m512i Quotients(const Floats32& num, const Floats32& den) {
    constexpr int kQuiet = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    const __m512 lo = _mm512_maskz_div_round_ps(0xFFFF, num.Lo, den.Lo, kQuiet);
    const __m512 hi = _mm512_maskz_div_round_ps(0xFFFF, num.Hi, den.Hi, kQuiet);
    return _mm512_packus_epi32(_mm512_maskz_cvtt_roundps_epi32(0xFFFF, lo, _MM_FROUND_NO_EXC),
                               _mm512_maskz_cvtt_roundps_epi32(0xFFFF, hi, _MM_FROUND_NO_EXC));
}

// The settings in lanes, made once a row: the saturation factor x 2, the
// fixed pure colour, and the darker brightness step's multiplier.
struct Hsb512Lanes {
    __m512i Sat2, PureB, PureG, PureR, Mul;
};

// Up to 32 unpremultiplied pixels from s to d (d may be s): bytes [0, n) of
// the two 64-byte halves, as the masks give.
template <bool kAbsolute, bool kBrighter>
HSB512_FN void Block512(const std::uint8_t* s, std::uint8_t* d, __mmask64 m0, __mmask64 m1, const Hsb512Lanes& v,
                        const __m512i* bright, const __m512i* take, const __m512i* hue) {
    const __m512i p0 = _mm512_maskz_loadu_epi8(m0, s);
    const __m512i p1 = _mm512_maskz_loadu_epi8(m1, s + 64);
    constexpr __mmask64 kLowBytes = 0x5555555555555555ull;
    __m512i b, g, r;
    if constexpr (kBrighter) {
        auto lookUp = [&](__m512i x) {
            const __m512i low = _mm512_permutex2var_epi8(bright[0], x, bright[1]);
            const __m512i high = _mm512_permutex2var_epi8(bright[2], x, bright[3]);
            return _mm512_mask_mov_epi8(low, _mm512_movepi8_mask(x), high);
        };
        const __m512i q0 = lookUp(p0), q1 = lookUp(p1);
        b = _mm512_maskz_permutex2var_epi8(kLowBytes, q0, take[0], q1);
        g = _mm512_maskz_permutex2var_epi8(kLowBytes, q0, take[1], q1);
        r = _mm512_maskz_permutex2var_epi8(kLowBytes, q0, take[2], q1);
    } else {
        // (x Mul) >> 8 as the high half of (x << 8) Mul.
        b = _mm512_mulhi_epu16(_mm512_maskz_permutex2var_epi8(~kLowBytes, p0, take[0], p1), v.Mul);
        g = _mm512_mulhi_epu16(_mm512_maskz_permutex2var_epi8(~kLowBytes, p0, take[1], p1), v.Mul);
        r = _mm512_mulhi_epu16(_mm512_maskz_permutex2var_epi8(~kLowBytes, p0, take[2], p1), v.Mul);
    }
    const __m512i aHigh = _mm512_maskz_permutex2var_epi8(~kLowBytes, p0, take[3], p1);  // alpha << 8
    const __m512i bgHigh = _mm512_max_epu16(b, g), bgLow = _mm512_min_epu16(b, g);
    const __m512i D = _mm512_max_epu16(bgHigh, r);
    const __m512i E = _mm512_min_epu16(bgLow, r);
    const __m512i sum = _mm512_add_epi16(D, E);
    const __mmask32 high = _mm512_cmpgt_epu16_mask(sum, Set16x32(257));  // lightness (D + E) / 2 above 128
    const __m512i spread = _mm512_sub_epi16(D, E);
    const Floats32 spreadF = ToFloats<23>(spread);
    const __m512i S = Quotients(spreadF, ToFloats<15>(_mm512_mask_sub_epi16(sum, high, Set16x32(512), sum)));
    const __m512i k = _mm512_min_epi16(_mm512_mulhi_epu16(_mm512_slli_epi16(S, 7), v.Sat2), Set16x32(256));
    __m512i pb = v.PureB, pg = v.PureG, pr = v.PureR;
    if constexpr (!kAbsolute) {
        const __m512i mid = _mm512_max_epu16(bgLow, _mm512_min_epu16(bgHigh, r));
        const __m512i q = Quotients(ToFloats<31>(_mm512_sub_epi16(D, mid)), spreadF);
        __m512i index = _mm512_maskz_mov_epi16(_mm512_cmpgt_epu16_mask(b, g), Set16x32(1));
        index = _mm512_mask_add_epi16(index, _mm512_cmpgt_epu16_mask(g, r), index, Set16x32(2));
        index = _mm512_mask_add_epi16(index, _mm512_cmpgt_epu16_mask(r, b), index, Set16x32(4));
        __m512i h = _mm512_add_epi16(_mm512_permutexvar_epi16(index, hue[0]),
                                     _mm512_xor_si512(q, _mm512_permutexvar_epi16(index, hue[1])));
        h = _mm512_min_epu16(h, _mm512_sub_epi16(h, Set16x32(1536)));  // 1536..2047 wrap; below, the difference is huge
        // The three ramps, their negative parts cut by unsigned saturation.
        const __m512i c255 = Set16x32(255);
        pb = _mm512_min_epu16(_mm512_min_epu16(_mm512_subs_epu16(h, Set16x32(512)), _mm512_sub_epi16(Set16x32(1535), h)),
                              c255);
        pg = _mm512_min_epu16(_mm512_min_epu16(h, _mm512_subs_epu16(Set16x32(1023), h)), c255);
        pr = _mm512_min_epu16(_mm512_max_epu16(_mm512_subs_epu16(Set16x32(511), h), _mm512_subs_epu16(h, Set16x32(1024))),
                              c255);
    }
    const __m512i C = _mm512_slli_epi16(_mm512_sub_epi16(Set16x32(256), k), 7);
    const __m512i L2 = _mm512_and_si512(sum, Set16x32(0xFFFE));
    const __m512i F = _mm512_mask_sub_epi16(L2, high, Set16x32(512), L2);
    const __m512i G = _mm512_maskz_mullo_epi16(high, _mm512_sub_epi16(L2, Set16x32(256)), Set16x32(255));
    auto finish = [&](__m512i x) {  // the result in the high byte
        const __m512i y = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(x, k), C), 8);
        return _mm512_add_epi16(_mm512_mullo_epi16(y, F), G);
    };
    // (finish(pb) >> 8) | (finish(pg) & 0xFF00) in one step.
    const __m512i bg = _mm512_ternarylogic_epi32(_mm512_srli_epi16(finish(pb), 8), finish(pg), Set16x32(0xFF00), 0xF8);
    const __m512i ra = _mm512_or_si512(_mm512_srli_epi16(finish(pr), 8), aHigh);
    _mm512_mask_storeu_epi8(d, m0, _mm512_unpacklo_epi16(bg, ra));
    _mm512_mask_storeu_epi8(d + 64, m1, _mm512_unpackhi_epi16(bg, ra));
}

template <bool kAbsolute, bool kBrighter>
VUDAV_BYTE_LOOKUP_ROWS void HsbRow512Of(const std::uint8_t* s, std::uint8_t* d, int w, const HsbSettings& c,
                                        const Hsb512Setup& t) {
    const __m512i bright[4] = {_mm512_load_si512(t.Bright), _mm512_load_si512(t.Bright + 64),
                               _mm512_load_si512(t.Bright + 128), _mm512_load_si512(t.Bright + 192)};
    const __m512i take[4] = {_mm512_load_si512(t.Take[0]), _mm512_load_si512(t.Take[1]),
                             _mm512_load_si512(t.Take[2]), _mm512_load_si512(t.Take[3])};
    const __m512i hue[2] = {_mm512_load_si512(t.Hue[0]), _mm512_load_si512(t.Hue[1])};
    const Hsb512Lanes v{Set16x32(c.SatFactor << 1), Set16x32(c.PureB), Set16x32(c.PureG), Set16x32(c.PureR),
                        Set16x32(c.Mul)};
    const __mmask64 all = ~__mmask64{0};
    int x = 0;
    // Two blocks a turn measured 5-10% faster: the two chains of a turn overlap.
#pragma GCC unroll 2
    for (; x + 32 <= w; x += 32)
        Block512<kAbsolute, kBrighter>(s + 4 * x, d + 4 * x, all, all, v, bright, take, hue);
    if (x < w) {
        const int bytes = 4 * (w - x);  // 4..124
        const __mmask64 m0 = bytes >= 64 ? all : all >> (64 - bytes);
        const __mmask64 m1 = bytes > 64 ? all >> (128 - bytes) : 0;
        Block512<kAbsolute, kBrighter>(s + 4 * x, d + 4 * x, m0, m1, v, bright, take, hue);
    }
}

// A brighter step (Flip set) looks the bytes up; a darker one, or none
// (Mul 256), multiplies.
template <bool kAbsolute>
VUDAV_BYTE_LOOKUP_ROWS void HsbRow512(const std::uint8_t* s, std::uint8_t* d, int w, const HsbSettings& c,
                                      const Hsb512Setup& t) {
    if (c.Flip != 0) HsbRow512Of<kAbsolute, true>(s, d, w, c, t);
    else HsbRow512Of<kAbsolute, false>(s, d, w, c, t);
}

#undef HSB512_FN
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// The widest rows the processor runs, picked once a call.
template <bool kAbsolute>
struct HsbRows {
    enum class Width { k128, k256, k512 } Lanes;
    HsbSettings Settings;
    Hsb512Setup Wide;
    explicit HsbRows(const HsbSettings& c)
        : Lanes(HasByteLookupRows() ? Width::k512 : (soft::HasAvx2Rows() ? Width::k256 : Width::k128)),
          Settings(c) {
        if (Lanes == Width::k512) FillHsb512Setup(&Wide, c);
    }
    void Run(const std::uint8_t* s, std::uint8_t* d, int w) const {
        switch (Lanes) {
            case Width::k512: HsbRow512<kAbsolute>(s, d, w, Settings, Wide); break;
            case Width::k256: HsbAvx2::Row<kAbsolute>(s, d, w, Settings); break;
            default: HsbSse2::Row<kAbsolute>(s, d, w, Settings); break;
        }
    }
};

template <bool kPm, bool kAbsolute>
void HsbPixels(const BASEIMAGE* src, BASEIMAGE* dest, int step, int shift, int satFactor) {
    const std::uint32_t fixed = kPureColors.Values[kAbsolute ? shift : 0];
    HsbSettings settings{step > 0 ? 255 : 0,
                         step > 0 ? step : step + 256,
                         step > 0 ? -1 : 0,
                         satFactor,
                         shift,
                         static_cast<int>(fixed & 0xFF),
                         static_cast<int>((fixed >> 8) & 0xFF),
                         static_cast<int>(fixed >> 16),
                         {},
                         {}};
    SetHueCases(&settings);
    const HsbRows<kAbsolute> rows(settings);
    const int w = src->Width;
    for (int yy = 0; yy < src->Height; ++yy) {
        const std::uint8_t* s = filter::Row(src, yy);
        std::uint8_t* d = filter::Row(dest, yy);
        if constexpr (!kPm) {
            rows.Run(s, d, w);
        } else {
            // Unpremultiplied a piece at a time, filtered, premultiplied again.
            constexpr int kPiece = 256;
            std::uint8_t piece[kPiece * 4];
            for (int x0 = 0; x0 < w; x0 += kPiece) {
                const int n = w - x0 < kPiece ? w - x0 : kPiece;
                const std::uint8_t* ps = s + 4 * x0;
                for (int i = 0; i < n; ++i) {
                    int b, g, r;
                    ReadColor<true>(ps + 4 * i, &b, &g, &r);
                    piece[4 * i] = static_cast<std::uint8_t>(b);
                    piece[4 * i + 1] = static_cast<std::uint8_t>(g);
                    piece[4 * i + 2] = static_cast<std::uint8_t>(r);
                    piece[4 * i + 3] = ps[4 * i + 3];
                }
                rows.Run(piece, piece, n);
                std::uint8_t* pd = d + 4 * x0;
                for (int i = 0; i < n; ++i) {
                    const std::uint8_t* q = piece + 4 * i;
                    WriteColor<true>(pd + 4 * i, q[0], q[1], q[2], q[3]);
                }
            }
        }
    }
}

#else

// HSB's pixel loop with no branch a picture's pixels can defeat: the
// brightness step from a table, both lightness divisions and all three
// distances computed whatever the colour (a zero spread gives zero through
// the reciprocal table's zero entry, as the skipped steps gave), the hue's
// case picked by selections and its pure colour looked up.
template <bool kPm, bool kAbsolute>
void HsbPixels(const BASEIMAGE* src, BASEIMAGE* dest, int step, int shift, int satFactor) {
    // Per call: each channel's brightness step, and the saturation scale of
    // every saturation (0..256), held at 256.
    std::uint8_t bright[256];
    for (int v = 0; v < 256; ++v)
        bright[v] = static_cast<std::uint8_t>(step > 0 ? v + (((255 - v) * step) >> 8) : (v * (step + 256)) >> 8);
    std::uint16_t kOfS[257];
    for (int S = 0; S <= 256; ++S) {
        const int k = (satFactor * S) >> 8;
        kOfS[S] = static_cast<std::uint16_t>(k > 256 ? 256 : k);
    }
    const int w = src->Width;
    const std::uint32_t fixed = kPureColors.Values[kAbsolute ? shift : 0];
    for (int yy = 0; yy < src->Height; ++yy) {
        const std::uint8_t* s = filter::Row(src, yy);
        std::uint8_t* d = filter::Row(dest, yy);
        for (int x = 0; x < w; ++x, s += 4, d += 4) {
            int b0, g0, r0;
            ReadColor<kPm>(s, &b0, &g0, &r0);
            const int a = s[3];
            const int b = bright[b0], g = bright[g0], r = bright[r0];
            const int hi1 = b > g ? b : g;
            const int D = r > hi1 ? r : hi1;
            const int lo1 = b < g ? b : g;
            const int E = r < lo1 ? r : lo1;
            const int L = (D + E) >> 1;
            const int lowMask = MaskOf(L <= 128);
            const int S = filter::DivideSmall((D - E) << 8, Pick(lowMask, D + E, 512 - D - E));
            std::uint32_t pure = fixed;
            if constexpr (!kAbsolute) {
                const int spread = D - E;
                const int dB = filter::DivideSmall((D - b) << 8, spread);
                const int dG = filter::DivideSmall((D - g) << 8, spread);
                const int dR = filter::DivideSmall((D - r) << 8, spread);
                const int redMask = MaskOf(r == D);
                const int greenMask = MaskOf(g == D) & ~redMask;
                int own = Pick(redMask, dB - dG, Pick(greenMask, dR - dB + 512, dG - dR + 1024));
                own += (own >> 31) & 1536;
                int h = own + shift;
                h -= MaskOf(h >= 1536) & 1536;
                h += (h >> 31) & 1536;
                pure = kPureColors.Values[h];
            }
            const int k = kOfS[S];
            const int nLow = 2 * L, nHigh = (L - 128) * 2;
            const int ob = HsbChannel(static_cast<int>(pure & 0xFF), k, lowMask, nLow, nHigh);
            const int og = HsbChannel(static_cast<int>((pure >> 8) & 0xFF), k, lowMask, nLow, nHigh);
            const int orr = HsbChannel(static_cast<int>(pure >> 16), k, lowMask, nLow, nHigh);
            WriteColor<kPm>(d, ob, og, orr, a);
        }
    }
}

#endif

}  // namespace

int GraphFilterSoft_HSB(const BASEIMAGE* src, BASEIMAGE* dest, int hueType, float hue, float saturation,
                        float brightness, int premultiplied) {
    if (!SameSizeImages(src, dest)) return -1;
    const float hueTurn = hueType == 0 ? ClampF(hue / 360.0f, -0.5f, 0.5f) : ClampF(hue / 360.0f, 0.0f, 1.0f);
    const float sat = ClampF(saturation / 100.0f, -1.0f, 1.0f);
    int shift = TruncateToInt32(hueTurn * 6.0f * 256.0f);
    if (hueType == 1 && shift >= 1536) shift -= 1536;
    const int satFactor = TruncateToInt32((sat > 0.0f ? sat * 5.0f : sat) * 256.0f) + 256;
    // A brightness past +-100% would push channels out of 0..255 and the
    // stored bytes would wrap; the step is held at white and black.
    const int step = TruncateToInt32(ClampF(brightness / 100.0f * 256.0f, -256.0f, 256.0f));
    const bool absolute = hueType == 1;
    const bool pm = premultiplied != 0;
    if (absolute) {
        if (pm) HsbPixels<true, true>(src, dest, step, shift, satFactor);
        else HsbPixels<false, true>(src, dest, step, shift, satFactor);
    } else {
        if (pm) HsbPixels<true, false>(src, dest, step, shift, satFactor);
        else HsbPixels<false, false>(src, dest, step, shift, satFactor);
    }
    return 0;
}

int GraphFilterSoft_Invert(const BASEIMAGE* src, BASEIMAGE* dest, int premultiplied) {
    if (!SameSizeImages(src, dest)) return -1;
    if (premultiplied == 0) {
        // Four pixels' colour bytes flipped at a time; the compiler makes
        // vector rows of this.
        const int w = src->Width;
        for (int y = 0; y < src->Height; ++y) {
            const std::uint8_t* s = filter::Row(src, y);
            std::uint8_t* d = filter::Row(dest, y);
            for (int x = 0; x < w; ++x) {
                std::uint32_t v;
                std::memcpy(&v, s + 4 * x, 4);
                v ^= 0x00FFFFFFu;
                std::memcpy(d + 4 * x, &v, 4);
            }
        }
        return 0;
    }
    ForEachPixel(src, dest, [](std::uint8_t* d, const std::uint8_t* s) {
        const int a = s[3];
        d[0] = ALPHA_MUL_TABLE[255 - ALPHA_DIV_TABLE[s[0]][a]][a];
        d[1] = ALPHA_MUL_TABLE[255 - ALPHA_DIV_TABLE[s[1]][a]][a];
        d[2] = ALPHA_MUL_TABLE[255 - ALPHA_DIV_TABLE[s[2]][a]][a];
        d[3] = static_cast<std::uint8_t>(a);
    });
    return 0;
}

namespace {

// One row of straight (not premultiplied) pixels through a byte map of the
// colour channels, alpha kept; the row may be its own destination.
void LevelRowScalar(const std::uint8_t* s, std::uint8_t* d, int w, const std::uint8_t* map) {
    for (int x = 0; x < w; ++x) {
        std::uint32_t v;
        std::memcpy(&v, s + 4 * x, 4);
        v = (v & 0xFF000000u) | map[v & 0xFF] | static_cast<std::uint32_t>(map[(v >> 8) & 0xFF]) << 8 |
            static_cast<std::uint32_t>(map[(v >> 16) & 0xFF]) << 16;
        std::memcpy(d + 4 * x, &v, 4);
    }
}

#if VUDAV_HSB_VECTOR_ROWS

// Level's map: the byte-permute extension looks a byte up in 128 bytes of
// two registers in one step: the whole map is two such look-ups, picked by
// each byte's top bit, sixteen pixels at a time.

// The map's four quarters.
struct ByteMap {
    __m512i Low0, Low1, High0, High1;
};

// Sixteen pixels' colour bytes through the map, alpha bytes kept.
VUDAV_BYTE_LOOKUP_ROWS __attribute__((always_inline)) inline void MapSixteen(const ByteMap& m,
                                                                             const std::uint8_t* s,
                                                                             std::uint8_t* d, __mmask64 bytes) {
    // Bytes B, G and R of every pixel; A keeps the source's byte.
    const __mmask64 colour = 0x7777777777777777ull;
    const __m512i v = _mm512_maskz_loadu_epi8(bytes, s);
    const __m512i low = _mm512_permutex2var_epi8(m.Low0, v, m.Low1);
    const __m512i high = _mm512_permutex2var_epi8(m.High0, v, m.High1);
    const __m512i mapped = _mm512_mask_mov_epi8(low, _mm512_movepi8_mask(v), high);
    _mm512_mask_storeu_epi8(d, bytes, _mm512_mask_mov_epi8(v, colour, mapped));
}

VUDAV_BYTE_LOOKUP_ROWS void LevelRowByteLookup(const std::uint8_t* s, std::uint8_t* d, int w,
                                               const std::uint8_t* map) {
    const ByteMap m{_mm512_loadu_si512(map), _mm512_loadu_si512(map + 64), _mm512_loadu_si512(map + 128),
                    _mm512_loadu_si512(map + 192)};
    int x = 0;
    for (; x + 16 <= w; x += 16) MapSixteen(m, s + 4 * x, d + 4 * x, ~__mmask64{0});
    if (x < w) MapSixteen(m, s + 4 * x, d + 4 * x, (~__mmask64{0}) >> (64 - 4 * (w - x)));
}

#endif

void LevelRow(const std::uint8_t* s, std::uint8_t* d, int w, const std::uint8_t* map) {
#if VUDAV_HSB_VECTOR_ROWS
    if (HasByteLookupRows()) {
        LevelRowByteLookup(s, d, w, map);
        return;
    }
#endif
    LevelRowScalar(s, d, w, map);
}

}  // namespace

int GraphFilterSoft_Level(const BASEIMAGE* src, BASEIMAGE* dest, float minimum, float maximum, float gamma,
                          float outputMinimum, float outputMaximum, int premultiplied) {
    if (!SameSizeImages(src, dest)) return -1;
    const float inMin = ClampF(minimum / 255.0f, 0.0f, 1.0f);
    const float inMax = ClampF(maximum / 255.0f, 0.0f, 1.0f);
    const float gammaV = !(gamma >= 0.001f) ? 0.001f : gamma;
    const float outMin = ClampF(outputMinimum / 255.0f, 0.0f, 1.0f);
    const float outMax = ClampF(outputMaximum / 255.0f, 0.0f, 1.0f);
    const float inLow = inMin < inMax ? inMin : inMax;
    const float outLow = outMin < outMax ? outMin : outMax;
    const int* table = filter::LevelGammaValues(gammaV);
    const int lo = TruncateToInt32(inLow * 255.0f);
    const int range = TruncateToInt32(inMax * 255.0f) - lo;
    const int oLo = TruncateToInt32(outLow * 255.0f);
    const int oRange = TruncateToInt32(outMax * 255.0f) - oLo;
    // The whole mapping is one 256-entry lookup, made once per call. An
    // empty input range (which would divide by zero) is a step at the
    // minimum: values at or below it take the table's first entry, values
    // above it the last.
    std::uint8_t map[256];
    for (int c = 0; c < 256; ++c) {
        int g;
        if (range == 0) {
            g = c <= lo ? table[0] : table[255];
        } else {
            const int i = (c - lo) * 256 / range;
            g = i < 0 ? table[0] : (i > 255 ? table[255] : table[i]);
        }
        map[c] = static_cast<std::uint8_t>((g * oRange + (oLo << 8)) >> 8);
    }
    if (premultiplied != 0) {
        ForEachPixel(src, dest, [&](std::uint8_t* d, const std::uint8_t* s) {
            int b, g, r;
            ReadColor<true>(s, &b, &g, &r);
            WriteColor<true>(d, map[b], map[g], map[r], s[3]);
        });
        return 0;
    }
    const int w = src->Width;
    for (int y = 0; y < src->Height; ++y) LevelRow(filter::Row(src, y), filter::Row(dest, y), w, map);
    return 0;
}

int GraphFilterSoft_TwoColor(const BASEIMAGE* src, BASEIMAGE* dest, float threshold, const float* lowColor,
                             const float* highColor, int premultiplied) {
    if (lowColor == nullptr || highColor == nullptr) return -1;
    if (!SameSizeImages(src, dest)) return -1;
    const int limit = TruncateToInt32(ClampF(threshold * 4096.0f, -1.0f, 2.0e9f));
    const std::uint32_t low = filter::ColorBytesFromFloats(lowColor, premultiplied != 0);
    const std::uint32_t high = filter::ColorBytesFromFloats(highColor, premultiplied != 0);
    ForEachPixelPm(src, dest, premultiplied != 0, [&]<bool kPm>(std::uint8_t* d, const std::uint8_t* s) {
        int b, g, r;
        ReadColor<kPm>(s, &b, &g, &r);
        Store32(d, Luma12(b, g, r) < limit ? low : high);
    });
    return 0;
}

int GraphFilterSoft_GradientMap(const BASEIMAGE* src, BASEIMAGE* dest, const BASEIMAGE* map, int reverse,
                                int premultiplied) {
    if (!filter::IsPixelImage(map) || !SameSizeImages(src, dest)) return -1;
    std::uint32_t table[256];
    const std::uint8_t* first = filter::Row(map, 0);
    for (int i = 0; i < 256; ++i) {
        const int x = static_cast<int>((static_cast<std::int64_t>(i) * map->Width) >> 8);
        std::uint8_t px[4];
        std::memcpy(px, first + 4 * x, 4);
        if (premultiplied != 0) {
            px[0] = ALPHA_MUL_TABLE[px[0]][px[3]];
            px[1] = ALPHA_MUL_TABLE[px[1]][px[3]];
            px[2] = ALPHA_MUL_TABLE[px[2]][px[3]];
        }
        std::memcpy(&table[reverse != 0 ? 255 - i : i], px, 4);
    }
    ForEachPixelPm(src, dest, premultiplied != 0, [&]<bool kPm>(std::uint8_t* d, const std::uint8_t* s) {
        int b, g, r;
        ReadColor<kPm>(s, &b, &g, &r);
        Store32(d, table[Luma12(b, g, r) >> 12]);
    });
    return 0;
}

int GraphFilterSoft_Replacement(const BASEIMAGE* src, BASEIMAGE* dest, std::uint32_t targetColor,
                                std::uint32_t newColor, int premultiplied) {
    if (!SameSizeImages(src, dest)) return -1;
    std::uint32_t written = newColor;
    if (premultiplied != 0) {
        std::uint8_t px[4];
        std::memcpy(px, &newColor, 4);
        px[0] = ALPHA_MUL_TABLE[px[0]][px[3]];
        px[1] = ALPHA_MUL_TABLE[px[1]][px[3]];
        px[2] = ALPHA_MUL_TABLE[px[2]][px[3]];
        std::memcpy(&written, px, 4);
    }
    ForEachPixelPm(src, dest, premultiplied != 0, [&]<bool kPm>(std::uint8_t* d, const std::uint8_t* s) {
        int b, g, r;
        ReadColor<kPm>(s, &b, &g, &r);
        const std::uint32_t seen = static_cast<std::uint32_t>(b) | static_cast<std::uint32_t>(g) << 8 |
                                   static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(s[3]) << 24;
        if (seen == targetColor) Store32(d, written);
        else std::memmove(d, s, 4);
    });
    return 0;
}

int GraphFilterSoft_PremultipliedAlpha(const BASEIMAGE* src, BASEIMAGE* dest) {
    if (!SameSizeImages(src, dest)) return -1;
    ForEachPixel(src, dest, [](std::uint8_t* d, const std::uint8_t* s) {
        const int a = s[3];
        d[0] = static_cast<std::uint8_t>((s[0] * a) >> 8);
        d[1] = static_cast<std::uint8_t>((s[1] * a) >> 8);
        d[2] = static_cast<std::uint8_t>((s[2] * a) >> 8);
        d[3] = static_cast<std::uint8_t>(a);
    });
    return 0;
}

int GraphFilterSoft_InterpolatedAlpha(const BASEIMAGE* src, BASEIMAGE* dest) {
    if (!SameSizeImages(src, dest)) return -1;
    ForEachPixel(src, dest, [](std::uint8_t* d, const std::uint8_t* s) {
        const int a = s[3];
        for (int c = 0; c < 3; ++c) {
            const int v = a == 0 ? 0 : s[c] * 255 / a;
            d[c] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
        }
        d[3] = static_cast<std::uint8_t>(a);
    });
    return 0;
}

}  // namespace VuDav
