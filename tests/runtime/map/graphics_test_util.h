// Map tests that draw: a game folder (map_test::MapTest) with graphics
// started on the software renderer, pictures written by the PNG writer with
// colours that name their pixel's place, and the screen read back.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "map_test_util.h"
#include "runtime/map/graphic_loader.h"
#include "vudav/file/file_handle.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/image/base_image_util.h"
#include "test_support/png_picture.h"

namespace map_test {

// An opaque RGB picture whose pixel (x, y) has the colour `colour(x, y)`
// (0xRRGGBB).
inline std::vector<std::uint8_t> Picture(int width, int height, const std::function<std::uint32_t(int, int)>& colour) {
    return test_support::OpaquePng(width, height, colour);
}

inline std::vector<std::uint8_t> Solid(int width, int height, std::uint32_t colour) {
    return Picture(width, height, [colour](int, int) { return colour; });
}

class DrawingMapTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        VuDav::SetLogOutput(0);
        VuDav::TerminateGraphics();
        VuDav::SetGraphicsBackend(nullptr);
        VuDav::GRAPHICS_API_TYPE = VuDav::GRAPHICS_API_TYPE_SOFTWARE;
        std::memset(&VuDav::GraphicsSystemState, 0, sizeof VuDav::GraphicsSystemState);
        std::memset(&VuDav::ScreenSettings, 0, sizeof VuDav::ScreenSettings);
        VuDav::SetGraphicsApiChoice(0);
        VuDav::SetGraphicsStartScreen(kScreenW, kScreenH, 32);
        ASSERT_EQ(VuDav::InitializeGraphics(), 0);
        VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
        VuDav::InitializeFileAccess();
    }
    void TearDown() override {
        VuDav::TerminateGraphics();
        VuDav::SetGraphicsBackend(nullptr);
        std::memset(&VuDav::GraphicsSystemState, 0, sizeof VuDav::GraphicsSystemState);
        std::memset(&VuDav::ScreenSettings, 0, sizeof VuDav::ScreenSettings);
        MapTest::TearDown();
    }
    static std::uint32_t Pixel(int x, int y) { return static_cast<std::uint32_t>(VuDav::GetScreenPixel(x, y)) & 0xFFFFFFu; }
    static void Clear() { VuDav::ClearDrawTargetRect(nullptr); }

    static constexpr int kScreenW = 128, kScreenH = 96;
};

// Graphics started on the null device back end, whose recorded calls give
// the tests their rectangles, blends and brightness.
class NullDrawingMapTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        VuDav::SetLogOutput(0);
        StopGraphics();
        VuDav::SetGraphicsDeviceBackendForTesting(VuDav::GRAPHICS_API_TYPE_D3D11, VuDav::GetNullGraphicsBackend());
        VuDav::SetGraphicsStartScreen(640, 480, 32);
        ASSERT_EQ(VuDav::InitializeGraphics(), 0);
        VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
        VuDav::InitializeFileAccess();
        runtime::ReleaseAllGraphics();
    }
    void TearDown() override {
        VuDav::NullGraphicsBackend_SetCallObserver(nullptr);
        runtime::ReleaseAllGraphics();
        StopGraphics();
        MapTest::TearDown();
    }
    static void StopGraphics() {
        VuDav::TerminateGraphics();
        VuDav::SetGraphicsDeviceBackendForTesting(VuDav::GRAPHICS_API_TYPE_D3D11, nullptr);
        VuDav::SetGraphicsBackend(nullptr);
        VuDav::GRAPHICS_API_TYPE = VuDav::GRAPHICS_API_TYPE_SOFTWARE;
        std::memset(&VuDav::GraphicsSystemState, 0, sizeof VuDav::GraphicsSystemState);
        std::memset(&VuDav::ScreenSettings, 0, sizeof VuDav::ScreenSettings);
        VuDav::NullGraphicsBackend_Reset();
    }
};

}  // namespace map_test
