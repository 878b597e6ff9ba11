// The vector operations the filter rows are written over, in two structures
// of one shape: 128-bit (SSE2, every x86-64 processor) and 256-bit (AVX2).
// The 256-bit one is made only where VUDAV_FILTER_AVX2_OPS is defined before
// this header, in units whose code is compiled for AVX2 and called only on
// processors that have it. Include after graph_filter_blur_internal.h or
// graph_filter_rows_internal.h, which tell whether vector rows are built.
#pragma once
#include <cstdint>

#if VUDAV_FILTER_HAVE_VECTOR_ROWS
#if defined(VUDAV_FILTER_AVX2_OPS)
#include <immintrin.h>
#else
#include <emmintrin.h>
#endif

namespace VuDav::filter {
namespace {

// Every member is static and always inlined, so the structures hold no state and each call folds
// into the row loop that is compiled for the unit's target; the macro is undefined after the
// structures so it does not reach any file that includes this one.
#define VECTOR_FN static inline __attribute__((always_inline))

#if !defined(VUDAV_FILTER_AVX2_OPS)
// Each member wraps one SSE2 intrinsic on 16 bytes, four ARGB8 pixels; rows templated on the
// structure call only these names, so Avx2Ops must keep the same members with the same meanings.
struct Sse2Ops {
    using Vec = __m128i;
    // Bytes one vector holds; the row loops step their pointers by this and finish the shorter
    // tail elsewhere.
    static constexpr int kBytes = 16;
    VECTOR_FN Vec Zero() { return _mm_setzero_si128(); }
    // _mm_set_epi16 lists lanes from highest to lowest, so lanes 3 and 7 are 0 and the rest all
    // ones: after bytes B, G, R, A of two pixels are unpacked to 16 bits, this keeps the three
    // colour lanes of each pixel and clears its alpha.
    VECTOR_FN Vec ColourMask16() { return _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1); }
    VECTOR_FN Vec Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    // An unaligned load of four 32-bit weights, so a weight table needs no 16-byte alignment.
    VECTOR_FN Vec LoadWeights(const std::int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    VECTOR_FN void Store(std::uint8_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    VECTOR_FN Vec UnpackLo8(Vec a, Vec b) { return _mm_unpacklo_epi8(a, b); }
    VECTOR_FN Vec UnpackHi8(Vec a, Vec b) { return _mm_unpackhi_epi8(a, b); }
    VECTOR_FN Vec UnpackLo16(Vec a, Vec b) { return _mm_unpacklo_epi16(a, b); }
    VECTOR_FN Vec UnpackHi16(Vec a, Vec b) { return _mm_unpackhi_epi16(a, b); }
    VECTOR_FN Vec Add16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
    VECTOR_FN Vec Sub16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
    VECTOR_FN Vec Add32(Vec a, Vec b) { return _mm_add_epi32(a, b); }
    VECTOR_FN Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
    VECTOR_FN Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
    VECTOR_FN Vec Shl16(Vec a, int n) { return _mm_slli_epi16(a, n); }
    VECTOR_FN Vec Shr16(Vec a, int n) { return _mm_srli_epi16(a, n); }
    VECTOR_FN Vec Shl32(Vec a, int n) { return _mm_slli_epi32(a, n); }
    VECTOR_FN Vec Shr32(Vec a, int n) { return _mm_srli_epi32(a, n); }
    // Arithmetic shift, so a negative 32-bit sum keeps its sign; Shr32 fills with zeros instead.
    VECTOR_FN Vec Sar32(Vec a, int n) { return _mm_srai_epi32(a, n); }
    // Multiplies signed 16-bit lanes and adds each neighbouring pair of products into one 32-bit
    // lane.
    VECTOR_FN Vec Madd(Vec a, Vec b) { return _mm_madd_epi16(a, b); }
    // Keeps only the low 16 bits of each product, so callers keep products below 2^16.
    VECTOR_FN Vec Mul16(Vec a, Vec b) { return _mm_mullo_epi16(a, b); }
    // Saturates signed 32-bit lanes to -32768..32767; Pack16To8 below saturates signed 16-bit
    // lanes to 0..255, so a sum of -5 gives 0 and one of 300 gives 255.
    VECTOR_FN Vec Pack32To16(Vec a, Vec b) { return _mm_packs_epi32(a, b); }
    VECTOR_FN Vec Pack16To8(Vec a, Vec b) { return _mm_packus_epi16(a, b); }
    // kImm must be a compile-time constant, as the shuffle takes an immediate choosing a source
    // 32-bit lane for each lane.
    template <int kImm>
    VECTOR_FN Vec Spread(Vec a) {
        return _mm_shuffle_epi32(a, kImm);
    }
    VECTOR_FN Vec Set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
    VECTOR_FN Vec Set32(std::int32_t v) { return _mm_set1_epi32(v); }
    VECTOR_FN Vec Min16(Vec a, Vec b) { return _mm_min_epi16(a, b); }
    // A signed compare giving all-ones lanes where a < b and zero lanes elsewhere.
    VECTOR_FN Vec Less16(Vec a, Vec b) { return _mm_cmplt_epi16(a, b); }
    // Chooses bit by bit: bits of a where mask is set, of b where it is clear; masks from Less16
    // choose whole lanes.
    VECTOR_FN Vec Select(Vec mask, Vec a, Vec b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
    // Unsigned saturating byte arithmetic: SubSat8 of 10 and 20 gives 0, AddSat8 of 200 and 100
    // gives 255.
    VECTOR_FN Vec SubSat8(Vec a, Vec b) { return _mm_subs_epu8(a, b); }
    VECTOR_FN Vec AddSat8(Vec a, Vec b) { return _mm_adds_epu8(a, b); }
    VECTOR_FN Vec Min8(Vec a, Vec b) { return _mm_min_epu8(a, b); }
    VECTOR_FN Vec Max8(Vec a, Vec b) { return _mm_max_epu8(a, b); }
};
#else
// The same members over 32 bytes, eight pixels; many of them act on each 128-bit half on its own.
struct Avx2Ops {
    using Vec = __m256i;
    static constexpr int kBytes = 32;
    VECTOR_FN Vec Zero() { return _mm256_setzero_si256(); }
    VECTOR_FN Vec ColourMask16() {
        // The same alpha-clearing pattern as the 128-bit form, once for each of the four unpacked
        // pixels.
        return _mm256_set_epi16(0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1);
    }
    VECTOR_FN Vec Load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    VECTOR_FN Vec LoadWeights(const std::int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    VECTOR_FN void Store(std::uint8_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    VECTOR_FN Vec UnpackLo8(Vec a, Vec b) { return _mm256_unpacklo_epi8(a, b); }
    VECTOR_FN Vec UnpackHi8(Vec a, Vec b) { return _mm256_unpackhi_epi8(a, b); }
    VECTOR_FN Vec UnpackLo16(Vec a, Vec b) { return _mm256_unpacklo_epi16(a, b); }
    VECTOR_FN Vec UnpackHi16(Vec a, Vec b) { return _mm256_unpackhi_epi16(a, b); }
    VECTOR_FN Vec Add16(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
    VECTOR_FN Vec Sub16(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
    VECTOR_FN Vec Add32(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
    VECTOR_FN Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
    VECTOR_FN Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    VECTOR_FN Vec Shl16(Vec a, int n) { return _mm256_slli_epi16(a, n); }
    VECTOR_FN Vec Shr16(Vec a, int n) { return _mm256_srli_epi16(a, n); }
    VECTOR_FN Vec Shl32(Vec a, int n) { return _mm256_slli_epi32(a, n); }
    VECTOR_FN Vec Shr32(Vec a, int n) { return _mm256_srli_epi32(a, n); }
    VECTOR_FN Vec Sar32(Vec a, int n) { return _mm256_srai_epi32(a, n); }
    VECTOR_FN Vec Madd(Vec a, Vec b) { return _mm256_madd_epi16(a, b); }
    VECTOR_FN Vec Mul16(Vec a, Vec b) { return _mm256_mullo_epi16(a, b); }
    // Unpacks and packs both work within 128-bit lanes, so packing after
    // unpacking gives the bytes back in their order; the weights of pixels
    // 0-3 and 4-7 sit in the two lanes, where the shuffle spreads them.
    VECTOR_FN Vec Pack32To16(Vec a, Vec b) { return _mm256_packs_epi32(a, b); }
    VECTOR_FN Vec Pack16To8(Vec a, Vec b) { return _mm256_packus_epi16(a, b); }
    template <int kImm>
    VECTOR_FN Vec Spread(Vec a) {
        // The same kImm is applied to each 128-bit half separately, so no lane moves between
        // halves.
        return _mm256_shuffle_epi32(a, kImm);
    }
    VECTOR_FN Vec Set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    VECTOR_FN Vec Set32(std::int32_t v) { return _mm256_set1_epi32(v); }
    VECTOR_FN Vec Min16(Vec a, Vec b) { return _mm256_min_epi16(a, b); }
    // AVX2 has no 16-bit less-than compare, so a < b is taken as b > a.
    VECTOR_FN Vec Less16(Vec a, Vec b) { return _mm256_cmpgt_epi16(b, a); }
    // blendv picks each byte by the top bit of the mask byte, taking a where it is set; for
    // all-ones or all-zero lanes this matches the bitwise Select of Sse2Ops.
    VECTOR_FN Vec Select(Vec mask, Vec a, Vec b) { return _mm256_blendv_epi8(b, a, mask); }
    VECTOR_FN Vec SubSat8(Vec a, Vec b) { return _mm256_subs_epu8(a, b); }
    VECTOR_FN Vec AddSat8(Vec a, Vec b) { return _mm256_adds_epu8(a, b); }
    VECTOR_FN Vec Min8(Vec a, Vec b) { return _mm256_min_epu8(a, b); }
    VECTOR_FN Vec Max8(Vec a, Vec b) { return _mm256_max_epu8(a, b); }
};
#endif

#undef VECTOR_FN

}  // namespace
}  // namespace VuDav::filter
#endif
