// The software graph filters over a 640x480 ARGB8 picture: the Gauss blur
// with pixel widths 8, 16 and 32 beside pixman's separable convolution
// filter given the same weights (edge pixels repeated, as the blur does);
// HSB, invert and level beside memcpy of the picture's bytes; the YUV
// conversion and the graph blends beside pixman (below).
//
// A plain two-pass loop of the same arithmetic is the second peer of the
// blur: each line padded once with its edge pixels, then straight sums that
// the compiler vectorises at -O3 (it gives the blur's very bytes).
//
// Figures (optimised build, AVX2, a busy shared 8-core machine), CPU time as
// a ratio ours / peer, lower is better:
//   blur, width 8 / 16 / 32:   0.0028 / 0.0012 / 0.0015 of pixman's filter
//                              0.028 / 0.036 / 0.036 of the plain loop
//                              when it clamped every tap; 0.165 / 0.198 /
//                              0.232 of the padded, vectorised loop (pinned,
//                              medians of 6 paired runs, load 20)
//   the blur's 128-bit rows alone take about 1.55-1.75 times the 256-bit rows
//   invert 0.9, level 6.8, HSB 98 times memcpy of the picture's bytes; on a
//   loaded machine later (load 15-25, CPU time, medians of paired runs): level
//   8, HSB 140 times memcpy, against 270 before its pixel loop lost its
//   branches (four divisions by reciprocal a pixel remain); with its rows
//   in 16-bit vector lanes (two exact float divisions a pixel, 16 pixels a
//   block in the 256-bit form), pinned, medians of 6 paired runs, load
//   13-21: HSB 194 before, 18-19 after (38 in the 128-bit rows); level
//   8.5-13 (unchanged)
//   the whole call on a 640x480 graph (its rectangle read, filtered and
//   written back): blur width 8 about 2.0 times the blur alone, invert 5.1
//   times the invert alone (the read and the write cost about 3.7 memcpys)
// Later (load 32-38, medians of 9 interleaved repetitions, CPU time, two
// runs): level through the byte-permute rows 1.0-1.1 times memcpy, 10.7 in
// the word-at-a-time rows of processors without that permute (before:
// 13-16, a pixel at a time through ReadColor/WriteColor); the whole invert
// call on a graph in memory filtered onto itself 1.0-1.3 times the invert
// alone (before: 5.1, the read, the fill and the write-back copies gone);
// HSB unchanged at 19-20 times memcpy.
// HSB in 512-bit rows with the byte-permute extension: 6.3-6.5 times memcpy
// (about 165 instructions a block of 32 pixels, 87% of the time in the
// row). Then (medians of 9 interleaved repetitions, CPU time, six runs at
// load 12-21, the old build beside each): 4.5-4.8 times memcpy against
// 6.0-6.7, with about 110 instructions a block (the row 94% of the
// samples): the hue's case by an index of three comparisons into two small
// tables, desaturation and both lightness forms as two multiply-adds, a
// darker brightness step as one multiply of the gathered bytes, floats made
// from exponent bits, two blocks a turn. The four float divisions left take
// 6-10% (measured by a run without them). The 128-bit rows (avx2:0), with
// the multiply-adds: 29-30 times memcpy against 38-39 (load 15-19).
// pixman evaluates a separable filter as the whole 2-D sum at every pixel
// (169 to 3,721 taps here), hence the wide gap.
//
// The YUV conversion of a 640x480 4:2:0 frame beside pixman compositing the
// same frame from YV12 planes to a8r8g8b8, and the Normal, Multiple, Screen,
// Overlay and SoftLight blends of 640x480 at ratio 1.0 beside pixman's
// OVER, MULTIPLY, SCREEN, OVERLAY and SOFT_LIGHT (median of 3, CPU time,
// ours / pixman; the 128-bit rows alone in brackets):
//   YUV 4:2:0            0.077 (0.089)    8.1 times memcpy of the result
//   Normal               0.93  (1.76)     4.8 times memcpy
//   Multiple             0.064 (0.12)     6.1 times memcpy
//   Screen               0.095 (0.19)     6.6 times memcpy
//   Overlay              0.067 (0.13)     8.2 times memcpy
//   SoftLight            0.16  (0.22)     47 times memcpy (powers, a table
//                                         row per blend value met)
// pixman's OVER is its premultiplied one-multiply form in SSE2; ours weighs
// by the ratio and the blend alpha with a 32-bit product per channel.
//
// The whole call on a 640x480 drawable graph, graphics started on the
// software renderer beside Direct3D 9 with its filter programs (the
// OpenGL under it llvmpipe, on the same loaded machine: load 23 on 8
// cores; wall time, medians of 3, one pixel read back after each call so
// the device's passes are drawn), software / Direct3D 9 in ms:
//                     in place          into the back screen
//   Gauss 16, 100     1.75 / 29.2       2.20 / 41.8
//   HSB               0.87 / 8.4        0.74 / 7.7
//   level             0.62 / 5.9        0.60 / 3.8
//   invert            0.20 / 3.5        0.17 / 1.8
// A rasteriser in software runs each pass's program pixel by pixel, so on
// this machine the device road is the slower one.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame_scene.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/d3d11/d3d11_filter.h"
#include "vudav/d3d9/d3d9_filter.h"
#include "vudav/filter/apply_graph_filter.h"
#include "vudav/filter/graph_filter_soft.h"
#include "vudav/graphics/graph_format.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/image/base_image.h"
#include "vudav/soft/blit_unscaled.h"

