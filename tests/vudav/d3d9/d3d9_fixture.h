// A window, the library's Windows-function table and loading threads for
// the Direct3D 9 back end's tests; the back end's records start zeroed and
// every facade object must be gone when a test ends. Log lines are read
// from the debugger output.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/d3d9/d3d9.h"
#include "host/gl/gl.h"
#include "host/kernel/settings.h"
#include "host/testing.h"
#include "host/window/window.h"
#include "vudav/base/async_load.h"
#include "vudav/base/thread.h"
#include "vudav/base/win_api.h"
#include "vudav/d3d9/d3d9_backend.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_draw.h"
#include "vudav/d3d9/d3d9_blend.h"
#include "vudav/d3d9/d3d9_targets.h"
#include "vudav/d3d9/d3d9_shader_constant.h"
#include "vudav/d3d9/d3d9_state_cache.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/image/base_image.h"

namespace d3d9_backend_test {

// A 32-bit image view over `pixels`, row after row (faces stacked for a cube).
inline VuDav::BASEIMAGE ArgbImageView(const VuDav::COLOR_FORMAT& format, std::vector<std::uint32_t>& pixels, int width,
                                      int height) {
    VuDav::BASEIMAGE b{};
    b.ColorFormat = format;
    b.Width = width;
    b.Height = height;
    b.Pitch = width * 4;
    b.Pixels = pixels.data();
    return b;
}

using namespace VuDav;

inline host::HWND g_window = nullptr;

class D3d9BackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetGlHooksForTesting();
        host::ResetD3d9HooksForTesting();
        host::ResetWindowSystemForTesting();
        host::ResetWithheld();
        UnloadWinApiTable();
        LoadWinApiTable();
        host::WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = host::DefWindowProcW;
        cls.lpszClassName = u"D3d9BackendTest";
        ASSERT_NE(host::RegisterClassExW(&cls), 0);
        g_window = host::CreateWindowExW(0, u"D3d9BackendTest", u"d3d9", host::WS_POPUP, 0, 0, 640, 480, nullptr,
                                         nullptr, nullptr, nullptr);
        ASSERT_NE(g_window, nullptr);
        host::ShowWindow(g_window, host::SW_SHOW);
        SCREEN_NEIGHBOUR_HOOKS hooks{};
        hooks.GetDrawTargetWindowHandle = [] { return g_window; };
        SetScreenNeighbourHooks(&hooks);
        keptScreen_ = ScreenSettings;
        ScreenSettings.Width = ScreenSettings.RequestedWidth = 640;
        ScreenSettings.Height = ScreenSettings.RequestedHeight = 480;
        ScreenSettings.ColorBitDepth = 32;
        ScreenSettings.NoWaitVSync = 1;
        D3D9DeviceData = D3D9_DEVICE_DATA{};
        D3D9DeviceSettings = D3D9_DEVICE_SETTINGS{};
        D3D9SubBackBuffer = D3D9_SUB_BACK_BUFFER{};
        D3D9StateCache = D3D9_STATE_CACHE{};
        Graphics_D3D9_ShaderConstant_Initialize(&D3D9ShaderConstants);
        D3D9VertexBatchFlushCallsForTesting() = 0;
        GraphicsSystemState.NoDirect3D9ExRequest = 0;
    }
    void TearDown() override {
        EndLoading();
        Graphics_D3D9_Shutdown();
        EXPECT_EQ(host::D3d9LiveObjectCountForTesting(), 0);
        EXPECT_EQ(host::ModuleReferenceCount("d3d9.dll"), 0);
        SetD3D9LockMeasureClockForTesting(nullptr);
        SetScreenNeighbourHooks(nullptr);
        ScreenSettings = keptScreen_;
        host::ResetD3d9HooksForTesting();
        host::ResetGlHooksForTesting();
        host::ResetWithheld();
        host::SetDisplaysForTesting({});
        host::ResetWindowSystemForTesting();
        UnloadWinApiTable();
        LoadWinApiTable();
        g_window = nullptr;
    }

    // The log lines written while `f` runs, without their time and indent.
    template <typename F>
    static std::vector<std::string> LogOf(F&& f) {
        host::Settings().debugOutputToStderr = true;
        testing::internal::CaptureStderr();
        f();
        const std::string all = testing::internal::GetCapturedStderr();
        host::Settings().debugOutputToStderr = false;
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (at < all.size()) {
            std::size_t end = all.find('\n', at);
            if (end == std::string::npos) end = all.size();
            std::string line = all.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // "<ms>:<tabs>" starts each line.
            std::size_t p = 0;
            while (p < line.size() && line[p] >= '0' && line[p] <= '9') ++p;
            if (p > 0 && p < line.size() && line[p] == ':') {
                ++p;
                while (p < line.size() && line[p] == '\t') ++p;
                line = line.substr(p);
            }
            lines.push_back(line);
            at = end + 1;
        }
        return lines;
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        for (const std::string& l : lines)
            if (l == line) return true;
        return false;
    }
    static int IndexOf(const std::vector<std::string>& lines, const std::string& line) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line) return static_cast<int>(i);
        return -1;
    }

    // Loading threads whose jobs may reach the main thread.
    void StartLoading() {
        SetASyncLoadRunLimit(2);
        ASSERT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), 0);
        ASSERT_EQ(CreateASyncLoadThreads(2), 0);
        loading_ = true;
    }
    void EndLoading() {
        if (!loading_) return;
        EndASyncLoadThreads();
        EndASyncLoad();
        loading_ = false;
    }
    // Serves main-thread requests until `done` holds (a hang becomes a failure).
    template <typename Done>
    static bool PumpUntil(Done&& done) {
        for (int i = 0; i < 200000 && !done(); ++i) {
            ProcessMainThreadRequests();
            SleepMilliseconds(0);
        }
        return done();
    }

    SCREEN_SETTINGS keptScreen_{};
    bool loading_ = false;
};

