// The demo game started on a machine with a GPU's drawing service but no
// Direct3D 11 (d3d11.dll withheld), the graphics asked for nothing: start-up
// falls to Direct3D 9 by itself, and the start frame it draws (unscaled
// graphs in blend mode 0) equals the one the software renderer's rules
// compose, pixel for pixel.
#include <gtest/gtest.h>

#include <string>

#include "demo_frame_compose.h"
#include "demo_scene_fixture.h"
#include "host/testing.h"
#include "host/window/window.h"
#include "test_support/device_window.h"
#include "vudav/graphics/backend.h"
#include "vudav/graphics/device_restore.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_mode.h"

namespace {

using namespace demo_frame;

host::HWND g_defaultStartWindow = nullptr;

class DemoDefaultStart : public DemoSceneFixture {
protected:
    void SetUp() override {
        DemoSceneFixture::SetUp();
        g_defaultStartWindow = test_support::MakeDeviceWindow(u"DemoDefaultStart", u"demo", kW, kH);
        ASSERT_NE(g_defaultStartWindow, nullptr);
        VuDav::SCREEN_NEIGHBOUR_HOOKS hooks{};
        hooks.GetDrawTargetWindowHandle = [] { return g_defaultStartWindow; };
        VuDav::SetScreenNeighbourHooks(&hooks);
        host::WithholdModule("d3d11.dll");
        host::FakeDxgiAdapter gpu{};
        gpu.description = u"GPU";
        host::SetDxgiAdaptersForTesting({gpu});
        startLibrary_ = &StartAsAskedForNothing;
    }
    void TearDown() override {
        DemoSceneFixture::TearDown();
        host::SetDxgiAdaptersForTesting({});
        host::WithholdModule("d3d11.dll", false);
        VuDav::SetScreenNeighbourHooks(nullptr);
        if (g_defaultStartWindow) host::DestroyWindow(g_defaultStartWindow);
        g_defaultStartWindow = nullptr;
    }
    // Graphics at the demo's screen with every request at its default.
    static int StartAsAskedForNothing() {
        VuDav::SetGraphicsApiChoice(0);  // forgets a choice by name an earlier test made
        VuDav::GraphicsSystemState = VuDav::GRAPHICS_SYSTEM_STATE{};
        VuDav::SetGraphicsStartScreen(kW, kH, 32);
        return VuDav::InitializeGraphics();
    }
};

TEST_F(DemoDefaultStart, WithoutDirect3D11TheStartFallsToDirect3D9AndDrawsTheComposedFrame) {
    ASSERT_NO_FATAL_FAILURE(StartAt(9, 7));
    ASSERT_EQ(VuDav::GetGraphicsApiType(), VuDav::GRAPHICS_API_TYPE_D3D9);
    EXPECT_EQ(VuDav::GraphicsSystemState.DeviceInUse, 1);
    EXPECT_EQ(host::ModuleReferenceCount("d3d11.dll"), 0);
    EXPECT_GT(host::ModuleReferenceCount("d3d9.dll"), 0);
    ExpectSameFrame(OneFrame(), ComposeFrame(Game(), 0xFFFFFF, true), "demo_default_start_d3d9");
}

// A lost device between two frames: the reset rebuilds the device, its
// graphs and the draw settings, and the next frame equals the one before,
// pixel for pixel.
TEST_F(DemoDefaultStart, AResetBetweenTwoFramesLeavesTheSecondEqualToTheFirst) {
    ASSERT_NO_FATAL_FAILURE(StartAt(9, 7));
    ASSERT_EQ(VuDav::GetGraphicsApiType(), VuDav::GRAPHICS_API_TYPE_D3D9);
    const Frame first = OneFrame();
    ExpectSameFrame(first, ComposeFrame(Game(), 0xFFFFFF, true), "demo_reset_before");
    ASSERT_EQ(VuDav::RestoreGraphicsSystem(), 0);
    ASSERT_EQ(VuDav::GetGraphicsApiType(), VuDav::GRAPHICS_API_TYPE_D3D9);
    ExpectSameFrame(OneFrame(), first, "demo_reset_after");
}

}  // namespace
