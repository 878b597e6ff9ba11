// The conversion blit between the common formats, side by side with memcpy
// of the destination's bytes (what any conversion must at least write), on
// three sizes: 320 x 240, whose source and destination together stay well
// inside a core's own cache on both sides; 640 x 480, where a 32-bit source
// and its destination (1.8 MB) all but fill a 2 MB cache while memcpy's
// 1.2 MB fits, so that a 32-to-16-bit pass pays for the cache's size there
// (on such a machine even a bare 2:1 narrowing loop, converting nothing,
// takes 1.8 to 2.1 times memcpy's time); and 4096 x 2048, which lives in
// main memory. Rows count pixels, so the figure is the ratio of the times.
//
// Pinned, medians of 6 paired runs, load 7-13, the main-memory size left
// out (320 x 240, then 640 x 480): RGB8 to ARGB8 with a key 1.24 / 0.93,
// ARGB8 to A4R4G4B4 1.39 / 1.88, XRGB8 to R5G6B5 1.40 / 1.80, index to
// ARGB8 1.60 / 0.71, against 2.44 / 1.07, 2.07 / 1.82, 2.13 / 2.16 and
// 2.54 / 1.22 before the 32-to-16-bit rows aligned their source, the 24-bit
// source and the R5G6B5 one had 512-bit rows and the palette row kept its
// tables in registers. Run whole (load 4-5), every pair is within 1.3 /
// 1.7 and, in main memory, within 1.5 (the narrowing pairs 1.46 and 1.28,
// against 2.44 and 2.39 before their streaming rows read the source in
// whole lines). The small sizes' figures move with where the allocator
// puts the two images: run whole, they fall on the heap rather than on
// fresh pages, and the narrowing pairs took 1.23 / 1.53 even before.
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
constexpr Size kInCache{320, 240};
constexpr Size kScreen{640, 480};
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

// The peer: copying the destination's bytes into it from the start of the
// source, so that both sides work on the same buffers, made and warmed the
// same way.
void Memcpy(benchmark::State& state, Fmt s, Fmt d, Size z) {
    Setup setup(s, d, z);
    const std::size_t bytes = setup.dstPixels.size();
    if (setup.srcPixels.size() < bytes) setup.srcPixels.resize(bytes, 0x5A);
    for (auto _ : state) {
        std::memcpy(setup.dstPixels.data(), setup.srcPixels.data(), bytes);
        benchmark::DoNotOptimize(setup.dstPixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * z.Width * z.Height);
}

#define PAIR(name, s, d, tta)                                       \
    BENCHMARK_CAPTURE(Convert, name, s, d, tta, kInCache);          \
    BENCHMARK_CAPTURE(Memcpy, name, s, d, kInCache);                \
    BENCHMARK_CAPTURE(Convert, name##_screen, s, d, tta, kScreen);  \
    BENCHMARK_CAPTURE(Memcpy, name##_screen, s, d, kScreen);        \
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

// The pairs with vector rows of every width held to narrower ones, for
// what the wider rows gain. A width the processor lacks runs the next
// narrower one and says so.
void ConvertRows(benchmark::State& state, Fmt s, Fmt d, int transparentToAlpha, CONVERT_BLT_ROWS rows) {
    if (!HasConvertBltRows(rows)) state.SetLabel("not on this processor: narrower rows");
    LimitConvertBltRows(rows);
    Convert(state, s, d, transparentToAlpha, kInCache);
    LimitConvertBltRows(CONVERT_BLT_ROWS_512);
}
BENCHMARK_CAPTURE(ConvertRows, RGB8_to_ARGB8_key_128, R8G8B8, A8R8G8B8, 1, CONVERT_BLT_ROWS_128);
BENCHMARK_CAPTURE(ConvertRows, RGB8_to_ARGB8_key_256, R8G8B8, A8R8G8B8, 1, CONVERT_BLT_ROWS_256);
BENCHMARK_CAPTURE(ConvertRows, RGB8_to_XRGB8_256, R8G8B8, X8R8G8B8, 0, CONVERT_BLT_ROWS_256);
BENCHMARK_CAPTURE(ConvertRows, R5G6B5_to_XRGB8_256, R5G6B5, X8R8G8B8, 0, CONVERT_BLT_ROWS_256);
BENCHMARK_CAPTURE(ConvertRows, P8_to_ARGB8_256, P8, A8R8G8B8, 0, CONVERT_BLT_ROWS_256);
BENCHMARK_CAPTURE(ConvertRows, XRGB8_to_R5G6B5_128, X8R8G8B8, R5G6B5, 0, CONVERT_BLT_ROWS_128);
BENCHMARK_CAPTURE(ConvertRows, XRGB8_to_R5G6B5_256, X8R8G8B8, R5G6B5, 0, CONVERT_BLT_ROWS_256);
BENCHMARK_CAPTURE(ConvertRows, ARGB8_to_A4R4G4B4_128, A8R8G8B8, A4R4G4B4, 0, CONVERT_BLT_ROWS_128);
BENCHMARK_CAPTURE(ConvertRows, ARGB8_to_A4R4G4B4_256, A8R8G8B8, A4R4G4B4, 0, CONVERT_BLT_ROWS_256);

}  // namespace