namespace {

using namespace VuDav;

constexpr int kW = 640, kH = 480;

struct Picture {
    BASEIMAGE src{}, dest{};
    Picture() {
        if (!IsBaseImageSystemStarted()) InitializeBaseImageSystem();
        CreateARGB8BaseImage(kW, kH, &src);
        CreateARGB8BaseImage(kW, kH, &dest);
        std::mt19937 rng(5);
        auto* p = static_cast<std::uint32_t*>(src.Pixels);
        for (int i = 0; i < kW * kH; ++i) p[i] = rng();
    }
    ~Picture() {
        ReleaseBaseImage(&src);
        ReleaseBaseImage(&dest);
    }
};

void SetAvx2(benchmark::State& state, bool allowed) {
#if VUDAV_SOFT_HAVE_AVX2_ROWS
    soft::AllowAvx2Rows(allowed);
#else
    if (allowed) state.SkipWithError("no 256-bit rows in this build");
#endif
}

void BM_OurBlur(benchmark::State& state) {
    Picture pic;
    SetAvx2(state, state.range(1) != 0);
    for (auto _ : state) {
        GraphFilterSoft_Gauss(&pic.src, &pic.dest, static_cast<int>(state.range(0)), 4.0f);
        benchmark::DoNotOptimize(pic.dest.Pixels);
    }
    SetAvx2(state, true);
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_OurBlur)->ArgsProduct({{8, 16, 32}, {1, 0}})->ArgNames({"width", "avx2"});

// The same weights as one row of 16.16 taps: the centre, then weight j for
// each pixel at distances 2j - 1 and 2j, halved as the blur halves it.
std::vector<pixman_fixed_t> PixmanParams(int width) {
    const int kernel = GraphFilter_GaussKernelSize(width);
    const float* w = GraphFilter_GaussWeights(kernel, 4.0f);
    const int n = kernel / 2, reach = 2 * (n - 1), taps = 2 * reach + 1;
    std::vector<pixman_fixed_t> row(taps);
    for (int d = -reach; d <= reach; ++d) {
        const int j = (d < 0 ? -d + 1 : d + 1) / 2;
        row[d + reach] = static_cast<pixman_fixed_t>(d == 0 ? w[0] * 65536.0f : w[j] * 32768.0f);
    }
    std::vector<pixman_fixed_t> params = {pixman_int_to_fixed(taps), pixman_int_to_fixed(taps), 0, 0};
    params.insert(params.end(), row.begin(), row.end());
    params.insert(params.end(), row.begin(), row.end());
    return params;
}

void BM_PixmanBlur(benchmark::State& state) {
    Picture pic;
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, static_cast<std::uint32_t*>(pic.src.Pixels),
                                                   pic.src.Pitch);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH,
                                                   static_cast<std::uint32_t*>(pic.dest.Pixels), pic.dest.Pitch);
    const std::vector<pixman_fixed_t> params = PixmanParams(static_cast<int>(state.range(0)));
    pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params.data(), static_cast<int>(params.size()));
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::DoNotOptimize(pic.dest.Pixels);
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_PixmanBlur)->Arg(8)->Arg(16)->Arg(32)->ArgName("width");

