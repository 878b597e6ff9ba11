// 256 pictures of 64 x 64 on a 640 x 480 software screen through
// DrawPictureLayer, beside the same graphs drawn by the bare front-end
// calls the picture drawing ends in (blend, brightness, the draw and the
// restore per picture). Every other picture is turned by 30 degrees, zoomed
// to 150 % and darkened by a tone; the rest stand unturned at full
// brightness. What the picture layer adds is its evaluation per picture:
// the effects, the placement with its bias and the draw-state choices.
// The same pair runs again on the null device, which draws no pixels, so the
// front end's own cost stands alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/data/game_basic.h"
#include "runtime/presentation/picture_draw.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/state/screen_state.h"
#include "vudav/base/base_functions.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/image/base_image.h"
#include "vudav/image/base_image_util.h"

namespace {

constexpr int kCount = 256, kSide = 64;
constexpr double kPi = 3.1415926535;

struct Screen {
    int graph = -1;
    bool nullDevice = false;
    explicit Screen(bool onNullDevice) : nullDevice(onNullDevice) {
        VuDav::InitializeBaseFunctions();
        if (nullDevice)
            VuDav::SetGraphicsDeviceBackendForTesting(VuDav::GRAPHICS_API_TYPE_D3D11, VuDav::GetNullGraphicsBackend());
        else
            VuDav::SetGraphicsApiChoice(0);
        VuDav::SetGraphicsStartScreen(640, 480, 32);
        VuDav::InitializeGraphics();
        VuDav::SetDrawTarget(-2);
        VuDav::BASEIMAGE image{};
        VuDav::CreateARGB8BaseImage(kSide, kSide, &image);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int dx = x - kSide / 2, dy = y - kSide / 2;
                const std::uint32_t alpha = dx * dx + dy * dy < 30 * 30 ? 255 : 96;
                static_cast<std::uint32_t*>(image.Pixels)[y * image.Pitch / 4 + x] =
                    alpha << 24 | static_cast<std::uint32_t>(x * 4) << 16 | static_cast<std::uint32_t>(y * 4) << 8 | 0x60;
            }
        graph = VuDav::CreateGraphFromBaseImage(&image, nullptr, 1, 0);
        VuDav::ReleaseBaseImage(&image);
    }
    ~Screen() {
        VuDav::DeleteGraphHandle(graph);
        VuDav::TerminateGraphics();
        if (nullDevice) {
            VuDav::SetGraphicsDeviceBackendForTesting(VuDav::GRAPHICS_API_TYPE_D3D11, nullptr);
            VuDav::SetGraphicsBackend(nullptr);
            VuDav::GRAPHICS_API_TYPE = VuDav::GRAPHICS_API_TYPE_SOFTWARE;
            std::memset(&VuDav::GraphicsSystemState, 0, sizeof VuDav::GraphicsSystemState);
            std::memset(&VuDav::ScreenSettings, 0, sizeof VuDav::ScreenSettings);
            VuDav::NullGraphicsBackend_Reset();
        }
    }
};

int X(int i) { return i % 16 * 38; }
int Y(int i) { return i / 16 * 28; }
bool Turned(int i) { return i % 2 == 1; }
// Tone 80, 90, 100 of 100: offsets -102, -51 and 0, so one pass.
constexpr int kToneBrightness[3] = {153, 204, 255};

void BM_PictureLayer(benchmark::State& state) {
    using namespace runtime;
    Screen screen(state.range(0) != 0);
    GameBasic.bytes.resize(35);
    GameBasic.shorts.resize(22);
    *GameDataVersion = 231;
    ScreenWidth = 640;
    ScreenHeight = 480;
    ScreenScale = 1;
    PictureList.Clear(false);
    for (int i = 0; i < kCount; ++i) {
        Picture_State& p = PictureList.Pictures.emplace_back();
        p.Number = i;
        p.NoImage = 0;
        p.PatternHandles = {screen.graph};
        p.CellWidth = p.StartCellWidth = kSide;
        p.CellHeight = p.StartCellHeight = kSide;
        p.TargetX = p.StartX = X(i);
        p.TargetY = p.StartY = Y(i);
        p.TargetOpacity = p.StartOpacity = 255;
        p.FramesTotal = 1;
        if (Turned(i)) {
            p.TargetAngle = p.StartAngle = 300;
            p.TargetZoomX = p.StartZoomX = p.TargetZoomY = p.StartZoomY = 150;
            p.ToneTarget = p.ToneStart = 80 << 16 | 90 << 8 | 100;
        }
    }
    PictureList.RebuildSamples();
    for (auto _ : state) {
        DrawPictureLayer(0);
        benchmark::ClobberMemory();
    }
    PictureList.Pictures.clear();
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_BareCalls(benchmark::State& state) {
    Screen screen(state.range(0) != 0);
    const float half = kSide / 2.0f, scale = 1.5f, angle = static_cast<float>(300 * kPi / 1800);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            VuDav::SetBlendMode(1, 255);
            if (Turned(i)) {
                VuDav::SetDrawBrightness(kToneBrightness[0], kToneBrightness[1], kToneBrightness[2]);
                VuDav::DrawGraphRotatedXYF(static_cast<float>(X(i) + 48), static_cast<float>(Y(i) + 48), half, half,
                                           scale, scale, angle, screen.graph, 1, 0, 0);
            } else {
                VuDav::SetDrawBrightness(255, 255, 255);
                VuDav::DrawGraphStretched(X(i), Y(i), X(i) + kSide, Y(i) + kSide, screen.graph, 1);
            }
            VuDav::SetBlendMode(0, 255);
            VuDav::SetDrawBrightness(255, 255, 255);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

}  // namespace

// Argument 0: the software renderer; 1: the null device.
BENCHMARK(BM_PictureLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareCalls)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
