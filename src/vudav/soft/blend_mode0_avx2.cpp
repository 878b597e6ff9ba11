// The keyed alpha row of blend mode 0 with 256-bit vectors, compiled for
// processors that have them and chosen at run time.
#include "vudav/soft/blend_mode0.h"

#if VUDAV_SOFT_HAVE_AVX2_ROWS
#include <immintrin.h>

namespace VuDav::soft {

namespace {

bool Avx2RowsAllowed = true;
bool Avx512RowsAllowed = true;

bool CpuHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

bool CpuHasAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
}

const bool kCpuHasAvx2 = CpuHasAvx2();
const bool kCpuHasAvx512 = kCpuHasAvx2 && CpuHasAvx512();

}  // namespace

// A row drawn before these are set (from another file's start-up) takes the
// 128-bit rows, which give the same bytes.
bool Avx2RowsInUse = kCpuHasAvx2;
bool Avx512RowsInUse = kCpuHasAvx512;

void AllowAvx2Rows(bool allowed) {
    Avx2RowsAllowed = allowed;
    Avx2RowsInUse = kCpuHasAvx2 && Avx2RowsAllowed;
    Avx512RowsInUse = Avx2RowsInUse && kCpuHasAvx512 && Avx512RowsAllowed;
}

void AllowAvx512Rows(bool allowed) {
    Avx512RowsAllowed = allowed;
    AllowAvx2Rows(Avx2RowsAllowed);
}

// Eight keyed alpha pixels sv onto d with the 128-bit row's arithmetic.
__attribute__((target("avx2"))) static inline void KeyedAlpha8(std::uint8_t* d, __m256i sv) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i c256 = _mm256_set1_epi16(256);
    const __m256i low8 = _mm256_set1_epi16(0x00FF);
    const __m256i av = _mm256_and_si256(sv, alphaMask);
    const __m256i take = _mm256_cmpeq_epi32(av, alphaMask);
    if (_mm256_movemask_epi8(take) == -1) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), sv);
        return;
    }
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(av, zero)) == -1) return;
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    const __m256i a32 = _mm256_srli_epi32(sv, 24);
    const __m256i fRB = _mm256_or_si256(a32, _mm256_slli_epi32(a32, 16));
    const __m256i rb = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(sv, low8), fRB),
                         _mm256_mullo_epi16(_mm256_and_si256(dv, low8), _mm256_sub_epi16(c256, fRB))),
        8);
    const __m256i ga = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(sv, 8), a32),
                                        _mm256_mullo_epi16(_mm256_srli_epi16(dv, 8), _mm256_sub_epi16(c256, a32)));
    const __m256i mixed = _mm256_or_si256(rb, _mm256_andnot_si256(low8, ga));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                        _mm256_or_si256(_mm256_and_si256(take, sv), _mm256_andnot_si256(take, mixed)));
}

// The same arithmetic as the 128-bit row, eight pixels at a time.
__attribute__((target("avx2"))) int Mode0KeyedAlphaRowAvx2(std::uint8_t* d, const std::uint8_t* s, int w) {
    int x = 0;
    for (; x + 8 <= w; x += 8, s += 32, d += 32)
        KeyedAlpha8(d, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
    return x;
}

// The textured span's form: the eight texels read from one source row at
// positions u, u + dudx, ... (every one inside the row).
__attribute__((target("avx2"))) int Mode0KeyedAlphaTexelRowAvx2(std::uint8_t* d, const std::uint8_t* row, int n,
                                                                std::uint64_t u, std::uint64_t dudx) {
    const auto texel = [row](std::uint64_t at) { return Load32(row + static_cast<std::intptr_t>(at >> 18) * 4); };
    const auto pair = [&](std::uint64_t at) {
        return static_cast<long long>(texel(at) | std::uint64_t{texel(at + dudx)} << 32);
    };
    int x = 0;
    for (; x + 8 <= n; x += 8, d += 32, u += 8 * dudx)
        KeyedAlpha8(d, _mm256_set_epi64x(pair(u + 6 * dudx), pair(u + 4 * dudx), pair(u + 2 * dudx), pair(u)));
    return x;
}

// Each field (S a + D (256 - a)) >> 8 in its own 16-bit lane, below 2^14.
__attribute__((target("avx2"))) static inline __m256i Field16ByAlpha(__m256i sf, __m256i df, __m256i a, __m256i na) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(sf, a), _mm256_mullo_epi16(df, na)), 8);
}

