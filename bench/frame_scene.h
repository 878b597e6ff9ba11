// The set-up the whole-frame benchmarks share: a 640x480 window to flip
// into, the library's hooks pointed at it, graphics started on the back end
// asked for and ended again, the check that this back end is the one that
// started, and the 32x32 sprite graph the sprite frames draw.
#pragma once
#include <benchmark/benchmark.h>

#include "host/window/window.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/image/base_image.h"
#include "vudav/image/base_image_util.h"

namespace frame_scene {

constexpr int kScreenW = 640, kScreenH = 480, kSprite = 32;

inline host::HWND g_window = nullptr;
inline int g_started = 0;  // the flip shows frames only while the library counts as started

// The window (made once per program, under the class name given), the
// hooks and graphics on the back end asked for; all but the window ended
// again. apiChoice: 0 software, 2 Direct3D 9, 3 Direct3D 11.
struct Screen {
    int started = 0;
    Screen(int apiChoice, const char16_t* windowClass) {
        using namespace VuDav;
        SetLogOutput(0);
        InitializeBaseFunctions();
        if (!g_window) {
            host::WNDCLASSEXW cls{};
            cls.cbSize = sizeof cls;
            cls.lpfnWndProc = host::DefWindowProcW;
            cls.lpszClassName = windowClass;
            host::RegisterClassExW(&cls);
            g_window = host::CreateWindowExW(0, windowClass, u"frame", host::WS_POPUP, 0, 0, kScreenW, kScreenH,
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
    ~Screen() {
        using namespace VuDav;
        g_started = 0;
        TerminateGraphics();
        SetGraphicsApiChoice(0);
        SetScreenNeighbourHooks(nullptr);
        SetGraphicsNeighbourHooks(nullptr);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
};

// True when graphics started on the back end apiChoice asks for; otherwise
// the run is marked skipped with the reason.
inline bool BackEndStarted(benchmark::State& state, int apiChoice, bool started) {
    using namespace VuDav;
    const int wanted = apiChoice == 3   ? GRAPHICS_API_TYPE_D3D11
                       : apiChoice == 2 ? GRAPHICS_API_TYPE_D3D9
                                        : GRAPHICS_API_TYPE_SOFTWARE;
    if (started && GetGraphicsApiType() == wanted) return true;
    state.SkipWithError("the back end did not start");
    return false;
}

// The kSprite x kSprite graph of a red-green ramp over a little blue, or -1.
inline int MakeSpriteGraph() {
    using namespace VuDav;
    BASEIMAGE picture{};
    CreateXRGB8BaseImage(kSprite, kSprite, &picture);
    for (int y = 0; y < kSprite; ++y)
        for (int x = 0; x < kSprite; ++x) SetBaseImagePixel(&picture, x, y, x * 8, y * 8, 0x40, 255);
    const int graph = CreateGraphFromBaseImage(&picture, nullptr, 0, 0);
    ReleaseBaseImage(&picture);
    return graph;
}

}  // namespace frame_scene