// A plain two-pass loop of the same arithmetic, as a compiler vectorises it
// at -O3: each line copied once with its edge pixels repeated past its ends,
// so the taps read without a clamp, then every channel value of the line
// summed in one straight loop over the padded copy.
__attribute__((optimize("O3"))) void PlainBlurPass(const std::uint8_t* in, std::uint8_t* out, int step, int count,
                                                   int lineStep, int lines, const int* w, int n, std::int32_t* padded) {
    const int reach = 2 * (n - 1);
    for (int l = 0; l < lines; ++l) {
        const std::uint8_t* line = in + static_cast<std::ptrdiff_t>(l) * lineStep;
        for (int k = -reach; k < count + reach; ++k) {
            const int at = k < 0 ? 0 : (k >= count ? count - 1 : k);
            for (int c = 0; c < 4; ++c) padded[4 * (k + reach) + c] = line[at * step + c];
        }
        const std::int32_t* p = padded + 4 * reach;
        std::int32_t sums[4 * 1024];
        for (int v = 0; v < 4 * count; ++v) sums[v] = 0;
        for (int j = 1; j < n; ++j) {
            const int a = 4 * (2 * j - 1), b = 4 * (2 * j), wj = w[j];
            for (int v = 0; v < 4 * count; ++v) sums[v] += wj * (p[v - a] + p[v - b] + p[v + a] + p[v + b]);
        }
        std::uint8_t* o = out + static_cast<std::ptrdiff_t>(l) * lineStep;
        if (step == 4) {
            for (int v = 0; v < 4 * count; ++v) o[v] = static_cast<std::uint8_t>(((sums[v] >> 1) + w[0] * p[v]) >> 16);
        } else {
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < 4; ++c)
                    o[i * step + c] = static_cast<std::uint8_t>(((sums[4 * i + c] >> 1) + w[0] * p[4 * i + c]) >> 16);
        }
    }
}

void BM_PlainLoopBlur(benchmark::State& state) {
    Picture pic;
    const int kernel = GraphFilter_GaussKernelSize(static_cast<int>(state.range(0)));
    const float* wf = GraphFilter_GaussWeights(kernel, 4.0f);
    const int n = kernel / 2;
    int w[16];
    for (int j = 0; j < n; ++j) w[j] = static_cast<int>(wf[j] * 65536.0f);
    std::vector<std::uint8_t> work(static_cast<std::size_t>(kW) * kH * 4);
    std::vector<std::int32_t> padded(4 * (static_cast<std::size_t>(kW > kH ? kW : kH) + 4 * n));
    for (auto _ : state) {
        PlainBlurPass(static_cast<const std::uint8_t*>(pic.src.Pixels), work.data(), 4, kW, kW * 4, kH, w, n,
                      padded.data());
        PlainBlurPass(work.data(), static_cast<std::uint8_t*>(pic.dest.Pixels), kW * 4, kH, 4, kW, w, n,
                      padded.data());
        benchmark::DoNotOptimize(pic.dest.Pixels);
    }
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_PlainLoopBlur)->Arg(8)->Arg(16)->Arg(32)->ArgName("width");

