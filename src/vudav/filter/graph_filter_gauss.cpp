// The Gauss blur (two one-dimensional passes in 16.16 fixed point through a
// work image) and the box down-scale. Both passes run one row kernel: the
// horizontal pass over a copy of the row widened by its clamped edge pixels,
// the vertical pass over the clamped neighbouring rows, so in both every
// output byte is the same weighted sum of bytes at fixed offsets.
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vudav/filter/graph_filter_blur_internal.h"
#include "vudav/filter/graph_filter_vector_ops.h"
#include "vudav/filter/graph_filter_internal.h"
#include "vudav/filter/graph_filter_soft.h"
#include "vudav/image/base_image.h"
#include "vudav/soft/blit_unscaled.h"

namespace VuDav {

namespace filter {
namespace {

#if VUDAV_FILTER_HAVE_VECTOR_ROWS
void BlurRunSse2(const BlurTaps& taps, int n, const BlurPairWeights& weights, std::uint8_t* out, int len,
                 int* done) {
    switch (n) {
        case 4: BlurRunVector<Sse2Ops, 4>(taps, weights, out, len, done); break;
        case 8: BlurRunVector<Sse2Ops, 8>(taps, weights, out, len, done); break;
        default: BlurRunVector<Sse2Ops, 16>(taps, weights, out, len, done); break;
    }
}
#endif

// The integer weights of one blur and their vector form.
struct BlurWeights {
    int N;  // weights: 4, 8 or 16
    std::int32_t W[16];
    BlurPairWeights Pairs;
};

BlurWeights MakeBlurWeights(int n, const float* weights) {
    BlurWeights b{};
    b.N = n;
    for (int j = 0; j < n; ++j) b.W[j] = TruncateToInt32(weights[j] * 65536.0f);
    // Terms: n - 1 four-tap sums, 8c with W0 >> 2, 2c with W0 & 3, a zero.
    std::int32_t termWeights[18] = {};
    for (int j = 1; j < n; ++j) termWeights[j - 1] = b.W[j];
    termWeights[n - 1] = b.W[0] >> 2;
    termWeights[n] = b.W[0] & 3;
    b.Pairs.PairCount = (n + 2) / 2;
    for (int p = 0; p < b.Pairs.PairCount; ++p) {
        b.Pairs.Lanes[p] = static_cast<std::int32_t>(static_cast<std::uint32_t>(termWeights[2 * p]) & 0xFFFFu) |
                           static_cast<std::int32_t>(static_cast<std::uint32_t>(termWeights[2 * p + 1]) << 16);
    }
    return b;
}

// One run of output bytes: the vector rows, then the plain loop for the rest.
void BlurRun(const BlurTaps& taps, const BlurWeights& w, std::uint8_t* out, int len) {
    int i = 0;
#if VUDAV_FILTER_HAVE_VECTOR_ROWS
    if (soft::HasAvx2Rows()) BlurRunAvx2(taps, w.N, w.Pairs, out, len, &i);
    else BlurRunSse2(taps, w.N, w.Pairs, out, len, &i);
#endif
    for (; i < len; ++i) {
        std::int32_t s = 0;
        for (int j = 1; j < w.N; ++j) {
            const auto& p = taps.Pairs[j - 1];
            s += w.W[j] * (p[0][i] + p[1][i] + p[2][i] + p[3][i]);
        }
        out[i] = static_cast<std::uint8_t>(((s >> 1) + w.W[0] * taps.Center[i]) >> 16);
    }
}

// Taps at pixel offsets around a centre: offset(d) gives the source for the
// pixel d away (d = -reach .. reach).
template <class Offset>
BlurTaps MakeTaps(int n, Offset offset) {
    BlurTaps t{};
    t.Center = offset(0);
    for (int j = 1; j < n; ++j) {
        t.Pairs[j - 1][0] = offset(-(2 * j - 1));
        t.Pairs[j - 1][1] = offset(-2 * j);
        t.Pairs[j - 1][2] = offset(2 * j - 1);
        t.Pairs[j - 1][3] = offset(2 * j);
    }
    return t;
}

struct GaussWeightCache {
    float Strength = -10000000.0f;
    int KernelSize = 0;
    float Weights[16] = {};
    int Builds = 0;
};
GaussWeightCache WeightCache;

}  // namespace
}  // namespace filter

int GraphFilter_GaussKernelSize(int pixelWidth) { return pixelWidth <= 8 ? 8 : (pixelWidth <= 16 ? 16 : 32); }

const float* GraphFilter_GaussWeights(int kernelSize, float strength) {
    auto& cache = filter::WeightCache;
    kernelSize = GraphFilter_GaussKernelSize(kernelSize);
    if (std::fabs(cache.Strength - strength) <= 0.0002f && cache.KernelSize == kernelSize) return cache.Weights;
    cache.Strength = strength;
    cache.KernelSize = kernelSize;
    ++cache.Builds;
    const int n = kernelSize / 2;
    const float c = !(strength >= 1.0e-10f) ? 1.0e-10f : strength;
    float sum = 0.0f;
    for (int j = 0; j < n; ++j) {
        cache.Weights[j] = std::exp(static_cast<float>(j * j) * -0.5f / c);
        sum += j == 0 ? cache.Weights[j] : 2.0f * cache.Weights[j];
    }
    for (int j = 0; j < n; ++j) cache.Weights[j] /= sum;
    return cache.Weights;
}

int GraphFilter_GaussWeightBuildCount() { return filter::WeightCache.Builds; }

int GraphFilterSoft_Gauss(const BASEIMAGE* src, BASEIMAGE* dest, int pixelWidth, float strength) {
    using namespace filter;
    if (!SameSizeImages(src, dest)) return -1;
    const int kernelSize = GraphFilter_GaussKernelSize(pixelWidth);
    const float* weights = GraphFilter_GaussWeights(kernelSize, strength);
    const int w = src->Width, h = src->Height;
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    if (!(strength >= 1.0e-7f)) {
        if (src->Pixels != dest->Pixels) {
            for (int y = 0; y < h; ++y) std::memmove(Row(dest, y), Row(src, y), rowBytes);
        }
        return 0;
    }
    const int n = kernelSize / 2;
    const int reach = 2 * (n - 1);
    const BlurWeights bw = MakeBlurWeights(n, weights);

    BASEIMAGE work{}, padded{};
    if (CreateARGB8BaseImage(w, h, &work) != 0 || CreateARGB8BaseImage(w + 2 * reach, 1, &padded) != 0) {
        ReleaseBaseImage(&work);
        ReleaseBaseImage(&padded);
        return -1;
    }
    // Horizontal: each row copied between its edge pixels repeated `reach`
    // times, so that positions past the rectangle read its edge.
    std::uint8_t* pad = static_cast<std::uint8_t*>(padded.Pixels);
    std::uint8_t* padRow = pad + static_cast<std::size_t>(reach) * 4;
    const BlurTaps rowTaps = MakeTaps(n, [&](int d) -> const std::uint8_t* { return padRow + 4 * d; });
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = Row(src, y);
        std::memcpy(padRow, s, rowBytes);
        for (int i = 0; i < reach; ++i) {
            std::memcpy(pad + 4 * i, s, 4);
            std::memcpy(padRow + rowBytes + 4 * i, s + rowBytes - 4, 4);
        }
        BlurRun(rowTaps, bw, Row(&work, y), static_cast<int>(rowBytes));
    }
    // Vertical: the same sums over the neighbouring rows, clamped to the
    // image.
    for (int y = 0; y < h; ++y) {
        const BlurTaps colTaps = MakeTaps(n, [&](int d) -> const std::uint8_t* {
            return Row(static_cast<const BASEIMAGE*>(&work), ClampI(y + d, 0, h - 1));
        });
        BlurRun(colTaps, bw, Row(dest, y), static_cast<int>(rowBytes));
    }
    ReleaseBaseImage(&padded);
    ReleaseBaseImage(&work);
    return 0;
}

