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

#include <random>
#include <vector>

#include "host/window/window.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/image/base_image_util.h"

namespace {

using namespace VuDav;

constexpr int kScreenW = 640, kScreenH = 480, kShapes = 1000, kRadius = 20;

host::HWND g_window = nullptr;
int g_started = 0;  // the flip shows frames only while the library counts as started

// A window to flip into, the library's hooks pointed at it, graphics
// started on the back end asked for, one sprite graph; all ended again.
struct Scene {
    int started = 0;
    explicit Scene(int apiChoice) {
        SetLogOutput(0);
        InitializeBaseFunctions();
        if (!g_window) {
            host::WNDCLASSEXW cls{};
            cls.cbSize = sizeof cls;
            cls.lpfnWndProc = host::DefWindowProcW;
            cls.lpszClassName = u"FrameShapes";
            host::RegisterClassExW(&cls);
            g_window = host::CreateWindowExW(0, u"FrameShapes", u"frame", host::WS_POPUP, 0, 0, kScreenW, kScreenH,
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
        started = 1;
    }
    ~Scene() {
        g_started = 0;
        TerminateGraphics();
        SetGraphicsApiChoice(0);
        SetScreenNeighbourHooks(nullptr);
        SetGraphicsNeighbourHooks(nullptr);
    }
};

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
    Scene scene(apiChoice);
    const int wanted = apiChoice == 3   ? GRAPHICS_API_TYPE_D3D11
                       : apiChoice == 2 ? GRAPHICS_API_TYPE_D3D9
                                        : GRAPHICS_API_TYPE_SOFTWARE;
    if (!scene.started || GetGraphicsApiType() != wanted) {
        state.SkipWithError("the back end did not start");
        return;
    }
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
