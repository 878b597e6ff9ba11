// A whole frame of one-colour shapes through the graphics front end: the
// 640x480 screen cleared, 1,000 filled circles of radius 20 and 1,000
// filled boxes of 24 x 16 (each its own place and colour), the screen
// flipped into a window; on the Direct3D 11 back end over the machine's
// drawing service (llvmpipe without a GPU) beside the software renderer,
// in blend modes 0 and 1. The counter gives the device's Draw calls per
// frame. Run headless with SDL_VIDEODRIVER=dummy.
// On the shared 8-core development machine under a load of about 40
// (optimised build, llvmpipe, medians of 3, wall time, main-thread CPU in
// brackets): blend mode 0, software 1.2 ms (1.0) against Direct3D 11
// 41.5 ms (11.2); blend mode 1, software 1.7 ms (1.5) against 53.7 ms
// (10.9); 1,003 Draw calls a frame on Direct3D 11 (one per circle, the
// boxes' batch, the flip). Direct3D 9 beside them: 39.7 ms (10.7) and
// 48.9 ms (12.7), 1,002 draws a frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "frame_scene.h"
#include "vudav/graphics/shape_draw.h"

namespace {

using namespace VuDav;
using namespace frame_scene;

constexpr int kShapes = 1000, kRadius = 20;

struct Shape {
    int x, y;
    std::uint32_t colour;
};

std::vector<Shape> Shapes() {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> x(0, kScreenW), y(0, kScreenH), c(0, 255);
    std::vector<Shape> out;
    for (int i = 0; i < kShapes; ++i) out.push_back(Shape{x(rng), y(rng), PackScreenColor(c(rng), c(rng), c(rng))});
    return out;
}

// apiChoice: 0 software, 2 Direct3D 9, 3 Direct3D 11.
void RunFrame(benchmark::State& state, int apiChoice, int blendMode) {
    Screen screen(apiChoice, u"FrameShapes");
    if (!BackEndStarted(state, apiChoice, screen.started != 0)) return;
    const auto circles = Shapes(), boxes = Shapes();
    SetBlendMode(blendMode, 128);
    for (auto _ : state) {
        ClearDrawTarget();
        for (const Shape& s : circles) Draw2DCircle(s.x, s.y, kRadius, s.colour, 1, 1);
        for (const Shape& s : boxes) Draw2DFillBox(s.x, s.y, s.x + 24, s.y + 16, s.colour);
        FlipScreen();
    }
    state.counters["draws_per_frame"] = static_cast<double>(ScreenSettings.LastFrameDrawCalls);
    state.SetItemsProcessed(state.iterations() * kShapes * 2);
    SetBlendMode(0, 255);
}

void BM_FrameSoftware(benchmark::State& state) { RunFrame(state, 0, static_cast<int>(state.range(0))); }
void BM_FrameDirect3D11(benchmark::State& state) { RunFrame(state, 3, static_cast<int>(state.range(0))); }
void BM_FrameDirect3D9(benchmark::State& state) { RunFrame(state, 2, static_cast<int>(state.range(0))); }

BENCHMARK(BM_FrameSoftware)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameDirect3D11)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameDirect3D9)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
