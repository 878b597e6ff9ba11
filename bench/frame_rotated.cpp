// A whole frame of turned sprites through the graphics front end: the
// 640x480 screen cleared, 2,000 sprites of 32x32 from one graph drawn
// rotated (each its own angle and a scale between 0.5 and 1.5, centres
// between pixels), the screen flipped into a window; on the Direct3D 11
// back end over the machine's drawing service (llvmpipe without a GPU)
// beside the software renderer's rotated blit, in blend modes 0 and 1. The
// counter gives the device's Draw calls per frame. Run headless with
// SDL_VIDEODRIVER=dummy; bench/frame_sprites is the unturned peer.
// On the shared 8-core development machine under a load of about 21
// (optimised build, llvmpipe, medians of 3, wall time, main-thread CPU in
// brackets): blend mode 0, software 5.8 ms (5.2) against Direct3D 11
// 17.6 ms (3.0); blend mode 1, software 6.8 ms (6.0) against 20.4 ms (3.0);
// 7 Draw calls a frame (six batches of the 2,000 quads and the flip).
// Direct3D 9 beside them: 15.8 ms (3.1) and 17.8 ms (3.3), 6 draws a frame.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "frame_scene.h"
#include "vudav/graphics/draw_graph.h"

namespace {

using namespace VuDav;
using namespace frame_scene;

constexpr int kSprites = 2000;

// Where each sprite's centre goes, its angle (radians) and its scale.
struct Sprite {
    float x, y;
    double angle, scale;
};

std::vector<Sprite> Sprites() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> x(kSprite, kScreenW - kSprite), y(kSprite, kScreenH - kSprite);
    std::uniform_real_distribution<double> angle(-3.14159, 3.14159), scale(0.5, 1.5);
    std::vector<Sprite> out;
    for (int i = 0; i < kSprites; ++i) out.push_back(Sprite{x(rng), y(rng), angle(rng), scale(rng)});
    return out;
}

// apiChoice: 0 software, 2 Direct3D 9, 3 Direct3D 11.
void RunFrame(benchmark::State& state, int apiChoice, int blendMode) {
    Screen screen(apiChoice, u"FrameRotated");
    const int graph = screen.started ? MakeSpriteGraph() : -1;
    if (!BackEndStarted(state, apiChoice, graph >= 0)) return;
    const auto sprites = Sprites();
    SetBlendMode(blendMode, 128);
    for (auto _ : state) {
        ClearDrawTarget();
        for (const Sprite& s : sprites) DrawGraphRotated(s.x, s.y, s.scale, s.angle, graph, 0, 0, 0);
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