// The library's graphics started through the front end for a windowed game,
// first on Direct3D 9 (the device kept between start-ups), then, for the
// same scene, on the software renderer; the graphics state is put back at
// the end. Call the steps under ASSERT_NO_FATAL_FAILURE.
class FrontEndOnD3D9ThenSoftware {
public:
    FrontEndOnD3D9ThenSoftware() : kept_(GraphicsSystemState) {
        hooks_.IsWindowMode = [] { return 1; };
        SetGraphicsNeighbourHooks(&hooks_);
    }
    ~FrontEndOnD3D9ThenSoftware() {
        GRAPHICS_API_TYPE = GRAPHICS_API_TYPE_SOFTWARE;
        SetGraphicsNeighbourHooks(nullptr);
        GraphicsSystemState = kept_;
    }
    static void StartOnD3D9() {
        ASSERT_EQ(SelectDirect3D9Backend(1), 0);
        ASSERT_EQ(InitializeGraphics(), 0);
        ASSERT_EQ(GRAPHICS_API_TYPE, GRAPHICS_API_TYPE_D3D9);
    }
    // Ends Direct3D 9, with nothing of it left alive, and starts software.
    static void SwitchToSoftware() {
        TerminateGraphics();
        EXPECT_EQ(host::D3d9LiveObjectCountForTesting(), 0);
        GRAPHICS_API_TYPE = GRAPHICS_API_TYPE_SOFTWARE;
        SetGraphicsApiChoice(0);
        ASSERT_EQ(InitializeGraphics(), 0);
        ASSERT_EQ(GRAPHICS_API_TYPE, GRAPHICS_API_TYPE_SOFTWARE);
    }

private:
    GRAPHICS_SYSTEM_STATE kept_;
    GRAPHICS_NEIGHBOUR_HOOKS hooks_{};
};

}  // namespace d3d9_backend_test
