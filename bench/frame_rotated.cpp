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

#include "host/window/window.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/image/base_image.h"
#include "vudav/image/base_image_util.h"

namespace {

using namespace VuDav;

constexpr int kScreenW = 640, kScreenH = 480, kSprite = 32, kSprites = 2000;

host::HWND g_window = nullptr;
int g_started = 0;  // the flip shows frames only while the library counts as started

// A window to flip into, the library's hooks pointed at it, graphics
// started on the back end asked for, one sprite graph; all ended again.
struct Scene {
    int graph = -1;
    explicit Scene(int apiChoice) {
        SetLogOutput(0);
        InitializeBaseFunctions();
        if (!g_window) {
            host::WNDCLASSEXW cls{};
            cls.cbSize = sizeof cls;
            cls.lpfnWndProc = host::DefWindowProcW;
            cls.lpszClassName = u"FrameRotated";
            host::RegisterClassExW(&cls);
            g_window = host::CreateWindowExW(0, u"FrameRotated", u"frame", host::WS_POPUP, 0, 0, kScreenW, kScreenH,
                                             nullptr, nullptr, nullptr, nullptr);
            host::ShowWindow(g_window, host::SW_SHOW);
        }
        SCREEN_NEIGHBOUR_HOOKS screen{};
        screen.GetDrawTargetWindowHandle = [] { return g_window; };
        SetScreenNeighbourHooks(&screen);
        GRAPHICS_NEIGHBOUR_HOOKS graphics{};
        graphics.IsWindowMode = [] { return 1; };
        graphics.IsLibraryStarted = [] { return g_started; };
        SetGraphicsNeighbourHooks(&graphics);
        SetGraphicsApiChoice(apiChoice);
        SetGraphicsStartScreen(kScreenW, kScreenH, 32);
        SetWaitVSyncFlag(0);
        if (InitializeGraphics() < 0) return;
        g_started = 1;
        SetDrawTarget(DX_SCREEN_BACK);
        BASEIMAGE picture{};
        CreateXRGB8BaseImage(kSprite, kSprite, &picture);
        for (int y = 0; y < kSprite; ++y)
            for (int x = 0; x < kSprite; ++x) SetBaseImagePixel(&picture, x, y, x * 8, y * 8, 0x40, 255);
        graph = CreateGraphFromBaseImage(&picture, nullptr, 0, 0);
        ReleaseBaseImage(&picture);
    }
    ~Scene() {
        g_started = 0;
        TerminateGraphics();
        SetGraphicsApiChoice(0);
        SetScreenNeighbourHooks(nullptr);
        SetGraphicsNeighbourHooks(nullptr);
    }
};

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
    Scene scene(apiChoice);
    const int wanted = apiChoice == 3   ? GRAPHICS_API_TYPE_D3D11
                       : apiChoice == 2 ? GRAPHICS_API_TYPE_D3D9
                                        : GRAPHICS_API_TYPE_SOFTWARE;
    if (scene.graph < 0 || GetGraphicsApiType() != wanted) {
        state.SkipWithError("the back end did not start");
        return;
    }
    const auto sprites = Sprites();
    SetBlendMode(blendMode, 128);
    for (auto _ : state) {
        ClearDrawTarget();
        for (const Sprite& s : sprites) DrawGraphRotated(s.x, s.y, s.scale, s.angle, scene.graph, 0, 0, 0);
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
