// The conversion rows of movie frames. The vector rows do the plain rows'
// arithmetic exactly: the table road's steps are linear (19,070 x (Y - 16)
// and so on, in 14-bit fixed point), so they are products summed in 32 bits
// and shifted; the formula road does the same single-precision products and
// sums in the same order, truncated toward zero. Packing with saturation
// gives the plain rows' clamps to 0-255.
#include "vudav/movie/theora_rows_internal.h"

#include <atomic>

#include "vudav/image/base_image.h"

#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VUDAV_MOVIE_HAVE_VECTOR_ROWS 1
#include <immintrin.h>
#else
#define VUDAV_MOVIE_HAVE_VECTOR_ROWS 0
#endif

namespace VuDav::movie {

namespace {

// The table steps per unit: Luma 19,070 per step of Y, the chroma terms
// per step of U or V from 128. BlueFromU's 33,062 does not fit a signed
// 16-bit factor, so the rows take half of it twice.
constexpr int kLumaStep = 19070;
constexpr int kRedFromV = 26148;
constexpr int kGreenFromU = -6406;
constexpr int kGreenFromV = -13320;
constexpr int kHalfBlueFromU = 16531;

inline std::uint8_t ClampRow255(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
inline std::uint8_t ClampRowFloat(float f) {
    // Truncation toward zero, then the clamp; out-of-range values never reach
    // the conversion to int.
    if (!(f > 0.0f)) return 0;
    if (f >= 255.0f) return 255;
    return static_cast<std::uint8_t>(static_cast<int>(f));
}

void TableRowPlain(const std::uint8_t* y, const std::uint8_t* uv, std::uint8_t* out, int from, int width) {
    const YUV_TO_RGB_TABLES_T& t = YUV_TO_RGB_TABLES;
    for (int x = from; x < width; ++x) {
        const int cx = x >> 1;
        const int u = uv[2 * cx], v = uv[2 * cx + 1];
        const int luma = t.Luma[y[x]];
        out[4 * x + 0] = ClampRow255((luma + t.BlueFromU[u]) >> 14);
        out[4 * x + 1] = ClampRow255((luma + t.GreenFromU[u] + t.GreenFromV[v]) >> 14);
        out[4 * x + 2] = ClampRow255((luma + t.RedFromV[v]) >> 14);
        out[4 * x + 3] = 255;
    }
}

void FormulaRowPlain(const std::uint8_t* y, const std::uint8_t* uv, int uvWidth, std::uint8_t* out, int from,
                     int width, int shiftX) {
    for (int x = from; x < width; ++x) {
        int cx = x >> shiftX;
        if (cx >= uvWidth) cx = uvWidth - 1;
        const int u = uv[2 * cx], v = uv[2 * cx + 1];
        const float yf = static_cast<float>(y[x] - 16) * 1.164f;
        const float uf = static_cast<float>(u - 128), vf = static_cast<float>(v - 128);
        out[4 * x + 0] = ClampRowFloat(yf + 2.018f * uf);
        out[4 * x + 1] = ClampRowFloat(yf - 0.391f * uf - 0.813f * vf);
        out[4 * x + 2] = ClampRowFloat(yf + 1.596f * vf);
        out[4 * x + 3] = 255;
    }
}

#if VUDAV_MOVIE_HAVE_VECTOR_ROWS

// ---- 128 bits: eight pixels a step -----------------------------------------

// Eight pixels' blue, green and red as signed 16-bit values, held to 0-255
// and stored as blue, green, red, 255.
inline void StoreEightSse2(__m128i b, __m128i g, __m128i r, std::uint8_t* out) {
    const __m128i br = _mm_packus_epi16(b, r);
    const __m128i ga = _mm_packus_epi16(g, _mm_set1_epi16(255));
    const __m128i bg = _mm_unpacklo_epi8(br, ga);
    const __m128i ra = _mm_unpackhi_epi8(br, ga);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg, ra));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(bg, ra));
}

