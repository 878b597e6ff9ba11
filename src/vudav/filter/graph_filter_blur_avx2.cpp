// The blur rows with 256-bit vectors, for processors that have them; the
// Gauss body asks the software renderer's switch whether to use them.
#include <immintrin.h>

#include <cstdint>

// Everything below, the shared row template included, is compiled for
// processors with AVX2; only BlurRunAvx2 is called, and only on them. The
// standard headers come first so that none of their inline functions is made
// with AVX2 instructions here.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#include "vudav/filter/graph_filter_blur_internal.h"
#define VUDAV_FILTER_AVX2_OPS
#include "vudav/filter/graph_filter_vector_ops.h"

#if VUDAV_FILTER_HAVE_VECTOR_ROWS

namespace VuDav::filter {

namespace {

template <int kN>
void RunAvx2(const BlurTaps& taps, const BlurPairWeights& weights,
                                              std::uint8_t* out, int len, int* done) {
    BlurRunVector<Avx2Ops, kN>(taps, weights, out, len, done);
}

}  // namespace

void BlurRunAvx2(const BlurTaps& taps, int n, const BlurPairWeights& weights, std::uint8_t* out, int len,
                 int* done) {
    switch (n) {
        case 4: RunAvx2<4>(taps, weights, out, len, done); break;
        case 8: RunAvx2<8>(taps, weights, out, len, done); break;
        default: RunAvx2<16>(taps, weights, out, len, done); break;
    }
}

}  // namespace VuDav::filter

#endif
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
