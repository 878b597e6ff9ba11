// Reading the screen back: the whole 640 x 480 back screen into a base
// image, and GetScreenPixel over 10,000 points, on Direct3D 11 (through the
// facade on the machine's drawing service: a staging texture per read) and,
// as the peer, on the software renderer (its memory image read directly).
// The library is started whole on each renderer in turn, on a window of the
// screen's size that is never shown.
// On the shared 8-core development machine (optimised build, llvmpipe):
// each read, one pixel too, stages the whole level in a staging texture of
// its own. While every staging texture took fresh memory, the whole screen
// took 22-30 ms on Direct3D 11 and 10,000 pixels 265 s (26.5 ms a pixel),
// the time going to the first touch of a screen's worth of new pages; with
// released staging stores serving the next ones and the copy landing
// straight in the store: the whole screen 0.11 ms (software 0.03-0.04 ms)
// and 10,000 pixels 0.59 s (software 0.08 ms). The pixel run on Direct3D
// 11 is one iteration.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "host/window/window.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/graphics/backend.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/image/base_image.h"

namespace {

constexpr int kWidth = 640, kHeight = 480, kPoints = 10000;

host::HWND g_window = nullptr;
int g_started = -1;  // the graphics-api choice running, -1 none

void MakeWindow() {
    if (g_window) return;
    host::WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = host::DefWindowProcW;
    cls.lpszClassName = u"ReadBackBench";
    host::RegisterClassExW(&cls);
    g_window = host::CreateWindowExW(0, u"ReadBackBench", u"bench", host::WS_POPUP, 0, 0, kWidth, kHeight, nullptr,
                                     nullptr, nullptr, nullptr);
    static VuDav::SCREEN_NEIGHBOUR_HOOKS hooks{};
    hooks.GetDrawTargetWindowHandle = [] { return g_window; };
    VuDav::SetScreenNeighbourHooks(&hooks);
}

// Starts graphics on the renderer of the choice (0 software, 3 Direct3D
// 11) with a drawn screen; false when that renderer did not start.
bool StartOn(int choice) {
    if (g_started == choice) return true;
    using namespace VuDav;
    if (g_started >= 0) TerminateGraphics();
    g_started = -1;
    SetLogOutput(0);
    InitializeBaseFunctions();
    MakeWindow();
    SetGraphicsApiChoice(choice);
    SetGraphicsStartScreen(kWidth, kHeight, 32);
    if (InitializeGraphics() != 0) return false;
    if (GetGraphicsApiType() != (choice == 3 ? GRAPHICS_API_TYPE_D3D11 : GRAPHICS_API_TYPE_SOFTWARE)) return false;
    SetDrawTarget(DX_SCREEN_BACK);
    for (int i = 0; i < 16; ++i)
        Draw2DBox(i * 40, i * 30, i * 40 + 120, i * 30 + 90, 0x102030u * static_cast<unsigned>(i + 1), 1);
    g_started = choice;
    return true;
}

void ReadScreen(benchmark::State& state, int choice) {
    if (!StartOn(choice)) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    VuDav::BASEIMAGE image{};
    VuDav::CreateARGB8BaseImage(kWidth, kHeight, &image);
    for (auto _ : state) {
        if (VuDav::GetDrawTargetBaseImage(0, 0, kWidth, kHeight, &image) != 0) {
            state.SkipWithError("the read failed");
            break;
        }
        benchmark::DoNotOptimize(image.Pixels);
    }
    VuDav::ReleaseBaseImage(&image);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void ScreenPixels(benchmark::State& state, int choice) {
    if (!StartOn(choice)) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (int i = 0; i < kPoints; ++i) {
            const int x = (i * 37) % kWidth, y = (i * 53) % kHeight;
            sum += static_cast<std::uint32_t>(VuDav::GetScreenPixel(x, y));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_D3D11_ReadWholeScreen(benchmark::State& state) { ReadScreen(state, 3); }
void BM_Software_ReadWholeScreen(benchmark::State& state) { ReadScreen(state, 0); }
void BM_D3D11_GetScreenPixel10000(benchmark::State& state) { ScreenPixels(state, 3); }
void BM_Software_GetScreenPixel10000(benchmark::State& state) { ScreenPixels(state, 0); }

BENCHMARK(BM_D3D11_ReadWholeScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_D3D11_GetScreenPixel10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Software_ReadWholeScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Software_GetScreenPixel10000)->Unit(benchmark::kMillisecond);

}  // namespace