inline __m128i LoadEightBytes(const std::uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// The sum of a luma and a chroma term, shifted down by 14, for pixels
// 0-3 and 4-7, packed to 16 bits.
inline __m128i ShiftedSse2(__m128i lumaLo, __m128i lumaHi, __m128i term) {
    const __m128i lo = _mm_srai_epi32(_mm_add_epi32(lumaLo, _mm_unpacklo_epi32(term, term)), 14);
    const __m128i hi = _mm_srai_epi32(_mm_add_epi32(lumaHi, _mm_unpackhi_epi32(term, term)), 14);
    return _mm_packs_epi32(lo, hi);
}

int TableRowSse2(const std::uint8_t* y, const std::uint8_t* uv, std::uint8_t* out, int width) {
    const __m128i lumaStep = _mm_set1_epi16(kLumaStep);
    const __m128i sixteen = _mm_set1_epi16(16), mid = _mm_set1_epi16(128);
    const __m128i blue = _mm_setr_epi16(kHalfBlueFromU, 0, kHalfBlueFromU, 0, kHalfBlueFromU, 0, kHalfBlueFromU, 0);
    const __m128i green = _mm_setr_epi16(kGreenFromU, kGreenFromV, kGreenFromU, kGreenFromV, kGreenFromU,
                                         kGreenFromV, kGreenFromU, kGreenFromV);
    const __m128i red = _mm_setr_epi16(0, kRedFromV, 0, kRedFromV, 0, kRedFromV, 0, kRedFromV);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i l = _mm_sub_epi16(LoadEightBytes(y + x), sixteen);
        const __m128i pl = _mm_mullo_epi16(l, lumaStep), ph = _mm_mulhi_epi16(l, lumaStep);
        const __m128i lumaLo = _mm_unpacklo_epi16(pl, ph), lumaHi = _mm_unpackhi_epi16(pl, ph);
        // Four U, V pairs, one per two pixels.
        const __m128i c = _mm_sub_epi16(LoadEightBytes(uv + x), mid);
        const __m128i b = ShiftedSse2(lumaLo, lumaHi, _mm_slli_epi32(_mm_madd_epi16(c, blue), 1));
        const __m128i g = ShiftedSse2(lumaLo, lumaHi, _mm_madd_epi16(c, green));
        const __m128i r = ShiftedSse2(lumaLo, lumaHi, _mm_madd_epi16(c, red));
        StoreEightSse2(b, g, r, out + 4 * x);
    }
    return x;
}

// Four pixels of the formula from their luma (as 32-bit) and U, V (each a
// 32-bit lane: U low, V high), as truncated 32-bit blue, green, red.
struct FourSse2 {
    __m128i B, G, R;
};
inline FourSse2 FormulaFourSse2(__m128i luma, __m128i pairs) {
    const __m128i low16 = _mm_set1_epi32(0xFFFF);
    const __m128 yf = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(luma, _mm_set1_epi32(16))), _mm_set1_ps(1.164f));
    const __m128i mid = _mm_set1_epi32(128);
    const __m128 uf = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_and_si128(pairs, low16), mid));
    const __m128 vf = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(pairs, 16), mid));
    FourSse2 f;
    f.B = _mm_cvttps_epi32(_mm_add_ps(yf, _mm_mul_ps(_mm_set1_ps(2.018f), uf)));
    f.G = _mm_cvttps_epi32(_mm_sub_ps(_mm_sub_ps(yf, _mm_mul_ps(_mm_set1_ps(0.391f), uf)),
                                      _mm_mul_ps(_mm_set1_ps(0.813f), vf)));
    f.R = _mm_cvttps_epi32(_mm_add_ps(yf, _mm_mul_ps(_mm_set1_ps(1.596f), vf)));
    return f;
}

// The formula for pixels whose chroma samples all lie in the row (the
// caller's width says so).
int FormulaRowSse2(const std::uint8_t* y, const std::uint8_t* uv, std::uint8_t* out, int width, int shiftX) {
    const __m128i zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i l = LoadEightBytes(y + x);
        __m128i pairsLo, pairsHi;  // the U, V pairs of pixels 0-3 and 4-7
        if (shiftX == 0) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(uv + 2 * x));
            pairsLo = _mm_unpacklo_epi8(c, zero);
            pairsHi = _mm_unpackhi_epi8(c, zero);
        } else {
            const __m128i c = LoadEightBytes(uv + x);
            pairsLo = _mm_unpacklo_epi32(c, c);
            pairsHi = _mm_unpackhi_epi32(c, c);
        }
        const FourSse2 lo = FormulaFourSse2(_mm_unpacklo_epi16(l, zero), pairsLo);
        const FourSse2 hi = FormulaFourSse2(_mm_unpackhi_epi16(l, zero), pairsHi);
        StoreEightSse2(_mm_packs_epi32(lo.B, hi.B), _mm_packs_epi32(lo.G, hi.G), _mm_packs_epi32(lo.R, hi.R),
                       out + 4 * x);
    }
    return x;
}

