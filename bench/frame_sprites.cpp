// A whole frame through the graphics front end: the 640x480 screen cleared,
// 2,000 sprites of 32x32 from one graph drawn, the screen flipped into a
// window; on the Direct3D 11 back end over the machine's drawing service
// (llvmpipe without a GPU) beside the software renderer, in blend modes 0
// and 1. The counter gives the device's Draw calls per frame (the batch's
// and the flip's stretch). Run headless with SDL_VIDEODRIVER=dummy.
// On the shared 8-core development machine under a load of about 27
// (optimised build, llvmpipe, medians of 3, wall time, main-thread CPU in
// brackets): blend mode 0, software 4.3 ms (1.6) against Direct3D 11
// 23.0 ms (2.4); blend mode 1, software 9.1 ms (2.9) against 25.2 ms (2.0);
// 7 Draw calls a frame (six batches of the 2,000 quads and the flip).
// Direct3D 9 beside them (the same machine, load about 20, same build):
// software 1.5 ms (1.3) and 2.1 ms (1.8), Direct3D 11 19.8 ms (2.3) and
// 25.6 ms (2.2), Direct3D 9 20.4 ms (2.5) and 25.9 ms (2.6) in blend modes
// 0 and 1; 6 DrawPrimitiveUP calls a frame (the six batches; the windowed
// flip copies the sub back buffer with StretchRect, no draw).
#include <benchmark/benchmark.h>

#include <random>
#include <utility>
#include <vector>

#include "frame_scene.h"
#include "vudav/graphics/draw_graph.h"

namespace {

using namespace VuDav;
using namespace frame_scene;

constexpr int kSprites = 2000;

std::vector<std::pair<int, int>> Positions() {
    std::mt19937 rng(11);
    std::vector<std::pair<int, int>> xy;
    for (int i = 0; i < kSprites; ++i)
        xy.push_back({static_cast<int>(rng() % (kScreenW - kSprite)),  // x before y: a braced list is in order
                      static_cast<int>(rng() % (kScreenH - kSprite))});
    return xy;
}

// apiChoice: 0 software, 2 Direct3D 9, 3 Direct3D 11.
void RunFrame(benchmark::State& state, int apiChoice, int blendMode) {
    Screen screen(apiChoice, u"FrameSprites");
    const int graph = screen.started ? MakeSpriteGraph() : -1;
    if (!BackEndStarted(state, apiChoice, graph >= 0)) return;
    const auto xy = Positions();
    SetBlendMode(blendMode, 128);
    for (auto _ : state) {
        ClearDrawTarget();
        for (const auto& [x, y] : xy) DrawGraphAt(x, y, graph, 0);
        FlipScreen();
    }
    state.counters["draws_per_frame"] = static_cast<double>(ScreenSettings.LastFrameDrawCalls);
    state.SetItemsProcessed(state.iterations() * kSprites);
    SetBlendMode(0, 255);
}

void BM_FrameSoftware(benchmark::State& state) { RunFrame(state, 0, static_cast<int>(state.range(0))); }
void BM_FrameDirect3D11(benchmark::State& state) { RunFrame(state, 3, static_cast<int>(state.range(0))); }
void BM_FrameDirect3D9(benchmark::State& state) { RunFrame(state, 2, static_cast<int>(state.range(0))); }

BENCHMARK(BM_FrameSoftware)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameDirect3D11)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameDirect3D9)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