// One colour filter over the picture per iteration.
template <class Filter>
void RunColorFilter(benchmark::State& state, Filter filter) {
    Picture pic;
    for (auto _ : state) {
        filter(&pic.src, &pic.dest);
        benchmark::DoNotOptimize(pic.dest.Pixels);
    }
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}

void BM_OurHSB(benchmark::State& state) {
    SetAvx2(state, state.range(0) != 0);
    RunColorFilter(state, [](auto s, auto d) { return GraphFilterSoft_HSB(s, d, 0, 40.0f, 20.0f, -10.0f, 0); });
    SetAvx2(state, true);
}
BENCHMARK(BM_OurHSB)->Arg(1)->Arg(0)->ArgName("avx2");

void BM_OurInvert(benchmark::State& state) {
    RunColorFilter(state, [](auto s, auto d) { return GraphFilterSoft_Invert(s, d, 0); });
}
BENCHMARK(BM_OurInvert);

void BM_OurLevel(benchmark::State& state) {
    SetAvx2(state, state.range(0) != 0);
    RunColorFilter(state,
                   [](auto s, auto d) { return GraphFilterSoft_Level(s, d, 20.0f, 230.0f, 1.4f, 0.0f, 255.0f, 0); });
    SetAvx2(state, true);
}
BENCHMARK(BM_OurLevel)->Arg(1)->Arg(0)->ArgName("wide");

void BM_Memcpy(benchmark::State& state) {
    RunColorFilter(state, [](auto s, auto d) {
        std::memcpy(d->Pixels, s->Pixels, static_cast<std::size_t>(kW) * kH * 4);
        return 0;
    });
}
BENCHMARK(BM_Memcpy);

// The whole call on a 640x480 graph of the software renderer: the
// rectangle read into an image, the filter, the result written back.
class GraphPicture {
public:
    GraphPicture() {
        SetLogOutput(0);
        InitializeBaseFunctions();
        SetGraphicsApiChoice(0);
        SetGraphicsStartScreen(kW, kH, 32);
        InitializeGraphics();
        GRAPH_SETUP_PARAM setup{};
        InitGraphSetupParam(&setup, 32, 1, 0);
        graph_ = CreateEmptyGraphWithParam(&setup, kW, kH, 0, 0, 0, 0, 0);
        Picture pic;
        const host::RECT all{0, 0, kW, kH};
        TransferBaseImageToGraph(&all, 0, 0, graph_, &pic.src, nullptr, 0, 0, 0);
    }
    ~GraphPicture() {
        DeleteGraphHandle(graph_);
        TerminateGraphics();
    }
    int Graph() const { return graph_; }

private:
    int graph_ = -1;
};

void BM_ApplyGraphFilterBlur(benchmark::State& state) {
    GraphPicture pic;
    for (auto _ : state) ApplyGraphFilter(pic.Graph(), GRAPHFILTER_GAUSS, static_cast<int>(state.range(0)), 400);
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_ApplyGraphFilterBlur)->Arg(8)->Arg(16)->Arg(32)->ArgName("width");

void BM_ApplyGraphFilterInvert(benchmark::State& state) {
    GraphPicture pic;
    for (auto _ : state) ApplyGraphFilter(pic.Graph(), GRAPHFILTER_INVERT);
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_ApplyGraphFilterInvert);

// ---- the device beside software ------------------------------------------------

// The whole call on a 640x480 drawable graph with graphics started on the
// software renderer (api 0), on Direct3D 9 (api 2) or on Direct3D 11 (api 3)
// (the devices' filter programs on the machine's OpenGL), in place and into
// the back screen. Each iteration ends with one pixel of the result read
// back, which on the device waits for the call's passes to be drawn; a device
// call that drew no pass of its own stops the run.
const char* const kDeviceFilterNames[] = {"gauss16", "hsb", "level", "invert"};