namespace {

template <int kShift>
void DownScaleBlocks(const BASEIMAGE* src, BASEIMAGE* dest) {
    constexpr int kD = 1 << (kShift / 2);
    for (int y = 0; y < dest->Height; ++y) {
        std::uint8_t* d = filter::Row(dest, y);
        for (int x = 0; x < dest->Width; ++x, d += 4) {
            std::uint32_t sum[4] = {0, 0, 0, 0};
            for (int by = 0; by < kD; ++by) {
                const std::uint8_t* s = filter::Row(src, y * kD + by) + static_cast<std::size_t>(x) * kD * 4;
                for (int bx = 0; bx < kD; ++bx, s += 4) {
                    sum[0] += s[0];
                    sum[1] += s[1];
                    sum[2] += s[2];
                    sum[3] += s[3];
                }
            }
            for (int c = 0; c < 4; ++c) d[c] = static_cast<std::uint8_t>(sum[c] >> kShift);
        }
    }
}

}  // namespace

int GraphFilterSoft_DownScale(const BASEIMAGE* src, BASEIMAGE* dest, int divisor) {
    if (divisor != 2 && divisor != 4 && divisor != 8) return -1;
    if (!filter::IsPixelImage(src) || !filter::IsPixelImage(dest)) return -1;
    if (dest->Width != src->Width / divisor || dest->Height != src->Height / divisor) return -1;
    if (src->Pixels == dest->Pixels) return -1;
    switch (divisor) {
        case 2: DownScaleBlocks<2>(src, dest); break;
        case 4: DownScaleBlocks<4>(src, dest); break;
        default: DownScaleBlocks<6>(src, dest); break;
    }
    return 0;
}

}  // namespace VuDav