// The keyed 16-bit alpha row (R5G6B5 beside alpha in a 32-bit word),
// sixteen pixels a turn with the 128-bit row's arithmetic. Tiles and
// character cells are mostly runs of wholly opaque or wholly clear pixels:
// those are told from the two source vectors alone, before any packing.
// The pack works within 128-bit halves, so its 64-bit quarters are put back
// in pixel order.
// The same row 32 pixels a turn in 512-bit vectors: each pixel's colour
// and alpha words gathered by one permute of the two source vectors, the
// shortcuts and the final selection by mask registers.
#define VUDAV_AVX512_ROW __attribute__((target("avx512f,avx512bw")))
VUDAV_AVX512_ROW static inline __m512i Field16ByAlpha512(__m512i sf, __m512i df, __m512i a, __m512i na) {
    return _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(sf, a), _mm512_mullo_epi16(df, na)), 8);
}

VUDAV_AVX512_ROW static inline int Mode0KeyedAlpha16RowAvx512(std::uint8_t* d, const std::uint8_t* s, int w) {
    alignas(64) static constexpr std::uint16_t kColour[32] = {0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 20,
                                                              22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 42,
                                                              44, 46, 48, 50, 52, 54, 56, 58, 60, 62};
    const __m512i colourWords = _mm512_load_si512(kColour);
    const __m512i alphaWords = _mm512_add_epi16(colourWords, _mm512_set1_epi16(1));
    const __m512i low8 = _mm512_set1_epi16(0xFF);
    const __m512i all255 = _mm512_set1_epi16(255);
    const __m512i c256 = _mm512_set1_epi16(256);
    const __m512i mask5 = _mm512_set1_epi16(0x1F), mask6 = _mm512_set1_epi16(0x3F);
    int x = 0;
    for (; x + 32 <= w; x += 32, s += 128, d += 64) {
        const __m512i s0 = _mm512_loadu_si512(s);
        const __m512i s1 = _mm512_loadu_si512(s + 64);
        const __m512i a = _mm512_and_si512(_mm512_permutex2var_epi16(s0, alphaWords, s1), low8);
        if (_mm512_test_epi16_mask(a, a) == 0) continue;
        const __m512i col = _mm512_permutex2var_epi16(s0, colourWords, s1);
        const __mmask32 opaque = _mm512_cmpeq_epi16_mask(a, all255);
        if (opaque == 0xFFFFFFFFu) {
            _mm512_storeu_si512(d, col);
            continue;
        }
        const __m512i na = _mm512_sub_epi16(c256, a);
        const __m512i dv = _mm512_loadu_si512(d);
        const __m512i r = Field16ByAlpha512(_mm512_srli_epi16(col, 11), _mm512_srli_epi16(dv, 11), a, na);
        const __m512i g = Field16ByAlpha512(_mm512_and_si512(_mm512_srli_epi16(col, 5), mask6),
                                            _mm512_and_si512(_mm512_srli_epi16(dv, 5), mask6), a, na);
        const __m512i b = Field16ByAlpha512(_mm512_and_si512(col, mask5), _mm512_and_si512(dv, mask5), a, na);
        const __m512i mixed =
            _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi16(r, 11), _mm512_slli_epi16(g, 5)), b);
        _mm512_storeu_si512(d, _mm512_mask_mov_epi16(mixed, opaque, col));
    }
    return x;
}

