// The blur's row kernel with vector registers, written once over a small set
// of vector operations so that the 128-bit and the 256-bit forms are the same
// code. Included by graph_filter_gauss.cpp (SSE2) and by
// graph_filter_blur_avx2.cpp under an AVX2 target; it holds templates only,
// so each file makes its own instances.
//
// One output byte i of a run of `len` bytes is
//   T = sum over j >= 1 of W[j] x (t[j][0][i] + t[j][1][i] + t[j][2][i] + t[j][3][i]) + 2 x W[0] x c[i]
//   out[i] = T >> 17
// which equals ((S >> 1) + W[0] x c[i]) >> 16 with S the sum over j >= 1,
// since adding an even number commutes with halving. The products are
// 16 x 16 -> 32-bit multiply-adds of pairs of terms: the four-tap sums (at
// most 1020) with the pair weights (at most 21845, as weight 0 + 2 x each
// other weight is at most 1), and the centre term split as
// (W[0] >> 2) x 8c + (W[0] & 3) x 2c, since W[0] may be 65536.
#pragma once
#include <cstdint>

namespace VuDav::filter {

// The taps of one run: the centre and, for weights 1 .. n - 1, four sources.
struct BlurTaps {
    const std::uint8_t* Center;
    const std::uint8_t* Pairs[15][4];
};

// Pair weights, ready to multiply-add: for each pair of terms the two 16-bit
// weights in one 32-bit lane. Terms are the n - 1 four-tap sums, then 8c and
// 2c, then a zero term when the count is odd.
struct BlurPairWeights {
    std::int32_t Lanes[10];
    int PairCount;
};

// One term k as 16-bit lanes (low and high halves of the byte vector at i).
template <class V, int kN>
inline __attribute__((always_inline)) void BlurTerm(const BlurTaps& taps, int k, int i, typename V::Vec* lo,
                                                    typename V::Vec* hi) {
    const typename V::Vec zero = V::Zero();
    if (k < kN - 1) {
        const auto a = V::Load(taps.Pairs[k][0] + i), b = V::Load(taps.Pairs[k][1] + i);
        const auto c = V::Load(taps.Pairs[k][2] + i), d = V::Load(taps.Pairs[k][3] + i);
        *lo = V::Add16(V::Add16(V::UnpackLo8(a, zero), V::UnpackLo8(b, zero)),
                       V::Add16(V::UnpackLo8(c, zero), V::UnpackLo8(d, zero)));
        *hi = V::Add16(V::Add16(V::UnpackHi8(a, zero), V::UnpackHi8(b, zero)),
                       V::Add16(V::UnpackHi8(c, zero), V::UnpackHi8(d, zero)));
    } else if (k <= kN) {
        const auto center = V::Load(taps.Center + i);
        const auto cLo = V::UnpackLo8(center, zero), cHi = V::UnpackHi8(center, zero);
        const int shift = k == kN - 1 ? 3 : 1;
        *lo = V::Shl16(cLo, shift);
        *hi = V::Shl16(cHi, shift);
    } else {
        *lo = zero;
        *hi = zero;
    }
}

// Bytes 0 .. (len rounded down to the vector width) of the run; *done says
// how far it got, the caller finishes the rest.
template <class V, int kN>
inline __attribute__((always_inline)) void BlurRunVector(const BlurTaps& taps, const BlurPairWeights& weights,
                                                         std::uint8_t* out, int len, int* done) {
    using Vec = typename V::Vec;
    constexpr int kStep = V::kBytes;
    constexpr int kPairs = (kN + 2) / 2;  // n - 1 sums, 8c and 2c, padded to even
    Vec pairLanes[kPairs];
    for (int p = 0; p < kPairs; ++p) pairLanes[p] = V::Set32(weights.Lanes[p]);
    int i = 0;
    for (; i + kStep <= len; i += kStep) {
        Vec acc0 = V::Zero(), acc1 = acc0, acc2 = acc0, acc3 = acc0;
        for (int p = 0; p < kPairs; ++p) {
            Vec aLo, aHi, bLo, bHi;
            BlurTerm<V, kN>(taps, 2 * p, i, &aLo, &aHi);
            BlurTerm<V, kN>(taps, 2 * p + 1, i, &bLo, &bHi);
            const Vec w = pairLanes[p];
            acc0 = V::Add32(acc0, V::Madd(V::UnpackLo16(aLo, bLo), w));
            acc1 = V::Add32(acc1, V::Madd(V::UnpackHi16(aLo, bLo), w));
            acc2 = V::Add32(acc2, V::Madd(V::UnpackLo16(aHi, bHi), w));
            acc3 = V::Add32(acc3, V::Madd(V::UnpackHi16(aHi, bHi), w));
        }
        const Vec lo = V::Pack32To16(V::Sar32(acc0, 17), V::Sar32(acc1, 17));
        const Vec hi = V::Pack32To16(V::Sar32(acc2, 17), V::Sar32(acc3, 17));
        V::Store(out + i, V::Pack16To8(lo, hi));
    }
    *done = i;
}

}  // namespace VuDav::filter