// ---- 256 bits: sixteen pixels a step ---------------------------------------

// Sixteen pixels' blue, green and red as signed 16-bit values in order,
// stored as blue, green, red, 255. The packs and unpacks work within each
// 128-bit half, so the halves hold pixels 0-3 / 8-11 and 4-7 / 12-15 until
// the last step puts them back in order.
__attribute__((target("avx2"))) inline void StoreSixteenAvx2(__m256i b, __m256i g, __m256i r, std::uint8_t* out) {
    const __m256i br = _mm256_packus_epi16(b, r);
    const __m256i ga = _mm256_packus_epi16(g, _mm256_set1_epi16(255));
    const __m256i bg = _mm256_unpacklo_epi8(br, ga);
    const __m256i ra = _mm256_unpackhi_epi8(br, ga);
    const __m256i lo = _mm256_unpacklo_epi16(bg, ra), hi = _mm256_unpackhi_epi16(bg, ra);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
}

__attribute__((target("avx2"))) inline __m256i ShiftedAvx2(__m256i lumaA, __m256i lumaB, __m256i term) {
    const __m256i a = _mm256_srai_epi32(_mm256_add_epi32(lumaA, _mm256_unpacklo_epi32(term, term)), 14);
    const __m256i b = _mm256_srai_epi32(_mm256_add_epi32(lumaB, _mm256_unpackhi_epi32(term, term)), 14);
    return _mm256_packs_epi32(a, b);
}

__attribute__((target("avx2"))) int TableRowAvx2(const std::uint8_t* y, const std::uint8_t* uv, std::uint8_t* out,
                                                 int width) {
    const __m256i lumaStep = _mm256_set1_epi16(kLumaStep);
    const __m256i sixteen = _mm256_set1_epi16(16), mid = _mm256_set1_epi16(128);
    const __m256i blue = _mm256_set1_epi32(kHalfBlueFromU & 0xFFFF);
    const __m256i green = _mm256_set1_epi32(static_cast<int>((static_cast<unsigned>(kGreenFromV) << 16) |
                                                             (static_cast<unsigned>(kGreenFromU) & 0xFFFFu)));
    const __m256i red = _mm256_set1_epi32(static_cast<int>(static_cast<unsigned>(kRedFromV) << 16));
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i l = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x))), sixteen);
        const __m256i pl = _mm256_mullo_epi16(l, lumaStep), ph = _mm256_mulhi_epi16(l, lumaStep);
        // Halves: pixels 0-3 | 8-11, and 4-7 | 12-15.
        const __m256i lumaA = _mm256_unpacklo_epi16(pl, ph), lumaB = _mm256_unpackhi_epi16(pl, ph);
        // Eight U, V pairs: the terms of pairs 0-3 | 4-7.
        const __m256i c = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(uv + x))), mid);
        const __m256i b = ShiftedAvx2(lumaA, lumaB, _mm256_slli_epi32(_mm256_madd_epi16(c, blue), 1));
        const __m256i g = ShiftedAvx2(lumaA, lumaB, _mm256_madd_epi16(c, green));
        const __m256i r = ShiftedAvx2(lumaA, lumaB, _mm256_madd_epi16(c, red));
        StoreSixteenAvx2(b, g, r, out + 4 * x);
    }
    return x;
}

struct EightAvx2 {
    __m256i B, G, R;
};
__attribute__((target("avx2"))) inline EightAvx2 FormulaEightAvx2(__m256i luma, __m256i pairs) {
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    const __m256 yf =
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(luma, _mm256_set1_epi32(16))), _mm256_set1_ps(1.164f));
    const __m256i mid = _mm256_set1_epi32(128);
    const __m256 uf = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_and_si256(pairs, low16), mid));
    const __m256 vf = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_srli_epi32(pairs, 16), mid));
    EightAvx2 f;
    f.B = _mm256_cvttps_epi32(_mm256_add_ps(yf, _mm256_mul_ps(_mm256_set1_ps(2.018f), uf)));
    f.G = _mm256_cvttps_epi32(_mm256_sub_ps(_mm256_sub_ps(yf, _mm256_mul_ps(_mm256_set1_ps(0.391f), uf)),
                                            _mm256_mul_ps(_mm256_set1_ps(0.813f), vf)));
    f.R = _mm256_cvttps_epi32(_mm256_add_ps(yf, _mm256_mul_ps(_mm256_set1_ps(1.596f), vf)));
    return f;
}

