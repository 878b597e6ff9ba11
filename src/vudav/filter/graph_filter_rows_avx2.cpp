// The YUV conversion's and the graph blend's rows with 256-bit vectors, for
// processors that have them; the callers ask the software renderer's switch
// whether to use them.
#include <immintrin.h>

#include <cstdint>

// Everything below is compiled for processors with AVX2 and called only on
// them; the standard headers come first so that none of their inline
// functions is made with AVX2 instructions here.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#include "vudav/filter/graph_filter_blend_rows.h"
#include "vudav/filter/graph_filter_rows_internal.h"

#if VUDAV_FILTER_HAVE_VECTOR_ROWS

namespace VuDav::filter {

namespace {

#define AVX2_FN static inline __attribute__((always_inline))
struct Avx2Ops {
    using Vec = __m256i;
    static constexpr int kBytes = 32;
    AVX2_FN Vec Zero() { return _mm256_setzero_si256(); }
    AVX2_FN Vec ColourMask16() {
        return _mm256_set_epi16(0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1);
    }
    AVX2_FN Vec Load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    AVX2_FN Vec LoadWeights(const std::int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    AVX2_FN void Store(std::uint8_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    AVX2_FN Vec UnpackLo8(Vec a, Vec b) { return _mm256_unpacklo_epi8(a, b); }
    AVX2_FN Vec UnpackHi8(Vec a, Vec b) { return _mm256_unpackhi_epi8(a, b); }
    AVX2_FN Vec UnpackLo16(Vec a, Vec b) { return _mm256_unpacklo_epi16(a, b); }
    AVX2_FN Vec UnpackHi16(Vec a, Vec b) { return _mm256_unpackhi_epi16(a, b); }
    AVX2_FN Vec Add16(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
    AVX2_FN Vec Sub16(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
    AVX2_FN Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
    AVX2_FN Vec Shl16(Vec a, int n) { return _mm256_slli_epi16(a, n); }
    AVX2_FN Vec Madd(Vec a, Vec b) { return _mm256_madd_epi16(a, b); }
    AVX2_FN Vec Sar32(Vec a, int n) { return _mm256_srai_epi32(a, n); }
    // Unpacks and packs both work within 128-bit lanes, so packing after
    // unpacking gives the bytes back in their order; the weights of pixels
    // 0-3 and 4-7 sit in the two lanes, where the shuffle spreads them.
    AVX2_FN Vec Pack32To16(Vec a, Vec b) { return _mm256_packs_epi32(a, b); }
    AVX2_FN Vec Pack16To8(Vec a, Vec b) { return _mm256_packus_epi16(a, b); }
    template <int kImm>
    AVX2_FN Vec Spread(Vec a) {
        return _mm256_shuffle_epi32(a, kImm);
    }
    AVX2_FN Vec Set32(int v) { return _mm256_set1_epi32(v); }
    AVX2_FN Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    AVX2_FN Vec Shr32(Vec a, int n) { return _mm256_srli_epi32(a, n); }
    AVX2_FN Vec Shl32(Vec a, int n) { return _mm256_slli_epi32(a, n); }
    AVX2_FN Vec Set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    AVX2_FN Vec Mul16(Vec a, Vec b) { return _mm256_mullo_epi16(a, b); }
    AVX2_FN Vec Shr16(Vec a, int n) { return _mm256_srli_epi16(a, n); }
    AVX2_FN Vec Min16(Vec a, Vec b) { return _mm256_min_epi16(a, b); }
    AVX2_FN Vec Less16(Vec a, Vec b) { return _mm256_cmpgt_epi16(b, a); }
    AVX2_FN Vec Select(Vec mask, Vec a, Vec b) { return _mm256_blendv_epi8(b, a, mask); }
    AVX2_FN Vec SubSat8(Vec a, Vec b) { return _mm256_subs_epu8(a, b); }
    AVX2_FN Vec AddSat8(Vec a, Vec b) { return _mm256_adds_epu8(a, b); }
    AVX2_FN Vec Min8(Vec a, Vec b) { return _mm256_min_epu8(a, b); }
    AVX2_FN Vec Max8(Vec a, Vec b) { return _mm256_max_epu8(a, b); }
};
#undef AVX2_FN

}  // namespace

int BlendWeightAvx2(const std::uint8_t* src, const std::uint8_t* target, const std::uint8_t* blend, int r,
                    std::uint8_t* out, int pixels) {
    return BlendWeightVector<Avx2Ops>(src, target, blend, r, out, pixels);
}

int BlendTargetAvx2(int type, const std::uint8_t* c, const std::uint8_t* b, std::uint8_t* t, int bytes) {
    switch (type) {
        case 2: return BlendTargetVector<Avx2Ops, 2>(c, b, t, bytes);
        case 3: return BlendTargetVector<Avx2Ops, 3>(c, b, t, bytes);
        case 4: return BlendTargetVector<Avx2Ops, 4>(c, b, t, bytes);
        case 5: return BlendTargetVector<Avx2Ops, 5>(c, b, t, bytes);
        case 6: return BlendTargetVector<Avx2Ops, 6>(c, b, t, bytes);
        case 9: return BlendTargetVector<Avx2Ops, 9>(c, b, t, bytes);
        case 10: return BlendTargetVector<Avx2Ops, 10>(c, b, t, bytes);
        case 12: return BlendTargetVector<Avx2Ops, 12>(c, b, t, bytes);
        case 13: return BlendTargetVector<Avx2Ops, 13>(c, b, t, bytes);
        default: return 0;
    }
}

void YuvRowAvx2(const std::uint8_t* luma, const std::uint8_t* right, const std::int16_t* terms, std::uint8_t* out,
                int width, int* done) {
    const __m256i low = _mm256_set1_epi32(0xFF), zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i y = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + 4 * x)), low);
        __m256i px = _mm256_or_si256(_mm256_or_si256(y, _mm256_slli_epi32(y, 8)), _mm256_slli_epi32(y, 16));
        if (right) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + 4 * x));
            px = _mm256_or_si256(px, _mm256_slli_epi32(a, 24));
        } else {
            px = _mm256_or_si256(px, opaque);
        }
        // The unpacks work within 128-bit lanes: pixels 0, 1, 4, 5 and 2,
        // 3, 6, 7; the terms are put in the same order.
        const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(terms + 4 * x));
        const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(terms + 4 * x + 16));
        const __m256i lo = _mm256_add_epi16(_mm256_unpacklo_epi8(px, zero), _mm256_permute2x128_si256(t0, t1, 0x20));
        const __m256i hi = _mm256_add_epi16(_mm256_unpackhi_epi8(px, zero), _mm256_permute2x128_si256(t0, t1, 0x31));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), _mm256_packus_epi16(lo, hi));
    }
    *done = x;
}

}  // namespace VuDav::filter

#endif
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
