// The conversion blit between the common formats, side by side with memcpy
// of the destination's bytes (what any conversion must at least write), on a
// 640 x 480 image that stays in the caches and on a 4096 x 2048 one that
// does not. Rows count pixels, so the figure is the ratio of the times.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "vudav/image/convert_blt.h"

namespace {

using namespace VuDav;

struct Size {
    int Width, Height;
};
constexpr Size kInCache{640, 480};
constexpr Size kMainMemory{4096, 2048};

enum Fmt { P8, R5G6B5, R8G8B8, X8R8G8B8, A8R8G8B8, A8B8G8R8, A4R4G4B4 };

COLOR_FORMAT MakeFormat(Fmt f) {
    COLOR_FORMAT c{};
    switch (f) {
        case P8: InitPAL8ColorFormat(&c, 1); break;
        case R5G6B5: InitR5G6B5ColorFormat(&c); break;
        case R8G8B8: InitFullColorFormat(&c); break;
        case X8R8G8B8: InitXRGB8ColorFormat(&c); break;
        case A8R8G8B8: InitARGB8ColorFormat(&c); break;
        case A8B8G8R8: InitABGR8ColorFormat(&c); break;
        case A4R4G4B4: InitColorFormat(&c, 16, 0xF00, 0xF0, 0xF, 0xF000); break;
    }
    return c;
}

struct Setup {
    COLOR_FORMAT src, dst;
    std::vector<std::uint8_t> srcPixels, dstPixels;
    int srcPitch, dstPitch;
    Size size;
    Setup(Fmt s, Fmt d, Size z) : src(MakeFormat(s)), dst(MakeFormat(d)), size(z) {
        srcPitch = z.Width * src.BytesPerPixel;
        dstPitch = z.Width * dst.BytesPerPixel;
        srcPixels.resize(static_cast<std::size_t>(srcPitch) * z.Height);
        dstPixels.resize(static_cast<std::size_t>(dstPitch) * z.Height);
        std::mt19937 random(7);
        for (auto& b : srcPixels) b = static_cast<std::uint8_t>(random());
    }
};

void Convert(benchmark::State& state, Fmt s, Fmt d, int transparentToAlpha, Size z) {
    Setup setup(s, d, z);
    const host::RECT rect{0, 0, z.Width, z.Height};
    for (auto _ : state) {
        ConvertColorFormatBlt(setup.dstPixels.data(), setup.dstPitch, &setup.dst, setup.srcPixels.data(),
                              setup.srcPitch, &setup.src, nullptr, 0, nullptr, 0, 0, &rect, transparentToAlpha,
                              0x123456, 0, 0, 0, 0);
        benchmark::DoNotOptimize(setup.dstPixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * z.Width * z.Height);
}

// The peer: copying the destination's bytes into it from a buffer as large.
void Memcpy(benchmark::State& state, Fmt s, Fmt d, Size z) {
    Setup setup(s, d, z);
    std::vector<std::uint8_t> from(setup.dstPixels.size(), 0x5A);
    for (auto _ : state) {
        std::memcpy(setup.dstPixels.data(), from.data(), from.size());
        benchmark::DoNotOptimize(setup.dstPixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * z.Width * z.Height);
}

#define PAIR(name, s, d, tta)                                     \
    BENCHMARK_CAPTURE(Convert, name, s, d, tta, kInCache);        \
    BENCHMARK_CAPTURE(Memcpy, name, s, d, kInCache);              \
    BENCHMARK_CAPTURE(Convert, name##_big, s, d, tta, kMainMemory); \
    BENCHMARK_CAPTURE(Memcpy, name##_big, s, d, kMainMemory)

PAIR(ARGB8_copy, A8R8G8B8, A8R8G8B8, 0);
PAIR(ARGB8_to_ABGR8, A8R8G8B8, A8B8G8R8, 0);
PAIR(RGB8_to_XRGB8, R8G8B8, X8R8G8B8, 0);
PAIR(RGB8_to_ARGB8_key, R8G8B8, A8R8G8B8, 1);
PAIR(R5G6B5_to_XRGB8, R5G6B5, X8R8G8B8, 0);
PAIR(XRGB8_to_R5G6B5, X8R8G8B8, R5G6B5, 0);
PAIR(P8_to_ARGB8, P8, A8R8G8B8, 0);
PAIR(XRGB8_to_ARGB8, X8R8G8B8, A8R8G8B8, 0);
PAIR(ARGB8_to_A4R4G4B4, A8R8G8B8, A4R4G4B4, 0);

// The pairs with 256-bit rows held to their 128-bit (or plain) rows, for
// what the wider rows gain.
void Convert128(benchmark::State& state, Fmt s, Fmt d, int transparentToAlpha, Size z) {
    AllowConvertBltAvx2Rows(false);
    Convert(state, s, d, transparentToAlpha, z);
    AllowConvertBltAvx2Rows(true);
}
BENCHMARK_CAPTURE(Convert128, RGB8_to_ARGB8_key, R8G8B8, A8R8G8B8, 1, kInCache);
BENCHMARK_CAPTURE(Convert128, XRGB8_to_R5G6B5, X8R8G8B8, R5G6B5, 0, kInCache);
BENCHMARK_CAPTURE(Convert128, ARGB8_to_A4R4G4B4, A8R8G8B8, A4R4G4B4, 0, kInCache);

}  // namespace