int RunDeviceFilter(int graph, int dest, int filter) {
    switch (filter) {
        case 0: return ApplyGraphFilterToDest(graph, dest, GRAPHFILTER_GAUSS, 16, 100);
        case 1: return ApplyGraphFilterToDest(graph, dest, GRAPHFILTER_HSB, 0, 40, 20, -10);
        case 2: return ApplyGraphFilterToDest(graph, dest, GRAPHFILTER_LEVEL, 20, 230, 140, 0, 255);
        default: return ApplyGraphFilterToDest(graph, dest, GRAPHFILTER_INVERT);
    }
}

void BM_WholeCallOnRenderer(benchmark::State& state) {
    const int api = static_cast<int>(state.range(0)), filter = static_cast<int>(state.range(1));
    const bool toScreen = state.range(2) != 0;
    frame_scene::Screen screen(api, u"bench_graph_filter");
    if (!frame_scene::BackEndStarted(state, api, screen.started != 0)) return;
    const char* const renderer = api == 3 ? " d3d11" : api == 2 ? " d3d9" : " software";
    state.SetLabel(std::string(kDeviceFilterNames[filter]) + renderer +
                   (GraphicsSystemState.GraphicsShadersAvailable == 1 ? " (device programs)" : ""));
    GRAPH_SETUP_PARAM setup{};
    InitGraphSetupParam(&setup, 32, 1, 0);
    const int graph = CreateEmptyGraphWithParam(&setup, kW, kH, 0, 0, 0, 0, 0);
    {
        Picture pic;
        const host::RECT all{0, 0, kW, kH};
        TransferBaseImageToGraph(&all, 0, 0, graph, &pic.src, nullptr, 0, 0, 0);
    }
    const int dest = toScreen ? DX_SCREEN_BACK : graph;
    const host::RECT one{0, 0, 1, 1};
    for (auto _ : state) {
        if (RunDeviceFilter(graph, dest, filter) != 0) {
            state.SkipWithError("the filter failed");
            break;
        }
        // A device whose filter drew no pass of its own measured something
        // else (the call fell back to the software bodies).
        const int passes = api == 3 ? D3D11FilterPassTrace.Passes : api == 2 ? D3D9FilterPassTrace.Passes : 1;
        if (passes == 0) {
            state.SkipWithError("the device drew no filter pass");
            break;
        }
        BASEIMAGE read{};
        ReadScreenRectToBaseImage(&one, &read, dest, 0, 0, 0, 0);
        benchmark::DoNotOptimize(read.Pixels);
        FlushPendingPlatformState();
    }
    DeleteGraphHandle(graph);
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_WholeCallOnRenderer)
    ->ArgsProduct({{0, 2, 3}, {0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"api", "filter", "screen"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- YUV conversion and graph blend ------------------------------------------

// A 640x480 4:2:0 frame: the luma in the first byte of an ARGB8 Y image, U
// and V in the first two bytes of a 320x240 UV image, and the same frame as
// planes for pixman (its 4:2:0 planar format is YV12: Y, then V, then U).
struct Frame {
    BASEIMAGE y{}, uv{}, dest{};
    std::vector<std::uint8_t> planes;
    Frame() {
        if (!IsBaseImageSystemStarted()) InitializeBaseImageSystem();
        CreateARGB8BaseImage(kW, kH, &y);
        CreateARGB8BaseImage(kW / 2, kH / 2, &uv);
        CreateARGB8BaseImage(kW, kH, &dest);
        std::mt19937 rng(9);
        planes.resize(static_cast<std::size_t>(kW) * kH * 3 / 2);
        auto* yp = static_cast<std::uint8_t*>(y.Pixels);
        auto* uvp = static_cast<std::uint8_t*>(uv.Pixels);
        std::uint8_t* planeV = planes.data() + static_cast<std::size_t>(kW) * kH;
        std::uint8_t* planeU = planeV + static_cast<std::size_t>(kW / 2) * (kH / 2);
        for (int i = 0; i < kW * kH; ++i) yp[4 * i] = planes[i] = static_cast<std::uint8_t>(rng());
        for (int i = 0; i < kW / 2 * (kH / 2); ++i) {
            uvp[4 * i] = planeU[i] = static_cast<std::uint8_t>(rng());
            uvp[4 * i + 1] = planeV[i] = static_cast<std::uint8_t>(rng());
        }
    }
    ~Frame() {
        ReleaseBaseImage(&y);
        ReleaseBaseImage(&uv);
        ReleaseBaseImage(&dest);
    }
};

void BM_OurYuv420(benchmark::State& state) {
    Frame f;
    SetAvx2(state, state.range(0) != 0);
    int w = 0, h = 0;
    for (auto _ : state) {
        GraphFilterSoft_YUVToRGB(&f.y, &f.uv, &f.dest, 2, 2, 0, &w, &h);
        benchmark::DoNotOptimize(f.dest.Pixels);
    }
    SetAvx2(state, true);
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_OurYuv420)->Arg(1)->Arg(0)->ArgName("avx2");

void BM_PixmanYv12(benchmark::State& state) {
    Frame f;
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_yv12, kW, kH, reinterpret_cast<std::uint32_t*>(f.planes.data()),
                                                   kW);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH,
                                                   static_cast<std::uint32_t*>(f.dest.Pixels), f.dest.Pitch);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::DoNotOptimize(f.dest.Pixels);
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_PixmanYv12);

// Blend types beside pixman's operator of the same name, the blend image
// composited onto the picture (pixman writes into its destination, so the
// picture it blends onto changes between iterations; its cost does not).
struct BlendCase {
    int type;
    pixman_op_t op;
};
constexpr BlendCase kBlendCases[] = {{0, PIXMAN_OP_OVER},     {2, PIXMAN_OP_MULTIPLY}, {5, PIXMAN_OP_SCREEN},
                                     {6, PIXMAN_OP_OVERLAY},  {11, PIXMAN_OP_SOFT_LIGHT}};

// The blend image: other pixels than the picture's.
void Reseed(BASEIMAGE* image, unsigned seed) {
    std::mt19937 rng(seed);
    auto* p = static_cast<std::uint32_t*>(image->Pixels);
    for (int i = 0; i < kW * kH; ++i) p[i] = rng();
}

void BM_OurBlend(benchmark::State& state) {
    Picture pic, blend;
    Reseed(&blend.src, 11);
    SetAvx2(state, state.range(1) != 0);
    const int type = kBlendCases[state.range(0)].type;
    state.SetLabel(std::to_string(type));
    for (auto _ : state) {
        GraphFilterSoft_Blend(&pic.src, &blend.src, &pic.dest, type, 1.0f, 0);
        benchmark::DoNotOptimize(pic.dest.Pixels);
    }
    SetAvx2(state, true);
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_OurBlend)->ArgsProduct({{0, 1, 2, 3, 4}, {1, 0}})->ArgNames({"case", "avx2"});

void BM_PixmanBlend(benchmark::State& state) {
    Picture pic, blend;
    Reseed(&blend.src, 11);
    std::memcpy(pic.dest.Pixels, pic.src.Pixels, static_cast<std::size_t>(kW) * kH * 4);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH,
                                                   static_cast<std::uint32_t*>(blend.src.Pixels), blend.src.Pitch);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH,
                                                   static_cast<std::uint32_t*>(pic.dest.Pixels), pic.dest.Pitch);
    state.SetLabel(std::to_string(kBlendCases[state.range(0)].type));
    for (auto _ : state) {
        pixman_image_composite32(kBlendCases[state.range(0)].op, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::DoNotOptimize(pic.dest.Pixels);
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_PixmanBlend)->DenseRange(0, 4)->ArgName("case");

}  // namespace