// Eight pixels' U, V pairs, one 32-bit lane each, in order.
__attribute__((target("avx2"))) inline __m256i PairsAvx2(const std::uint8_t* uv, int x, int shiftX) {
    if (shiftX == 0)
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(uv + 2 * x)));
    const __m256i four = _mm256_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(uv + x)));
    return _mm256_permutevar8x32_epi32(four, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
}

// Pixels 0-7 and 8-15 as 32-bit values packed to sixteen 16-bit values in
// order: the pack leaves 0-3, 8-11 | 4-7, 12-15, so its 64-bit pieces go
// back in order.
__attribute__((target("avx2"))) inline __m256i PackInOrderAvx2(__m256i lo, __m256i hi) {
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);
}

__attribute__((target("avx2"))) int FormulaRowAvx2(const std::uint8_t* y, const std::uint8_t* uv, std::uint8_t* out,
                                                   int width, int shiftX) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const EightAvx2 a = FormulaEightAvx2(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + x))), PairsAvx2(uv, x, shiftX));
        const EightAvx2 b =
            FormulaEightAvx2(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + x + 8))),
                             PairsAvx2(uv, x + 8, shiftX));
        StoreSixteenAvx2(PackInOrderAvx2(a.B, b.B), PackInOrderAvx2(a.G, b.G), PackInOrderAvx2(a.R, b.R),
                         out + 4 * x);
    }
    return x;
}

#endif

}  // namespace

namespace {
std::atomic<int> RowLevelLimit{static_cast<int>(THEORA_ROW_LEVEL::Avx2)};
}

THEORA_ROW_LEVEL BestTheoraRowLevel() {
#if VUDAV_MOVIE_HAVE_VECTOR_ROWS
    static const int best = static_cast<int>(__builtin_cpu_supports("avx2") ? THEORA_ROW_LEVEL::Avx2
                                                                             : THEORA_ROW_LEVEL::Sse2);
    const int limit = RowLevelLimit.load(std::memory_order_relaxed);
    return static_cast<THEORA_ROW_LEVEL>(limit < best ? limit : best);
#else
    return THEORA_ROW_LEVEL::Plain;
#endif
}

void LimitTheoraRowLevel(THEORA_ROW_LEVEL level) {
    RowLevelLimit.store(static_cast<int>(level), std::memory_order_relaxed);
}

void ConvertTheoraRow(const std::uint8_t* y, const std::uint8_t* uv, int uvWidth, std::uint8_t* out, int width,
                      bool half, int shiftX, THEORA_ROW_LEVEL level) {
    int x = 0;
#if VUDAV_MOVIE_HAVE_VECTOR_ROWS
    const THEORA_ROW_LEVEL best = BestTheoraRowLevel();
    if (static_cast<int>(level) > static_cast<int>(best)) level = best;
    if (half) {
        if (level == THEORA_ROW_LEVEL::Avx2) x = TableRowAvx2(y, uv, out, width);
        if (level != THEORA_ROW_LEVEL::Plain) x += TableRowSse2(y + x, uv + x, out + 4 * x, width - x);
    } else if (shiftX == 0 || shiftX == 1) {
        // The vector rows stop where a pixel's chroma sample would be past
        // the row's last; the plain row holds those to the last.
        const long long inRow = static_cast<long long>(uvWidth) << shiftX;
        const int vectorWidth = inRow < width ? static_cast<int>(inRow) : width;
        if (level == THEORA_ROW_LEVEL::Avx2) x = FormulaRowAvx2(y, uv, out, vectorWidth, shiftX);
        if (level != THEORA_ROW_LEVEL::Plain)
            x += FormulaRowSse2(y + x, uv + (2 * x >> shiftX), out + 4 * x, vectorWidth - x, shiftX);
    }
#else
    (void)level;
#endif
    if (half)
        TableRowPlain(y, uv, out, x, width);
    else
        FormulaRowPlain(y, uv, uvWidth, out, x, width, shiftX);
}

}  // namespace VuDav::movie