__attribute__((target("avx2"))) static inline int Mode0KeyedAlpha16Row256(std::uint8_t* d, const std::uint8_t* s, int w) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaMask = _mm256_set1_epi32(0x00FF0000);
    const __m256i low8 = _mm256_set1_epi32(0xFF);
    const __m256i all255 = _mm256_set1_epi16(255);
    const __m256i c256 = _mm256_set1_epi16(256);
    const __m256i mask5 = _mm256_set1_epi16(0x1F), mask6 = _mm256_set1_epi16(0x3F);
    int x = 0;
    for (; x + 16 <= w; x += 16, s += 64, d += 32) {
        const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
        const __m256i both = _mm256_and_si256(_mm256_and_si256(s0, s1), alphaMask);
        const __m256i either = _mm256_and_si256(_mm256_or_si256(s0, s1), alphaMask);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(either, zero)) == -1) continue;
        const __m256i col = _mm256_permute4x64_epi64(
            _mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(s0, 16), 16),
                               _mm256_srai_epi32(_mm256_slli_epi32(s1, 16), 16)),
            0xD8);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(both, alphaMask)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), col);
            continue;
        }
        const __m256i a = _mm256_permute4x64_epi64(
            _mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(s0, 16), low8),
                               _mm256_and_si256(_mm256_srli_epi32(s1, 16), low8)),
            0xD8);
        const __m256i na = _mm256_sub_epi16(c256, a);
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        const __m256i r = Field16ByAlpha(_mm256_srli_epi16(col, 11), _mm256_srli_epi16(dv, 11), a, na);
        const __m256i g = Field16ByAlpha(_mm256_and_si256(_mm256_srli_epi16(col, 5), mask6),
                                     _mm256_and_si256(_mm256_srli_epi16(dv, 5), mask6), a, na);
        const __m256i b = Field16ByAlpha(_mm256_and_si256(col, mask5), _mm256_and_si256(dv, mask5), a, na);
        const __m256i mixed =
            _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(r, 11), _mm256_slli_epi16(g, 5)), b);
        // Alpha 0 mixes to the destination itself; alpha 255 takes the colour.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                            _mm256_blendv_epi8(mixed, col, _mm256_cmpeq_epi16(a, all255)));
    }
    return x;
}

__attribute__((target("avx2"))) int Mode0KeyedAlpha16RowAvx2(std::uint8_t* d, const std::uint8_t* s, int w) {
    if (w >= 32 && HasAvx512Rows()) {
        const int done = Mode0KeyedAlpha16RowAvx512(d, s, w);
        return done + Mode0KeyedAlpha16Row256(d + 2 * done, s + 4 * done, w - done);
    }
    return Mode0KeyedAlpha16Row256(d, s, w);
}

// Whole rectangles of tiles and character cells: their rows are a few dozen
// pixels, one or two vector turns each, so a call and the constants' set-up
// per row weighed as much as the pixels. The rows are drawn in the same
// order with the same arithmetic.
VUDAV_AVX512_ROW static void KeyedAlpha16Rect512(std::uint8_t* d, std::intptr_t dp, const std::uint8_t* s,
                                                 std::intptr_t sp, int w, int h) {
    for (int y = 0; y < h; ++y, d += dp, s += sp) {
        const int done = Mode0KeyedAlpha16RowAvx512(d, s, w);
        if (done < w) Mode0KeyedAlpha16Row256(d + 2 * done, s + 4 * done, w - done);
    }
}

__attribute__((target("avx2"))) static void KeyedAlpha16Rect256(std::uint8_t* d, std::intptr_t dp,
                                                                const std::uint8_t* s, std::intptr_t sp, int w,
                                                                int h) {
    for (int y = 0; y < h; ++y, d += dp, s += sp) Mode0KeyedAlpha16Row256(d, s, w);
}

bool Mode0KeyedAlpha16RectAvx2(std::uint8_t* d, std::intptr_t dp, const std::uint8_t* s, std::intptr_t sp, int w,
                               int h) {
    if (w < 16 || w % 16 != 0) return false;
    if (w >= 32 && HasAvx512Rows())
        KeyedAlpha16Rect512(d, dp, s, sp, w, h);
    else
        KeyedAlpha16Rect256(d, dp, s, sp, w, h);
    return true;
}

__attribute__((target("avx2"))) int TexelCopyRowAvx2(std::uint8_t* d, const std::uint8_t* row, int n,
                                                      std::uint64_t u, std::uint64_t dudx, std::uint64_t width) {
    // A group's texels lie within eight of its first; the load starts there,
    // or eight texels before the row's end, and each lane picks its texel.
    const auto step = static_cast<int>(dudx);
    const __m256i steps = _mm256_mullo_epi32(_mm256_set1_epi32(step), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const std::uint64_t last = width - 8, step8 = 8 * dudx;
    int x = 0;
    for (; x + 8 <= n; x += 8, d += 32, u += step8) {
        const std::uint64_t col = u >> 18;
        const std::uint64_t from = col < last ? col : last;
        const __m256i lane = _mm256_add_epi32(
            _mm256_srli_epi32(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u & 0x3FFFF)), steps), 18),
            _mm256_set1_epi32(static_cast<int>(col - from)));
        const __m256i texels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + from * 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permutevar8x32_epi32(texels, lane));
    }
    return x;
}

}  // namespace VuDav::soft
#endif
